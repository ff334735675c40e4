// Folder and File, their collections, and a folder's files.

#include "automation/private.h"

#include "platform/db/jetfunctions.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace TarnellAutomation {

using modData::Query;

// --- Folder -------------------------------------------------------------------------

Folder::Folder() : d(std::make_unique<FolderPrivate>()) {}
Folder::~Folder() = default;

QString Folder::Path() const { return d->path; }
void Folder::setPath(const QString& value) { d->path = value; }
qint32 Folder::ParentID() const { return d->parentId; }
void Folder::setParentID(qint32 value) { d->parentId = value; }
qint32 Folder::RootID() const { return d->rootId; }
void Folder::setRootID(qint32 value) { d->rootId = value; }
qint32 Folder::SerialNO() const { return d->serialNo; }
void Folder::setSerialNO(qint32 value) { d->serialNo = value; }

namespace {

// Rows a batch reads: few after a jump, more while a walk goes on folder after
// folder; a folder is always read whole, however many files it has.
constexpr qint32 kFirstReadAhead = 32;
constexpr qint32 kMostReadAhead = 4096;
// What tells that the rows read ahead are still the catalogue's (the library
// itself never writes). A plain file in rollback-journal mode changes its first
// bytes with every commit (the change counter), which one read of 100 bytes
// shows. A writer in write-ahead-log mode leaves them as they were until its
// log is checkpointed, and an encrypted first page does not say which mode the
// file is in: there the engine's count of commits made through other
// connections is asked as well, which costs a read transaction.
constexpr int kHeaderBytes = 100;

struct CatalogueStamp {
    QByteArray header;
    qint64 dataVersion = -1; // -1 where the header alone tells
    bool known = false;
    bool operator==(const CatalogueStamp&) const = default;
};

CatalogueStamp stampOf(modData::CatalogConnection& connection)
{
    CatalogueStamp stamp;
    char header[kHeaderBytes];
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(connection.db.handle(), "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file
        || !file->pMethods)
        return stamp;
    const int rc = file->pMethods->xRead(file, header, kHeaderBytes, 0);
    if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ)
        return stamp;
    stamp.header = QByteArray(header, kHeaderBytes);
    // Bytes 18 and 19 are 1 in rollback-journal mode, 2 in write-ahead-log mode.
    const bool rollbackJournal
        = stamp.header.startsWith(QByteArrayView("SQLite format 3\0", 16)) && header[18] == 1 && header[19] == 1;
    if (!rollbackJournal) {
        try {
            Query version(connection, QStringLiteral("PRAGMA data_version"), Query::Dialect::Program);
            if (!version->step())
                return stamp;
            stamp.dataVersion = version->integer(0);
        } catch (const tarnell::Error&) {
            return stamp;
        }
    }
    stamp.known = true;
    return stamp;
}

void keepText(FileBatch& batch, FileRow& row, FileRow::Text t, const tarnell::db::Statement& s, int column,
              bool required)
{
    // The value itself rather than a locked call per question: the statement
    // belongs to this thread's connection alone.
    sqlite3_value* v = sqlite3_column_value(s.handle(), column);
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
    if (!p) {
        // Null, or a value without text (read as the empty text).
        if (required && sqlite3_value_type(v) == SQLITE_NULL)
            raise(kErrInvalidNull);
        row.length[t] = -1;
        return;
    }
    const int n = sqlite3_value_bytes(v);
    if (batch.bytes.size() + std::size_t(n) > std::size_t(std::numeric_limits<qint32>::max()))
        throw std::bad_alloc();
    row.at[t] = qint32(batch.bytes.size());
    row.length[t] = n;
    unsigned char any = 0;
    for (int i = 0; i < n; ++i)
        any |= static_cast<unsigned char>(p[i]);
    if (any < 0x80)
        row.ascii |= quint8(1u << t);
    batch.bytes.append(p, std::size_t(n));
}

