#include "app/catalogue/frminfo.h"
#include "app/catalogue/globals.h"
#include "app/catalogue/passwords.h"
#include "platform/core/background.h"
#include "platform/db/catalogfile.h"
#include "platform/dialogs/dialogs.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>

#include <functional>
#include <optional>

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
void vacuum(db::Connection& c)
{
    c.keepTemporariesOnDisk(true);
    c.exec(QStringLiteral("VACUUM"));
}

// The engine's one long call on a thread of the program's pool, while the
// window's thread goes on painting: nothing else reaches the program
// meanwhile (no input, timers or notifications), as when the call held the
// window's thread. Its failure is thrown here.
void offTheWindowsThread(const std::function<void()>& work)
{
    struct Outcome {
        std::optional<Error> failure;
        bool done = false;
    };
    QEventLoop loop;
    std::optional<Outcome> outcome;
    const Background<Outcome> job(
        [work](std::stop_token) {
            Outcome o;
            try {
                work();
            } catch (const Error& e) {
                o.failure = e;
            } catch (const std::exception& e) {
                o.failure = Error(db::kEngineError, QString::fromLocal8Bit(e.what()));
            }
            o.done = true;
            return o;
        },
        [&](const Outcome& o) {
            outcome = o;
            loop.quit();
        });
    if (!outcome)
        loop.exec(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers | QEventLoop::X11ExcludeTimers);
    if (!outcome->done)
        throw Error(db::kEngineError, QStringLiteral("The compaction did not end."));
    if (outcome->failure)
        throw *outcome->failure;
}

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
        // The wait window repaints while the engine compacts.
        db::Connection* connection = c.get();
        offTheWindowsThread([connection] { vacuum(*connection); });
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
