#pragma once

// Tagwell: reads the first MPEG audio frame header and the ID3 tags (version 1,
// and versions 2.2, 2.3 and 2.4) of an MP3 file.
//
// cMP3File is the one class a caller creates. Everything else is handed out by
// it, read-only, through shared pointers ("none" is a null pointer). A file is
// read with a few small reads and closed again before ReadFile returns. Nothing
// in a file, however malformed, makes a reader crash or block, or allocate more
// than the file holds (inflated frames have a fixed budget): a damaged tag or
// header is simply not there.
//
// Positions inside the library are 1-based file positions (position 1 is the
// first byte), 64 bits wide.

#include <QByteArray>
#include <QString>

#include <array>
#include <memory>
#include <vector>

namespace tarnell {
class InputFile;
} // namespace tarnell

namespace Tagwell {

namespace detail {
using InputFile = tarnell::InputFile;
struct InflateBudget;
struct FrameBudget;
struct ID3V2Rules;
class TagBytes;
} // namespace detail

class cMPEGHeader;
class cID3Tags;
class cID3V1Tag;
class cID3V2Tag;

// The 10-byte header that opens (and, reversed as "3DI", closes) an ID3 version 2 tag.
struct ID3V2HeaderRecord {
    QByteArray identifier;            // "ID3"
    quint8 majorVersion = 0;
    quint8 revision = 0;
    quint8 flags = 0;
    std::array<quint8, 4> size {};   // synchsafe: 7 bits a byte, most significant first

    static ID3V2HeaderRecord fromBytes(const char* tenBytes);
    qint64 sizeValue() const;         // the synchsafe value of size
};

// ---------------------------------------------------------------------------
// The entry point.

class cMP3File {
public:
    cMP3File();
    ~cMP3File();
    cMP3File(const cMP3File&) = delete;
    cMP3File& operator=(const cMP3File&) = delete;

    // The path given to the last ReadFile, kept even when nothing existed there.
    QString FileName() const { return fileName_; }
    bool HasID3Tag() const { return tags_ != nullptr; }
    bool HasMPEG() const { return header_ != nullptr; }
    std::shared_ptr<const cID3Tags> ID3Tags() const { return tags_; }
    std::shared_ptr<const cMPEGHeader> MPEGHeader() const { return header_; }

    // Drops both results and the stored path; the switches stay as they are.
    void Reset();

    // Reads the file's tags and first frame header. True when the file existed
    // and could be read, whatever it held (also a file without tag or header);
    // false for a path under which nothing exists, anything but a regular file
    // (a folder, a FIFO, a device) and a failing read. Never throws.
    bool ReadFile(const QString& FileName);

    // Whether the ID3 version 2 tag is read (off by default). Either way the
    // frame-header search starts behind a version 2 tag that opens the file
    // and ends before a version 1 trailer; when it finds nothing there it
    // runs again from the first byte, taking only a frame that its next frame
    // follows.
    bool ReadID3V2() const { return readID3V2_; }
    void ReadID3V2(bool value) { readID3V2_ = value; }

    // The code page of single-byte tag text (version 1 fields, version 2 text
    // frames of encoding 0): a codec name such as "windows-1251" or "ISO-8859-2".
    // Empty, the default, and any name the system does not know mean Windows-1252.
    QString CodePage() const { return codePage_; }
    void CodePage(const QString& name) { codePage_ = name; }

private:
    QString fileName_;
    qint64 fileLength_ = 0;
    std::shared_ptr<const cID3Tags> tags_;
    std::shared_ptr<const cMPEGHeader> header_;
    bool readID3V1_ = true;
    bool readID3V2_ = false;
    bool readMPEG_ = true;
    QString codePage_;
};

// ---------------------------------------------------------------------------
// The first MPEG audio frame header, with the bit rate and playing time worked
// out from it (and from a "Xing" VBR header in the first frame).

class cMPEGHeader {
public:
    QString Version() const;     // "MPEG Version 1", "MPEG Version 2", "MPEG Version 2.5"
    QString Layer() const;       // "Layer I", "Layer II", "Layer III"
    QString Mode() const;        // "Stereo", "Joint Stereo", "Dual Channel", "Single Channel"
    qint32 Bitrate() const;      // kbit/s rounded down; -1 when unknown
    qint32 Frequency() const;    // Hz
    qint32 Duration() const;     // seconds; -1 when unknown
    bool CRC() const { return protectionBit_ == 0; }
    bool Copyright() const { return copyrightBit_ == 1; }
    bool Original() const { return originalBit_ == 1; }
    bool VBR() const { return vbr_; }

private:
    friend class cMP3File;
    cMPEGHeader() = default;

