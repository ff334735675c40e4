// Writes "about.mod", the About box's music: a four-channel ProTracker module
// of our own, its instruments synthesised here (a pulse lead, a triangle bass,
// a noise drum and a sine pad) and two patterns over C - Am - F - G.
//
// Usage: make_aboutmod <output file>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// A pattern is always 64 rows of four cells, and a cell packs into four bytes, so each one fills
// 1024 bytes of the module.
constexpr int kRows = 64;
constexpr int kChannels = 4;
constexpr double kPi = 3.14159265358979323846;

// One instrument as signed 8-bit mono. The header stores the length in two-byte words, so an odd
// size would be rounded down there while all its bytes were still written, shifting every later
// sample by one.
struct Sample {
    std::string name;
    std::vector<std::int8_t> data; // even length
    int volume = 64;
    bool looped = true;
};

// Amiga periods of C-1 .. B-3 (finetune 0).
constexpr std::array<int, 36> kPeriods = {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
                                          428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
                                          214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};

// note: semitones above C-1 (0..35); -1 for an empty cell.
struct Cell {
    int note = -1;
    int sample = 0; // 1-based, 0 = none
    // Must fit four bits, and param eight, because buildModule masks or narrows them to that.
    int effect = 0;
    int param = 0;
};

using Pattern = std::array<std::array<Cell, kChannels>, kRows>;

// One cycle in 32 bytes, high for 12 of them. The loop covers the whole cycle, so the tone holds
// for as long as the note does.
Sample pulseLead()
{
    Sample s{"tarnell lead", {}, 40, true};
    for (int i = 0; i < 32; ++i)
        s.data.push_back(static_cast<std::int8_t>(i < 12 ? 90 : -90));
    return s;
}

// A 64-byte cycle sounds an octave below the 32-byte lead for the same note. It climbs from -120
// to 112, then falls from 120 to -112, within the range of int8_t.
Sample triangleBass()
{
    Sample s{"tarnell bass", {}, 64, true};
    for (int i = 0; i < 64; ++i) {
        const int v = i < 32 ? -120 + i * 240 / 32 : 120 - (i - 32) * 240 / 32;
        s.data.push_back(static_cast<std::int8_t>(v));
    }
    return s;
}

// Plays once. The fixed seed and wrapping 32-bit arithmetic give the same noise on every run.
Sample noiseDrum()
{
    Sample s{"tarnell drum", {}, 48, false};
    std::uint32_t seed = 0x2545F491u;
    const int length = 2400;
    for (int i = 0; i < length; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double noise = static_cast<int>((seed >> 24) & 0xFF) - 128;
        // A 55 Hz tone when 8287 bytes are played a second, about the PAL rate of C-2, the note
        // makePattern gives the drum.
        const double body = 100.0 * std::sin(2 * kPi * i * 55.0 / 8287.0);
        // The mix peaks near 115, so it fits int8_t, and by the last byte the decay has brought it
        // down to 0, so the drum ends without a click.
        const double decay = std::exp(-i / 380.0);
        s.data.push_back(static_cast<std::int8_t>(std::lround((0.55 * noise + 0.45 * body) * decay)));
    }
    return s;
}

Sample sinePad()
{
    Sample s{"tarnell pad", {}, 36, true};
    for (int i = 0; i < 64; ++i)
        s.data.push_back(static_cast<std::int8_t>(std::lround(110 * std::sin(2 * kPi * i / 64.0))));
    return s;
}

// Semitones above C-1 for a note name's pitch class and octave 1..3.
constexpr int note(int pitchClass, int octave) { return (octave - 1) * 12 + pitchClass; }
// With octaves 1 to 3 these give 0 to 35, exactly the indexes of kPeriods: note(E, 3) is 28,
// period 170.
constexpr int C = 0, D = 2, E = 4, F = 5, G = 7, A = 9, B = 11;

