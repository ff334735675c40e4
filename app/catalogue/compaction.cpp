#include "app/catalogue/frminfo.h"
#include "app/catalogue/globals.h"
#include "app/catalogue/passwords.h"
#include "platform/db/catalogfile.h"
#include "platform/dialogs/dialogs.h"

#include <QCoreApplication>
#include <QLabel>

namespace tarnell::catalogue {

namespace {

// Shows the wait window while the work runs; a failure is shown in the
// compaction's box and answers false.
template <typename Work>
bool compacting(QWidget* owner, Work&& work)
{
    const QString caption = QStringLiteral("Compacting database, please wait...");
    frmInfo* info = frmInfo::load(owner);
    info->setWindowTitle(caption);
    info->show();
    PrintStatus(caption);
    try {
        work();
    } catch (const Error& e) {
        frmInfo::unload();
        ShowCompactError(e, owner);
        return false;
    }
    frmInfo::unload();
    return true;
}

// VACUUM rebuilds the file through the journal: it is replaced as a whole or
// not at all, and keeps its key. The copy it builds goes to a temporary file,
// not into memory.
void vacuum(db::Connection& c) { c.exec(QStringLiteral("PRAGMA temp_store = FILE; VACUUM")); }

} // namespace

void ShowCompactError(const Error& error, QWidget* owner)
{
    dialogs::msgBox(QStringLiteral("Error compacting database.\n") + error.description(), dialogs::Icon::Exclamation,
                    dialogs::Buttons::OK, dialogs::defaultTitle() + QStringLiteral(" - Compact Database..."), owner);
}

void PrintStatus(const QString& text)
{
    frmInfo::load()->Label1->setText(text);
    QCoreApplication::processEvents();
}

bool CompactNow(const QString& newPassword, QWidget* owner)
{
    const bool done = compacting(owner, [] {
        const QString path = Globals::CurrentCatalogPath;
        auto c = ConnectCatalog(path, Globals::PasswordOption, db::Access::ReadWrite);
        // The file's protection is kept: a write-protected catalogue stays as it is.
        if (c->isReadOnly() || db::isWriteProtected(c->path()))
            throw Error(db::kEngineError, QStringLiteral("The catalogue file is write-protected."), path);
        QCoreApplication::processEvents();
        vacuum(*c);
        c.reset();
        QCoreApplication::processEvents();
    });
    if (done && !newPassword.isEmpty())
        SetPasswordOption(newPassword);
    return done;
}

bool CompactHeld(db::Connection& connection, QWidget* owner)
{
    return compacting(owner, [&] { vacuum(connection); });
}

} // namespace tarnell::catalogue
