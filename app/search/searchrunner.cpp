#include "app/search/searchrunner.h"

#include "app/catalogue/globals.h"
#include "platform/core/programend.h"
#include "platform/db/catalogfile.h"
#include "platform/db/foldedtext.h"
#include "platform/db/jetfunctions.h"

#include <sqlite3.h>

tarnell::db::Connection& SearchRunner::connection()
{
    const auto& shared = Globals::CatalogConnection;
    if (!shared || !shared->isOpen())
        throw tarnell::Error(tarnell::db::kEngineError, QStringLiteral("The connection is not open."));
    if (!connection_.isOpen() || connection_.path() != shared->path()) {
        connection_.close();
        tarnell::db::openCatalog(connection_, shared->path(), Globals::PasswordOption, tarnell::db::Access::UserQueries);
        // What a statement sorts goes to files beyond the cache, not into
        // memory; the sort is then done in steps that take turns and a Stop.
        connection_.keepTemporariesOnDisk(true);
    }
    return connection_;
}

int SearchRunner::progress(void* p)
{
    auto* self = static_cast<SearchRunner*>(p);
    self->busy();
    return self->stopRequested_ ? 1 : 0;
}

// From the engine's steps and from inside a long comparison alike; never
// within onBusy itself.
void SearchRunner::busy()
{
    if (inOnBusy_ || stopRequested_ || lastBusy_.elapsed() < 100)
        return;
    lastBusy_.restart();
    if (onBusy) {
        inOnBusy_ = true;
        onBusy(started_.elapsed());
        inOnBusy_ = false;
    }
}

bool SearchRunner::turn()
{
    if (tarnell::programend::requested())
        stop();
    busy();
    return !stopRequested_;
}

SearchRunner::Outcome SearchRunner::run(const QString& sql)
{
    Outcome out;
    stopRequested_ = false;
    // The program asked to end stops the search as Stop does.
    const tarnell::programend::CancelOnEnd onEnd([this] { stop(); });
    running_ = true;
    started_.start();
    lastBusy_.start();
    sqlite3* handle = nullptr;
    try {
        tarnell::db::Connection& c = connection();
        handle = c.handle();
        sqlite3_progress_handler(handle, 1000, &SearchRunner::progress, this);
        // One comparison of a value of many megabytes takes turns too, so
        // that the window repaints and Stop ends it there. A statement run
        // while the window repaints is none of this search's.
        const tarnell::db::jet::StatementStop stopping(handle);
        const tarnell::db::folded::Turns turns([this, &stopping] {
            busy();
            if (stopRequested_ && !inOnBusy_)
                stopping.now();
        });
        tarnell::db::Statement s = c.prepareUserQuery(sql);
        bool row = s.step();
        out.sqlSeconds = double(started_.nsecsElapsed()) / 1e9;
        QElapsedTimer fill;
        fill.start();
        // The fields are looked up with the first row, so a statement without
        // rows never fails for a missing one.
        std::optional<ResultReader> reader;
        try {
            for (;; row = s.step()) {
                // After Stop, a row or the end may rest on a comparison cut short.
                if (stopRequested_)
                    throw tarnell::Error(kStopped, QStringLiteral("The search was stopped."));
                if (!row)
                    break;
                if (!reader)
                    reader.emplace(s);
                out.records.append(reader->read());
            }
        } catch (...) {
            out.fillSeconds = double(fill.nsecsElapsed()) / 1e9;
            throw;
        }
        out.fillSeconds = double(fill.nsecsElapsed()) / 1e9;
    } catch (const tarnell::Error& e) {
        out.error = stopRequested_ ? tarnell::Error(kStopped, QStringLiteral("The search was stopped.")) : e;
    } catch (const std::exception& e) {
        out.error = tarnell::Error(tarnell::db::kEngineError, QString::fromLocal8Bit(e.what()));
    }
    if (handle)
        sqlite3_progress_handler(handle, 0, nullptr, nullptr);
    running_ = false;
    return out;
}
