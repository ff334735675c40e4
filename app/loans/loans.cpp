/*
 * Holds the database side of lending: the address book, the current loans kept in CDS, and the
 * finished loans kept in LoanerHistory. A current loan is a set of columns in the disk's own row,
 * with LOANERID -1 or Null for a disk that is not lent. ApplyLoan moves a disk between these
 * states and writes the history row when a loan ends. Addresses travel as an array of texts
 * indexed by box number, and that order ties the SQL column names, the parameters and the
 * AddressRecord conversions together. The functions take the connection from their caller and keep
 * no state.
 */
#include "app/loans/loans.h"

#include "app/loans/loanglobals.h"
#include "platform/core/error.h"
#include "platform/db/database.h"

#include <QSet>

#include <limits>

using tarnell::Error;
using tarnell::db::Statement;

namespace Loans {

namespace {

// The index is the box number. TextsOf and RecordOf spell out the same order by hand, so a change
// here must be made there too, and in the eleven placeholders of SaveAddress. These names go into
// the SQL text itself.
const char* const kBoxColumns[kAddressBoxes] = {"FIRSTNAME", "LASTNAME", "ADDRESS1", "ADDRESS2",    "ZIP",    "CITY",
                                                "COUNTRY",   "PHONE",    "MOBILEPHONE", "EMAIL", "WEBSITE"};

// The text of a column the row may lack (a source catalogue of another age).
QString textIfThere(const Statement& s, const QString& column)
{
    return s.hasColumn(column) ? s.text(column) : QString();
}

// FIRSTNAME may not be Null: an empty first name is stored as "" (and reads
// as a Null one does); the other ten go through convNull.
void bindBox(Statement& s, int parameter, int box, const AddressTexts& texts)
{
    if (box == 0)
        s.bind(parameter, texts[0]);
    else
        s.bind(parameter, convNull(texts[size_t(box)]));
}

// Gives the names in box order, which is the order in which SaveAddress binds the values of its
// INSERT.
QString columnList()
{
    QStringList names;
    for (const char* c : kBoxColumns)
        names << QString::fromLatin1(c);
    return names.join(QStringLiteral(", "));
}

// Reads by position, so the indexes must follow the column order of kHistorySelect. A Null disk
// number is the sign that the join found no disk.
HistoryRow historyRow(const Statement& s)
{
    HistoryRow r;
    r.hasDisk = !s.isNull(1);
    r.title = s.text(0);
    r.nID = qint32(s.integer(1));
    r.diskType = s.text(2);
    r.loanerName = s.text(3);
    r.loanedDate = DisplayText::dateFromStored(s.text(4));
    r.returnDate = DisplayText::dateFromStored(s.text(5));
    r.comments = s.text(6);
    r.actualReturnDate = DisplayText::dateFromStored(s.text(7));
    return r;
}

// The LEFT JOIN keeps loans whose disk has left the catalogue. If several CDS rows share a serial
// number, a loan appears once for each. The trailing space separates the WHERE clause appended by
// readHistory.
const QString kHistorySelect = QStringLiteral(
    "SELECT CDS.Title, CDS.nID, CDS.DISKTYPE, LoanerHistory.LOANERNAME, LoanerHistory.LOANEDDATE, "
    "LoanerHistory.RETURNDATE, LoanerHistory.COMMENTS, LoanerHistory.ACTUALRETURNDATE "
    "FROM LoanerHistory LEFT JOIN CDS ON LoanerHistory.SERIALNO = CDS.SerialNO ");

// The condition must contain exactly one placeholder, which receives the key. Descending history
// IDs put the latest entry first, and CDS.ID settles the order of rows from the same loan. The
// callback runs while the statement is still open.
void readHistory(Connection& c, const QString& where, qint32 key, const std::function<void(const HistoryRow&)>& add)
{
    Statement s = c.prepare(kHistorySelect + where + QStringLiteral(" ORDER BY LoanerHistory.ID DESC, CDS.ID"));
    s.bind(1, key);
    while (s.step())
        add(historyRow(s));
}

} // namespace

QDateTime Now() { return Clock ? Clock() : QDateTime::currentDateTime(); }

// The space is there even when a part is empty: "Ann" without a last name gives "Ann " with a
// trailing blank.
QString DisplayName(const QString& firstName, const QString& lastName)
{
    return firstName + QLatin1Char(' ') + lastName;
}

QList<Loaner> ListLoaners(Connection& c)
{
    QList<Loaner> loaners;
    // LOANERID as the last sort key gives loaners of the same name a fixed order.
    Statement s = c.prepare(QStringLiteral(
        "SELECT LOANERID, FIRSTNAME, LASTNAME FROM ADDRESSES "
        "ORDER BY FIRSTNAME COLLATE LOCALE, LASTNAME COLLATE LOCALE, LOANERID"));
    while (s.step())
        loaners << Loaner{qint32(s.integer(0)), s.text(1), s.text(2)};
    return loaners;
}

// Looks only at current loans; finished ones in the history do not count. One row is enough for
// the answer.
bool LoanerIsInUse(Connection& c, qint32 loanerId)
{
    Statement s = c.prepare(QStringLiteral("SELECT nID FROM CDS WHERE LOANERID = ? LIMIT 1"));
    s.bind(1, loanerId);
    return s.step();
}

// Does not ask whether disks are still lent to the loaner; LoanerIsInUse answers that separately.
void DeleteAddress(Connection& c, qint32 loanerId)
{
    c.prepare(QStringLiteral("DELETE FROM ADDRESSES WHERE LOANERID = ?")).bindAll(loanerId).run();
}

QString AddressColumn(int box)
{
    return box >= 0 && box < kAddressBoxes ? QString::fromLatin1(kBoxColumns[box]) : QString();
}

AddressTexts TextsOf(const Globals::AddressRecord& a)
{
    return {a.FIRSTNAME, a.LASTNAME, a.ADDRESS1, a.ADDRESS2,    a.ZIP,   a.CITY,
            a.COUNTRY,   a.PHONE,    a.MOBILEPHONE, a.EMAIL, a.WEBSITE};
}

// Reverses TextsOf, except that the loaner number is not among the texts and so keeps the record's
// default.
Globals::AddressRecord RecordOf(const AddressTexts& t)
{
    Globals::AddressRecord a;
    a.FIRSTNAME = t[0];
    a.LASTNAME = t[1];
    a.ADDRESS1 = t[2];
    a.ADDRESS2 = t[3];
    a.ZIP = t[4];
    a.CITY = t[5];
    a.COUNTRY = t[6];
    a.PHONE = t[7];
    a.MOBILEPHONE = t[8];
    a.EMAIL = t[9];
    a.WEBSITE = t[10];
    return a;
}

QVariant convNull(const QString& text) { return text.isEmpty() ? QVariant() : QVariant(text); }

std::optional<AddressTexts> LoadAddress(Connection& c, qint32 loanerId)
{
    Globals::AddressRecord a;
    if (!Globals::GetAddress(c, loanerId, a))
        return std::nullopt;
    return TextsOf(a);
}

// A negative number inserts a new address and returns the number it received. Otherwise the
// existing one is updated, and nullopt means that it no longer exists.
std::optional<qint32> SaveAddress(Connection& c, qint32 loanerId, const AddressTexts& texts, const AddressTexts* shown)
{
    if (loanerId < 0) {
        Statement s = c.prepare(QStringLiteral("INSERT INTO ADDRESSES (") + columnList()
                                + QStringLiteral(") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        for (int box = 0; box < kAddressBoxes; ++box)
            bindBox(s, box + 1, box, texts);
        s.run();
        return qint32(c.lastInsertRowId());
    }
    QList<int> boxes;
    QStringList sets;
    for (int box = 0; box < kAddressBoxes; ++box) {
        // Skips boxes whose text is still the one shown, so a value changed elsewhere in the
        // meantime is not overwritten. If only the city differs, the statement is "UPDATE
        // ADDRESSES SET CITY = ? WHERE LOANERID = ?". Without shown, all the boxes are written.
        if (shown && texts[size_t(box)] == (*shown)[size_t(box)])
            continue;
        boxes << box;
        sets << QString::fromLatin1(kBoxColumns[box]) + QStringLiteral(" = ?");
    }
    // An UPDATE with an empty SET list is not valid SQL. The lookup still reports an address that
    // has been deleted.
    if (boxes.isEmpty()) {
        Statement s = c.prepare(QStringLiteral("SELECT 1 FROM ADDRESSES WHERE LOANERID = ?"));
        s.bind(1, loanerId);
        return s.step() ? std::optional<qint32>(loanerId) : std::nullopt;
    }
    Statement s = c.prepare(QStringLiteral("UPDATE ADDRESSES SET ") + sets.join(QStringLiteral(", "))
                            + QStringLiteral(" WHERE LOANERID = ?"));
    // Parameters count from 1 in the order of the SET list, and the loaner number comes after
    // them: with two changed boxes it is parameter 3.
    for (int i = 0; i < boxes.size(); ++i)
        bindBox(s, i + 1, boxes[i], texts);
    s.bind(int(boxes.size()) + 1, loanerId);
    s.run();
    if (c.changes() == 0)
        return std::nullopt;
    return loanerId;
}

// Accepts only plain numbers separated by commas: "12,7" gives 12 and 7. A blank, a sign or an
// empty part throws, and so does an empty text, which splits into one empty part. A successful
// result therefore holds at least one number.
QList<qint32> ParseDiskIDs(const QString& text)
{
    const Error mismatch(13, QStringLiteral("Type mismatch"));
    QList<qint32> ids;
    for (const QString& part : text.split(QLatin1Char(','))) {
        // Ten digits are enough for the largest qint32, 2147483647, and keep the sum below far
        // from overflowing its 64 bits.
        if (part.isEmpty() || part.size() > 10)
            throw mismatch;
        qint64 n = 0;
        for (const QChar ch : part) {
            if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
                throw mismatch;
            n = n * 10 + (ch.unicode() - u'0');
        }
        // Ten digits can still be too many: 2147483648 passes the length test and is refused here.
        if (n > std::numeric_limits<qint32>::max())
            throw mismatch;
        ids << qint32(n);
    }
    return ids;
}

// Several rows may carry the same disk number; the one with the lowest ID speaks for them. nullopt
// means there is no such disk, while a disk that is not lent returns a loan with loaner -1.
std::optional<DiskLoan> ReadDiskLoan(Connection& c, qint32 nID)
{
    Statement s = c.prepare(
        QStringLiteral("SELECT LOANERID, LOANDATE, RETURNDATE, LOANERNOTE FROM CDS WHERE nID = ? ORDER BY ID LIMIT 1"));
    s.bind(1, nID);
    if (!s.step())
        return std::nullopt;
    DiskLoan loan;
    loan.loanerId = s.isNull(0) ? -1 : qint32(s.integer(0));
    loan.loanDate = s.dateTime(1);
    loan.returnDate = s.dateTime(2);
    loan.note = s.text(3);
    return loan;
}

// Lends the disks when change.loanerId is 0 or more, and ends their loans otherwise. The result
// counts the history rows written: ending three disks of which two had a known loaner returns 2.
// The commit comes after the last disk, so an error on the way leaves before it.
int ApplyLoan(Connection& c, const QList<qint32>& diskIDs, const LoanChange& change, const QDateTime& now)
{
    int histories = 0;
    tarnell::db::Transaction transaction(c);
    Statement rows = c.prepare(
        QStringLiteral("SELECT ID, LOANERID, LOANDATE, RETURNDATE, SerialNO FROM CDS WHERE nID = ? ORDER BY ID"));
    Statement lend = c.prepare(
        QStringLiteral("UPDATE CDS SET LOANERID = ?, LOANDATE = ?, RETURNDATE = ?, LOANERNOTE = ? WHERE ID = ?"));
    Statement end = c.prepare(
        QStringLiteral("UPDATE CDS SET LOANERID = -1, LOANDATE = NULL, RETURNDATE = NULL, LOANERNOTE = NULL "
                       "WHERE ID = ?"));
    // A number given twice is handled once: 5,7,5 works on 5 and then on 7.
    QSet<qint32> done;
    for (const qint32 nID : diskIDs) {
        if (done.contains(nID))
            continue;
        done.insert(nID);
        // The loan's dates go into the history as they are stored, so that
        // none is lost, whatever wrote it.
        struct Row {
            qint64 id;
            qint32 oldLoaner;
            QVariant loanDate, returnDate;
            qint32 serial;
        };
        // The rows are collected before any is changed, so the updates do not alter CDS while the
        // query on it is still being stepped.
        QList<Row> found;
        rows.reset();
        rows.bind(1, nID);
        while (rows.step())
            found << Row{rows.integer(0), rows.isNull(1) ? -1 : qint32(rows.integer(1)), rows.value(2),
                         rows.value(3), qint32(rows.integer(4))};
        for (const Row& row : std::as_const(found)) {
            // Lending overwrites the loan in place, also when the disk was with someone else, and
            // writes no history.
            if (change.loanerId >= 0) {
                lend.reset();
                lend.bind(1, change.loanerId)
                    .bind(2, change.loanDate)
                    .bind(3, change.returnDate)
                    .bind(4, convNull(change.note))
                    .bind(5, row.id);
                lend.run();
                continue;
            }
            Globals::AddressRecord loaner;
            // A history row needs a loaner found in the address book, as his name is passed along
            // with the number. The note comes from the change, not from the disk's row, so a last
            // edit is kept.
            if (Globals::GetAddress(c, row.oldLoaner, loaner)) {
                Globals::WriteLoanerHistory(c, row.oldLoaner, DisplayName(loaner.FIRSTNAME, loaner.LASTNAME),
                                            row.loanDate, row.returnDate, change.note, row.serial, now);
                ++histories;
            }
            // Runs with or without a history row, so a disk whose loaner has no address is freed
            // as well.
            end.reset();
            end.bind(1, row.id);
            end.run();
        }
    }
    transaction.commit();
    return histories;
}

QList<LentDisk> MediasForLoaner(Connection& c, qint32 loanerId)
{
    QList<LentDisk> disks;
    Statement s = c.prepare(QStringLiteral(
        "SELECT nID, DISKTYPE, TITLE, LOANDATE, RETURNDATE, LOANERNOTE FROM CDS WHERE LOANERID = ? ORDER BY nID, ID"));
    s.bind(1, loanerId);
    while (s.step()) {
        LentDisk d;
        d.nID = qint32(s.integer(0));
        d.diskType = s.text(1);
        d.title = s.text(2);
        d.loanDate = DisplayText::dateFromStored(s.text(3));
        d.returnDate = DisplayText::dateFromStored(s.text(4));
        // Only the presence of a note is passed on, not its text.
        d.hasNote = !s.text(5).isEmpty();
        disks << d;
    }
    return disks;
}

// Lists every disk in the catalogue, including those without any finished loan.
QList<HistoryDisk> HistoryDisks(Connection& c)
{
    QList<HistoryDisk> disks;
    Statement s = c.prepare(QStringLiteral("SELECT nID, DISKTYPE, SERIALNO, TITLE FROM CDS ORDER BY nID, ID"));
    while (s.step())
        disks << HistoryDisk{qint32(s.integer(0)), s.text(1), qint32(s.integer(2)), s.text(3)};
    return disks;
}

// Finished loans are tied to a disk by its serial number, not by nID.
void ReadHistoryOfSerial(Connection& c, qint32 serial, const std::function<void(const HistoryRow&)>& add)
{
    readHistory(c, QStringLiteral("WHERE LoanerHistory.SERIALNO = ?"), serial, add);
}

void ReadHistoryOfLoaner(Connection& c, qint32 loanerId, const std::function<void(const HistoryRow&)>& add)
{
    readHistory(c, QStringLiteral("WHERE LoanerHistory.LOANERID = ?"), loanerId, add);
}

QList<Globals::AddressRecord> ReadSourceLoaners(Connection& source)
{
    QList<Globals::AddressRecord> loaners;
    // SELECT * lets a source without some of the optional columns be read, where naming a missing
    // one would fail. FIRSTNAME and LASTNAME must exist all the same, because the sort order names
    // them.
    Statement s = source.prepare(
        QStringLiteral("SELECT * FROM ADDRESSES ORDER BY FIRSTNAME COLLATE LOCALE, LASTNAME COLLATE LOCALE"));
    while (s.step()) {
        Globals::AddressRecord a;
        a.FIRSTNAME = textIfThere(s, QStringLiteral("FIRSTNAME"));
        a.LASTNAME = textIfThere(s, QStringLiteral("LASTNAME"));
        a.PHONE = textIfThere(s, QStringLiteral("PHONE"));
        a.MOBILEPHONE = textIfThere(s, QStringLiteral("MOBILEPHONE"));
        a.ADDRESS1 = textIfThere(s, QStringLiteral("ADDRESS1"));
        a.ADDRESS2 = textIfThere(s, QStringLiteral("ADDRESS2"));
        a.ZIP = textIfThere(s, QStringLiteral("ZIP"));
        a.CITY = textIfThere(s, QStringLiteral("CITY"));
        a.COUNTRY = textIfThere(s, QStringLiteral("COUNTRY"));
        a.EMAIL = textIfThere(s, QStringLiteral("EMAIL"));
        a.WEBSITE = textIfThere(s, QStringLiteral("WEBSITE"));
        a.LOANERID = s.hasColumn(QStringLiteral("LOANERID")) ? qint32(s.integer(QStringLiteral("LOANERID"))) : 0;
        loaners << a;
    }
    return loaners;
}

// IFNULL makes a Null name equal to an empty one, so a loaner stored without a last name is found
// by "". Both parts of the name must match.
bool LoanerExists(Connection& c, const QString& firstName, const QString& lastName)
{
    Statement s = c.prepare(QStringLiteral("SELECT LOANERID FROM ADDRESSES WHERE IFNULL(FIRSTNAME, '') = ?1 COLLATE JET_NOCASE "
                                           "AND IFNULL(LASTNAME, '') = ?2 COLLATE JET_NOCASE LIMIT 1"));
    s.bindAll(firstName, lastName);
    return s.step();
}

// Each record is checked against the catalogue as it stands by then, so two records of the same
// name in the list add one address and count 1. Passing -1 gives the loaner a new number; the
// source's own is dropped. No transaction is opened here, so a caller that wants all or nothing
// must hold one.
int ImportLoaners(Connection& c, const QList<Globals::AddressRecord>& loaners)
{
    int count = 0;
    for (const Globals::AddressRecord& a : loaners) {
        if (LoanerExists(c, a.FIRSTNAME, a.LASTNAME))
            continue;
        SaveAddress(c, -1, TextsOf(a));
        ++count;
    }
    return count;
}

} // namespace Loans
