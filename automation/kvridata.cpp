// The entry object: opening and closing the thread's catalogue, the filter and
// sort texts, the disk count, the disk list and the disk lookup.

#include "automation/private.h"

#include "platform/core/qltshared.h"
#include "platform/db/catalogfile.h"

namespace TarnellAutomation {

using modData::Query;

namespace {

// The columns of a disk row, in the order the row readers below take them. The
// attachment's bytes are left out: they are read when asked for, by the row.
const QString kDiskColumns = QStringLiteral(
    "SELECT CDS.ID, CDS.SerialNO, CDS.Title, CDS.Description, CDS.DiskType, CDS.CatID, CDS.TotalSize, "
    "CDS.ItemsCount, CDS.Added, CDS.LOANERID, CDS.LOANDATE, CDS.RETURNDATE, CDS.FILENAME, CDS.ISAUDIODISC, "
    "CDS.nID, CATEGORIES.CatID, CATEGORIES.CATEGORY FROM CDS LEFT OUTER JOIN CATEGORIES ON CATEGORIES.CATID = CDS.CATID");
// The values are positions in the kDiskColumns SELECT list, counted from 0, so a column added,
// removed or moved there must be changed here at the same place. For example, CDS.nID is the
// fifteenth column and cNumber is 14. CatID occurs twice: cDiskCatId (5) is the disk's own,
// cCategoryCatId (15) comes from the joined category and is null when no category matched.
enum DiskColumn {
    cRow, cSerial, cTitle, cDescription, cDiskType, cDiskCatId, cTotalSize, cItems, cAdded, cLoaner, cLoanDate,
    cReturnDate, cFileName, cAudio, cNumber, cCategoryCatId, cCategory
};

// A disk filled from its row. The category's own number is taken when the
// category exists; a disk whose category row is missing keeps its own.
std::shared_ptr<Disk> diskFromRow(const tarnell::db::Statement& row)
{
    auto disk = std::make_shared<Disk>();
    DiskPrivate& d = Internal::of(*disk);
    d.added = value::requiredDate(row, cAdded);
    if (!row.isNull(cFileName)) {
        // The disk hands out its own attachment object, which is filled in place; nothing has to
        // be set back on the disk.
        auto attachment = disk->Attachment();
        AttachmentPrivate& a = Internal::of(*attachment);
        a.fileName = row.text(cFileName);
        a.mimeType = mimeTypeFor(a.fileName);
        a.serialNo = value::requiredLong(row, cSerial);
        // Only the key is kept here. ByRow together with the CDS.ID value lets the attachment find
        // its bytes later, so listing many disks does not load their files.
        a.lookup = AttachmentPrivate::Lookup::ByRow;
        a.row = row.integer(cRow);
    }
    d.category = value::textOrEmpty(row, cCategory);
    d.catId = value::requiredLong(row, row.isNull(cCategoryCatId) ? cDiskCatId : cCategoryCatId);
    d.description = value::textOrEmpty(row, cDescription);
    d.diskType = value::textOrEmpty(row, cDiskType);
    // A disk's public number is nID, not the row key CDS.ID; the row key goes only into the
    // attachment.
    d.id = value::requiredLong(row, cNumber);
    // A null counts as no audio disc, and any number other than 0 as yes, so both 1 and -1 give
    // true.
    d.isAudioDisc = !row.isNull(cAudio) && value::requiredDouble(row, cAudio) != 0;
    d.loanDate = value::dateOrZero(row, cLoanDate);
    d.loanerId = value::longOr(row, cLoaner, -1);
    d.numberOfItems = value::requiredLong(row, cItems);
    d.returnDate = value::dateOrZero(row, cReturnDate);
    d.serialNo = value::requiredLong(row, cSerial);
    d.title = value::textOrEmpty(row, cTitle);
    d.totalSize = value::requiredDouble(row, cTotalSize);
    d.folders = std::make_shared<Folders>();
    return disk;
}

} // namespace

kvrIData::kvrIData() : d(std::make_unique<kvrIDataPrivate>())
{
    // Every new entry object gives the thread a new, closed connection; the
    // one before is dropped, which closes it.
    modData::State& state = modData::current();
    state.ThreadConnection = std::make_shared<modData::CatalogConnection>();
    // Each change of the thread's connection in this file is followed by touch(); DiskCount
    // compares connectionStamp to tell whether its cached count still belongs to the current
    // connection.
    state.touch();
}

kvrIData::~kvrIData()
{
    // The connection belongs to the thread, not to this object, so the one closed is that of the
    // thread running the destructor. A connection that is not open is left in place.
    modData::State& state = modData::current();
    if (state.isOpen()) {
        state.ThreadConnection.reset();
        state.touch();
    }
}

QString kvrIData::DatabasePath() const { return d->path; }
void kvrIData::setDatabasePath(const QString& value) { d->path = value; }
QString kvrIData::DatabasePassword() const { return d->password; }
void kvrIData::setDatabasePassword(const QString& value) { d->password = value; }

QString kvrIData::GetConnectionString() const
{
    // An empty password is replaced by the default only in this text; d->password itself stays
    // empty, and OpenDatabase passes it on as it is.
    const QString password = d->password.isEmpty() ? tarnell::db::defaultCatalogPassword() : d->password;
    return QStringLiteral("PROVIDER=Microsoft.Jet.OLEDB.4.0;Data Source=") + d->path
        + QStringLiteral(";Jet OLEDB:Database Password=") + password + QLatin1Char(';');
}

bool kvrIData::OpenDatabase()
{
    return guarded([&] {
        modData::State& state = modData::current();
        // The old catalogue is closed before the path is checked, so a call that fails with no
        // path or no such file still leaves the thread without an open catalogue.
        if (state.isOpen()) {
            state.ThreadConnection->close();
            state.touch();
        }
        if (d->path.isEmpty())
            raise(kErrNoPath, QStringLiteral("Please specify database path."));
        if (!QLTModule::FileExists(d->path))
            raise(kErrNotFound, QStringLiteral("Database file not found."));
        // A thread whose connection was dropped gets a new one.
        if (!state.ThreadConnection) {
            state.ThreadConnection = std::make_shared<modData::CatalogConnection>();
            state.touch();
        }
        // Read-only: nothing the caller hands in can change the catalogue.
        tarnell::db::openCatalog(state.ThreadConnection->db, d->path, d->password, tarnell::db::Access::UserQueries);
        state.touch();
        // -1 marks "not counted yet", because 0 is a valid count for an empty catalogue or a
        // strict filter.
        d->cachedDiskCount = -1;
        return true;
    });
}

// Two states are told apart: no connection object at all, as after an earlier successful close,
// and a connection object that is not open, as right after the constructor. Because a successful
// close also drops the object, a second close in a row ends in the first check.
bool kvrIData::CloseDatabase()
{
    modData::State& state = modData::current();
    if (!state.ThreadConnection)
        raiseNoConnection();
    if (!state.ThreadConnection->db.isOpen())
        raise(kErrClosed);
    state.ThreadConnection->close();
    state.ThreadConnection.reset();
    state.touch();
    return true;
}

bool kvrIData::IsOpen() const { return modData::current().isOpen(); }

QString kvrIData::Filter(qint16 clsType) const { return modData::current().Filters[modData::typeIndex(clsType)]; }

void kvrIData::setFilter(qint16 clsType, const QString& value)
{
    modData::current().Filters[modData::typeIndex(clsType)] = value;
    // This resets only this object's count. Another entry object on the same thread shares the
    // filter and notices the change in DiskCount, by comparing countedWithFilter.
    d->cachedDiskCount = -1;
}

QString kvrIData::SortString(qint16 clsType) const
{
    return modData::current().SortStrings[modData::typeIndex(clsType)];
}

void kvrIData::setSortString(qint16 clsType, const QString& value)
{
    // No cached count is dropped here, since the order of the disks does not alter their number.
    modData::current().SortStrings[modData::typeIndex(clsType)] = value;
}

qint32 kvrIData::DiskCount()
{
    return guarded([&] {
        const modData::State& state = modData::current();
        const QString& filter = state.Filters[clsDisk];
        // A count holds only for the connection and the filter it was made with.
        if (d->cachedDiskCount >= 0 && d->countedOnConnection == state.connectionStamp
            && d->countedWithFilter == filter)
            return d->cachedDiskCount;
        modData::CatalogConnection& connection = modData::openConnection();
        QString sql = QStringLiteral("SELECT ID FROM CDS");
        if (!filter.isEmpty())
            sql += QStringLiteral(" WHERE ") + filter;
        sql += QLatin1Char(';');
        // The Caller dialect is used wherever the SQL contains the caller's filter or sort text;
        // queries written wholly in this file use Program.
        Query query(connection, sql, Query::Dialect::Caller);
        qint32 count = 0;
        while (query->step())
            ++count;
        // The count is stored with its stamp and filter only after all rows were stepped through,
        // so a query that fails midway leaves no partial count behind.
        d->cachedDiskCount = count;
        d->countedOnConnection = state.connectionStamp;
        d->countedWithFilter = filter;
        return count;
    });
}

std::vector<std::shared_ptr<Disk>> kvrIData::GetDiskList(qint32* NumberOfDisks)
{
    return guarded([&] {
        modData::State& state = modData::current();
        modData::CatalogConnection& connection = modData::openConnection();
        QString sql = kDiskColumns;
        if (!state.Filters[clsDisk].isEmpty())
            sql += QStringLiteral(" WHERE ") + state.Filters[clsDisk];
        // Without a sort text the disks come in order of their number. The clause has to follow
        // the WHERE part added above.
        sql += QStringLiteral(" ORDER BY ")
            + (state.SortStrings[clsDisk].isEmpty() ? QStringLiteral("nID") : state.SortStrings[clsDisk]);
        sql += QLatin1Char(';');
        std::vector<std::shared_ptr<Disk>> disks;
        {
            // The inner block ends the query as soon as the last row is read, before the result is
            // handed out.
            Query query(connection, sql, Query::Dialect::Caller);
            while (query->step())
                disks.push_back(diskFromRow(*query));
        }
        if (NumberOfDisks)
            *NumberOfDisks = qint32(disks.size()) - 1;
        return disks;
    });
}

// The thread's filter and sort text play no part here, so a disk that the filter hides from
// GetDiskList can still be fetched by its number.
std::shared_ptr<Disk> kvrIData::GetDisk(qint32 ID)
{
    return guarded([&] {
        modData::CatalogConnection& connection = modData::openConnection();
        // Of two disks with one number, the first one added.
        Query query(connection, kDiskColumns + QStringLiteral(" WHERE CDS.nID = ?1 ORDER BY CDS.ID LIMIT 1"),
                    Query::Dialect::Program);
        query->bind(1, ID);
        if (!query->step()) {
            auto none = std::make_shared<Disk>();
            none->setID(-1);
            return none;
        }
        auto disk = diskFromRow(*query);
        // Replaces the category number diskFromRow chose with the one stored in the disk's own
        // row.
        Internal::of(*disk).catId = value::requiredLong(*query, cDiskCatId);
        return disk;
    });
}

QString kvrIData::GetCategory(qint32 CatID)
{
    return guarded([&] {
        modData::CatalogConnection& connection = modData::openConnection();
        Query query(connection, QStringLiteral("SELECT CATEGORY FROM CATEGORIES WHERE CatID = ?1"),
                    Query::Dialect::Program);
        query->bind(1, CatID);
        // An unknown number is no error: it gives an empty text, just as a category without a name
        // does.
        return query->step() ? value::textOrEmpty(*query, 0) : QString();
    });
}

// Uses the same mapping that diskFromRow applies to attachment names, so both give the same type
// for the same name.
QString kvrIData::GetMimeType(const QString& StrfileName) const { return mimeTypeFor(StrfileName); }

QString kvrIData::FormatedBytes(double Bytes) const { return QLTModule::FormatBytes(Bytes); }

} // namespace TarnellAutomation
