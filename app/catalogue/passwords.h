#pragma once

#include "platform/db/database.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

// Catalogue passwords and the compaction, the main window's procedures for the
// open catalogue. The password of a catalogue is either one the user set or the
// built-in default (a setting, see platform/db/catalogfile.h); an empty
// password always stands for the default.
namespace tarnell::catalogue {

// The error number of a password that does not open a catalogue.
inline constexpr qint32 kWrongPasswordError = db::kWrongPassword;

// Opens a private connection to a catalogue file with a password as the shared
// state keeps it (empty: the default). Throws tarnell::Error.
std::unique_ptr<db::Connection> ConnectCatalog(const QString& path, const QString& password,
                                               db::Access access = db::Access::ReadWrite);

// PasswordOption := the password, unchanged.
void SetPasswordOption(const QString& password);

// Makes PasswordOption a password that opens the catalogue, asking the user with
// the password dialog for as long as the password is wrong. False (with the
// previous PasswordOption back) when the user cancels or another error, which
// is shown, stops it.
bool ValidateAndSetPassword(const QString& dbPath, const QString& password, QWidget* owner = nullptr);
// The password loop of ValidateAndSetPassword over any way of trying a
// password: attempt throws tarnell::Error, kWrongPasswordError when the password
// does not fit. The first password is tried without a question; then the
// password dialog asks, with the "not valid" message before every question but
// the first. The password that fitted; none when the user cancelled or another
// error, which is shown, stopped it.
std::optional<QString> FindPassword(const QString& first, const std::function<void(const QString&)>& attempt,
                                    QWidget* owner = nullptr);
// True when the catalogue opens with the password; nothing is shown.
bool ValidatePassword(const QString& dbPath, const QString& password);
// True when the catalogue does not open with the default password (also when it
// does not open at all).
bool DBHasPassword(const QString& sourceFile);
class ConvertedCatalogue;

// How opening another catalogue ended (openOtherCatalogue).
struct OtherCatalogue {
    // A catalogue made by the Windows version is read from its conversion, a
    // temporary file that goes with the last copy of this (keep it while the
    // connection is used).
    std::shared_ptr<const ConvertedCatalogue> converted;
    // The open catalogue, read-only; null when it did not open.
    std::unique_ptr<db::Connection> connection;
    // True when the user cancelled the password dialog (nothing was shown then).
    bool cancelled = false;
};

// Opens a catalogue file other than the shared one (a source to import or merge
// from) read-only through a connection of its own. The built-in default
// password is tried first, silently; as long as the file refuses the password,
// the password dialog asks again, after telling the refusal of every password
// the user typed but the default (in any letter case): its description and
// "Code " with the number, exclamation icon. Cancel there gives no connection and `cancelled`. Any other failure
// (missing, locked, no catalogue) is shown once in a plain box (the description,
// a line break, "Code:" and the number) and gives no connection.
// Globals::EnteredPassword is cleared before it returns. A catalogue made by the
// Windows version is converted into a temporary catalogue first (with its
// progress window; Cancel there is `cancelled` too), once its password fits:
// only the tables named when the caller reads no others (all when none are
// named). A caller whose window asks and tells in its own way says so in
// `prompts`.
struct OtherCataloguePrompts {
    // Asks for the next password; `refused` is the refusal of the password
    // typed last (null at the first question). No answer: the user gave up.
    // Unset: the refusal told as above, then the password dialog.
    std::function<std::optional<QString>(const Error* refused)> askPassword;
    // Tells a failure other than a wrong password. Unset: the plain box above.
    std::function<void(const Error&)> tellFailure;
};
OtherCatalogue openOtherCatalogue(const QString& path, QWidget* owner = nullptr,
                                  const OtherCataloguePrompts& prompts = {}, const QStringList& tables = {});
// Changes the catalogue's password; empty on success, otherwise the message to
// show. No other connection may hold the file.
QString ChangeDBPassword(const QString& dbPath, const QString& oldPassword, const QString& newPassword);

// Compacts the catalogue at CurrentCatalogPath in place (the caller has closed
// the shared connection), showing the wait window meanwhile. A write-protected
// catalogue is not compacted. On success a non-empty new password becomes the
// PasswordOption. Failures are shown; the catalogue is then unchanged.
bool CompactNow(const QString& newPassword, QWidget* owner = nullptr);
// The same through a connection that holds the catalogue to itself (the schema
// upgrade's), which stays open and keeps holding it.
bool CompactHeld(db::Connection& connection, QWidget* owner = nullptr);
// The box that tells why a compaction failed.
void ShowCompactError(const Error& error, QWidget* owner = nullptr);
// Shows the text in the wait window and lets pending window messages run.
void PrintStatus(const QString& text);

} // namespace tarnell::catalogue
