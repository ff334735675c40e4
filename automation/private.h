#pragma once

// What the library's classes hold and share inside the library: the private
// parts of the public classes, the per-thread state (connection, filters, sort
// orders) and the readers that turn catalogue values into property values.

#include "TarnellAutomation/tarnellautomation.h"

#include "platform/core/error.h"
#include "platform/db/database.h"

#include <limits>
#include <map>
#include <string>
#include <vector>

namespace TarnellAutomation {

// --- private parts ------------------------------------------------------------

struct kvrIDataPrivate {
    QString path;
    QString password;
    // The last count, and what it was counted under; -1: none kept.
    qint32 cachedDiskCount = -1;
    quint64 countedOnConnection = 0;
    QString countedWithFilter;
};

struct AttachmentPrivate {
    // How GetData and Size find the bytes: not at all (an attachment nobody gave
    // a serial number), by serial number, or by the disk row it was read from.
    enum class Lookup { None, BySerial, ByRow };
    QString fileName;
    QString mimeType;
    qint32 serialNo = 0;
    Lookup lookup = Lookup::None;
    qint64 row = 0;
    qint32 knownSize = -1;
};

struct DiskPrivate {
    qint32 id = 0;
    qint32 serialNo = 0;
    QString title;
    Date added = 0;
    QString description;
    QString diskType;
    qint32 numberOfItems = 0;
    double totalSize = 0;
    qint32 catId = 0;
    qint32 loanerId = 0;
    Date loanDate = 0;
    Date returnDate = 0;
    bool isAudioDisc = false;
    QString category;
    std::shared_ptr<TarnellAutomation::Folders> folders;
    std::shared_ptr<TarnellAutomation::Attachment> attachment;
};

struct FolderPrivate {
    QString path;
    qint32 parentId = 0;
    qint32 rootId = 0;
    qint32 serialNo = 0;
    // The collection the last read of Files built, while anyone holds it: a
    // walk over a disk's folders does not keep every file of the disk.
    std::weak_ptr<TarnellAutomation::Files> files;
};

// File rows read ahead for the folders after the one asked for (folders.cpp):
// the texts stay as the catalogue stores them (UTF-8) until a value is asked for.
struct FileRow {
    enum Text { FileName, Path, FileVersion, Note, TrackInfo, Keywords, kTexts };
    qint32 rootId = 0;
    // A row that cannot be read: 1 + the index of its error in the batch's list.
    qint32 error = 0;
    // How its name sorts: the column's type, and the number a numeric name holds.
    int nameType = 0;
    double nameNumber = 0;
    double size = 0;
    double createdDate = 0;
    double modifiedDate = 0;
    qint32 at[kTexts] = {};
    qint32 length[kTexts] = {}; // -1: Null
    quint8 ascii = 0;           // bit per text: its bytes are ASCII, so they are its UTF-8 as well
};

struct FileBatch {
    std::string bytes;
    std::vector<FileRow> rows; // by folder number, then as the query ordered them
    std::vector<Error> errors;
};

struct FilePrivate {
    using Text = FileRow::Text;
    // The row a file read from the catalogue came from; a text not set since
    // is converted from it when first asked for.
    std::shared_ptr<const FileBatch> batch;
    const FileRow* row = nullptr;
    // Made on first use: most files read through the C interface never need them.
    mutable std::unique_ptr<QString[]> texts;
    mutable quint8 made = 0; // bit per text: texts[] holds its value
    double size = 0;
    Date createdDate = 0;
    Date modifiedDate = 0;

