/*
 * Helpers shared across the catalogue: queries on disks, categories, loaners and the catalogue's
 * name, along with a few for the desktop, sizes, locale and network. Functions that take no
 * connection work on Globals::CatalogConnection through shared(); some have a twin that takes a
 * connection, so the same query can run on another catalogue. Failures are handled in two ways:
 * many functions let an Error pass to the caller, while some turn it into false or an empty
 * string. A disk's keywords live in its root row in PATHS, which DiskRootRow finds or makes and
 * SaveDiskKeywords fills.
 */
#include "app/catalogue/globals.h"

#include "app/catalogue/jetcatalogue.h"
#include "app/shared/typedlength.h"
#include "app/toolkit/qltmodule.h"
#include "platform/db/catalogfile.h"
#include "platform/dialogs/dialogs.h"
#include "platform/shell/shell.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QNetworkInformation>
#include <QUrl>

#include <cmath>
#include <limits>
#include <optional>

using tarnell::Error;
using tarnell::db::Connection;
using tarnell::db::Statement;

namespace {

// Throws rather than dereference null, so the functions below need no check of their own; those
// that catch Error report a missing catalogue like any other failure.
Connection& shared()
{
    if (!Globals::CatalogConnection)
        throw Error(91, QStringLiteral("Object variable or With block variable not set"));
    return *Globals::CatalogConnection;
}

std::optional<double> divide(double a, double b)
{
    if (b == 0.0)
        return std::nullopt;
    return a / b;
}

// A real number to a 32-bit integer: nearest, halves to even; out of range fails.
std::optional<qint32> toLong(double v)
{
    // With the default rounding mode 2.5 gives 2 and 3.5 gives 4. The range is tested before the
    // cast, because casting a double that does not fit is undefined.
    const double r = std::nearbyint(v);
    if (!std::isfinite(r) || r < double(std::numeric_limits<qint32>::min())
        || r > double(std::numeric_limits<qint32>::max()))
        return std::nullopt;
    return qint32(r);
}

void openFolder(const QString& folder, QWidget* owner)
{
    QLTModule::ShellExecuteVerb(folder, folder, owner, QString(), QString());
}

} // namespace