// One file row of the read-ahead query: the folder number, then the nine
// values in the order the properties take them. A value that cannot be read
// makes the row carry its error, raised when that folder's files are asked for.
FileRow readRow(FileBatch& batch, const tarnell::db::Statement& s, qint32 rootId)
{
    FileRow row;
    row.rootId = rootId;
    row.nameType = sqlite3_column_type(s.handle(), 1);
    if (row.nameType == SQLITE_INTEGER || row.nameType == SQLITE_FLOAT)
        row.nameNumber = sqlite3_column_double(s.handle(), 1);
    try {
        keepText(batch, row, FileRow::FileName, s, 1, true);
        keepText(batch, row, FileRow::Path, s, 2, true);
        keepText(batch, row, FileRow::FileVersion, s, 3, false);
        row.size = value::sizeThroughText(s, 4);
        row.createdDate = value::dateOrZero(s, 5);
        row.modifiedDate = value::dateOrZero(s, 6);
        keepText(batch, row, FileRow::Note, s, 7, false);
        keepText(batch, row, FileRow::TrackInfo, s, 8, false);
        keepText(batch, row, FileRow::Keywords, s, 9, false);
    } catch (const Error& e) {
        batch.errors.push_back(e);
        row.error = qint32(batch.errors.size());
    } catch (const tarnell::Error& e) {
        batch.errors.emplace_back(e.number(), e.description());
        row.error = qint32(batch.errors.size());
    }
    return row;
}

// The order of ORDER BY FILENAME in the caller's dialect: Null first, then
// numbers, texts by the program's comparison (JET_NOCASE, which the connection
// for user queries gives the column), blobs by their bytes.
bool nameBefore(const FileBatch& batch, const FileRow& a, const FileRow& b)
{
    const auto rank = [](int type) { return type == SQLITE_NULL ? 0 : type == SQLITE_TEXT ? 2 : type == SQLITE_BLOB ? 3 : 1; };
    const int ra = rank(a.nameType);
    const int rb = rank(b.nameType);
    if (ra != rb)
        return ra < rb;
    const char* pa = batch.bytes.data() + a.at[FileRow::FileName];
    const char* pb = batch.bytes.data() + b.at[FileRow::FileName];
    const int na = std::max(a.length[FileRow::FileName], 0);
    const int nb = std::max(b.length[FileRow::FileName], 0);
    switch (ra) {
    case 0:
        return false;
    case 1:
        return a.nameNumber < b.nameNumber;
    case 2:
        return tarnell::db::jet::compareNoCaseUtf8(pa, na, pb, nb) < 0;
    default: {
        const int c = std::memcmp(pa, pb, std::size_t(std::min(na, nb)));
        return c != 0 ? c < 0 : na < nb;
    }
    }
}

