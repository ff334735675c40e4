/*
 * Reads from the catalogue database what the disk list and the status bar show. readRows delivers
 * each disk with its loaner as a bare number, which LoanerNames turns into a name. readCatalogInfo
 * gathers counts, sizes and the info row into finished texts. Dates from both readers go through
 * dateOf.
 */
#include "app/mainwindow/disklist.h"

#include "app/toolkit/qltmodule.h"
#include "platform/db/database.h"

#include <QFileInfo>
#include <QLocale>

#include <cmath>

namespace DiskList {

namespace {

// A Null column gives a default DateValue. The stored text is split into its parts first; the
// statement's own date conversion is the second try when that fails.
DateValue dateOf(const tarnell::db::Statement& q, int column)
{
    DateValue v;
    if (q.isNull(column))
        return v;
    if (!tarnell::db::parseDateParts(q.text(column), v.date, v.time)) {
        const QDateTime other = q.dateTime(column);
        v.date = other.date();
        v.time = other.time();
    }
    return v;
}

} // namespace

QList<DiskRow> readRows(tarnell::db::Connection& db)
{
    // The loop reads the columns by position, 0 to 10, so a change to this list must be matched
    // there.
    tarnell::db::Statement q = db.prepare(QStringLiteral(
        "SELECT CDS.nID, CDS.SerialNO, CDS.Title, CDS.Added, CDS.TotalSize, CDS.ItemsCount, CDS.DiskType, "
        "CDS.LOANERID, CDS.LOANDATE, CDS.RETURNDATE, CATEGORIES.CATEGORY "
        "FROM CATEGORIES INNER JOIN CDS ON CATEGORIES.CatID = CDS.CatID ORDER BY CDS.nID"));
    QList<DiskRow> rows;
    while (q.step()) {
        DiskRow r;
        r.nID = qint32(q.integer(0));
        r.serial = qint32(q.integer(1));
        r.title = q.text(2);
        r.added = dateOf(q, 3);
        r.totalSize = q.real(4);
        r.items = q.integer(5);
        r.diskType = q.text(6); // Null reads as the empty text, not as a failure
        r.loanerId = q.integer(7);
        r.loanDate = dateOf(q, 8);
        r.returnDate = dateOf(q, 9);
        r.category = q.text(10);
        rows << r;
    }
    return rows;
}

QString LoanerNames::name(tarnell::db::Connection& db, qint64 loanerId)
{
    // A name once found is kept until clear(), so a later change to the address does not show
    // before that.
    const auto it = cache_.constFind(loanerId);
    if (it != cache_.constEnd())
        return *it;
    tarnell::db::Statement q = db.prepare(QStringLiteral("SELECT FIRSTNAME, LASTNAME FROM ADDRESSES WHERE LOANERID = ?"));
    q.bind(1, loanerId);
    if (!q.step())
        return {}; // a loaner without a row is not remembered
    // The blank is added even when both parts are empty, so an empty result means that no row was
    // found.
    const QString n = q.text(0) + QLatin1Char(' ') + q.text(1);
    cache_.insert(loanerId, n);
    return n;
}

QString countText(qint64 count)
{
    // In an English locale 1234567 gives "1,234,567".
    return count == 0 ? QString() : QLocale().toString(count);
}

CatalogInfo readCatalogInfo(tarnell::db::Connection& db, const QString& catalogPath)
{
    CatalogInfo info;
    // Gives the first column of the first row, or an invalid QVariant without a row. Invalid and
    // Null both convert to 0 below, which covers SUM over no disks.
    const auto scalar = [&](const char* sql) {
        tarnell::db::Statement q = db.prepare(QString::fromLatin1(sql));
        return q.step() ? q.value(0) : QVariant();
    };
    // The trailing blanks belong to the panel text: 12 disks give "12 Media(s)  ", none gives "
    // Media(s)  ".
    info.media = countText(scalar("SELECT COUNT(SerialNO) FROM CDS WHERE Title IS NOT NULL").toLongLong())
        + QStringLiteral(" Media(s)  ");
    info.items = countText(scalar("SELECT COUNT(SerialNO) FROM PATHS").toLongLong()) + QStringLiteral(" Items  ");
    {
        tarnell::db::Statement q = db.prepare(QStringLiteral("SELECT NAME, Created FROM DBINFO LIMIT 1"));
        if (q.step()) {
            info.hasInfoRow = true;
            info.name = q.text(0);
            const DateValue created = dateOf(q, 1);
            // A creation date that cannot be read as a date is shown as the text stored.
            info.created = created.isValid() ? DisplayText::generalDate(created) : q.text(1);
        }
    }
    // A disk without a title is no medium; the total leaves it out like the count.
    const double total = scalar("SELECT SUM(TotalSize) FROM CDS WHERE Title IS NOT NULL").toDouble();
    info.total = QStringLiteral("Total ") + QLTModule::FormatBytes(total) + QStringLiteral("  ");
    // QFileInfo reports size 0 for a file that does not exist, so this does not fail.
    info.fileSize = QLTModule::FormatBytes(double(QFileInfo(catalogPath).size())) + QStringLiteral("  ");
    return info;
}

} // namespace DiskList
