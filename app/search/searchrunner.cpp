#include "app/search/searchrunner.h"

#include "app/catalogue/globals.h"
#include "platform/core/programend.h"
#include "platform/db/catalogfile.h"

#include <sqlite3.h>

tarnell::db::Connection& SearchRunner::connection()
{
    const auto& shared = Globals::CatalogConnection;
    if (!shared || !shared->isOpen())
        throw tarnell::Error(tarnell::db::kEngineError, QStringLiteral("The connection is not open."));
    if (!connection_.isOpen() || connection_.path() != shared->path()) {
        connection_.close();
        tarnell::db::openCatalog(connection_, shared->path(), Globals::PasswordOption, tarnell::db::Access::ReadOnly);
    }
    return connection_;
}

int SearchRunner::progress(void* p)
{
    auto* self = static_cast<SearchRunner*>(p);
    if (!self->stopRequested_ && self->lastBusy_.elapsed() >= 100) {
        self->lastBusy_.restart();
        if (self->onBusy)
            self->onBusy(self->started_.elapsed());
    }
    return self->stopRequested_ ? 1 : 0;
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
        tarnell::db::Statement s = c.prepareUserQuery(sql);
        bool row = s.step();
        out.sqlSeconds = double(started_.nsecsElapsed()) / 1e9;
        QElapsedTimer fill;
        fill.start();
        // The fields are looked up with the first row, so a statement without
        // rows never fails for a missing one.
        std::optional<ResultReader> reader;
        try {
            while (row) {
                if (!reader)
                    reader.emplace(s);
                out.records.append(reader->read());
                row = s.step();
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
