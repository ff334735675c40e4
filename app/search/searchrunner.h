#pragma once

#include "app/search/results.h"
#include "app/search/resultstore.h"
#include "platform/core/error.h"
#include "platform/db/database.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// Runs a search statement (in the catalogue engine's dialect, read-only) and
// reads its rows into result records.
//
// It runs on a read-only connection of its own to the open catalogue, so that
// while the statement works the window may repaint and take a request to stop:
// a statement that never ends (a recursive query, say) is stopped by the user
// instead of freezing the program. The shared connection stays free for the
// rest of the program meanwhile.
class SearchRunner {
public:
    // The number a stopped search fails with (the data layer's "cancelled").
    static constexpr qint32 kStopped = -2147217842;

    struct Outcome {
        ResultStore records; // also those read before a failure
        double sqlSeconds = 0;             // until the first row was there
        double fillSeconds = 0;            // reading the rows
        std::optional<tarnell::Error> error;
    };

    SearchRunner() = default;
    SearchRunner(const SearchRunner&) = delete;
    SearchRunner& operator=(const SearchRunner&) = delete;

    // Called about every 100 ms while the statement works (also while one
    // comparison reads a long value), with the time it has worked so far (ms);
    // the place to let the window repaint.
    std::function<void(qint64)> onBusy;

    Outcome run(const QString& sql);
    // Asks the running statement to stop at its next step.
    void stop() { stopRequested_ = true; }
    // For work on the rows after run (the list's sort): gives the window its
    // turn as the statement does (onBusy, about every 100 ms) and answers
    // whether to go on; false once Stop was pressed or the program asked to end.
    bool turn();
    bool running() const { return running_; }
    // Lets the catalogue file go.
    void close() { connection_.close(); }

private:
    tarnell::db::Connection& connection();
    static int progress(void* self);
    void busy();

    tarnell::db::Connection connection_;
    QElapsedTimer started_;
    QElapsedTimer lastBusy_;
    bool stopRequested_ = false;
    bool running_ = false;
    bool inOnBusy_ = false;
};