namespace Globals {

bool IsDatabaseReadOnly()
{
    using tarnell::catalogue::OpenConversion;
    // The source of an open conversion counts as read-only whatever its file permissions are, so
    // this is tested first. A missing file counts as read-only as well.
    if (OpenConversion && OpenConversion->source() == CurrentCatalogPath)
        return true;
    if (!QLTModule::FileExists(CurrentCatalogPath))
        return true;
    return tarnell::db::isWriteProtected(CurrentCatalogPath);
}

bool CategoryExists(const QString& name) { return CategoryExists(shared(), name); }

bool CategoryExists(Connection& connection, const QString& name)
{
    // Equality, not LIKE: "%" or "_" in a name must not find other names.
    Statement s = connection.prepare(
        QStringLiteral("SELECT CATEGORY FROM CATEGORIES WHERE CATEGORY = ? COLLATE JET_NOCASE LIMIT 1"));
    s.bind(1, name);
    return s.step();
}

// A name of exactly kMaxCategoryLength characters is still accepted.
bool IsCategoryTooLong(const QString& name) { return CharacterCount(name) > kMaxCategoryLength; }

// Looks for gaps in the numbering from 1 to the highest nID. With 1, 2 and 4 the highest is 4 but
// just 3 distinct numbers exist, so the answer is true; with 1, 2 and 3 it is false. Deleting the
// disk with the highest number therefore leaves no trace here. Duplicates count once and numbers
// below 1 are left out.
bool HasDeletedDisks()
{
    Statement s = shared().prepare(QStringLiteral(
        "SELECT COUNT(*), MAX(nID), (SELECT COUNT(DISTINCT nID) FROM CDS WHERE nID >= 1 AND nID <= "
        "(SELECT MAX(nID) FROM CDS)) FROM CDS"));
    s.step();
    if (s.integer(0) == 0)
        return false;
    // There are rows, but none has a number.
    if (s.isNull(1))
        throw Error(tarnell::db::kInvalidUseOfNull, QStringLiteral("Invalid use of Null"));
    const qint64 highest = s.integer(1);
    return highest >= 1 && s.integer(2) < highest;
}

// One above the highest number, so gaps are not filled: 1, 2 and 4 give 5. Nothing is reserved;
// the number is taken once the caller stores a disk with it.
qint32 GetNextDiskID()
{
    Statement s = shared().prepare(QStringLiteral("SELECT COUNT(*), MAX(nID) FROM CDS"));
    s.step();
    if (s.integer(0) == 0)
        return 1;
    if (s.isNull(1))
        throw Error(tarnell::db::kInvalidUseOfNull, QStringLiteral("Invalid use of Null"));
    // Added in 64 bits, so that the limit can be tested before narrowing.
    const qint64 next = s.integer(1) + 1;
    if (next > std::numeric_limits<qint32>::max())
        throw Error(6, QStringLiteral("Overflow"));
    return qint32(next);
}

bool DiskExists(Connection& connection, qint32 serialNo)
{
    Statement s = connection.prepare(QStringLiteral("SELECT 1 FROM CDS WHERE SerialNO = ? LIMIT 1"));
    s.bind(1, serialNo);
    return s.step();
}

// Returns the number itself when it is free, otherwise the next free one above it. With serials 5,
// 6, 7 and 9 taken and 5 asked for, 7 and 9 have no successor, and the smaller gives 8. When the
// run of taken serials reaches the 32-bit limit, it fails with Overflow.
qint32 FreeVirtualSerial(Connection& connection, qint32 number)
{
    if (!DiskExists(connection, number))
        return number;
    // The first serial from the number on whose successor no disk has.
    Statement s = connection.prepare(QStringLiteral(
        "SELECT MIN(a.SerialNO) + 1 FROM CDS a WHERE a.SerialNO >= ?1 AND NOT EXISTS "
        "(SELECT 1 FROM CDS b WHERE b.SerialNO = a.SerialNO + 1)"));
    s.bind(1, number);
    if (!s.step() || s.isNull(0) || s.integer(0) > std::numeric_limits<qint32>::max())
        throw Error(6, QStringLiteral("Overflow"));
    return qint32(s.integer(0));
}

// The test for the disk is part of the DELETE, so the rows of a disk that is in CDS stay even if a
// caller asks for their removal.
void RemoveRowsWithoutDisk(Connection& connection, qint64 serialNo)
{
    connection
        .prepare(QStringLiteral("DELETE FROM PATHS WHERE SerialNO = ?1 AND NOT EXISTS "
                                "(SELECT 1 FROM CDS WHERE SerialNO = ?1)"))
        .bindAll(serialNo)
        .run();
}

Error DiskNotInCatalogue()
{
    return Error(3021, QStringLiteral("This disk is no longer in the catalogue: it has been deleted. Nothing was "
                                      "written."));
}

// The root row is known by RootID 0 and ParentID -1. The INSERT writes the same two values, so the
// next call finds the row instead of adding a second.
qint64 DiskRootRow(qint32 serialNo)
{
    Connection& c = shared();
    Statement find = c.prepare(
        QStringLiteral("SELECT rowid FROM PATHS WHERE SerialNO = ? AND RootID = 0 AND ParentID = -1 LIMIT 1"));
    find.bind(1, serialNo);
    if (find.step())
        return find.integer(0);
    // One statement, so that a disk deleted meanwhile gets no row.
    c.prepare(QStringLiteral("INSERT INTO PATHS (SerialNO, Filename, Path, ISFolder, ParentID, RootID, HasChilds, "
                             "Keywords) SELECT ?1, '', '\\', -1, -1, 0, -1, '' WHERE EXISTS "
                             "(SELECT 1 FROM CDS WHERE SerialNO = ?1)"))
        .bind(1, serialNo)
        .run();
    // No row inserted means that the EXISTS test found no disk. Without this check lastInsertRowId
    // would give the id of some earlier insert.
    if (c.changes() == 0)
        throw DiskNotInCatalogue();
    return c.lastInsertRowId();
}

void SaveDiskKeywords(const QString& keywords, qint32 serialNo)
{
    // Remembered outside the try block, because an error thrown inside would be swallowed by the
    // catch below and the caller would not learn that the disk is gone.
    bool gone = false;
    try {
        Connection& c = shared();
        tarnell::db::Transaction t(c); // a row made for keywords that do not fit goes again
        gone = !DiskExists(c, serialNo);
        if (!gone) {
            const qint64 row = DiskRootRow(serialNo);
            c.prepare(QStringLiteral("UPDATE PATHS SET Keywords = ? WHERE rowid = ?")).bindAll(keywords, row).run();
            t.commit();
        }
    } catch (const Error&) {
        // Not reported: the keywords stay as they were.
    }
    // A disk that is gone refuses the write, so that its caller stores nothing else either.
    if (gone)
        throw DiskNotInCatalogue();
}

void WriteLoanerHistory(Connection& connection, qint32 loanerId, const QString& loanerName,
                        const QVariant& loanedDate, const QVariant& returnDate, const QString& comments,
                        qint32 serialNo, const QDateTime& actualReturnDate)
{
    // Values are bound by position, in the order of the column list: loanerId is the first
    // parameter but comes last here.
    connection
        .prepare(QStringLiteral("INSERT INTO LoanerHistory (LOANERNAME, LOANEDDATE, RETURNDATE, COMMENTS, "
                                "SERIALNO, ACTUALRETURNDATE, LOANERID) VALUES (?, ?, ?, ?, ?, ?, ?)"))
        .bindAll(loanerName, loanedDate, returnDate, comments, serialNo, actualReturnDate, loanerId)
        .run();
}

// Returns false on any database error, also when no catalogue is open. Use WriteLoanerHistory
// where the error itself is wanted.
bool AddLoanerHistory(qint32 loanerId, const QString& loanerName, const QDateTime& loanedDate,
                      const QDateTime& returnDate, const QString& comments, qint32 serialNo,
                      const QDateTime& actualReturnDate)
{
    try {
        WriteLoanerHistory(shared(), loanerId, loanerName, loanedDate, returnDate, comments, serialNo,
                           actualReturnDate);
        return true;
    } catch (const Error&) {
        return false;
    }
}

bool GetAddress(qint32 loanerId, AddressRecord& address) { return GetAddress(shared(), loanerId, address); }

bool GetAddress(Connection& connection, qint32 loanerId, AddressRecord& address)
{
    Statement s = connection.prepare(QStringLiteral("SELECT * FROM ADDRESSES WHERE LOANERID = ?"));
    s.bind(1, loanerId);
    if (!s.step())
        return false;
    // Filled aside and copied at the end, so the caller's record stays untouched when a column
    // cannot be read.
    AddressRecord r;
    r.FIRSTNAME = s.text(QStringLiteral("FIRSTNAME"));
    r.LASTNAME = s.text(QStringLiteral("LASTNAME"));
    r.PHONE = s.text(QStringLiteral("PHONE"));
    r.MOBILEPHONE = s.text(QStringLiteral("MOBILEPHONE"));
    r.ADDRESS1 = s.text(QStringLiteral("ADDRESS1"));
    r.ADDRESS2 = s.text(QStringLiteral("ADDRESS2"));
    r.ZIP = s.text(QStringLiteral("ZIP"));
    r.CITY = s.text(QStringLiteral("CITY"));
    r.COUNTRY = s.text(QStringLiteral("COUNTRY"));
    r.EMAIL = s.text(QStringLiteral("EMAIL"));
    r.WEBSITE = s.text(QStringLiteral("WEBSITE"));
    r.LOANERID = qint32(s.integer(QStringLiteral("LOANERID")));
    address = r;
    return true;
}

namespace {

QString firstName(Connection& c)
{
    Statement s = c.prepare(QStringLiteral("SELECT NAME FROM DBINFO LIMIT 1"));
    return s.step() ? s.text(0) : QString();
}

} // namespace

// An empty result can mean an empty name, no DBINFO row, no catalogue or a failed query; callers
// cannot tell them apart.
QString GetDatabaseName()
{
    try {
        return firstName(shared());
    } catch (const Error&) {
        return {};
    }
}

QString GetDatabaseNameOf(const QString& path)
{
    try {
        // A read-only connection of its own, so the catalogue open in the program is not
        // disturbed.
        Connection c;
        tarnell::db::openCatalog(c, path, PasswordOption, tarnell::db::Access::ReadOnly);
        return firstName(c);
    } catch (const Error&) {
        return {};
    }
}

void ExploreFolder(const QString& folder, QWidget* owner, const QString& keys)
{
    if (!QLTModule::FolderExists(folder))
        return;
    // Typing the name into whatever window is active could land anywhere; the
    // file manager is asked to show the file selected instead.
    const QString item = QDir(folder).filePath(keys);
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The plain folder is opened when there is no single existing item to select or no session bus
    // to ask. A slash would point into a deeper folder than the one given.
    if (keys.isEmpty() || keys.contains(QLatin1Char('/')) || (!QLTModule::FileExists(item) && !QLTModule::FolderExists(item))
        || !bus.isConnected()) {
        openFolder(folder, owner);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{tarnell::shell::fileUrl(item).toString()} << QString();
    // The call does not wait for the file manager. The watcher belongs to the application, so it
    // outlives this function, and deletes itself after the reply.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), QCoreApplication::instance());
    // The owner is not captured: it may be gone when the reply comes, so the fallback opens the
    // folder without one.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [folder](QDBusPendingCallWatcher* w) {
        if (w->isError())
            openFolder(folder, nullptr);
        w->deleteLater();
    });
}

