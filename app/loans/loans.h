#pragma once

#include "app/catalogue/globals.h"
#include "app/shared/displaytext.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

#include <array>
#include <functional>
#include <optional>

namespace tarnell::db {
class Connection;
}

// The rules and queries of the loan windows: the address book, lending and
// returning, the loaner's disks, the loan history and the import of loaners.
// Every value goes into the SQL as a bound parameter. Failures are thrown as
// tarnell::Error; the windows show them.
namespace Loans {

using tarnell::db::Connection;

// How a loaner is shown: FIRSTNAME, one blank, LASTNAME (a missing part empty).
QString DisplayName(const QString& firstName, const QString& lastName);

struct Loaner {
    qint32 id = 0;
    QString firstName;
    QString lastName;
    QString displayName() const { return DisplayName(firstName, lastName); }
};
// Every loaner, by first name, then last name.
QList<Loaner> ListLoaners(Connection& c);

// True while a disk holds the loaner's number (a current loan; finished loans do not count).
bool LoanerIsInUse(Connection& c, qint32 loanerId);
void DeleteAddress(Connection& c, qint32 loanerId);

// --- the address editor -------------------------------------------------------------------

// The editor's eleven boxes, top to bottom: first name, last name, address 1
// and 2, zip code, city, country, phone, mobile phone, e-mail, web site.
inline constexpr int kAddressBoxes = 11;
using AddressTexts = std::array<QString, kAddressBoxes>;
// The ADDRESSES column of each box.
QString AddressColumn(int box);

AddressTexts TextsOf(const Globals::AddressRecord& address);
Globals::AddressRecord RecordOf(const AddressTexts& texts);

// The value a text is stored as: Null when it is empty, otherwise the text as
// typed (blanks too). FIRSTNAME may not be Null: there an empty text is stored.
QVariant convNull(const QString& text);

// The loaner's texts; nothing when there is no such loaner.
std::optional<AddressTexts> LoadAddress(Connection& c, qint32 loanerId);
// Stores the texts: as a new loaner when loanerId is below 0 (its number is
// given back), otherwise into that loaner's row; nothing when that row is gone.
// With `shown` (the texts the editor loaded) only the boxes whose text differs
// from it are written: the other columns keep what is stored, also what
// another program wrote there meanwhile.
std::optional<qint32> SaveAddress(Connection& c, qint32 loanerId, const AddressTexts& texts,
                                  const AddressTexts* shown = nullptr);

// --- lending and returning ------------------------------------------------------------------

// The disk numbers handed to the lending window ("12" or "12,15,40"): decimal
// numbers separated by ",", at least one. Anything else (blanks, signs, empty
// parts, numbers beyond 32 bits) is refused with error 13.
QList<qint32> ParseDiskIDs(const QString& text);

// A disk's current loan; loanerId -1 when the column is Null.
struct DiskLoan {
    qint32 loanerId = -1;
    QDateTime loanDate;   // invalid: none
    QDateTime returnDate; // invalid: none
    QString note;
};
// The loan of the first disk with that number; nothing when there is none.
std::optional<DiskLoan> ReadDiskLoan(Connection& c, qint32 nID);

// What the lending window writes: a loaner's number (0 or more) lends, -1 ("None
// (clear)") ends the loans.
struct LoanChange {
    qint32 loanerId = -1;
    QDateTime loanDate;   // invalid: Null
    QDateTime returnDate; // invalid: Null
    QString note;         // empty: Null on the disk; the history takes it as it is
};
// Writes the change to every disk with one of the numbers, in the order given
// (numbers without a disk are passed over). Ending the loan of a disk whose
// loaner is in the address book first writes its history row (the loaner's name
// as it is now, the disk's dates, the note, the disk's serial number, `now`).
// All of it is one transaction: any failure undoes everything and is thrown.
// Returns the number of history rows written.
int ApplyLoan(Connection& c, const QList<qint32>& diskIDs, const LoanChange& change, const QDateTime& now);

// --- the disks lent to one loaner --------------------------------------------------------------

struct LentDisk {
    qint32 nID = 0;
    QString diskType;
    QString title;
    DateValue loanDate;
    DateValue returnDate;
    bool hasNote = false;
};
// The disks lent to the loaner at present, by number.
QList<LentDisk> MediasForLoaner(Connection& c, qint32 loanerId);

// --- the loan history ----------------------------------------------------------------------------

struct HistoryDisk {
    qint32 nID = 0;
    QString diskType;
    qint32 serial = 0;
    QString title;
};
// Every disk, by number.
QList<HistoryDisk> HistoryDisks(Connection& c);

struct HistoryRow {
    bool hasDisk = false; // false when the disk is no longer in the catalogue
    qint32 nID = 0;
    QString diskType;
    QString title;
    QString loanerName;
    DateValue loanedDate;
    DateValue returnDate;
    DateValue actualReturnDate;
    QString comments;
};
// The finished loans of the disks with that serial number, or of the loaner,
// newest first; each row is handed to `add` as it is read.
void ReadHistoryOfSerial(Connection& c, qint32 serial, const std::function<void(const HistoryRow&)>& add);
void ReadHistoryOfLoaner(Connection& c, qint32 loanerId, const std::function<void(const HistoryRow&)>& add);

// --- importing loaners -------------------------------------------------------------------------

// The loaners of another catalogue, by first name, then last name (columns it
// lacks read as empty).
QList<Globals::AddressRecord> ReadSourceLoaners(Connection& source);
// True when the catalogue has a loaner of these names, compared without regard
// to case, an empty name matching an empty or missing one.
bool LoanerExists(Connection& c, const QString& firstName, const QString& lastName);
// Adds the loaners whose names the catalogue does not have yet, one after the
// other (a name that occurs twice is added once); the number added. A failure
// is thrown; the loaners added before it stay.
int ImportLoaners(Connection& c, const QList<Globals::AddressRecord>& loaners);

} // namespace Loans
