#include "app/catalogue/frminfo.h"
#include "app/catalogue/globals.h"
#include "app/catalogue/passwords.h"
#include "platform/db/catalogfile.h"
#include "platform/dialogs/dialogs.h"

#include <QCoreApplication>
#include <QLabel>

namespace tarnell::catalogue {

void PrintStatus(const QString& text)
{
    frmInfo::load()->Label1->setText(text);
    QCoreApplication::processEvents();
}

bool CompactNow(const QString& newPassword, QWidget* owner)
{
    const QString caption = QStringLiteral("Compacting database, please wait...");
    frmInfo* info = frmInfo::load(owner);
    info->setWindowTitle(caption);
    info->show();
    PrintStatus(caption);
    try {
        const QString path = Globals::CurrentCatalogPath;
        auto c = ConnectCatalog(path, Globals::PasswordOption, db::Access::ReadWrite);
        // The file's protection is kept: a write-protected catalogue stays as it is.
        if (c->isReadOnly() || db::isWriteProtected(c->path()))
            throw Error(db::kEngineError, QStringLiteral("The catalogue file is write-protected."), path);
        QCoreApplication::processEvents();
        // VACUUM rebuilds the file through the journal: it is replaced as a
        // whole or not at all, and keeps its key. The copy it builds goes to a
        // temporary file, not into memory.
        c->exec(QStringLiteral("PRAGMA temp_store = FILE; VACUUM"));
        c.reset();
        QCoreApplication::processEvents();
    } catch (const Error& e) {
        frmInfo::unload();
        dialogs::msgBox(QStringLiteral("Error compacting database.\n") + e.description(), dialogs::Icon::Exclamation,
                        dialogs::Buttons::OK, dialogs::defaultTitle() + QStringLiteral(" - Compact Database..."), owner);
        return false;
    }
    frmInfo::unload();
    if (!newPassword.isEmpty())
        SetPasswordOption(newPassword);
    return true;
}

} // namespace tarnell::catalogue
