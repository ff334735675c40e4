#pragma once

// TarnellAutomation: other programs read Tarnell catalogues through this
// library. It opens a catalogue (with its password), counts and lists the disks
// with the caller's filters and sort orders, walks each disk's folders and
// files and reads attachments. It never writes to a catalogue.
//
// Objects are shared: every object is held through std::shared_ptr, and each
// lives while someone holds it. Objects belong to the thread that uses them:
// every thread has its own catalogue connection and its own filter and sort
// texts, shared by all objects used on that thread (a kvrIData sets them).
//
// Failures are thrown as TarnellAutomation::Error, an error number with its
// description. Dates are day numbers counted from 1899-12-30 00:00, the time of
// day being the fraction (toDateTime and fromDateTime convert).
//
// The C interface for scripting languages is tarnellautomation_c.h.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <exception>
#include <memory>
#include <vector>

#define TARNELL_AUTOMATION_EXPORT __attribute__((visibility("default")))

namespace TarnellAutomation {

// --- errors -------------------------------------------------------------------

// The numbers the library's own failures carry. Failures of the catalogue
// itself keep the numbers of the database layer (-2147217843: the password
// does not open the catalogue).
inline constexpr qint32 kErrNotOpen = 1;             // no open catalogue on this thread
inline constexpr qint32 kErrSubscript = 9;           // an index outside a collection or a type list
inline constexpr qint32 kErrNoPath = 10;             // OpenDatabase without DatabasePath
inline constexpr qint32 kErrNotFound = 11;           // DatabasePath names no file
inline constexpr qint32 kErrTypeMismatch = 13;       // a value that cannot be converted
inline constexpr qint32 kErrInvalidNull = 94;        // an empty column where a value is needed
inline constexpr qint32 kErrClosed = 3704;           // CloseDatabase on a closed connection
inline constexpr qint32 kErrWrongPassword = -2147217843;

class TARNELL_AUTOMATION_EXPORT Error : public std::exception {
public:
    Error(qint32 number, QString description);
    Error(const Error& other);
    Error& operator=(const Error& other);
    ~Error() override;

    qint32 number() const noexcept { return number_; }
    const QString& description() const noexcept { return description_; }
    // The description in UTF-8.
    const char* what() const noexcept override;

private:
    qint32 number_;
    QString description_;
    QByteArray utf8_;
};

// --- dates --------------------------------------------------------------------

// A date as a day number: whole days since 1899-12-30, the time of day as the
// fraction (for days before 1899-12-30 the fraction counts forward from the day,
// so -1.25 is 1899-12-29 06:00). An empty date column reads as 0.
using Date = double;
// Local time, to the millisecond; an invalid QDateTime for a value no date can carry.
TARNELL_AUTOMATION_EXPORT QDateTime toDateTime(Date value);
// 0 for an invalid QDateTime.
TARNELL_AUTOMATION_EXPORT Date fromDateTime(const QDateTime& value);

// --- classes ------------------------------------------------------------------

// The kinds of object a filter or sort text belongs to.
enum clsTypes : qint16 { clsDisk = 0, clsFolder = 1, clsFile = 2 };

class Attachment;
class Disk;
class File;
class Files;
class Folder;
class Folders;
struct Internal;
struct kvrIDataPrivate;
struct AttachmentPrivate;
struct DiskPrivate;
struct FolderPrivate;
struct FilePrivate;
struct FoldersPrivate;
struct FilesPrivate;

// The entry object. Creating one gives the thread a new, closed connection
// (a catalogue another kvrIData had opened on this thread is no longer reached);
// destroying one closes the thread's open catalogue.
class TARNELL_AUTOMATION_EXPORT kvrIData {
public:
    kvrIData();
    ~kvrIData();
    kvrIData(const kvrIData&) = delete;
    kvrIData& operator=(const kvrIData&) = delete;

    // The catalogue file and its password (empty: the default password).
    // Setting them opens and closes nothing.
    QString DatabasePath() const;
    void setDatabasePath(const QString& value);
    QString DatabasePassword() const;
    void setDatabasePassword(const QString& value);

