#pragma once

#include "app/windows/windowrules.h"
#include "platform/db/database.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

// Values the whole program shares: the open catalogue, the shared dialog
// values and the open-dialog count. Everything runs on the one user-interface
// thread, so nothing here is locked.
namespace Globals {

// The one shared connection to the open catalogue: null when none was ever
// opened or after it was closed; present but not open after a failed open.
// Created by opening a catalogue, released by closing it; every window runs its
// own statements on it.
inline std::unique_ptr<tarnell::db::Connection> CatalogConnection;
// Full path of the current catalogue; empty when none.
inline QString CurrentCatalogPath;
// The password the current catalogue is opened with; empty stands for the
// built-in default. Never shown or logged.
inline QString PasswordOption;
// The folder the catalogue file dialogs start in (setting "LastDir").
inline QString LastDir;
// True only while the properties window fills a newly created catalogue.
inline bool NewCatalogMode = false;

// OpenDialogCount and ShowHelp: app/windows/windowrules.h.
// A small modal dialog was closed with OK (callers reset it before showing one).
inline bool DialogAccepted = false;
// The text typed into the password dialog.
inline QString EnteredPassword;
// The new-password dialog's results, and the password a change starts from.
inline QString NewPassword;
inline bool NewPasswordCancelled = false;
inline QString OldPassword;
// Set by the Cancel button of the merge's progress window once the user
// confirms; the merge reads it whenever it has let window messages run.
inline bool MergeCancelled = false;

// What opening, creating, compacting and closing a catalogue ask of the main
// window. The main window sets them when it is built; a hook left unset does
// nothing (an unset position hook answers -1).
struct MainWindowHooks {
    // Refill the disk list, the catalogue information in the status bar, and
    // the drive bar and drive box (an empty drive: all drives).
    std::function<void()> LoadListOfDisks;
    std::function<void()> LoadDatabaseInfo;
    std::function<void(const QString& drive)> InitDrives;
    // Put the path at the front of the recent-catalogue list and rebuild the
    // recent-files menu.
    std::function<void(const QString& path)> AddRecentFile;
    // Unload every other window (the splash window too when includeSpcForms).
    std::function<void(bool includeSpcForms)> UnloadAllForms;
    // The position of the disk list's selected row; -1 when the list has no
    // rows or none is selected.
    std::function<int()> SelectedDiskRow;
    // Select the row at the position (when the list has rows and the position
    // is not -1; -1 leaves no row selected), then give the disk list the focus.
    std::function<void(int position)> SelectDiskRow;
    // The position of the first disk-list row whose serial-number column reads
    // exactly this text; -1 when none.
    std::function<int(const QString& serialText)> FindDiskRowBySerial;
    // "Open disk index" for the disk list's selected row: brings its index
    // window forward, or opens one.
    std::function<void()> ShowRecordIndex;
};
inline MainWindowHooks MainWindow;

// --- catalogue queries (on CatalogConnection unless said otherwise) ------------

// True when the open catalogue may not be changed: no current file, a file
// that is write-protected (its mode bits, so this holds for root too) or lies
// in a folder that is (the engine could not make its journal there), or one
// of the Windows version read from its temporary conversion
// (catalogue::OpenConversion).
bool IsDatabaseReadOnly();
// True when a category of that name exists, compared without regard to case
// (every letter) and without wildcards. Errors reach the caller.
bool CategoryExists(const QString& name);
// The same on another connection.
bool CategoryExists(tarnell::db::Connection& connection, const QString& name);
// The most characters a category name may have wherever one is added.
inline constexpr int kMaxCategoryLength = 250;
// True when the name has more characters (CharacterCount, typedlength.h) than
// a category may have.
bool IsCategoryTooLong(const QString& name);
// True when some disk number from 1 to the highest is free. Errors reach the caller.
bool HasDeletedDisks();
// The highest disk number plus 1; 1 for an empty catalogue. Errors reach the caller.
qint32 GetNextDiskID();
// True when the catalogue has a disk (a CDS row) with that serial: the owner of
// the PATHS rows of that serial. Errors reach the caller.
bool DiskExists(tarnell::db::Connection& connection, qint32 serialNo);
// The serial of a disk whose number serves as its serial (a virtual serial):
// the number itself when no disk has that serial, else the next serial above
// it that no disk has, so that no two disks share a serial (each would show
// the other's rows). Ask it inside the transaction that writes the disk.
// Errors reach the caller (6 when no serial is free up to the 32-bit limit).
qint32 FreeVirtualSerial(tarnell::db::Connection& connection, qint32 number);
// Removes the folder and file rows of a serial that no disk has (left by a
// scan whose disk was deleted meanwhile, or by another tool): a writer that
// gives a disk a serial no disk has calls it first, inside the transaction
// that writes the disk, so the disk shows its own rows only. Rows of a disk
// that has the serial stay. Errors reach the caller.
void RemoveRowsWithoutDisk(tarnell::db::Connection& connection, qint64 serialNo);
// What a write for a disk that is no longer in the catalogue (deleted
// meanwhile, perhaps by another program) fails with; nothing is written.
tarnell::Error DiskNotInCatalogue();
// The rowid of a disk's root row (RootID 0, ParentID -1), which carries the
// disk's own keywords; made with empty keywords when missing, only for a disk
// that exists (else DiskNotInCatalogue). Errors reach the caller.
qint64 DiskRootRow(qint32 serialNo);
// Writes a disk's keywords on its root row, making the row when it is missing.
// A disk that is no longer in the catalogue throws DiskNotInCatalogue; other
// failures (keywords too long for the column ...) are not reported and change
// nothing.
void SaveDiskKeywords(const QString& keywords, qint32 serialNo);
// Adds a finished loan to the loan history; throws tarnell::Error when the row
// cannot be written. The loan's two dates are stored as Statement::bind takes
// them: a QDateTime (Null without a date), or a disk row's stored value as it
// is (Statement::value), so that ending a loan never changes or loses its dates.
void WriteLoanerHistory(tarnell::db::Connection& connection, qint32 loanerId, const QString& loanerName,
                        const QVariant& loanedDate, const QVariant& returnDate, const QString& comments,
                        qint32 serialNo, const QDateTime& actualReturnDate);
// The same on CatalogConnection (invalid dates are stored as Null); false when
// the row could not be written.
bool AddLoanerHistory(qint32 loanerId, const QString& loanerName, const QDateTime& loanedDate,
                      const QDateTime& returnDate, const QString& comments, qint32 serialNo,
                      const QDateTime& actualReturnDate);

struct AddressRecord {
    QString FIRSTNAME, LASTNAME, PHONE, MOBILEPHONE, ADDRESS1, ADDRESS2, ZIP, CITY, COUNTRY, EMAIL, WEBSITE;
    qint32 LOANERID = 0;
};
// Fills the record of the loaner and answers true; leaves it untouched and
// answers false when there is no such loaner. Errors reach the caller.
bool GetAddress(qint32 loanerId, AddressRecord& address);
bool GetAddress(tarnell::db::Connection& connection, qint32 loanerId, AddressRecord& address);

// The title of the open catalogue; empty when none can be read.
QString GetDatabaseName();
// The title of the catalogue at the path, read through a connection of its own
// with PasswordOption; empty when none can be read.
QString GetDatabaseNameOf(const QString& path);

// --- general procedures -----------------------------------------------------------

// Shows the folder in the desktop's file manager; with keys (the name of a file
// in it) the file is shown selected. A folder that does not exist does nothing.
void ExploreFolder(const QString& folder, QWidget* owner, const QString& keys);
// Always ",".
QString GetThousandSeparator();
// Scales a picture size into a box keeping its proportions. A step that would
// divide by zero (or overflow) is skipped and its out-value kept.
void FitToBox(qint32 width, qint32 height, qint32 boxWidth, qint32 boxHeight, qint32& outWidth, qint32& outHeight);
// An "@" after the first character and a "." at least two characters after it.
bool IsValidEmail(const QString& text);

// Locale information types the program asks for (the Windows numbers).
inline constexpr qint32 LOCALE_SLIST = 0x0C;
inline constexpr qint32 LOCALE_SDECIMAL = 0x0E;
inline constexpr qint32 LOCALE_STHOUSAND = 0x0F;
// The user's locale's text of that type; empty for a type not known here.
QString GetLocaleString(qint32 type);

// Connection flags of the Internet state.
inline constexpr qint32 INTERNET_CONNECTION_MODEM = 0x01;
inline constexpr qint32 INTERNET_CONNECTION_LAN = 0x02;
inline constexpr qint32 INTERNET_CONNECTION_CONFIGURED = 0x40;
inline constexpr qint32 INTERNET_CONNECTION_OFFLINE = 0x20;
// True when the system reports an Internet connection, or cannot tell.
bool IsInternetConnected(qint32& flags, QString& connectionName);

} // namespace Globals

namespace Data {

// True when the shared connection exists and is open. With showMessage, a
// missing connection is reported to the user first.
bool IsDatabaseOpen(bool showMessage);

} // namespace Data
