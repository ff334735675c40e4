/*
 * Holds the constant tables that turn the small bit fields of an MPEG audio header, and an ID3
 * version 1 genre code, into rates and names. The bit rates are interleaved from two per-layer
 * grids by a constant expression; the other tables are written out. Nothing here checks an index,
 * so callers must bound it before they look anything up.
 */
#include "mp3tags/globals.h"

namespace Tagwell::Globals {

namespace {

// One row per bit-rate index: Layer III, Layer II and Layer I, each first for
// MPEG 2/2.5 (ISO/IEC 13818-3) and then for MPEG 1 (ISO/IEC 11172-3).
constexpr std::array<qint16, 96> makeBitrates()
{
    // Rows follow the header's layer field, where 1 is Layer III and 3 is Layer I. The zeros at
    // index 0 and 15 mark indices without a fixed rate, so test for zero before dividing by an
    // entry.
    constexpr qint16 mpeg1[3][16] = {
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},      // Layer III
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},     // Layer II
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},  // Layer I
    };
    constexpr qint16 lsf[3][16] = {
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},          // Layer III
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},          // Layer II
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},     // Layer I
    };
    std::array<qint16, 96> table {};
    for (int index = 0; index < 16; ++index) {
        for (int layer = 1; layer <= 3; ++layer) {
            // Six cells per index, two per layer, the lower-sampling-frequency rate first. Index 9
            // of Layer III fills cell 54 with 80 and cell 55 with 128. The last pass writes cells
            // 94 and 95, so all 96 are set.
            table[6 * index + 2 * (layer - 1) + 0] = lsf[layer - 1][index];
            table[6 * index + 2 * (layer - 1) + 1] = mpeg1[layer - 1][index];
        }
    }
    return table;
}

} // namespace

// Version ID 1 is odd too and would pick an MPEG 1 rate, so this table does not reveal the
// reserved version; the zeros of SampleRateTable do.
const std::array<qint16, 96> BitrateTable = makeBitrates();

// Columns: MPEG 2.5, reserved, MPEG 2, MPEG 1.
const std::array<qint32, 12> SampleRateTable = {
    11025, 0, 22050, 44100,
    12000, 0, 24000, 48000,
    8000,  0, 16000, 32000,
};

const std::array<const char*, 4> VersionNames = {"MPEG Version 2.5", "Reserved", "MPEG Version 2", "MPEG Version 1"};
// The field runs against the layer number: the layer is 4 minus the field, so 3 gives Layer I.
const std::array<const char*, 4> LayerNames = {"Reserved", "Layer III", "Layer II", "Layer I"};
const std::array<const char*, 4> ModeNames = {"Stereo", "Joint Stereo", "Dual Channel", "Single Channel"};

// std::to_array makes a wrong count a compile error.
const std::array<const char*, 148> GenreNames = std::to_array<const char*>({
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz", "Metal",
    "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno", "Industrial",
    "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack", "Euro-Techno", "Ambient", "Trip-Hop",
    "Vocal", "Jazz+Funk", "Fusion", "Trance", "Classical", "Instrumental", "Acid", "House", "Game",
    "Sound Clip", "Gospel", "Noise", "Alt. Rock", "Bass", "Soul", "Punk", "Space", "Meditative",
    "Instrum. Pop", "Instrum. Rock", "Ethnic", "Gothic", "Darkwave", "Techno-Indust.", "Electronic",
    "Pop-Folk", "Eurodance", "Dream", "Southern Rock", "Comedy", "Cult", "Gangsta", "Top 40",
    "Christian Rap", "Pop/Funk", "Jungle", "Native American", "Cabaret", "New Wave", "Psychadelic",
    "Rave", "Showtunes", "Trailer", "Lo-Fi", "Tribal", "Acid Punk", "Acid Jazz", "Polka", "Retro",
    "Musical", "Rock & Roll", "Hard Rock", "Folk", "Folk/Rock", "National Folk", "Swing", "Fusion",
    "Bebob", "Latin", "Revival", "Celtic", "Bluegrass", "Avantgarde", "Gothic Rock", "Progress. Rock",
    "Psychadel. Rock", "Symphonic Rock", "Slow Rock", "Big Band", "Chorus", "Easy Listening",
    "Acoustic", "Humour", "Speech", "Chanson", "Opera", "Chamber Music", "Sonata", "Symphony",
    "Booty Bass", "Primus", "Porn Groove", "Satire", "Slow Jam", "Club", "Tango", "Samba", "Folklore",
    "Ballad", "Power Ballad", "Rhythmic Soul", "Freestyle", "Duet", "Punk Rock", "Drum Solo",
    "A Capella", "Euro-House", "Dance Hall", "Goa", "Drum & Bass", "Club-House", "Hardcore", "Terror",
    "Indie", "BritPop", "Negerpunk", "Polsk Punk", "Beat", "Christian Gangsta Rap", "Heavy Metal",
    "Black Metal", "Crossover", "Contemporary Christian", "Christian Rock", "Merengue", "Salsa",
    "Thrash Metal", "Anime", "Jpop", "Synthpop",
});

} // namespace Tagwell::Globals