Pattern makePattern(bool withMelody)
{
    // Each chord lasts sixteen rows: root, third, fifth.
    const int chords[4][3] = {{C, E, G}, {A, C, E}, {F, A, C}, {G, B, D}};
    // The melody of the second pattern, one note every four rows (-1 rests).
    const int melody[16] = {note(E, 3), note(G, 3), note(E, 3), note(D, 3), note(C, 3), note(E, 3), -1, note(A, 2),
                            note(A, 2), note(C, 3), note(F, 3), note(E, 3), note(D, 3), note(B, 2), note(D, 3), note(G, 3)};
    Pattern p{};
    for (int chord = 0; chord < 4; ++chord) {
        const int base = chord * 16;
        for (int r = 0; r < 16; r += 8)
            p[base + r][0] = {note(chords[chord][0], 1), 2, 0, 0};
        // The arpeggio steps through the chord's three tones while the octave alternates, so C
        // major starts C-2, E-3, G-2, C-3, E-2. Effect 0xC sets the volume, louder on every fourth
        // row.
        for (int r = 0; r < 16; r += 2) {
            const int tone = chords[chord][(r / 2) % 3];
            p[base + r][1] = {note(tone, r % 4 == 0 ? 2 : 3), 1, 0xC, r % 4 == 0 ? 40 : 28};
        }
        for (int r = 0; r < 16; r += 4)
            p[base + r][2] = {note(C, 2), 3, 0xC, r % 8 == 0 ? 64 : 36};
        if (withMelody) {
            for (int r = 0; r < 16; r += 4) {
                const int m = melody[chord * 4 + r / 4];
                // A rest leaves the cell empty, which doesn't silence the channel: the looped pad
                // keeps sounding its previous note.
                if (m >= 0)
                    p[base + r][3] = {m, 4, 0, 0};
            }
        } else {
            p[base][3] = {note(chords[chord][2], 2), 4, 0, 0};
        }
    }
    return p;
}

// Module words are big-endian, whatever the host's byte order: 1200 becomes 04 B0.
void put16(std::vector<std::uint8_t>& out, int v)
{
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
}

// Fields have a fixed width: short text is padded with zeros, longer text is cut without a
// terminator.
void putText(std::vector<std::uint8_t>& out, const std::string& text, std::size_t width)
{
    for (std::size_t i = 0; i < width; ++i)
        out.push_back(i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
}

std::vector<std::uint8_t> buildModule()
{
    // The order fixes the numbers used in the cells: sample 1 is the lead, 2 the bass, 3 the drum
    // and 4 the pad.
    const std::vector<Sample> samples = {pulseLead(), triangleBass(), noiseDrum(), sinePad()};
    const std::vector<Pattern> patterns = {makePattern(false), makePattern(true)};
    const std::vector<int> order = {0, 1, 0, 1};

    std::vector<std::uint8_t> out;
    putText(out, "Tarnell About", 20);
    // The format has 31 headers of 30 bytes, so unused slots are written too; otherwise the order
    // table and patterns would move.
    for (int i = 0; i < 31; ++i) {
        if (i < static_cast<int>(samples.size())) {
            const Sample& s = samples[i];
            const int words = static_cast<int>(s.data.size() / 2);
            putText(out, s.name, 22);
            put16(out, words);
            out.push_back(0); // finetune
            out.push_back(static_cast<std::uint8_t>(s.volume));
            put16(out, 0); // loop start
            // Loop lengths are in words, and a length of 1 means no loop, as for the drum.
            put16(out, s.looped ? words : 1);
        } else {
            putText(out, "", 22);
            put16(out, 0);
            out.push_back(0);
            out.push_back(0);
            put16(out, 0);
            put16(out, 1);
        }
    }
    out.push_back(static_cast<std::uint8_t>(order.size()));
    out.push_back(127);
    // Players take the number of stored patterns from the highest entry here, so the last pattern
    // has to appear in the order.
    for (int i = 0; i < 128; ++i)
        out.push_back(i < static_cast<int>(order.size()) ? static_cast<std::uint8_t>(order[i]) : 0);
    for (char c : std::string("M.K."))
        out.push_back(static_cast<std::uint8_t>(c));
    for (const Pattern& p : patterns) {
        for (const auto& row : p) {
            for (const Cell& c : row) {
                const int period = c.note >= 0 ? kPeriods[c.note] : 0;
                // The sample number is split over bytes one and three, around the 12-bit period.
                // The lead's C-2 at volume 40 has period 428 (0x1AC) and gives 01 AC 1C 28.
                out.push_back(static_cast<std::uint8_t>((c.sample & 0xF0) | ((period >> 8) & 0x0F)));
                out.push_back(static_cast<std::uint8_t>(period & 0xFF));
                out.push_back(static_cast<std::uint8_t>(((c.sample & 0x0F) << 4) | (c.effect & 0x0F)));
                out.push_back(static_cast<std::uint8_t>(c.param));
            }
        }
    }
    // Sample data has no offsets; it is found by adding up the header lengths, so it must follow
    // in header order.
    for (const Sample& s : samples) {
        for (std::int8_t v : s.data)
            out.push_back(static_cast<std::uint8_t>(v));
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output file>\n", argv[0]);
        return 2;
    }
    const std::vector<std::uint8_t> bytes = buildModule();
    std::FILE* f = std::fopen(argv[1], "wb");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Buffered bytes may only fail to reach the disk at fclose, so its result counts too. It is
    // called first so that the file is closed even after a short write, before the incomplete
    // output is removed.
    if (std::fclose(f) != 0 || !written) {
        std::perror(argv[1]);
        std::remove(argv[1]);
        return 1;
    }
    return 0;
}
