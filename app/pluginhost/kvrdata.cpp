/*
 * Reads the disks of a catalogue from the database and turns each row into a data object of
 * display texts. select builds the statement, the Column positions name its results and fill
 * converts one row. The full list and the single disk share all three, so a disk comes out the
 * same from either. The title-only list runs a shorter statement of its own.
 */
#include "app/pluginhost/kvrdata.h"

#include "app/shared/displaytext.h"
#include "app/toolkit/qltmodule.h"
#include "platform/db/database.h"

#include <cmath>

namespace KvrData {

using TarnellDataObjects::kvrDataObject;
using TarnellDataObjects::kvrDataObjects;

namespace {

// Column positions of the statements below.
enum Column { nID, SerialNO, Title, Added, TotalSize, ItemsCount, Category, Description, FileName, DiskType,
              // File stands last because select adds its column only on request; the positions
              // before it hold either way. A change of order here needs the same change in select.
              LoanerID, LoanDate, ReturnDate, File };

// The where text goes into the SQL as it stands, so values belong in bound parameters.
QString select(bool file, const char* where)
{
    return QStringLiteral("SELECT CDS.nID, CDS.SerialNO, CDS.Title, CDS.Added, CDS.TotalSize, CDS.ItemsCount, "
                          "CATEGORIES.CATEGORY, CDS.Description, CDS.FILENAME, CDS.DiskType, CDS.LOANERID, "
                          "CDS.LOANDATE, CDS.RETURNDATE")
        + (file ? QStringLiteral(", CDS.FILE") : QString())
        + QStringLiteral(" FROM CATEGORIES INNER JOIN CDS ON CATEGORIES.CatID = CDS.CatID ")
        + QString::fromLatin1(where);
}

// A number as plain decimal text; Null gives "".
QString numberText(const tarnell::db::Statement& q, int column)
{
    const QVariant v = q.value(column);
    switch (v.typeId()) {
    case QMetaType::UnknownType:
        return {};
    case QMetaType::Double: {
        const double d = v.toDouble();
        // A whole number below 1e15 goes through qint64: 12.0 gives "12". Others get up to 15
        // significant digits, so 2.5 gives "2.5" and 1e15 gives "1e+15".
        if (std::trunc(d) == d && std::abs(d) < 1e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', 15);
    }
    default:
        return v.toString();
    }
}

// A date in the program's one form; a stored text that is no date stays as it is.
QString dateText(const tarnell::db::Statement& q, int column)
{
    if (q.isNull(column))
        return {};
    const QString stored = q.text(column);
    const DateValue date = DisplayText::dateFromStored(stored);
    return date.isValid() ? DisplayText::generalDate(date) : stored;
}

bool isPictureName(const QString& fileName)
{
    const QString ext = QLTModule::GetExtension(fileName, true).toLower();
    return ext == QLatin1String(".jpg") || ext == QLatin1String(".gif") || ext == QLatin1String(".bmp");
}

std::shared_ptr<kvrDataObject> fill(const tarnell::db::Statement& q, bool FileData, const LoanerName& GetLoaner)
{
    auto o = std::make_shared<kvrDataObject>();
    // A Null number is 0 (the schema's default for a size), never a failure.
    o->setSID(qint32(q.integer(nID)));
    o->setSSerialNumber(numberText(q, SerialNO));
    o->setSTitle(q.text(Title));
    o->setSDate(dateText(q, Added));
    // The sign of a stored size is dropped: -2048 gives the same text as 2048.
    o->setSSize(QLTModule::FormatBytes(std::abs(q.real(TotalSize))));
    o->setSFiles(numberText(q, ItemsCount));
    o->setSCategory(q.text(Category));
    o->setSDescription(q.text(Description));
    o->setSFileName(q.text(FileName));
    o->setSDiskType(q.text(DiskType));
    o->setSKeywords(QString());
    // FileData is tested first because without it the statement has no File column to read. The
    // name test relies on sFileName having been set above.
    if (FileData && !q.isNull(File) && isPictureName(o->sFileName()))
        o->SetSFile(q.blob(File));
    // A loaner number of Null, 0 or less counts as not lent, and the three loan texts are then
    // left unset.
    if (!q.isNull(LoanerID) && q.integer(LoanerID) > 0) {
        // Calling an empty std::function would throw, so without GetLoaner the name is left empty.
        o->setSLoanedTo(GetLoaner ? GetLoaner(q.integer(LoanerID)) : QString());
        o->setSLoanedDate(dateText(q, LoanDate));
        o->setSReturnDate(dateText(q, ReturnDate));
    }
    return o;
}

} // namespace

std::shared_ptr<kvrDataObjects> GetKVRDataObjects(tarnell::db::Connection& db, bool FileData,
                                                  const LoanerName& GetLoaner, const QString& dbPath,
                                                  const QString& dbTitle)
{
    // CDS.ID puts disks that share a number in order; each of them gets its own object.
    tarnell::db::Statement q = db.prepare(select(FileData, "ORDER BY CDS.nID, CDS.ID"));
    auto list = std::make_shared<kvrDataObjects>();
    while (q.step())
        list->Add(fill(q, FileData, GetLoaner));
    list->setSDBPath(dbPath);
    list->setSDBTitle(dbTitle);
    return list;
}

std::shared_ptr<kvrDataObject> GetKVRDataObject(tarnell::db::Connection& db, qint32 nID, bool FileData,
                                                const LoanerName& GetLoaner)
{
    // Of several disks with that number the one with the lowest CDS.ID is taken, which
    // GetKVRDataObjects lists first among them.
    tarnell::db::Statement q = db.prepare(select(FileData, "WHERE CDS.nID = ? ORDER BY CDS.ID LIMIT 1"));
    // Parameters count from 1, while the columns read in fill count from 0.
    q.bind(1, nID);
    if (!q.step())
        return nullptr;
    return fill(q, FileData, GetLoaner);
}

std::shared_ptr<kvrDataObjects> GetKVRDataObjectsTitleOnly(tarnell::db::Connection& db, const QString& dbPath,
                                                           const QString& dbTitle)
{
    tarnell::db::Statement q = db.prepare(QStringLiteral(
        "SELECT CDS.nID, CDS.Title FROM CATEGORIES INNER JOIN CDS ON CATEGORIES.CatID = CDS.CatID ORDER BY CDS.nID, CDS.ID"));
    auto list = std::make_shared<kvrDataObjects>();
    while (q.step()) {
        auto o = std::make_shared<kvrDataObject>();
        // Positions 0 and 1 belong to this shorter statement; the Column names do not fit it, as
        // Title is 2 there.
        o->setSID(qint32(q.integer(0)));
        o->setSTitle(q.text(1));
        list->Add(o);
    }
    list->setSDBPath(dbPath);
    list->setSDBTitle(dbTitle);
    return list;
}

} // namespace KvrData
