#pragma once

// A bounded reader of RIFF files (WAVE, AVI): chunks are found by walking their
// headers, never by trusting a size further than the file reaches, and every
// walk stops after a fixed number of chunks, so no file makes it slow or makes
// it allocate more than a caller asks to read. The start of the file is read
// once, in one piece: the headers a WAVE or AVI file is known by lie there, so
// most files need no other read.

#include "platform/core/inputfile.h"

#include <QtGlobal>

#include <optional>

namespace KVRDEF::riff {

// A four-character code as it stands in the file ("RIFF", "fmt ").
constexpr quint32 fourcc(const char (&code)[5])
{
    return quint32(quint8(code[0])) | quint32(quint8(code[1])) << 8 | quint32(quint8(code[2])) << 16
        | quint32(quint8(code[3])) << 24;
}

struct Chunk {
    quint32 id = 0;
    quint32 size = 0;          // as declared
    qint64 offset = 0;         // of its header, 0-based
    quint32 form = 0;          // "RIFF" and "LIST": the form or list type; else 0

    qint64 dataOffset() const { return offset + 8; }
    // Where the data ends as declared, and where the next chunk begins (data padded to an even length).
    qint64 dataEnd() const { return dataOffset() + qint64(size); }
    qint64 next() const { return dataEnd() + (size & 1); }
    // Where the chunks inside a "RIFF" or "LIST" begin.
    qint64 childrenOffset() const { return dataOffset() + 4; }
};

class Reader {
public:
    static constexpr int kMaxChunks = 4096;   // chunk headers read by one walk
    static constexpr qint64 kHeadBytes = 8192; // read at once from the start of the file

    // Reads the head of the file; a failing read leaves it empty (later reads
    // then go to the file and fail there).
    explicit Reader(tarnell::InputFile& file);

    qint64 length() const { return file_.length(); }

    // The chunk whose header lies at offset; none when its header (and, for a
    // "RIFF" or "LIST", its type) is not wholly in the file.
    std::optional<Chunk> chunkAt(qint64 offset) const;

    // The first chunk from begin up to end (both cut to the file) whose id is
    // id and, when form is not 0, whose form or list type is form.
    std::optional<Chunk> find(qint64 begin, qint64 end, quint32 id, quint32 form = 0) const;

    // The same among the chunks inside a "RIFF" or "LIST" chunk.
    std::optional<Chunk> findIn(const Chunk& parent, quint32 id, quint32 form = 0) const
    {
        return find(parent.childrenOffset(), parent.dataEnd(), id, form);
    }

    // Calls visit(chunk) for every chunk from begin up to end, in order, until
    // it returns false; stops after kMaxChunks.
    template <class Visit>
    void walk(qint64 begin, qint64 end, Visit visit) const
    {
        end = qMin(end, length());
        qint64 offset = begin;
        for (int n = 0; n < kMaxChunks && offset >= 0 && offset + 8 <= end; ++n) {
            const std::optional<Chunk> chunk = chunkAt(offset);
            if (!chunk || !visit(*chunk))
                return;
            offset = chunk->next();
        }
    }

    // count bytes at a 0-based offset; false when any of them lies outside the file.
    bool read(qint64 offset, void* destination, qint64 count) const;

private:
    tarnell::InputFile& file_;
    quint8 head_[kHeadBytes];
    qint64 headLength_ = 0;
};

// Little-endian fields.
inline quint16 u16(const quint8* p) { return quint16(p[0] | p[1] << 8); }
inline quint32 u32(const quint8* p) { return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24; }
inline qint16 s16(const quint8* p) { return qint16(u16(p)); }
inline qint32 s32(const quint8* p) { return qint32(u32(p)); }

} // namespace KVRDEF::riff