    // Positions examined after the start one: from the first byte of a file
    // without a leading tag, and behind a tag, where a picture whose frame the
    // tag's size field cuts short runs on past the tag's stated end.
    static constexpr qint64 kSearchPositions = 10000;
    static constexpr qint64 kSearchBehindTag = qint64(16) << 20;

    // Searches positions start to last for the first header whose four bytes
    // lie before audioEnd (the position of a version 1 trailer, or just past
    // the file). With chained, a header counts only where its frame ends at
    // audioEnd or another header of the same version, layer and sample rate
    // follows it.
    bool ReadHeader(detail::InputFile& file, qint64 start, qint64 last, qint64 audioEnd, bool chained);
    void CalcBitrateAndDuration();

    quint16 frameSync_ = 0;
    quint8 versionId_ = 0;
    quint8 layer_ = 0;
    quint8 protectionBit_ = 0;
    quint8 bitrateIndex_ = 0;
    quint8 sampleRateIndex_ = 0;
    quint8 paddingBit_ = 0;
    quint8 channelMode_ = 0;
    quint8 modeExtension_ = 0;
    quint8 copyrightBit_ = 0;
    quint8 originalBit_ = 0;
    quint8 emphasis_ = 0;

    qint64 framePosition_ = 0;
    qint64 audioBytes_ = 0;
    bool vbr_ = false;
    qint32 frameCount_ = 0;
    double bitrate_ = -1;
    qint32 duration_ = -1;
};

// ---------------------------------------------------------------------------
// The ID3 version 1 tag: the last 128 bytes of the file.

class cID3V1Tag {
public:
    QString Title() const { return title_; }
    QString Artist() const { return artist_; }
    QString Album() const { return album_; }
    QString Year() const { return year_; }
    QString Comments() const { return comments_; }
    qint32 Track() const { return track_; }    // 0 when the tag carries none
    qint32 Genre() const { return genre_; }    // the genre code, 0 to 255
    // The genre name for a code, "Unknown" outside the table.
    static QString GenreString(qint32 GenreCode);

private:
    friend class cID3Tags;
    cID3V1Tag() = default;

    bool ReadTag(detail::InputFile& file, const QString& codePage);
    static bool IsValidTag(const QByteArray& record);

    QString title_, artist_, album_, year_, comments_;
    qint32 track_ = 0;
    qint32 genre_ = 0;
};

// ---------------------------------------------------------------------------
// Both tags of a file seen as one: each text from the version 2 tag when it has
// one, else from the version 1 tag.

class cID3Tags {
public:
    bool HasID3V1() const { return v1_ != nullptr; }
    bool HasID3V2() const { return v2_ != nullptr; }
    std::shared_ptr<const cID3V1Tag> ID3V1Tag() const { return v1_; }
    std::shared_ptr<const cID3V2Tag> ID3V2Tag() const { return v2_; }
    QString Title() const;
    QString Artist() const;
    QString Album() const;
    QString Year() const;
    QString Comments() const;    // from the version 1 tag only
    QString Track() const;       // a version 1 track as a decimal number, "0" for none
    QString Genre() const;       // a version 1 code as its name; version 2 text as stored

private:
    friend class cMP3File;
    cID3Tags() = default;

    bool ReadTags(detail::InputFile& file, bool readV1, bool readV2, const QString& codePage);
    qint64 AudioStart() const { return audioStart_; }

    std::shared_ptr<const cID3V1Tag> v1_;
    std::shared_ptr<const cID3V2Tag> v2_;
    qint64 audioStart_ = -1;
};

// ---------------------------------------------------------------------------
// ID3 version 2 frames: every version's frames have this one shape.

class ID3V2Frame final {
public:
    QString ID() const { return id_; }
    QByteArray RawData() const { return data_; }
    // The text of a text frame ("T..."): encoding 0 in the tag code page,
    // encoding 1 as UTF-16 with byte-order marks; empty for anything else.
    // Terminating NULs are dropped; several strings come out joined by NUL.
    QString TextData() const;

private:
    friend class ID3V2TagReader;
    ID3V2Frame() = default;

