// The one ID3 version 2 reader and its frames. What differs between the
// versions (header and frame layout, size coding, flags, extended header,
// footer, where the frames are read from) comes from the version's rules
// (id3v2rules.h). Every walk keeps to the tag's frame budget (helperfunctions.h).

#include "mp3tags/id3v2rules.h"
#include "mp3tags/tagwell.h"

#include "mp3tags/helperfunctions.h"
#include "platform/core/inputfile.h"

#include <QStringList>

#include <stdexcept>

namespace Tagwell {

using namespace HelperFunctions;
using detail::ID3V2Rules;

namespace detail {

// The bytes a tag's frames are read from, at offsets from the first byte behind
// the tag header: the file itself, or the body once it is held in memory.
class TagBytes {
public:
    TagBytes(InputFile& file, qint64 bodyPosition, qint64 bodyLength)
        : file_(file), bodyPosition_(bodyPosition), length_(bodyLength)
    {
    }

    void hold(QByteArray body)
    {
        body_ = std::move(body);
        held_ = true;
        length_ = body_.size();
    }

    bool held() const { return held_; }
    // Of the body as held, or as the tag header states it.
    qint64 length() const { return length_; }

    // The count bytes at offset; throws when any lies past the body held or the file.
    QByteArray read(qint64 offset, qint64 count) const
    {
        if (!held_)
            return file_.read(bodyPosition_ + offset, count);
        if (offset < 0 || count < 0 || count > length_ - offset)
            throw std::out_of_range("past the end of the tag body");
        return body_.mid(offset, count);
    }

private:
    InputFile& file_;
    qint64 bodyPosition_;
    qint64 length_;
    QByteArray body_;
    bool held_ = false;
};

qint64 ID3V2Rules::sizeValue(const QByteArray& field) const
{
    return synchsafeSizes ? SynchsafeToLong(field) : BytesToLong(field, 0, field.size());
}

qint64 ID3V2Rules::tagSize(const ID3V2HeaderRecord& header) const
{
    return 10 + header.sizeValue() + ((footer && (header.flags & 0x10)) ? 10 : 0);
}

} // namespace detail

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

// --- look-ups and named fields -------------------------------------------------------

ID3V2TagReader::ID3V2TagReader(int major) : rules_(*ID3V2Rules::of(major)) {}

std::shared_ptr<const ID3V2Frame> ID3V2TagReader::GetFrameByID(const QString& FrameID) const
{
    for (const auto& frame : frames_) {
        if (frame->ID().compare(FrameID, Qt::CaseInsensitive) == 0)
            return frame;
    }
    return nullptr;
}

std::shared_ptr<const ID3V2Frame> ID3V2TagReader::GetFrameByIndex(qint32 Index) const
{
    if (Index < 1 || Index > FrameCount())
        return nullptr;
    return frames_[size_t(Index - 1)];
}

QString ID3V2TagReader::GetText(const QString& FrameID) const
{
    QStringList texts;
    for (const auto& frame : frames_) {
        if (frame->ID().compare(FrameID, Qt::CaseInsensitive) == 0)
            texts.append(frame->TextData());
    }
    return texts.join(QLatin1String("\r\n"));
}

QString ID3V2TagReader::Field(const char* frameID) const
{
    return frameID ? GetText(QLatin1String(frameID)) : QString();
}

QString ID3V2TagReader::Artist() const { return Field(rules_.artist); }
QString ID3V2TagReader::Album() const { return Field(rules_.album); }
QString ID3V2TagReader::Title() const { return Field(rules_.title); }
QString ID3V2TagReader::Genre() const { return Field(rules_.genre); }
QString ID3V2TagReader::Track() const { return Field(rules_.track); }
QString ID3V2TagReader::YearText() const { return Field(rules_.year); }

// --- reading ----------------------------------------------------------------------

bool ID3V2TagReader::ReadTag(detail::InputFile& file, qint64 position, const ID3V2HeaderRecord& header,
                             const QString& codePage)
{
    try {
        header_ = header;
        position_ = position;
        frames_.clear();
        frameList_.clear();
        if (position + rules_.tagSize(header_) - 1 + rules_.bytesAfterTag > file.length())
            return false;
        if (header_.flags & rules_.refusedFlags)
            return false;
        const qint64 bodyLength = header_.sizeValue();
        detail::TagBytes bytes(file, position + 10, bodyLength);
        if (rules_.frames == ID3V2Rules::Frames::InBody) {
            if (bodyLength <= 0)
                return false;
            const QByteArray body = file.read(position + 10, bodyLength);
            bytes.hold((header_.flags & 0x80) ? RemoveUnsync(body) : body);
        }
        qint64 first = 0;
        if ((header_.flags & 0x40) && !ReadExtendedHeader(bytes, first))
            return false;
        if (!ReadFrames(bytes, first, codePage))
            return false;
        tagEnd_ = position + 10 + bodyLength;
        if (rules_.footer && (header_.flags & 0x10)) {
            if (!ReadFooter(file, tagEnd_))
                return false;
            tagEnd_ += 10;
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool ID3V2TagReader::ReadExtendedHeader(const detail::TagBytes& bytes, qint64& firstFrame) const
{
    // Only the size is read; the rest of the extended header is skipped.
    switch (rules_.extendedHeader) {
    case ID3V2Rules::ExtendedHeader::None:
        return true;
    case ID3V2Rules::ExtendedHeader::CountsFollowingBytes: {
        const qint64 size = rules_.sizeValue(bytes.read(0, 4));
        if (size < 1)
            return false;
        firstFrame = size + 4;
        return true;
    }
    case ID3V2Rules::ExtendedHeader::CountsItself:
        firstFrame = rules_.sizeValue(bytes.read(0, 4));
        return true;
    }
    return false;
}

bool ID3V2TagReader::ReadFrames(const detail::TagBytes& bytes, qint64 offset, const QString& codePage)
{
    detail::FrameBudget frames(bytes.length());
    detail::InflateBudget inflate;
    // A body held in memory ends the walk with fewer than two bytes left, and
    // has had its unsynchronisation undone already; the file has each frame's.
    const qint64 end = bytes.held() ? bytes.length() - 1 : bytes.length();
    const bool unsync = !bytes.held() && (header_.flags & 0x80);
    while (offset < end) {
        std::shared_ptr<ID3V2Frame> frame(new ID3V2Frame);
        frame->codePage_ = codePage;
        qint64 length = 0;
        switch (ReadFrame(bytes, offset, unsync, *frame, length, frames, inflate)) {
        case Step::Frame:
            offset += length;
            frameList_ += frame->ID() + QLatin1Char(';');
            frames_.push_back(std::move(frame));
            break;
        case Step::End:
            return true;
        case Step::Refused:
            return false;
        }
    }
    return true;
}

ID3V2TagReader::Step ID3V2TagReader::ReadFrame(const detail::TagBytes& bytes, qint64 offset, bool unsync,
                                               ID3V2Frame& frame, qint64& length, detail::FrameBudget& frames,
                                               detail::InflateBudget& inflate) const
{
    const qint64 headerLength = rules_.headerLength();
    const QByteArray head = bytes.read(offset, headerLength);
    const qint64 size = rules_.sizeValue(head.mid(rules_.idLength, rules_.sizeLength));
    // A frame in a body held in memory must lie inside it, and is booked
    // before it is looked at; one from the file is booked once it has a size.
    if (bytes.held()) {
        if (size < 0 || offset + headerLength + size > bytes.length())
            return Step::Refused;
        if (!frames.take(size))
            return Step::End;
    }
    frame.id_ = BytesToString(head, 0, rules_.idLength);
    if (head[0] == '\0')
        return Step::End;  // padding
    if (size < 1)
        return Step::Refused;
    if (!bytes.held() && !frames.take(size))
        return Step::End;

    const quint8 format = rules_.formatFlags ? quint8(head[headerLength - 1]) : 0;
    qint64 additions = 0;
    qint64 declaredAt = -1;
    for (const ID3V2Rules::Addition& addition : rules_.additions) {
        if (format & addition.flag) {
            if (addition.declaredSize)
                declaredAt = additions;
            additions += addition.width;
        }
    }
    const qint64 dataLength = size - additions;
    if (dataLength <= 0)
        return Step::Refused;
    const qint64 start = offset + headerLength;
    const qint64 declaredSize = declaredAt < 0 ? 0 : rules_.sizeValue(bytes.read(start + declaredAt, 4));
    // From the file, a frame may run past the tag into the bytes behind it, never past the file.
    frame.data_ = bytes.read(start + additions, dataLength);
    length = headerLength + size;

    if (unsync || (format & rules_.unsynchronised))
        frame.data_ = RemoveUnsync(frame.data_);
    if (format & rules_.encrypted) {
        frame.encrypted_ = true;  // kept as stored; the frame is still listed
        return Step::Frame;
    }
    if (format & rules_.compressed) {
        auto inflated = Inflate(frame.data_, declaredSize, inflate);
        if (!inflated)
            return Step::Refused;
        frame.data_ = std::move(*inflated);
    }
    return Step::Frame;
}

bool ID3V2TagReader::ReadFooter(detail::InputFile& file, qint64 position) const
{
    const QByteArray bytes = file.read(position, 10);
    const ID3V2HeaderRecord footer = ID3V2HeaderRecord::fromBytes(bytes.constData());
    return footer.identifier == "3DI" && footer.majorVersion == header_.majorVersion
        && footer.revision == header_.revision && footer.flags == header_.flags
        && footer.sizeValue() == header_.sizeValue();
}

} // namespace Tagwell
