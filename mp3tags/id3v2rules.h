#pragma once

// What sets the ID3 version 2 versions apart, as data. The one reader
// (ID3V2TagReader, id3v2frames.cpp) follows the rules of the tag's version. A
// new version is a new table below (listed in ID3V2Rules::of), an alias for its
// class with an accessor in tagwell.h, and a case where cID3V2Tag::ReadTag
// makes the reader. Internal: the plug-ins use tagwell.h only.

#include "mp3tags/tagwell.h"

#include <array>
#include <initializer_list>

namespace Tagwell::detail {

struct ID3V2Rules {
    int major;

    // --- the tag
    quint8 refusedFlags;    // header flags that reject the tag
    qint64 bytesAfterTag;   // how many bytes at least must follow the tag in the file
    bool footer;            // flag 0x10 announces a 10-byte "3DI" footer behind the frames

    // What flag 0x40 announces: a 4-byte size at the start of the body, in the
    // version's size coding.
    enum class ExtendedHeader {
        None,                  // nothing: the flag is not examined
        CountsFollowingBytes,  // of the bytes after the size field; below 1 rejects the tag
        CountsItself,          // of the whole extended header; any size is taken
    } extendedHeader;

    // Where the frames are read from.
    enum class Frames {
        // The body, read at once; unsynchronisation (flag 0x80) is undone over
        // it before any frame bound is taken. An empty body rejects the tag,
        // every frame must lie inside the body, and the walk ends with fewer
        // than two bytes left.
        InBody,
        // The file, frame by frame; unsynchronisation is undone in each frame's
        // data. A frame may run past the tag, never past the file; the walk
        // ends at the tag's end.
        FromFile,
    } frames;

    // --- the frames
    int idLength;         // characters of a frame ID
    int sizeLength;       // bytes of the size field that follows the ID
    bool synchsafeSizes;  // frame and extended-header sizes: synchsafe, else plain big-endian
    bool formatFlags;     // a status and a format flag byte close the frame header

    // The format flag bits by meaning; 0 where the version has none.
    quint8 compressed;
    quint8 encrypted;
    quint8 unsynchronised;

    // The additions between frame header and data, in their order: the flag
    // that announces each, its width, and whether it is the size the data
    // inflate to (in the version's size coding). The others are skipped.
    struct Addition {
        quint8 flag;
        int width;
        bool declaredSize;
    };
    std::array<Addition, 3> additions;

    // The frame IDs of the named fields; null where the version has none.
    const char* artist;
    const char* album;
    const char* title;
    const char* genre;
    const char* track;
    const char* year;

    int headerLength() const { return idLength + sizeLength + (formatFlags ? 2 : 0); }
    qint64 sizeValue(const QByteArray& field) const;
    // The 10-byte header, the body and the footer when there is one.
    qint64 tagSize(const ID3V2HeaderRecord& header) const;

    // The rules of a major version; null for a version without them.
    static const ID3V2Rules* of(int major);
};

inline constexpr ID3V2Rules kID3V22Rules {
    .major = 2,
    .refusedFlags = 0x0C,
    .bytesAfterTag = 0,
    .footer = false,
    .extendedHeader = ID3V2Rules::ExtendedHeader::None,
    .frames = ID3V2Rules::Frames::InBody,
    .idLength = 3,
    .sizeLength = 3,
    .synchsafeSizes = false,
    .formatFlags = false,
    .compressed = 0,
    .encrypted = 0,
    .unsynchronised = 0,
    .additions = {},
    .artist = "TP1",
    .album = "TAL",
    .title = "TT2",
    .genre = "TCO",
    .track = "TRK",
    .year = "TYE",
};

inline constexpr ID3V2Rules kID3V23Rules {
    .major = 3,
    .refusedFlags = 0x0E,
    .bytesAfterTag = 0,
    .footer = false,
    .extendedHeader = ID3V2Rules::ExtendedHeader::CountsFollowingBytes,
    .frames = ID3V2Rules::Frames::InBody,
    .idLength = 4,
    .sizeLength = 4,
    .synchsafeSizes = false,
    .formatFlags = true,
    .compressed = 0x80,
    .encrypted = 0x40,
    .unsynchronised = 0,
    // decompressed size, encryption method, group identifier
    .additions = {{{0x80, 4, true}, {0x40, 1, false}, {0x20, 1, false}}},
    .artist = "TPE1",
    .album = "TALB",
    .title = "TIT2",
    .genre = "TCON",
    .track = "TRCK",
    .year = "TYER",
};

inline constexpr ID3V2Rules kID3V24Rules {
    .major = 4,
    .refusedFlags = 0x0F,
    .bytesAfterTag = 2,
    .footer = true,
    .extendedHeader = ID3V2Rules::ExtendedHeader::CountsItself,
    .frames = ID3V2Rules::Frames::FromFile,
    .idLength = 4,
    .sizeLength = 4,
    .synchsafeSizes = true,
    .formatFlags = true,
    .compressed = 0x08,
    .encrypted = 0x04,
    .unsynchronised = 0x02,
    // group identifier, encryption method, data length indicator
    .additions = {{{0x40, 1, false}, {0x04, 1, false}, {0x01, 4, true}}},
    .artist = "TPE1",
    .album = "TALB",
    .title = "TIT2",
    .genre = "TCON",
    .track = "TRCK",
    .year = nullptr,
};

inline const ID3V2Rules* ID3V2Rules::of(int major)
{
    for (const ID3V2Rules* rules : {&kID3V22Rules, &kID3V23Rules, &kID3V24Rules}) {
        if (rules->major == major)
            return rules;
    }
    return nullptr;
}

} // namespace Tagwell::detail