    QString id_;
    QByteArray data_;
    bool encrypted_ = false;
    QString codePage_;
};

using cID3V22Frame = ID3V2Frame;
using cID3V23Frame = ID3V2Frame;
using cID3V24Frame = ID3V2Frame;

// ---------------------------------------------------------------------------
// The one reader of ID3 version 2 tags, led by the rules of the tag's version
// (detail::ID3V2Rules in id3v2rules.h): the frames of one tag in tag order, the
// look-ups over them and the named fields. A named field is the text of one
// frame, as stored: a genre such as "(17)" is not looked up, a track such as
// "3/12" not split.

class ID3V2TagReader {
public:
    // Each frame's ID followed by ";", in tag order ("TIT2;TPE1;"); empty for none.
    QString FrameList() const { return frameList_; }
    qint32 FrameCount() const { return qint32(frames_.size()); }
    // The first frame whose ID matches without regard to case, or none.
    std::shared_ptr<const ID3V2Frame> GetFrameByID(const QString& FrameID) const;
    // The frame at a 1-based position, or none outside 1 to FrameCount.
    std::shared_ptr<const ID3V2Frame> GetFrameByIndex(qint32 Index) const;
    // The texts of every frame with that ID (without regard to case), joined by CR LF.
    QString GetText(const QString& FrameID) const;

    QString Artist() const;
    QString Album() const;
    QString Title() const;
    QString Genre() const;
    QString Track() const;

protected:
    explicit ID3V2TagReader(int major);
    QString YearText() const;    // empty where the version names no year frame

private:
    friend class cID3V2Tag;
    enum class Step { Frame, End, Refused };

    bool ReadTag(detail::InputFile& file, qint64 position, const ID3V2HeaderRecord& header, const QString& codePage);
    bool ReadExtendedHeader(const detail::TagBytes& bytes, qint64& firstFrame) const;
    bool ReadFrames(const detail::TagBytes& bytes, qint64 offset, const QString& codePage);
    Step ReadFrame(const detail::TagBytes& bytes, qint64 offset, bool unsync, ID3V2Frame& frame, qint64& length,
                   detail::FrameBudget& frames, detail::InflateBudget& inflate) const;
    bool ReadFooter(detail::InputFile& file, qint64 position) const;
    QString Field(const char* frameID) const;
    qint64 TagEnd() const { return tagEnd_; }

    const detail::ID3V2Rules& rules_;
    ID3V2HeaderRecord header_;
    qint64 position_ = 0;
    qint64 tagEnd_ = -1;
    std::vector<std::shared_ptr<const ID3V2Frame>> frames_;
    QString frameList_;
};

// A version's reader: the one reader fixed to that version's rules.
template <int Major>
class ID3V2VersionTag final : public ID3V2TagReader {
public:
    static constexpr int kMajor = Major;
    // The year frame went away with version 2.4.
    QString Year() const requires(Major < 4) { return YearText(); }

private:
    friend class cID3V2Tag;
    ID3V2VersionTag() : ID3V2TagReader(Major) {}
};

using cID3V22Tag = ID3V2VersionTag<2>;
using cID3V23Tag = ID3V2VersionTag<3>;
using cID3V24Tag = ID3V2VersionTag<4>;

// ---------------------------------------------------------------------------
// The ID3 version 2 tag of a file: finds the "ID3" header and hands the tag to
// the reader of its major version.

class cID3V2Tag {
public:
    qint32 Version() const { return header_.majorVersion; }    // 2, 3 or 4
    std::shared_ptr<const cID3V22Tag> ID3V22Tag() const { return ReaderOf<cID3V22Tag>(); }
    std::shared_ptr<const cID3V23Tag> ID3V23Tag() const { return ReaderOf<cID3V23Tag>(); }
    std::shared_ptr<const cID3V24Tag> ID3V24Tag() const { return ReaderOf<cID3V24Tag>(); }
    QString Artist() const;
    QString Album() const;
    QString Title() const;
    QString Genre() const;
    QString Track() const;
    QString Year() const;    // empty for version 2.4, whose reader has no year

private:
    friend class cID3Tags;
    friend class cMP3File;
    cID3V2Tag() = default;

    bool ReadTag(detail::InputFile& file, const QString& codePage);
    qint64 TagEnd() const { return tagEnd_; }
    static bool IsValidHeader(const ID3V2HeaderRecord& record);
    // The position right after a version 2 tag that opens the file, else 1.
    static qint64 AudioStartAfterLeadingTag(detail::InputFile& file);

    // The reader when it is of that version's class, else none.
    template <class Tag>
    std::shared_ptr<const Tag> ReaderOf() const
    {
        return header_.majorVersion == Tag::kMajor ? std::static_pointer_cast<const Tag>(reader_) : nullptr;
    }

    ID3V2HeaderRecord header_;
    qint64 position_ = 0;
    qint64 tagEnd_ = -1;
    std::shared_ptr<const ID3V2TagReader> reader_;    // made for the header's major version
};

} // namespace Tagwell
