// Folder and File, their collections, and a folder's files.

#include "automation/private.h"

#include <sqlite3.h>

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

std::shared_ptr<Files> Folder::Files()
{
    d->files = std::make_shared<TarnellAutomation::Files>();
    const auto files = d->files;
    return guarded([&] {
        const modData::State& state = modData::current();
        modData::CatalogConnection& connection = modData::openConnection();
        // The nine columns a file carries, in the order read below. The "+" keeps
        // the engine on the index by serial and folder number: with the one by
        // serial and kind it would read every file of the disk for each folder.
        QString sql = QStringLiteral(
            "SELECT Filename, Path, FileVersion, SIZE, CreatedDate, ModifiedDate, Note, TRACKINFO, Keywords "
            "FROM PATHS WHERE SERIALNO = ?1 AND +ISFOLDER = FALSE AND ROOTID = ?2");
        if (!state.Filters[clsFile].isEmpty())
            sql += QStringLiteral(" AND (") + state.Filters[clsFile] + QLatin1Char(')');
        sql += QStringLiteral(" ORDER BY ")
            + (state.SortStrings[clsFile].isEmpty() ? QStringLiteral("ROOTID,FILENAME") : state.SortStrings[clsFile]);
        sql += QLatin1Char(';');
        Query query(connection, sql, Query::Dialect::Caller);
        query->bind(1, d->serialNo).bind(2, d->rootId);
        FilesPrivate& list = Internal::of(*files);
        // The files of a folder mostly share one path text: kept once.
        QByteArray lastPathBytes;
        QString lastPath;
        while (query->step()) {
            const tarnell::db::Statement& row = *query;
            auto file = std::make_shared<File>();
            FilePrivate& f = Internal::of(*file);
            f.fileName = value::requiredText(row, 0);
            const QByteArrayView pathBytes(sqlite3_column_text(row.handle(), 1), sqlite3_column_bytes(row.handle(), 1));
            if (!lastPath.isNull() && !row.isNull(1) && pathBytes == lastPathBytes) {
                f.path = lastPath;
            } else {
                f.path = value::requiredText(row, 1);
                lastPath = f.path;
                lastPathBytes = pathBytes.toByteArray();
            }
            f.fileVersion = value::textOrEmpty(row, 2);
            f.size = value::sizeThroughText(row, 3);
            f.createdDate = value::dateOrZero(row, 4);
            f.modifiedDate = value::dateOrZero(row, 5);
            f.note = value::textOrEmpty(row, 6);
            f.trackInfo = value::textOrEmpty(row, 7);
            f.keywords = value::textOrEmpty(row, 8);
            list.items.push_back(std::move(file));
            list.last = qint32(list.items.size()) - 1;
        }
        return files;
    });
}

// --- File ------------------------------------------------------------------------------

File::File() : d(std::make_unique<FilePrivate>()) {}
File::~File() = default;

QString File::FileName() const { return d->fileName; }
void File::setFileName(const QString& value) { d->fileName = value; }
QString File::Path() const { return d->path; }
void File::setPath(const QString& value) { d->path = value; }
QString File::FileVersion() const { return d->fileVersion; }
void File::setFileVersion(const QString& value) { d->fileVersion = value; }
double File::Size() const { return d->size; }
void File::setSize(double value) { d->size = value; }
Date File::CreatedDate() const { return d->createdDate; }
void File::setCreatedDate(Date value) { d->createdDate = value; }
Date File::ModifiedDate() const { return d->modifiedDate; }
void File::setModifiedDate(Date value) { d->modifiedDate = value; }
QString File::Note() const { return d->note; }
void File::setNote(const QString& value) { d->note = value; }
QString File::TrackInfo() const { return d->trackInfo; }
void File::setTrackInfo(const QString& value) { d->trackInfo = value; }
QString File::Keywords() const { return d->keywords; }
void File::setKeywords(const QString& value) { d->keywords = value; }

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
    f.fileName = FileName;
    f.path = Path;
    f.fileVersion = FileVersion;
    f.size = Size;
    f.createdDate = CreatedDate;
    f.modifiedDate = ModifiedDate;
    f.note = Note;
    f.trackInfo = TrackInfo;
    f.keywords = Keywords;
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