// Reads the files of the folders from rootId on, in folder number and name
// order, until about the read-ahead's number of rows and a folder's end. One
// short statement: nothing stays open while the caller works. The engine gives
// them in folder order from its index; each folder is put in name order here,
// ties kept in the order the engine gave them, as its own sort keeps them.
void readBatch(modData::State& state, modData::CatalogConnection& connection, qint32 serialNo, qint32 rootId)
{
    // The last batch's memory serves again when no file holds on to it.
    std::shared_ptr<FileBatch> batch;
    if (state.fileBatch.use_count() == 1 && state.fileBatch->rows.capacity() <= std::size_t(4 * kMostReadAhead)) {
        batch = std::const_pointer_cast<FileBatch>(std::move(state.fileBatch));
        batch->rows.clear();
        batch->bytes.clear();
        batch->errors.clear();
    } else {
        batch = std::make_shared<FileBatch>();
    }
    state.fileBatch.reset();
    // The "+" keeps the engine on the index by serial and folder number: with
    // the one by serial and kind it would read every file of the disk.
    Query query(connection,
                QStringLiteral("SELECT ROOTID, Filename, Path, FileVersion, SIZE, CreatedDate, ModifiedDate, Note, "
                               "TRACKINFO, Keywords FROM PATHS WHERE SERIALNO = ?1 AND +ISFOLDER = FALSE AND ROOTID >= ?2 "
                               "ORDER BY ROOTID;"),
                Query::Dialect::Caller);
    query->bind(1, serialNo).bind(2, rootId);
    batch->rows.reserve(std::size_t(state.readAhead) + 64);
    batch->bytes.reserve(std::size_t(state.readAhead) * 96);
    constexpr qint64 kNone = std::numeric_limits<qint64>::min();
    qint64 current = kNone;
    qint64 next = kNone;
    while (query->step()) {
        // Only whole numbers name a folder: rows with other folder numbers
        // belong to no folder's files.
        if (sqlite3_column_type(query->handle(), 0) != SQLITE_INTEGER)
            continue;
        const qint64 root = sqlite3_column_int64(query->handle(), 0);
        if (root > std::numeric_limits<qint32>::max())
            break;
        if (root != current) {
            if (qint64(batch->rows.size()) >= state.readAhead) {
                next = root;
                break;
            }
            current = root;
        }
        batch->rows.push_back(readRow(*batch, *query, qint32(root)));
    }
    const auto before = [&](const FileRow& a, const FileRow& b) { return nameBefore(*batch, a, b); };
    for (auto first = batch->rows.begin(); first != batch->rows.end();) {
        auto end = first + 1;
        while (end != batch->rows.end() && end->rootId == first->rootId)
            ++end;
        // Folders are mostly small and often stored in name order already:
        // an insertion sort (stable too) needs no buffer and one look at each.
        if (end - first <= 32) {
            for (auto it = first + 1; it < end; ++it) {
                if (!before(*it, *(it - 1)))
                    continue;
                FileRow row = std::move(*it);
                auto at = it;
                do {
                    *at = std::move(*(at - 1));
                    --at;
                } while (at != first && before(row, *(at - 1)));
                *at = std::move(row);
            }
        } else {
            std::stable_sort(first, end, before);
        }
        first = end;
    }
    state.fileBatch = std::move(batch);
    state.batchSerial = serialNo;
    state.batchFirstRoot = rootId;
    state.batchLastRoot = next != kNone ? next - 1 : std::numeric_limits<qint32>::max();
    state.batchNextRoot = next;
}

// The files of one folder through the caller's filter and sort order: one
// query, the "+" as above.
void readOneFolder(const modData::State& state, modData::CatalogConnection& connection, qint32 serialNo,
                   qint32 rootId, FilesPrivate& list)
{
    QString sql = QStringLiteral(
        "SELECT Filename, Path, FileVersion, SIZE, CreatedDate, ModifiedDate, Note, TRACKINFO, Keywords "
        "FROM PATHS WHERE SERIALNO = ?1 AND +ISFOLDER = FALSE AND ROOTID = ?2");
    if (!state.Filters[clsFile].isEmpty())
        sql += QStringLiteral(" AND (") + state.Filters[clsFile] + QLatin1Char(')');
    sql += QStringLiteral(" ORDER BY ")
        + (state.SortStrings[clsFile].isEmpty() ? QStringLiteral("ROOTID,FILENAME") : state.SortStrings[clsFile]);
    sql += QLatin1Char(';');
    Query query(connection, sql, Query::Dialect::Caller);
    query->bind(1, serialNo).bind(2, rootId);
    while (query->step()) {
        const tarnell::db::Statement& row = *query;
        auto file = std::make_shared<File>();
        FilePrivate& f = Internal::of(*file);
        f.set(FileRow::FileName, value::requiredText(row, 0));
        f.set(FileRow::Path, value::requiredText(row, 1));
        f.set(FileRow::FileVersion, value::textOrEmpty(row, 2));
        f.size = value::sizeThroughText(row, 3);
        f.createdDate = value::dateOrZero(row, 4);
        f.modifiedDate = value::dateOrZero(row, 5);
        f.set(FileRow::Note, value::textOrEmpty(row, 6));
        f.set(FileRow::TrackInfo, value::textOrEmpty(row, 7));
        f.set(FileRow::Keywords, value::textOrEmpty(row, 8));
        list.items.push_back(std::move(file));
        list.last = qint32(list.items.size()) - 1;
    }
}

