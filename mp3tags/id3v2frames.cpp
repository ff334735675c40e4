// The three ID3 version 2 readers and their frames. Versions 2.2 and 2.3 read
// the whole tag body at once (and undo unsynchronisation over it before any
// frame bound is taken); version 2.4 reads frame by frame from the file. Every
// walk keeps to the tag's frame budget (helperfunctions.h).

#include "mp3tags/tagwell.h"

#include "mp3tags/helperfunctions.h"
#include "platform/core/inputfile.h"

#include <QStringList>

namespace Tagwell {

using namespace HelperFunctions;

// --- frame set -----------------------------------------------------------------

template <class Frame>
std::shared_ptr<const Frame> ID3V2FrameSet<Frame>::GetFrameByID(const QString& FrameID) const
{
    for (const auto& frame : frames_) {
        if (frame->ID().compare(FrameID, Qt::CaseInsensitive) == 0)
            return frame;
    }
    return nullptr;
}

template <class Frame>
std::shared_ptr<const Frame> ID3V2FrameSet<Frame>::GetFrameByIndex(qint32 Index) const
{
    if (Index < 1 || Index > FrameCount())
        return nullptr;
    return frames_[size_t(Index - 1)];
}

template <class Frame>
QString ID3V2FrameSet<Frame>::GetText(const QString& FrameID) const
{
    QStringList texts;
    for (const auto& frame : frames_) {
        if (frame->ID().compare(FrameID, Qt::CaseInsensitive) == 0)
            texts.append(frame->TextData());
    }
    return texts.join(QLatin1String("\r\n"));
}

template <class Frame>
void ID3V2FrameSet<Frame>::Append(std::shared_ptr<const Frame> frame)
{
    frameList_ += frame->ID() + QLatin1Char(';');
    frames_.push_back(std::move(frame));
}

template <class Frame>
void ID3V2FrameSet<Frame>::Clear()
{
    frames_.clear();
    frameList_.clear();
}

template class ID3V2FrameSet<cID3V22Frame>;
template class ID3V2FrameSet<cID3V23Frame>;
template class ID3V2FrameSet<cID3V24Frame>;

// --- frame text ------------------------------------------------------------------

QString ID3V2Frame::TextData() const
{
    if (!id_.startsWith(QLatin1Char('T')) || encrypted_ || data_.isEmpty())
        return {};
    const QByteArray bytes = data_.mid(1);
    QString text;
    switch (quint8(data_[0])) {
    case 0: text = DecodeAnsi(bytes, codePage_); break;
    case 1: text = DecodeUnicode(bytes); break;
    default: return {};
    }
    // A terminator is no part of the text; NULs between strings stay.
    qsizetype end = text.size();
    while (end > 0 && text[end - 1].isNull())
        --end;
    text.truncate(end);
    return text;
}

// --- version 2.2 -----------------------------------------------------------------

bool cID3V22Frame::ParseFrame(const char* bytes, qint64 count)
{
    if (count < 6)
        return false;
    const QByteArray head = QByteArray::fromRawData(bytes, 6);
    id_ = BytesToString(head, 0, 3);
    if (bytes[0] == '\0') {
        padding_ = true;
        return false;
    }
    size_ = BytesToLong(head, 3, 3);
    if (size_ < 1 || 6 + size_ > count)
        return false;
    data_ = QByteArray(bytes + 6, qsizetype(size_));
    return true;
}

bool cID3V22Tag::ReadTag(detail::InputFile& file, qint64 position, const ID3V2HeaderRecord& header,
                         const QString& codePage)
{
    try {
        header_ = header;
        position_ = position;
        Clear();
        if (position + TagSize() - 1 > file.length())
            return false;
        if (header_.flags & 0x0C)
            return false;
        const qint64 bodyLength = header_.sizeValue();
        if (bodyLength <= 0)
            return false;
        QByteArray body = file.read(position + 10, bodyLength);
        if (header_.flags & 0x80)
            body = RemoveUnsync(body);
        if (!ParseFrames(body, 0, codePage))
            return false;
        tagEnd_ = position + 10 + bodyLength;
        return true;
    } catch (...) {
        return false;
    }
}

bool cID3V22Tag::ParseFrames(const QByteArray& body, qint64 start, const QString& codePage)
{
    detail::FrameBudget frames(body.size());
    const qint64 last = body.size() - 1;
    qint64 offset = start;
    while (offset < last) {
        const qint64 frameSize = BytesToLong(body, offset + 3, 3);
        if (frameSize < 0 || offset + frameSize + 6 > body.size())
            return false;
        if (!frames.take(frameSize))
            break;
        std::shared_ptr<cID3V22Frame> frame(new cID3V22Frame);
        frame->codePage_ = codePage;
        if (frame->ParseFrame(body.constData() + offset, frameSize + 6)) {
            offset += frame->FrameSize();
            Append(frame);
        } else if (frame->IsPadding()) {
            break;
        } else {
            return false;
        }
    }
    return true;
}

// --- version 2.3 -----------------------------------------------------------------

bool cID3V23Frame::ParseFrame(const char* bytes, qint64 count, detail::InflateBudget& budget)
{
    if (count < 10)
        return false;
    const QByteArray frame = QByteArray::fromRawData(bytes, qsizetype(count));
    id_ = BytesToString(frame, 0, 4);
    if (bytes[0] == '\0') {
        padding_ = true;
        return false;
    }
    size_ = BytesToLong(frame, 4, 4);
    if (size_ < 1 || 10 + size_ > count)
        return false;
    statusFlags_ = quint8(bytes[8]);
    formatFlags_ = quint8(bytes[9]);

    qint64 additions = 0;
    if (formatFlags_ & 0x80) {
        decompressedSize_ = BytesToLong(frame, 10, 4);
        additions += 4;
    }
    if (formatFlags_ & 0x40)
        additions += 1;  // encryption method
    if (formatFlags_ & 0x20)
        additions += 1;  // group identifier
    const qint64 dataLength = size_ - additions;
    if (dataLength <= 0)
        return false;
    data_ = QByteArray(bytes + 10 + additions, qsizetype(dataLength));
    return DecodeData(budget) || encrypted_;
}

bool cID3V23Frame::DecodeData(detail::InflateBudget& budget)
{
    if (formatFlags_ & 0x40) {
        encrypted_ = true;  // kept as stored; the frame is still listed
        return false;
    }
    if (formatFlags_ & 0x80)
        return Decompress(budget);
    return true;
}

bool cID3V23Frame::Decompress(detail::InflateBudget& budget)
{
    auto inflated = Inflate(data_, decompressedSize_, budget);
    if (!inflated)
        return false;
    data_ = std::move(*inflated);
    return true;
}

bool cID3V23Tag::ReadTag(detail::InputFile& file, qint64 position, const ID3V2HeaderRecord& header,
                         const QString& codePage)
{
    try {
        header_ = header;
        position_ = position;
        Clear();
        if (position + TagSize() - 1 > file.length())
            return false;
        if (header_.flags & 0x0E)
            return false;
        const qint64 bodyLength = header_.sizeValue();
        if (bodyLength <= 0)
            return false;
        QByteArray body = file.read(position + 10, bodyLength);
        if (header_.flags & 0x80)
            body = RemoveUnsync(body);
        qint64 start = 0;
        if (header_.flags & 0x40) {
            if (!ReadExtendedHeader(body))
                return false;
            start = qint64(extendedHeaderSize_) + 4;
        }
        if (!ParseFrames(body, start, codePage))
            return false;
        tagEnd_ = position + 10 + bodyLength;
        return true;
    } catch (...) {
        return false;
    }
}

bool cID3V23Tag::ReadExtendedHeader(const QByteArray& body)
{
    if (body.size() < 4)
        return false;
    extendedHeaderSize_ = BytesToLong(body, 0, 4);
    return extendedHeaderSize_ >= 1;
}

bool cID3V23Tag::ParseFrames(const QByteArray& body, qint64 start, const QString& codePage)
{
    detail::FrameBudget frames(body.size());
    detail::InflateBudget budget;
    const qint64 last = body.size() - 1;
    qint64 offset = start;
    while (offset < last) {
        const qint64 frameSize = BytesToLong(body, offset + 4, 4);
        if (frameSize < 0 || offset + frameSize + 10 > body.size())
            return false;
        if (!frames.take(frameSize))
            break;
        std::shared_ptr<cID3V23Frame> frame(new cID3V23Frame);
        frame->codePage_ = codePage;
        if (frame->ParseFrame(body.constData() + offset, frameSize + 10, budget)) {
            offset += frame->FrameSize();
            Append(frame);
        } else if (frame->IsPadding()) {
            break;
        } else {
            return false;
        }
    }
    return true;
}

// --- version 2.4 -----------------------------------------------------------------

bool cID3V24Frame::ReadFrame(detail::InputFile& file, qint64 position, bool tagUnsync, detail::FrameBudget& frames,
                             detail::InflateBudget& budget)
{
    position_ = position;
    const QByteArray head = file.read(position, 10);
    id_ = BytesToString(head, 0, 4);
    if (head[0] == '\0') {
        padding_ = true;
        return false;
    }
    size_ = SynchsafeToLong(head.mid(4, 4));
    if (size_ < 1)
        return false;
    if (!frames.take(size_)) {
        overBudget_ = true;
        return false;
    }
    statusFlags_ = quint8(head[8]);
    formatFlags_ = quint8(head[9]);

    qint64 additions = 0;
    if (formatFlags_ & 0x40)
        additions += 1;  // group identifier
    if (formatFlags_ & 0x04)
        additions += 1;  // encryption method
    if (formatFlags_ & 0x01) {
        dataLengthIndicator_ = SynchsafeToLong(file.read(position + 10 + additions, 4));
        additions += 4;
    }
    const qint64 dataLength = size_ - additions;
    if (dataLength <= 0)
        return false;
    // A frame may run past the tag into the bytes behind it, never past the file.
    data_ = file.read(position + 10 + additions, dataLength);
    return DecodeData(tagUnsync, budget) || encrypted_;
}

bool cID3V24Frame::DecodeData(bool tagUnsync, detail::InflateBudget& budget)
{
    if ((formatFlags_ & 0x02) || tagUnsync)
        data_ = RemoveUnsync(data_);
    if (formatFlags_ & 0x04) {
        encrypted_ = true;
        return false;
    }
    if (formatFlags_ & 0x08)
        return Decompress(budget);
    return true;
}

bool cID3V24Frame::Decompress(detail::InflateBudget& budget)
{
    auto inflated = Inflate(data_, dataLengthIndicator_, budget);
    if (!inflated)
        return false;
    data_ = std::move(*inflated);
    return true;
}

bool cID3V24Tag::ReadTag(detail::InputFile& file, qint64 position, const ID3V2HeaderRecord& header,
                         const QString& codePage)
{
    try {
        header_ = header;
        position_ = position;
        Clear();
        // Two bytes at least must follow the tag.
        if (position + TagSize() >= file.length())
            return false;
        if (header_.flags & 0x0F)
            return false;
        qint64 first = position + 10;
        if (header_.flags & 0x40) {
            if (!ReadExtendedHeaderSize(file, position + 10))
                return false;
            first += extendedHeaderSize_;
        }
        if (!ReadFrames(file, first, codePage))
            return false;
        tagEnd_ = position + 10 + header_.sizeValue();
        if (header_.flags & 0x10) {
            if (!ReadFooter(file, tagEnd_))
                return false;
            tagEnd_ += 10;
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool cID3V24Tag::ReadExtendedHeaderSize(detail::InputFile& file, qint64 position)
{
    extendedHeaderSize_ = SynchsafeToLong(file.read(position, 4));
    return true;
}

bool cID3V24Tag::ReadFrames(detail::InputFile& file, qint64 position, const QString& codePage)
{
    detail::FrameBudget frames(header_.sizeValue());
    detail::InflateBudget budget;
    const qint64 end = position_ + 10 + header_.sizeValue();
    const bool unsync = (header_.flags & 0x80) != 0;
    qint64 current = position;
    while (current < end) {
        std::shared_ptr<cID3V24Frame> frame(new cID3V24Frame);
        frame->codePage_ = codePage;
        if (frame->ReadFrame(file, current, unsync, frames, budget)) {
            current += frame->FrameSize();
            Append(frame);
        } else if (frame->IsPadding() || frame->overBudget_) {
            break;
        } else {
            return false;
        }
    }
    return true;
}

bool cID3V24Tag::ReadFooter(detail::InputFile& file, qint64 position)
{
    const QByteArray bytes = file.read(position, 10);
    const ID3V2HeaderRecord footer = ID3V2HeaderRecord::fromBytes(bytes.constData());
    if (footer.identifier != "3DI" || footer.majorVersion != header_.majorVersion
        || footer.revision != header_.revision || footer.flags != header_.flags
        || footer.sizeValue() != header_.sizeValue())
        return false;
    footer_ = footer;
    return true;
}

} // namespace Tagwell
