/*
 * Opens a second catalogue file read-only, trying the default password first and then what the
 * user types, until one fits, the user cancels or another error ends it. The password dialog
 * answers through two globals, EnteredPassword and DialogAccepted, so both are reset before each
 * showing and read right after it.
 */
#include "app/catalogue/othercatalogue.h"

#include "app/catalogue/frmpassword.h"
#include "app/catalogue/globals.h"
#include "platform/db/catalogfile.h"
#include "platform/dialogs/dialogs.h"

namespace tarnell::catalogue {

namespace {

// Overwrites a password's characters before the text is let go.
void wipe(QString& password)
{
    password.fill(QChar(0));
    password.clear();
}

} // namespace

std::unique_ptr<db::Connection> OpenOtherCatalogueReadOnly(const QString& path, QWidget* owner, bool* cancelled)
{
    // Cleared up front, so a failure other than a cancel reports false.
    if (cancelled)
        *cancelled = false;
    const QString defaultPassword = db::defaultCatalogPassword();
    QString password = defaultPassword;
    for (;;) {
        try {
            // Each try gets a fresh connection; a refused one is destroyed before the dialog
            // appears.
            auto connection = std::make_unique<db::Connection>();
            db::openCatalog(*connection, path, password, db::Access::ReadOnly);
            wipe(password);
            return connection;
        } catch (const Error& e) {
            if (e.number() != db::kWrongPassword) {
                wipe(password);
                dialogs::msgBox(e.description() + QStringLiteral("\nCode:") + QString::number(e.number()),
                                dialogs::Icon::None, dialogs::Buttons::OK, QString(), owner);
                return nullptr;
            }
            // The silent first try is told apart by its text alone, so a default password typed in
            // other letter case is passed over too.
            if (password.compare(defaultPassword, Qt::CaseInsensitive) != 0)
                dialogs::msgBox(e.boxText(), dialogs::Icon::Exclamation, dialogs::Buttons::OK, QString(), owner);
        }
        Globals::EnteredPassword.clear();
        Globals::DialogAccepted = false;
        frmPassword::showModal(owner);
        wipe(password);
        if (!Globals::DialogAccepted) {
            wipe(Globals::EnteredPassword);
            if (cancelled)
                *cancelled = true;
            return nullptr;
        }
        // The global is emptied at once; password keeps its text, because QString copies on write.
        password = Globals::EnteredPassword;
        wipe(Globals::EnteredPassword);
    }
}

} // namespace tarnell::catalogue
