// MP3 files come from media nobody controls: reading any bytes, with the
// version 2 tag read as well, must neither crash, hang nor grow memory without
// bound (what a file leaves held stays within a small multiple of its size),
// and every result must answer its properties.

#include "mp3tags/tagwell.h"
#include "tests/support/heapbytes.h"

#include <QString>

#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Walks every frame; returns the bytes of their data.
template <class Tag>
std::size_t walk(const Tag* tag)
{
    if (!tag)
        return 0;
    std::size_t data = 0;
    (void)tag->FrameList();
    for (qint32 i = 0; i <= tag->FrameCount() + 1; ++i) {
        const auto frame = tag->GetFrameByIndex(i);
        if (!frame)
            continue;
        data += std::size_t(frame->RawData().size());
        (void)frame->TextData();
        if (tag->GetFrameByID(frame->ID().toLower()) == nullptr)
            std::abort();
        (void)tag->GetText(frame->ID());
    }
    (void)tag->Title();
    (void)tag->Artist();
    (void)tag->Album();
    (void)tag->Genre();
    (void)tag->Track();
    return data;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One file in memory, rewritten for every input.
    static const int fd = ::memfd_create("fuzz.mp3", MFD_CLOEXEC);
    static const QString path = QStringLiteral("/proc/self/fd/%1").arg(fd);
    if (fd < 0 || ::ftruncate(fd, 0) != 0 || ::pwrite(fd, data, size, 0) != ssize_t(size))
        std::abort();

    const std::size_t before = testsupport::heapBytes();
    Tagwell::cMP3File mp3;
    mp3.ReadID3V2(true);
    if (!mp3.ReadFile(path))
        std::abort();  // a regular file is always read, whatever it holds
    const long long held = (long long)testsupport::heapBytes() - (long long)before;

    if (const auto h = mp3.MPEGHeader()) {
        (void)h->Version();
        (void)h->Layer();
        (void)h->Mode();
        (void)h->Bitrate();
        (void)h->Frequency();
        (void)h->Duration();
        (void)h->CRC();
        (void)h->VBR();
    }
    if (const auto tags = mp3.ID3Tags()) {
        (void)tags->Title();
        (void)tags->Artist();
        (void)tags->Album();
        (void)tags->Year();
        (void)tags->Comments();
        (void)tags->Track();
        (void)tags->Genre();
        if (const auto v2 = tags->ID3V2Tag()) {
            if (v2->Version() < 2 || v2->Version() > 4)
                std::abort();
            // The frames' data is the tag's own bytes or what compressed ones
            // inflate to (within their budget); all else a tag holds must stay
            // within a small multiple of the file's size.
            const std::size_t frameData = walk(v2->ID3V22Tag().get()) + walk(v2->ID3V23Tag().get())
                + walk(v2->ID3V24Tag().get());
            if (held > (long long)(frameData + 2 * size + (std::size_t(2) << 20)))
                std::abort();
        }
    }
    return 0;
}
