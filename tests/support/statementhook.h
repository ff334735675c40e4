#pragma once

// A moment inside the work under test: the start of a statement. Another
// program can so take a file at one stage of an open, between two statements
// of the program, without anything in the program waiting for it.

#include <QString>

#include <sqlite3.h>

#include <functional>
#include <utility>

namespace tarnell::test {

// While it lives, every connection the process opens is watched; the first
// time any of them begins a statement whose text starts with `sql`, the action
// runs, once, before the statement takes any lock.
class BeforeStatement {
public:
    BeforeStatement(QString sql, std::function<void()> action) : sql_(std::move(sql)), action_(std::move(action))
    {
        current() = this;
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&BeforeStatement::watch));
    }
    ~BeforeStatement()
    {
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&BeforeStatement::watch));
        current() = nullptr;
    }
    BeforeStatement(const BeforeStatement&) = delete;
    BeforeStatement& operator=(const BeforeStatement&) = delete;

    bool ran() const { return ran_; }

private:
    static BeforeStatement*& current()
    {
        static BeforeStatement* hook = nullptr;
        return hook;
    }
    static int watch(sqlite3* db, char**, const sqlite3_api_routines*)
    {
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &BeforeStatement::trace, nullptr);
        return SQLITE_OK;
    }
    // Runs as the statement's first instruction, before it opens a transaction.
    static int trace(unsigned, void*, void* statement, void*)
    {
        BeforeStatement* hook = current();
        if (!hook || hook->ran_)
            return 0;
        const QString sql = QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(statement)));
        if (sql.startsWith(hook->sql_, Qt::CaseInsensitive)) {
            hook->ran_ = true;
            hook->action_();
        }
        return 0;
    }

    QString sql_;
    std::function<void()> action_;
    bool ran_ = false;
};

} // namespace tarnell::test