// The files of one folder in name order, from the rows read ahead when they
// hold that folder and the catalogue has not changed since; otherwise from a
// new batch starting at that folder.
void readFolder(modData::State& state, modData::CatalogConnection& connection, qint32 serialNo, qint32 rootId,
                FilesPrivate& list)
{
    const CatalogueStamp stamp = stampOf(connection);
    const bool current = stamp.known && state.fileBatch && state.batchStamp == state.connectionStamp
        && state.batchHeader == stamp.header && state.batchDataVersion == stamp.dataVersion
        && state.batchSerial == serialNo;
    if (!current || rootId < state.batchFirstRoot || rootId > state.batchLastRoot) {
        // A walk going on from the last batch reads further ahead; anything else starts small.
        const bool onward = current && rootId == state.batchNextRoot;
        state.readAhead = onward ? std::min(state.readAhead * 2, kMostReadAhead) : kFirstReadAhead;
        // The stamp first: a commit after it makes the next call read again.
        state.batchHeader = stamp.header;
        state.batchDataVersion = stamp.dataVersion;
        state.batchStamp = state.connectionStamp;
        readBatch(state, connection, serialNo, rootId);
    }
    const auto batch = state.fileBatch;
    const auto byRoot = [](const FileRow& row, qint32 root) { return row.rootId < root; };
    const auto first = std::lower_bound(batch->rows.begin(), batch->rows.end(), rootId, byRoot);
    auto end = first;
    while (end != batch->rows.end() && end->rootId == rootId) {
        if (end->error)
            throw batch->errors[std::size_t(end->error) - 1];
        ++end;
    }
    list.items.reserve(std::size_t(end - first));
    for (auto it = first; it != end; ++it) {
        auto file = std::make_shared<File>();
        FilePrivate& f = Internal::of(*file);
        f.batch = batch;
        f.row = &*it;
        f.size = it->size;
        f.createdDate = it->createdDate;
        f.modifiedDate = it->modifiedDate;
        list.items.push_back(std::move(file));
    }
    list.last = qint32(list.items.size()) - 1;
}

} // namespace

std::shared_ptr<Files> Folder::Files()
{
    const auto files = std::make_shared<TarnellAutomation::Files>();
    d->files = files;
    return guarded([&] {
        modData::State& state = modData::current();
        modData::CatalogConnection& connection = modData::openConnection();
        FilesPrivate& list = Internal::of(*files);
        // The plain listing is read ahead for the folders that follow; the
        // caller's filter and sort order keep to one query per folder.
        if (state.Filters[clsFile].isEmpty() && state.SortStrings[clsFile].isEmpty())
            readFolder(state, connection, d->serialNo, d->rootId, list);
        else
            readOneFolder(state, connection, d->serialNo, d->rootId, list);
        return files;
    });
}

// --- File ------------------------------------------------------------------------------

const QString& FilePrivate::text(Text t) const
{
    if (!texts)
        texts = std::make_unique<QString[]>(FileRow::kTexts);
    const quint8 bit = quint8(1u << t);
    if (!(made & bit)) {
        if (row && row->length[t] >= 0)
            texts[t] = QString::fromUtf8(batch->bytes.data() + row->at[t], row->length[t]);
        made |= bit;
    }
    return texts[t];
}

void FilePrivate::set(Text t, const QString& value)
{
    if (!texts)
        texts = std::make_unique<QString[]>(FileRow::kTexts);
    texts[t] = value;
    made |= quint8(1u << t);
}

bool FilePrivate::rawAscii(Text t, const char*& bytes, qsizetype& length) const
{
    if (!row || (made & (1u << t)))
        return false;
    if (row->length[t] < 0) {
        bytes = "";
        length = 0;
        return true;
    }
    if (!(row->ascii & (1u << t)))
        return false;
    bytes = batch->bytes.data() + row->at[t];
    length = row->length[t];
    return true;
}

File::File() : d(std::make_unique<FilePrivate>()) {}
File::~File() = default;