    // Opens DatabasePath read-only on this thread, closing what the thread had
    // open first. True, or throws (10 no path, 11 no such file, the database
    // layer's error for a wrong password or a file that is no catalogue).
    bool OpenDatabase();
    // Closes and drops the thread's connection. Throws 1 when there is none,
    // 3704 when it is closed already.
    bool CloseDatabase();
    // True when the thread's connection is open.
    bool IsOpen() const;
    // "PROVIDER=...;Data Source=<path>;Jet OLEDB:Database Password=<password>;",
    // the default password standing in for an empty one.
    QString GetConnectionString() const;

    // The thread's filter (a WHERE condition) and sort order (an ORDER BY list)
    // for disks, folders or files, in the catalogue's query dialect (Jet SQL).
    // They are the caller's own query: they run read-only. An index outside
    // 0 to 2 throws 9 and changes nothing.
    QString Filter(qint16 clsType) const;
    void setFilter(qint16 clsType, const QString& value);
    QString SortString(qint16 clsType) const;
    void setSortString(qint16 clsType, const QString& value);

    // The number of disks that pass the disk filter. Kept until the filter or
    // the thread's connection changes, or a filter is set through this object.
    qint32 DiskCount();
    // The disks that pass the disk filter, in the disk sort order (by disk
    // number without one); numberOfDisks receives the last index (count - 1).
    std::vector<std::shared_ptr<Disk>> GetDiskList(qint32* NumberOfDisks = nullptr);
    // The disk of that number (filter and sort order do not apply); a Disk with
    // ID -1 when there is none.
    std::shared_ptr<Disk> GetDisk(qint32 ID);
    // The name of a category; empty when there is none.
    QString GetCategory(qint32 CatID);

    // The MIME type registered for the name's extension, "exe/x-binary" when none.
    QString GetMimeType(const QString& StrfileName) const;
    // "1.50 KB" for 1536: Bytes, KB, MB or GB with two decimals.
    QString FormatedBytes(double Bytes) const;

private:
    friend struct Internal;
    std::unique_ptr<kvrIDataPrivate> d;
};

// One file attached to a disk. Its bytes are read when asked for.
class TARNELL_AUTOMATION_EXPORT Attachment {
public:
    Attachment();
    ~Attachment();
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;

    // The file's bytes; hasData tells whether there were any. An attachment
    // nobody gave a serial number answers no data.
    QByteArray GetData(bool* HasData = nullptr);
    QString FileName() const;
    void setFileName(const QString& value);
    QString MimeType() const;
    void setMimeType(const QString& value);
    // The disk the bytes are looked up by; setting it forgets the known size.
    qint32 SerialNO() const;
    void setSerialNO(qint32 value);
    // The file's length in bytes, -1 when there is none; kept once found.
    qint32 Size();

private:
    friend struct Internal;
    std::unique_ptr<AttachmentPrivate> d;
};

// One disk of the catalogue. Setting a property changes only this object.
class TARNELL_AUTOMATION_EXPORT Disk {
public:
    Disk();
    ~Disk();
    Disk(const Disk&) = delete;
    Disk& operator=(const Disk&) = delete;

    // The disk's folders, read anew on every call (the folder filter and sort
    // order apply; by folder number without one); a disk without folder rows
    // lists one root folder "\".
    std::shared_ptr<TarnellAutomation::Folders> Folders();
    void setFolders(std::shared_ptr<TarnellAutomation::Folders> value);

