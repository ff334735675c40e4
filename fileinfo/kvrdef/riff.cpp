#include "fileinfo/kvrdef/riff.h"

#include <cstring>

namespace KVRDEF::riff {

Reader::Reader(tarnell::InputFile& file) : file_(file)
{
    try {
        headLength_ = file_.readSome(1, head_, qMin(kHeadBytes, file_.length()));
    } catch (...) {
        headLength_ = 0;
    }
}

std::optional<Chunk> Reader::chunkAt(qint64 offset) const
{
    quint8 head[12];
    if (!read(offset, head, 8))
        return std::nullopt;
    Chunk chunk;
    chunk.id = u32(head);
    chunk.size = u32(head + 4);
    chunk.offset = offset;
    if (chunk.id == fourcc("RIFF") || chunk.id == fourcc("LIST")) {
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
    if (offset < 0 || count < 0 || count > file_.length() || offset > file_.length() - count)
        return false;
    if (count <= headLength_ && offset <= headLength_ - count) {
        if (count > 0)
            std::memcpy(destination, head_ + offset, size_t(count));
        return true;
    }
    try {
        file_.read(offset + 1, destination, count);
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace KVRDEF::riff
