/*
 * Finds an ID3 version 2 tag in an open file and leaves its parsing to a reader chosen by the
 * header's major version. ReadTag scans for the header, and stores the reader only once that
 * reader has accepted the tag; the text getters then forward to it. AudioStartAfterLeadingTag uses
 * none of that state: it judges the first ten bytes alone, so the audio search can skip a tag that
 * was not parsed.
 */
#include "mp3tags/tagwell.h"

#include "mp3tags/helperfunctions.h"
#include "mp3tags/id3v2rules.h"
#include "platform/core/inputfile.h"

#include <algorithm>
#include <cstring>

namespace Tagwell {

ID3V2HeaderRecord ID3V2HeaderRecord::fromBytes(const char* tenBytes)
{
    ID3V2HeaderRecord record;
    // A deep copy, so the record may outlive the caller's buffer.
    record.identifier = QByteArray(tenBytes, 3);
    record.majorVersion = quint8(tenBytes[3]);
    record.revision = quint8(tenBytes[4]);
    record.flags = quint8(tenBytes[5]);
    for (int i = 0; i < 4; ++i)
        record.size[size_t(i)] = quint8(tenBytes[6 + i]);
    return record;
}

// Example: size bytes 00 00 02 01 give 2 * 128 + 1 = 257.
qint64 ID3V2HeaderRecord::sizeValue() const
{
    return HelperFunctions::SynchsafeToLong(
        QByteArray(reinterpret_cast<const char*>(size.data()), qsizetype(size.size())));
}

// Does not look at the identifier; both callers compare it with "ID3" themselves.
bool cID3V2Tag::IsValidHeader(const ID3V2HeaderRecord& record)
{
    if (record.majorVersion == 0xFF || record.revision == 0xFF)
        return false;
    for (const quint8 b : record.size) {
        if (b >= 0x80)
            return false;
    }
    return true;
}

bool cID3V2Tag::ReadTag(detail::InputFile& file, const QString& codePage)
{
    try {
        const qint64 length = file.length();
        // Scans from the first byte for "ID3" and stops at the first MPEG frame
        // header. The file is read in blocks that grow from small (the search
        // mostly ends at position 1) to 64 KiB, so a long search costs few reads.
        qint64 blockSize = 512;
        QByteArray block;
        qint64 blockStart = 0;
        bool found = false;
        bool frameSeen = false;
        qint64 p = 1;
        while (p + 10 < length && !found && !frameSeen) {
            // A refill starts at p, so a header straddling two blocks is still seen whole. In a
            // long file the first block holds 1 to 512 and serves p up to 503; p = 504 loads the
            // next 1024 bytes.
            if (block.isEmpty() || p + 10 > blockStart + block.size()) {
                if (!block.isEmpty())
                    blockSize = std::min<qint64>(blockSize * 2, 64 * 1024);
                blockStart = p;
                // Capped at the bytes left, because read throws when asked for more.
                block = file.read(p, std::min(blockSize, length - p + 1));
            }
            const char* at = block.constData() + (p - blockStart);
            if (std::memcmp(at, "ID3", 3) == 0) {
                header_ = ID3V2HeaderRecord::fromBytes(at);
                // An "ID3" with an invalid header does not end the scan.
                found = IsValidHeader(header_);
            } else {
                const quint32 word = (quint32(quint8(at[0])) << 24) | (quint32(quint8(at[1])) << 16)
                    | (quint32(quint8(at[2])) << 8) | quint32(quint8(at[3]));
                frameSeen = HelperFunctions::IsValidFrameHeader(qint32(word));
            }
            ++p;
        }
        if (!found)
            return false;
        // The loop steps p once more after the hit.
        position_ = p - 1;

        std::shared_ptr<ID3V2TagReader> reader;
        switch (header_.majorVersion) {
        // The base destructor is not virtual; reset with the derived pointer makes shared_ptr
        // delete the right type.
        case 2: reader.reset(new cID3V22Tag); break;
        case 3: reader.reset(new cID3V23Tag); break;
        case 4: reader.reset(new cID3V24Tag); break;
        default: return false;
        }
        if (!reader->ReadTag(file, position_, header_, codePage))
            return false;
        tagEnd_ = reader->TagEnd();
        reader_ = std::move(reader);
        return true;
    } catch (...) {
        return false;
    }
}

qint64 cID3V2Tag::AudioStartAfterLeadingTag(detail::InputFile& file)
{
    if (file.length() < 10)
        return 1;
    char bytes[10];
    file.read(1, bytes, 10);
    const ID3V2HeaderRecord header = ID3V2HeaderRecord::fromBytes(bytes);
    const detail::ID3V2Rules* rules = detail::ID3V2Rules::of(header.majorVersion);
    if (header.identifier != "ID3" || !IsValidHeader(header) || !rules)
        return 1;
    // With no usable tag the result is 1, and cMP3File takes only a start above 1 as lying behind
    // a tag.
    return 1 + rules->tagSize(header);
}

// The named fields are the reader's; none without one.
QString cID3V2Tag::Artist() const { return reader_ ? reader_->Artist() : QString(); }
QString cID3V2Tag::Album() const { return reader_ ? reader_->Album() : QString(); }
QString cID3V2Tag::Title() const { return reader_ ? reader_->Title() : QString(); }
QString cID3V2Tag::Genre() const { return reader_ ? reader_->Genre() : QString(); }
QString cID3V2Tag::Track() const { return reader_ ? reader_->Track() : QString(); }
QString cID3V2Tag::Year() const { return reader_ ? reader_->YearText() : QString(); }

} // namespace Tagwell
