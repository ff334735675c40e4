#pragma once

// A bounded reader of RIFF files (WAVE, AVI): chunks are found by walking their
// headers, never by trusting a size further than the file reaches. One file
// costs a budget, whatever it declares: the chunk headers all its walks read
// together, and the bytes and reads it takes from the file. Small reads come
// from blocks (the start of the file, read once, where the headers a WAVE or
// AVI file is known by lie, and a block at a time elsewhere), so a walk over
// many small chunks costs a read per block, not per chunk; nor does a reader
// allocate more than a caller asks to read.

#include "platform/core/inputfile.h"

#include <QtGlobal>

#include <optional>
#include <vector>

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
    static constexpr int kMaxChunks = 4096;            // chunk headers read from one file, by all its walks
    static constexpr qint64 kHeadBytes = 8192;         // read at once from the start of the file
    static constexpr qint64 kBlockBytes = 8192;        // read at once for a small read elsewhere
    static constexpr qint64 kMaxBytes = qint64(16) << 20; // read from one file at most (an index of a million entries)
    static constexpr int kMaxReads = 512;              // reads of one file at most

    // Reads the head of the file; a failing read leaves it empty (later reads
    // then go to the file and fail there).
    explicit Reader(tarnell::InputFile& file);

    qint64 length() const { return file_.length(); }

    // The chunk whose header lies at offset; none when its header (and, for a
    // "RIFF" or "LIST", its type) is not wholly in the file, or when the
    // file's budget of chunk headers is spent.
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
    // it returns false; stops where the file's budget of chunk headers is spent.
    template <class Visit>
    void walk(qint64 begin, qint64 end, Visit visit) const
    {
        end = qMin(end, length());
        qint64 offset = begin;
        while (offset >= 0 && offset + 8 <= end) {
            const std::optional<Chunk> chunk = chunkAt(offset);
            if (!chunk || !visit(*chunk))
                return;
            offset = chunk->next();
        }
    }

    // count bytes at a 0-based offset; false when any of them lies outside the
    // file, or when reading them would overspend the file's budget.
    bool read(qint64 offset, void* destination, qint64 count) const;

private:
    // Takes count bytes in one read from the file's budget; false when it is spent.
    bool spend(qint64 count) const;

    tarnell::InputFile& file_;
    quint8 head_[kHeadBytes];
    qint64 headLength_ = 0;
    // What the walks and reads spend; mutable as reading does not change
    // what the reader reads.
    mutable int chunksLeft_ = kMaxChunks;
    mutable qint64 bytesLeft_ = kMaxBytes;
    mutable int readsLeft_ = kMaxReads;
    mutable std::vector<quint8> block_; // the bytes from blockOffset_ on
    mutable qint64 blockOffset_ = 0;
};

// Little-endian fields.
inline quint16 u16(const quint8* p) { return quint16(p[0] | p[1] << 8); }
inline quint32 u32(const quint8* p) { return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24; }
inline qint16 s16(const quint8* p) { return qint16(u16(p)); }
inline qint32 s32(const quint8* p) { return qint32(u32(p)); }

} // namespace KVRDEF::riff
