// Disk and Attachment: stored values, the disk's folders and the attachment's bytes.

#include "automation/private.h"

#include <optional>

namespace TarnellAutomation {

using modData::Query;

// --- Disk -------------------------------------------------------------------------

Disk::Disk() : d(std::make_unique<DiskPrivate>()) {}
Disk::~Disk() = default;

// Each call runs one query and fills a new list. An entry carries the disk's serial number and its
// own folder number, by which Folder::Files later finds its files; no files are read here.
std::shared_ptr<Folders> Disk::Folders()
{
    // The new list replaces the stored one before the query runs, so a call that throws leaves the
    // disk holding an empty or partly filled list. Lists handed out earlier are not touched.
    d->folders = std::make_shared<TarnellAutomation::Folders>();
    const auto folders = d->folders;
    return guarded([&] {
        const modData::State& state = modData::current();
        modData::CatalogConnection& connection = modData::openConnection();
        // The parentheses around the caller's filter matter because AND binds tighter than OR:
        // with the filter "A OR B", the serial number and folder tests must still hold for rows
        // that match only B.
        QString sql = QStringLiteral("SELECT PATH,ROOTID,PARENTID FROM PATHS WHERE SERIALNO = ?1 AND ISFOLDER = TRUE ");
        if (!state.Filters[clsFolder].isEmpty())
            sql += QStringLiteral("AND (") + state.Filters[clsFolder] + QLatin1Char(')');
        // By folder number; the "+" lets the engine find the folders by the index
        // of serial and kind and sort them, rather than read every file in
        // folder order.
        sql += QStringLiteral(" ORDER BY ")
            + (state.SortStrings[clsFolder].isEmpty() ? QStringLiteral("+ROOTID") : state.SortStrings[clsFolder]);
        sql += QLatin1Char(';');
        Query query(connection, sql, Query::Dialect::Caller);
        query->bind(1, d->serialNo);
        // Stays false also when the folder filter lets no row through; the list then gets the root
        // entry too, so a call that succeeds lists at least one folder.
        bool any = false;
        while (query->step()) {
            any = true;
            // Column numbers follow the SELECT list: path, folder number, parent number. Change
            // both together.
            folders->Add(d->serialNo, value::requiredText(*query, 0), value::requiredLong(*query, 1),
                         value::requiredLong(*query, 2));
        }
        // A disk without folder rows still has its root.
        if (!any)
            folders->Add(d->serialNo, QStringLiteral("\\"), 0, 0);
        return folders;
    });
}

void Disk::setFolders(std::shared_ptr<TarnellAutomation::Folders> value) { d->folders = std::move(value); }

qint32 Disk::ID() const { return d->id; }
void Disk::setID(qint32 value) { d->id = value; }
qint32 Disk::SerialNO() const { return d->serialNo; }
// Later Folders() calls query by this number; folders already listed and the attachment keep their
// own.
void Disk::setSerialNO(qint32 value) { d->serialNo = value; }
QString Disk::Title() const { return d->title; }
void Disk::setTitle(const QString& value) { d->title = value; }
Date Disk::Added() const { return d->added; }
void Disk::setAdded(Date value) { d->added = value; }
QString Disk::Description() const { return d->description; }
void Disk::setDescription(const QString& value) { d->description = value; }
QString Disk::DiskType() const { return d->diskType; }
void Disk::setDiskType(const QString& value) { d->diskType = value; }
qint32 Disk::NumberOfItems() const { return d->numberOfItems; }
void Disk::setNumberOfItems(qint32 value) { d->numberOfItems = value; }
double Disk::TotalSize() const { return d->totalSize; }
void Disk::setTotalSize(double value) { d->totalSize = value; }
qint32 Disk::CatID() const { return d->catId; }
void Disk::setCatID(qint32 value) { d->catId = value; }
qint32 Disk::LoanerID() const { return d->loanerId; }
void Disk::setLoanerID(qint32 value) { d->loanerId = value; }
Date Disk::LoanDate() const { return d->loanDate; }
void Disk::setLoanDate(Date value) { d->loanDate = value; }
Date Disk::ReturnDate() const { return d->returnDate; }
void Disk::setReturnDate(Date value) { d->returnDate = value; }

std::shared_ptr<Attachment> Disk::Attachment()
{
    // Later calls return the same object, so holders share its changes. After setAttachment with
    // null, the next call makes another. The disk's serial number is not passed on to it here.
    if (!d->attachment)
        d->attachment = std::make_shared<TarnellAutomation::Attachment>();
    return d->attachment;
}

void Disk::setAttachment(std::shared_ptr<TarnellAutomation::Attachment> value) { d->attachment = std::move(value); }
bool Disk::IsAudioDisc() const { return d->isAudioDisc; }
void Disk::setIsAudioDisc(bool value) { d->isAudioDisc = value; }
QString Disk::Category() const { return d->category; }
void Disk::setCategory(const QString& value) { d->category = value; }

// --- Attachment ---------------------------------------------------------------------

namespace {

// The disk row holding the attachment's bytes, when it holds any: the row it was
// read from, or (for a serial number set by the caller) the first row of that
// serial number. Nothing for an attachment nobody gave a serial number.
std::optional<qint64> attachmentRow(AttachmentPrivate& a)
{
    using Lookup = AttachmentPrivate::Lookup;
    // Answered before openConnection(), so this case does not depend on the thread's connection.
    if (a.lookup == Lookup::None)
        return std::nullopt;
    modData::CatalogConnection& connection = modData::openConnection();
    // typeof tells a Null from a stored value, so a file of zero bytes still counts as one: Size()
    // gives 0 for it, not -1.
    Query query(connection,
                a.lookup == Lookup::ByRow
                    ? QStringLiteral("SELECT ID, typeof(FILE) <> 'null' FROM CDS WHERE ID = ?1")
                    : QStringLiteral("SELECT ID, typeof(FILE) <> 'null' FROM CDS WHERE SerialNO = ?1 ORDER BY ID LIMIT 1"),
                Query::Dialect::Program);
    // Both statements use ?1, so this choice must follow the same test as the SQL above.
    query->bind(1, a.lookup == Lookup::ByRow ? a.row : qint64(a.serialNo));
    // Only one row is looked at. If rows 5 and 9 share the serial number and only 9 holds bytes,
    // the answer is nothing.
    if (!query->step() || !query->boolean(1))
        return std::nullopt;
    return query->integer(0);
}

} // namespace

Attachment::Attachment() : d(std::make_unique<AttachmentPrivate>()) {}
Attachment::~Attachment() = default;

QByteArray Attachment::GetData(bool* HasData)
{
    // Cleared first and set only after the bytes are read, so it is false when the call throws. It
    // also tells an empty file (true) from no file (false), as both return an empty array.
    if (HasData)
        *HasData = false;
    return guarded([&] {
        const std::optional<qint64> row = attachmentRow(*d);
        if (!row)
            return QByteArray();
        tarnell::db::Blob blob(modData::openConnection().db, QStringLiteral("CDS"), QStringLiteral("FILE"), *row, false);
        QByteArray bytes = blob.read(0, blob.size());
        if (HasData)
            *HasData = true;
        return bytes;
    });
}

QString Attachment::FileName() const { return d->fileName; }
void Attachment::setFileName(const QString& value) { d->fileName = value; }
QString Attachment::MimeType() const { return d->mimeType; }
void Attachment::setMimeType(const QString& value) { d->mimeType = value; }
qint32 Attachment::SerialNO() const { return d->serialNo; }

void Attachment::setSerialNO(qint32 value)
{
    // Another disk: its file is looked up anew, and so is its size.
    d->serialNo = value;
    // Even setting the same number again turns an attachment tied to its row into one looked up by
    // serial number. File name and MIME type stay as they were.
    d->lookup = AttachmentPrivate::Lookup::BySerial;
    d->knownSize = -1;
}

qint32 Attachment::Size()
{
    // 0 is a valid kept size, so only negative values lead to a lookup. When no file is found the
    // size stays negative and the next call looks again.
    if (d->knownSize >= 0)
        return d->knownSize;
    return guarded([&] {
        const std::optional<qint64> row = attachmentRow(*d);
        if (row) {
            tarnell::db::Blob blob(modData::openConnection().db, QStringLiteral("CDS"), QStringLiteral("FILE"), *row,
                                   false);
            d->knownSize = blob.size();
        }
        return d->knownSize;
    });
}

} // namespace TarnellAutomation
