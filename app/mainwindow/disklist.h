#pragma once

#include "app/shared/displaytext.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace tarnell::db {
class Connection;
}

// What the disk list and the status bar show of a catalogue: the rows, their
// cell texts and the catalogue's figures, apart from the widgets.
namespace DiskList {

struct DiskRow {
    qint32 nID = 0;
    qint32 serial = 0;
    QString title;
    DateValue added;
    double totalSize = 0;
    qint64 items = 0;
    QString diskType;
    QString category;
    qint64 loanerId = 0; // 0 when Null
    DateValue loanDate;
    DateValue returnDate;
};

// The disks whose category exists, by disk number. Only the listed columns are
// read (never the attachment).
QList<DiskRow> readRows(tarnell::db::Connection& db);

// Loaner names by number, each read once per fill (GetLoaner).
class LoanerNames {
public:
    // "FIRSTNAME LASTNAME" of the loaner, empty when there is no such row.
    QString name(tarnell::db::Connection& db, qint64 loanerId);
    void clear() { cache_.clear(); }

private:
    QHash<qint64, QString> cache_;
};

// A count with its digits grouped in thousands; zero gives no digit at all.
QString countText(qint64 count);

// The figures of the status bar (panels 2 to 7) and the frame caption.
struct CatalogInfo {
    QString media;      // panel 5
    QString items;      // panel 6
    bool hasInfoRow = false;
    QString name;       // panel 3 without its blanks; the frame caption
    QString created;    // panel 4 without its blanks
    QString total;      // panel 7
    QString fileSize;   // panel 2
};
CatalogInfo readCatalogInfo(tarnell::db::Connection& db, const QString& catalogPath);

} // namespace DiskList