// A fixed comma, unlike GetLocaleString, which asks the user's locale.
QString GetThousandSeparator() { return QStringLiteral(","); }

// Scales a picture to the box and keeps its proportions. 200 by 100 in a box of 100 by 100 has
// ratio 2 against 1, so the width fills the box and the height becomes 50; 100 by 200 takes the
// first branch and gives 50 by 100.
void FitToBox(qint32 width, qint32 height, qint32 boxWidth, qint32 boxHeight, qint32& outWidth, qint32& outHeight)
{
    const auto boxRatio = divide(boxWidth, boxHeight);
    const auto pictureRatio = divide(width, height);
    // A test that fails goes on with the statement after it, the first branch,
    // as statement-by-statement error skipping always did.
    if (!boxRatio || !pictureRatio || *boxRatio >= *pictureRatio) {
        // With a picture height of 0 there is no factor, and outWidth keeps the value the caller
        // put in; outHeight is set all the same.
        if (const auto f = divide(boxHeight, height))
            if (const auto w = toLong(width * *f))
                outWidth = *w;
        outHeight = boxHeight;
    } else {
        if (const auto f = divide(boxWidth, width))
            if (const auto h = toLong(height * *f))
                outHeight = *h;
        outWidth = boxWidth;
    }
}

bool IsValidEmail(const QString& text)
{
    constexpr qsizetype kMaxPosition = 32767; // positions were 16-bit numbers
    // Positions count from 1, so 0 means not found and 1 means that nothing stands before the "@".
    const qsizetype at = text.indexOf(QLatin1Char('@')) + 1;
    if (at < 2 || at > kMaxPosition)
        return false;
    const qsizetype dot = text.indexOf(QLatin1Char('.'), at) + 1;
    if (dot > kMaxPosition)
        return false;
    return dot >= at + 2;
}