    const QString& text(Text t) const;
    void set(Text t, const QString& value);
    // The text's UTF-8 bytes straight from the catalogue, when they are what
    // converting text(t) back to UTF-8 gives; false otherwise.
    bool rawAscii(Text t, const char*& bytes, qsizetype& length) const;
};

// A new collection has no slots; Clear leaves one empty slot; every Add makes
// exactly last + 1 slots. An index is valid when it names a slot.
struct FoldersPrivate {
    qint32 last = -1;
    std::vector<std::shared_ptr<TarnellAutomation::Folder>> items;
};

struct FilesPrivate {
    qint32 last = -1;
    std::vector<std::shared_ptr<TarnellAutomation::File>> items;
};

// The library's way into the private parts.
struct Internal {
    static AttachmentPrivate& of(Attachment& a) { return *a.d; }
    static DiskPrivate& of(Disk& disk) { return *disk.d; }
    static FolderPrivate& of(Folder& f) { return *f.d; }
    static FilePrivate& of(File& f) { return *f.d; }
    static FoldersPrivate& of(Folders& f) { return *f.d; }
    static FilesPrivate& of(Files& f) { return *f.d; }
};

// --- errors -------------------------------------------------------------------

inline constexpr qint32 kErrOverflow = 6;

[[noreturn]] void raise(qint32 number);
[[noreturn]] void raise(qint32 number, const QString& description);
// The library's errors for a thread without an open catalogue.
[[noreturn]] void raiseNoConnection();
[[noreturn]] void raiseClosed();

// Runs a member's work; an error of the layers below leaves as the public Error
// with the same number and description.
template <typename F>
auto guarded(F&& work) -> decltype(work())
{
    try {
        return work();
    } catch (const tarnell::Error& e) {
        throw Error(e.number(), e.description());
    }
}

// --- per-thread state -----------------------------------------------------------

namespace modData {

// One connection with the statements prepared on it. The statements go before
// the connection closes (members are destroyed in reverse order).
struct CatalogConnection {
    tarnell::db::Connection db;
    std::map<QString, tarnell::db::Statement> statements;
    void close();
};

struct State {
    // None (null), closed or open.
    std::shared_ptr<CatalogConnection> ThreadConnection;
    // Changes whenever the connection is replaced, opened, closed or dropped.
    quint64 connectionStamp = 0;
    QString SortStrings[3];
    QString Filters[3];
    // Files read ahead (folders.cpp): for one disk, every folder from
    // batchFirstRoot to batchLastRoot, read while the file began with
    // batchHeader (and, where that does not tell, at the engine's data version
    // batchDataVersion); dropped whenever the connection changes.
    std::shared_ptr<const FileBatch> fileBatch;
    quint64 batchStamp = 0;
    qint32 batchSerial = 0;
    qint64 batchFirstRoot = 0;
    qint64 batchLastRoot = -1;
    qint64 batchNextRoot = std::numeric_limits<qint64>::min(); // the first folder after lastRoot holding files, if any
    QByteArray batchHeader;
    qint64 batchDataVersion = -1;
    qint32 readAhead = 0; // rows the next batch reads

    bool isOpen() const { return ThreadConnection && ThreadConnection->db.isOpen(); }
    void touch();
};

// This thread's state.
State& current();

// The thread's open connection; throws error 1 when there is none or it is closed.
CatalogConnection& openConnection();

// A checked index into the filter and sort texts (error 9 outside 0 to 2).
int typeIndex(qint16 clsType);

// One statement on the thread's connection, prepared once per text and kept
// while the connection lives; reset when the query ends. Texts with caller
// fragments go through the read-only user-query path (one statement, reading
// only); the values are bound, never spliced.
class Query {
public:
    enum class Dialect { Program, Caller };
    Query(CatalogConnection& connection, const QString& sql, Dialect dialect);
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    tarnell::db::Statement& operator*() { return statement_; }
    tarnell::db::Statement* operator->() { return &statement_; }

private:
    CatalogConnection& connection_;
    QString sql_;
    tarnell::db::Statement statement_;
};

} // namespace modData

// --- values ----------------------------------------------------------------------

// Column values as the properties take them. "Required" readers raise 94 for an
// empty (Null) column; texts that are no number or date raise 13, numbers too
// large for 32 bits raise 6.
namespace value {
qint32 requiredLong(const tarnell::db::Statement& s, int column);
double requiredDouble(const tarnell::db::Statement& s, int column);
Date requiredDate(const tarnell::db::Statement& s, int column);
QString requiredText(const tarnell::db::Statement& s, int column);
// Null gives 0 / "" / the default.
Date dateOrZero(const tarnell::db::Statement& s, int column);
QString textOrEmpty(const tarnell::db::Statement& s, int column);
qint32 longOr(const tarnell::db::Statement& s, int column, qint32 ifNull);
// A size passed through its text form: Null raises 13.
double sizeThroughText(const tarnell::db::Statement& s, int column);
} // namespace value

QString mimeTypeFor(const QString& fileName);

} // namespace TarnellAutomation