    qint32 ID() const;
    void setID(qint32 value);
    qint32 SerialNO() const;
    void setSerialNO(qint32 value);
    QString Title() const;
    void setTitle(const QString& value);
    Date Added() const;
    void setAdded(Date value);
    QString Description() const;
    void setDescription(const QString& value);
    QString DiskType() const;
    void setDiskType(const QString& value);
    qint32 NumberOfItems() const;
    void setNumberOfItems(qint32 value);
    double TotalSize() const;
    void setTotalSize(double value);
    qint32 CatID() const;
    void setCatID(qint32 value);
    // -1 when the disk is not lent.
    qint32 LoanerID() const;
    void setLoanerID(qint32 value);
    Date LoanDate() const;
    void setLoanDate(Date value);
    Date ReturnDate() const;
    void setReturnDate(Date value);
    // Never null: an empty attachment is made on first use.
    std::shared_ptr<TarnellAutomation::Attachment> Attachment();
    void setAttachment(std::shared_ptr<TarnellAutomation::Attachment> value);
    bool IsAudioDisc() const;
    void setIsAudioDisc(bool value);
    QString Category() const;
    void setCategory(const QString& value);

private:
    friend struct Internal;
    std::unique_ptr<DiskPrivate> d;
};

// One folder of a disk.
class TARNELL_AUTOMATION_EXPORT Folder {
public:
    Folder();
    ~Folder();
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    QString Path() const;
    void setPath(const QString& value);
    // The folder's files, read anew on every call (the file filter and sort
    // order apply; by name without one).
    std::shared_ptr<TarnellAutomation::Files> Files();
    qint32 ParentID() const;
    void setParentID(qint32 value);
    qint32 RootID() const;
    void setRootID(qint32 value);
    qint32 SerialNO() const;
    void setSerialNO(qint32 value);

private:
    friend struct Internal;
    std::unique_ptr<FolderPrivate> d;
};

// One file of a folder.
class TARNELL_AUTOMATION_EXPORT File {
public:
    File();
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    QString FileName() const;
    void setFileName(const QString& value);
    QString Path() const;
    void setPath(const QString& value);
    QString FileVersion() const;
    void setFileVersion(const QString& value);
    // -1 for an audio track whose length was not read.
    double Size() const;
    void setSize(double value);
    Date CreatedDate() const;
    void setCreatedDate(Date value);
    Date ModifiedDate() const;
    void setModifiedDate(Date value);
    QString Note() const;
    void setNote(const QString& value);
    QString TrackInfo() const;
    void setTrackInfo(const QString& value);
    QString Keywords() const;
    void setKeywords(const QString& value);

private:
    friend struct Internal;
    std::unique_ptr<FilePrivate> d;
};

// The folders of a disk, indexed from 0 to Count() - 1. A slot may hold no
// folder after Clear(); an index outside the slots throws 9.
class TARNELL_AUTOMATION_EXPORT Folders {
public:
    Folders();
    ~Folders();
    Folders(const Folders&) = delete;
    Folders& operator=(const Folders&) = delete;

    // Appends a new folder (RootID and ParentID -2 when left out). The files
    // argument is accepted and not used: a folder reads its own files.
    void Add(qint32 SerialNO, const QString& Path, qint32 RootID = -2, qint32 ParentID = -2,
             std::shared_ptr<TarnellAutomation::Files> Files = nullptr);
    std::shared_ptr<TarnellAutomation::Folder> Folder(qint32 Index) const;
    qint32 Count() const;
    // Count() becomes 0; one empty slot, index 0, remains.
    void Clear();

private:
    friend struct Internal;
    std::unique_ptr<FoldersPrivate> d;
};

// The files of a folder, indexed from 0 to Count() - 1, like Folders.
class TARNELL_AUTOMATION_EXPORT Files {
public:
    Files();
    ~Files();
    Files(const Files&) = delete;
    Files& operator=(const Files&) = delete;

    void Add(const QString& FileName, const QString& Path, const QString& FileVersion, double Size, Date CreatedDate,
             Date ModifiedDate, const QString& Note, const QString& TrackInfo, const QString& Keywords);
    std::shared_ptr<TarnellAutomation::File> File(qint32 Index) const;
    // Replaces the file in a slot; Count() stays.
    void setFile(qint32 Index, std::shared_ptr<TarnellAutomation::File> value);
    qint32 Count() const;
    void Clear();

private:
    friend struct Internal;
    std::unique_ptr<FilesPrivate> d;
};

} // namespace TarnellAutomation
