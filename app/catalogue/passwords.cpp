/*
 * Checks catalogue passwords by opening the file with them: a connection that opens proves the
 * password, and the error number of one that fails tells a wrong password from other trouble.
 * FindPassword and openOtherCatalogue each repeat attempt and question until a password fits, the
 * user gives up or another error comes, taking the dialog's answers from Globals::EnteredPassword
 * and Globals::DialogAccepted. ValidateAndSetPassword leaves its result in the shared
 * PasswordOption, while openOtherCatalogue hands back a connection of its own.
 */
#include "app/catalogue/passwords.h"

#include "app/catalogue/frmpassword.h"
#include "app/catalogue/globals.h"
#include "app/catalogue/jetcatalogue.h"
#include "platform/db/catalogfile.h"
#include "platform/dialogs/dialogs.h"

namespace tarnell::catalogue {

namespace {

const QString kNotValid = QStringLiteral(
    "The entered password is not valid. Please check if you have CAPS-LOCK enabled etc. and try again.");

QString orDefault(const QString& password)
{
    return password.isEmpty() ? db::defaultCatalogPassword() : password;
}

} // namespace

std::unique_ptr<db::Connection> ConnectCatalog(const QString& path, const QString& password, db::Access access)
{
    auto c = std::make_unique<db::Connection>();
    // When this throws, the unique_ptr destroys the connection, so a caller gets an open one or an
    // exception.
    db::openCatalog(*c, path, password, access);
    return c;
}

void SetPasswordOption(const QString& password) { Globals::PasswordOption = password; }

std::optional<QString> FindPassword(const QString& first, const std::function<void(const QString&)>& attempt,
                                    QWidget* owner)
{
    // The flag doubles as the loop's memory of an earlier question. A true left over from another
    // dialog would bring the "not valid" message before the first question.
    Globals::DialogAccepted = false;
    QString password = first;
    for (;;) {
        try {
            attempt(password);
            return password;
        } catch (const Error& e) {
            if (e.number() != kWrongPasswordError) {
                dialogs::msgBox(e.boxText(), dialogs::Icon::Exclamation, dialogs::Buttons::OK, QString(), owner);
                return std::nullopt;
            }
        }
        // Wrong password: the first time the dialog comes without a message.
        if (Globals::DialogAccepted)
            dialogs::msgBox(kNotValid, dialogs::Icon::Exclamation, dialogs::Buttons::OK, QString(), owner);
        Globals::DialogAccepted = false;
        Globals::EnteredPassword.clear();
        frmPassword::showModal(owner);
        if (!Globals::DialogAccepted)
            return std::nullopt;
        password = Globals::EnteredPassword;
    }
}

bool ValidateAndSetPassword(const QString& dbPath, const QString& password, QWidget* owner)
{
    // Kept because each attempt overwrites PasswordOption, including those the file refuses.
    const QString previous = Globals::PasswordOption;
    const auto found = FindPassword(
        orDefault(password),
        [&](const QString& p) {
            SetPasswordOption(p);
            // The returned connection is dropped at the end of the statement; only whether it
            // opens counts. After a success PasswordOption already holds the password that fitted.
            ConnectCatalog(dbPath, Globals::PasswordOption, db::Access::ReadOnly);
        },
        owner);
    if (!found) {
        SetPasswordOption(previous);
        return false;
    }
    return true;
}

bool ValidatePassword(const QString& dbPath, const QString& password)
{
    try {
        ConnectCatalog(dbPath, orDefault(password), db::Access::ReadOnly);
        return true;
    } catch (const Error&) {
        // A missing or unreadable file ends here just like a wrong password; callers that must
        // tell them apart need the error itself.
        return false;
    }
}

bool DBHasPassword(const QString& sourceFile)
{
    return !ValidatePassword(sourceFile, db::defaultCatalogPassword());
}

OtherCatalogue openOtherCatalogue(const QString& path, QWidget* owner, const OtherCataloguePrompts& prompts,
                                  const QStringList& tables)
{
    const auto askPassword = [&](const Error* refused) -> std::optional<QString> {
        if (prompts.askPassword)
            return prompts.askPassword(refused);
        if (refused)
            dialogs::msgBox(refused->boxText(), dialogs::Icon::Exclamation, dialogs::Buttons::OK, QString(), owner);
        Globals::EnteredPassword.clear();
        Globals::DialogAccepted = false;
        frmPassword::showModal(owner);
        if (!Globals::DialogAccepted)
            return std::nullopt;
        return Globals::EnteredPassword;
    };
    // Members are destroyed in reverse order, so the connection closes before this object lets go
    // of the converted file it reads.
    OtherCatalogue result;
    QString password = db::defaultCatalogPassword();
    const bool jet = db::probe(path) == db::FileKind::Jet;
    bool typed = false;
    for (;;) {
        std::optional<QString> next;
        try {
            if (jet) {
                // The password is checked before anything is converted.
                result.converted = std::make_shared<const ConvertedCatalogue>(path, password, owner, tables);
                // The conversion is opened with the password it reports itself, not with the one
                // typed for the original.
                result.connection = ConnectCatalog(result.converted->path(), result.converted->password(),
                                                   db::Access::ReadOnly);
                if (!result.converted->adjustments().isEmpty())
                    dialogs::msgBox(QLatin1Char('"') + path + QStringLiteral("\"\n\n") + result.converted->adjustments(),
                                    dialogs::Icon::Information, dialogs::Buttons::OK, QString(), owner);
            } else {
                result.connection = ConnectCatalog(path, password, db::Access::ReadOnly);
            }
            break;
        } catch (const Error& e) {
            // If the conversion succeeded but opening it failed, the temporary file is let go
            // here, and the next round converts afresh.
            result.converted.reset();
            if (jet && e.number() == kConversionCancelled) {
                result.cancelled = true;
                break;
            }
            if (e.number() != kWrongPasswordError) {
                if (prompts.tellFailure)
                    prompts.tellFailure(e);
                else
                    dialogs::msgBox(e.description() + QStringLiteral("\nCode:") + QString::number(e.number()),
                                    dialogs::Icon::None, dialogs::Buttons::OK, QString(), owner);
                break;
            }
            // The default password's refusal is never told, neither on the
            // silent first try nor when typed (in any letter case).
            const bool isDefault = password.compare(db::defaultCatalogPassword(), Qt::CaseInsensitive) == 0;
            // At the first refusal typed is false, so null is passed. After a wrong typed password
            // its refusal is passed on; after a typed default only a caller's own askPassword
            // receives it.
            next = askPassword(typed && (prompts.askPassword || !isDefault) ? &e : nullptr);
        }
        // Reached only after a wrong password, since success and the other failures leave the loop
        // by break. No value therefore means that the user gave up.
        if (!next) {
            result.cancelled = true;
            break;
        }
        password = *next;
        typed = true;
    }
    // The typed password is needed no longer: it is kept nowhere.
    Globals::EnteredPassword.clear();
    return result;
}

QString ChangeDBPassword(const QString& dbPath, const QString& oldPassword, const QString& newPassword)
{
    const QString from = orDefault(oldPassword);
    // An empty new password becomes the default, which is how a user's own password is taken off
    // again.
    const QString to = orDefault(newPassword);
    try {
        // This connection is closed by the end of the statement, as the change below needs the
        // file free of other connections.
        ConnectCatalog(dbPath, from, db::Access::ReadOnly);
    } catch (const Error& e) {
        // Only a password that does not fit is called invalid; a missing or
        // unreadable file says what it is.
        if (e.number() == kWrongPasswordError)
            return QStringLiteral("Old password is invalid.");
        return e.boxText();
    }
    try {
        db::changeCatalogPassword(dbPath, from, to);
    } catch (const Error& e) {
        return e.boxText();
    }
    return {};
}

} // namespace tarnell::catalogue