QString File::FileName() const { return d->text(FileRow::FileName); }
void File::setFileName(const QString& value) { d->set(FileRow::FileName, value); }
QString File::Path() const { return d->text(FileRow::Path); }
void File::setPath(const QString& value) { d->set(FileRow::Path, value); }
QString File::FileVersion() const { return d->text(FileRow::FileVersion); }
void File::setFileVersion(const QString& value) { d->set(FileRow::FileVersion, value); }
double File::Size() const { return d->size; }
void File::setSize(double value) { d->size = value; }
Date File::CreatedDate() const { return d->createdDate; }
void File::setCreatedDate(Date value) { d->createdDate = value; }
Date File::ModifiedDate() const { return d->modifiedDate; }
void File::setModifiedDate(Date value) { d->modifiedDate = value; }
QString File::Note() const { return d->text(FileRow::Note); }
void File::setNote(const QString& value) { d->set(FileRow::Note, value); }
QString File::TrackInfo() const { return d->text(FileRow::TrackInfo); }
void File::setTrackInfo(const QString& value) { d->set(FileRow::TrackInfo, value); }
QString File::Keywords() const { return d->text(FileRow::Keywords); }
void File::setKeywords(const QString& value) { d->set(FileRow::Keywords, value); }

// --- collections ---------------------------------------------------------------------

namespace {

template <typename Item>
void append(qint32& last, std::vector<std::shared_ptr<Item>>& items, std::shared_ptr<Item> item)
{
    ++last;
    items.resize(std::size_t(last) + 1);
    items[std::size_t(last)] = std::move(item);
}

template <typename Item>
std::shared_ptr<Item>& slot(std::vector<std::shared_ptr<Item>>& items, qint32 index)
{
    if (index < 0 || std::size_t(index) >= items.size())
        raise(kErrSubscript);
    return items[std::size_t(index)];
}

template <typename Item>
void clear(qint32& last, std::vector<std::shared_ptr<Item>>& items)
{
    last = -1;
    items.assign(1, nullptr);
}

} // namespace

Folders::Folders() : d(std::make_unique<FoldersPrivate>()) {}
Folders::~Folders() = default;

void Folders::Add(qint32 SerialNO, const QString& Path, qint32 RootID, qint32 ParentID,
                  std::shared_ptr<TarnellAutomation::Files> /*Files*/)
{
    auto folder = std::make_shared<TarnellAutomation::Folder>();
    FolderPrivate& f = Internal::of(*folder);
    f.rootId = RootID;
    f.parentId = ParentID;
    f.serialNo = SerialNO;
    f.path = Path;
    append(d->last, d->items, std::move(folder));
}

std::shared_ptr<Folder> Folders::Folder(qint32 Index) const { return slot(d->items, Index); }
qint32 Folders::Count() const { return d->last + 1; }
void Folders::Clear() { clear(d->last, d->items); }

Files::Files() : d(std::make_unique<FilesPrivate>()) {}
Files::~Files() = default;

void Files::Add(const QString& FileName, const QString& Path, const QString& FileVersion, double Size,
                Date CreatedDate, Date ModifiedDate, const QString& Note, const QString& TrackInfo,
                const QString& Keywords)
{
    auto file = std::make_shared<TarnellAutomation::File>();
    FilePrivate& f = Internal::of(*file);
    f.set(FileRow::FileName, FileName);
    f.set(FileRow::Path, Path);
    f.set(FileRow::FileVersion, FileVersion);
    f.size = Size;
    f.createdDate = CreatedDate;
    f.modifiedDate = ModifiedDate;
    f.set(FileRow::Note, Note);
    f.set(FileRow::TrackInfo, TrackInfo);
    f.set(FileRow::Keywords, Keywords);
    append(d->last, d->items, std::move(file));
}

std::shared_ptr<File> Files::File(qint32 Index) const { return slot(d->items, Index); }
void Files::setFile(qint32 Index, std::shared_ptr<TarnellAutomation::File> value)
{
    slot(d->items, Index) = std::move(value);
}
qint32 Files::Count() const { return d->last + 1; }
void Files::Clear() { clear(d->last, d->items); }

} // namespace TarnellAutomation