QString GetLocaleString(qint32 type)
{
    const QLocale locale;
    switch (type) {
    case LOCALE_SLIST:
        // The list separator follows the decimal mark: "," unless that is the mark.
        return locale.decimalPoint() == QLatin1String(",") ? QStringLiteral(";") : QStringLiteral(",");
    case LOCALE_SDECIMAL:
        return locale.decimalPoint();
    case LOCALE_STHOUSAND:
        return locale.groupSeparator();
    default:
        return {};
    }
}

bool IsInternetConnected(qint32& flags, QString& connectionName)
{
    // Tried once per run of the program; a failure is remembered and leads to Unknown, which
    // counts as online below.
    static const bool loaded = QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    const QNetworkInformation* info = loaded ? QNetworkInformation::instance() : nullptr;
    const auto reach = info ? info->reachability() : QNetworkInformation::Reachability::Unknown;
    connectionName.clear();
    switch (reach) {
    case QNetworkInformation::Reachability::Online:
    case QNetworkInformation::Reachability::Unknown: // cannot tell: assume online
        // Only a cellular link is reported as a modem; other media, and the case without a
        // backend, are reported as LAN.
        flags = INTERNET_CONNECTION_CONFIGURED
            | (info && info->transportMedium() == QNetworkInformation::TransportMedium::Cellular
                   ? INTERNET_CONNECTION_MODEM
                   : INTERNET_CONNECTION_LAN);
        return true;
    // A network that reaches just the local machine's surroundings counts as offline too.
    default:
        flags = INTERNET_CONNECTION_CONFIGURED | INTERNET_CONNECTION_OFFLINE;
        return false;
    }
}

} // namespace Globals

namespace Data {

bool IsDatabaseOpen(bool showMessage)
{
    // Once a connection object exists its own state is the answer, and showMessage has no effect.
    if (Globals::CatalogConnection)
        return Globals::CatalogConnection->isOpen();
    if (showMessage)
        tarnell::dialogs::msgBox(QStringLiteral("No database is currently open!\nPlease open/create a databse from the file menu."),
                                 tarnell::dialogs::Icon::Exclamation);
    return false;
}

} // namespace Data
