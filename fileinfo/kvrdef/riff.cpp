/*
 * Finds and reads the chunks of a RIFF file within a fixed budget of work. find walks headers
 * through chunkAt, which gets its bytes from read; read serves them from the head, the current
 * block or the file, and pays for file access through spend. Const methods change the counters and
 * the block without a lock, so one Reader must not be shared between threads.
 */
#include "fileinfo/kvrdef/riff.h"

#include <cstring>

namespace KVRDEF::riff {

Reader::Reader(tarnell::InputFile& file) : file_(file)
{
    try {
        const qint64 count = qMin(kHeadBytes, file_.length());
        // File positions count from 1 and offsets here from 0, hence also the offset + 1 in read.
        if (spend(count))
            headLength_ = file_.readSome(1, head_, count);
    } catch (...) {
        headLength_ = 0;
    }
}

bool Reader::spend(qint64 count) const
{
    if (readsLeft_ <= 0 || count > bytesLeft_)
        return false;
    --readsLeft_;
    bytesLeft_ -= count;
    return true;
}

std::optional<Chunk> Reader::chunkAt(qint64 offset) const
{
    if (chunksLeft_ <= 0)
        return std::nullopt;
    --chunksLeft_;
    quint8 head[12];
    if (!read(offset, head, 8))
        return std::nullopt;
    Chunk chunk;
    chunk.id = u32(head);
    chunk.size = u32(head + 4);
    chunk.offset = offset;
    if (chunk.id == fourcc("RIFF") || chunk.id == fourcc("LIST")) {
        // A list under 4 bytes cannot hold its type.
        if (chunk.size < 4 || !read(offset + 8, head + 8, 4))
            return std::nullopt;
        chunk.form = u32(head + 8);
    }
    return chunk;
}

std::optional<Chunk> Reader::find(qint64 begin, qint64 end, quint32 id, quint32 form) const
{
    std::optional<Chunk> found;
    walk(begin, end, [&](const Chunk& chunk) {
        if (chunk.id == id && (form == 0 || chunk.form == form)) {
            found = chunk;
            return false;
        }
        return true;
    });
    return found;
}

bool Reader::read(qint64 offset, void* destination, qint64 count) const
{
    // Subtracting count avoids overflow in offset + count: in a 100-byte file, 8 bytes may start
    // at 92 at the latest.
    if (offset < 0 || count < 0 || count > file_.length() || offset > file_.length() - count)
        return false;
    if (count == 0)
        return true;
    if (count <= headLength_ && offset <= headLength_ - count) {
        std::memcpy(destination, head_ + offset, size_t(count));
        return true;
    }
    try {
        if (count > kBlockBytes) {
            if (!spend(count))
                return false;
            file_.read(offset + 1, destination, count);
            return true;
        }
        const qint64 inBlock = offset - blockOffset_;
        // With 8192 bytes held from 10000, offset 18188 gives inBlock 8188: 4 bytes still fit, 8
        // do not and load a new block.
        if (block_.empty() || inBlock < 0 || inBlock > qint64(block_.size()) - count) {
            // A block from here on (the file's end checked above holds count).
            const qint64 size = qMin(kBlockBytes, file_.length() - offset);
            block_.clear();
            if (!spend(size))
                return false;
            block_.resize(size_t(size));
            file_.read(offset + 1, block_.data(), size);
            blockOffset_ = offset;
        }
        std::memcpy(destination, block_.data() + (offset - blockOffset_), size_t(count));
        return true;
    } catch (...) {
        // A failed read can leave the block resized but blockOffset_ old; emptying it forces a
        // fresh load.
        block_.clear();
        return false;
    }
}

} // namespace KVRDEF::riff
