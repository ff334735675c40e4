#pragma once

#include <QString>

struct sqlite3;

// The comparison rules of the Windows engine, given to every connection: text
// compares without regard to case for every letter (not only ASCII) and as the
// user sees it (canonically equal Unicode, an accent typed as one character or
// as a letter and a combining mark, is equal), LIKE folds case and composes the
// same way and knows the engine's wildcards, and the engine's functions the
// program's SQL calls exist. Stored texts are never changed by any of it.
namespace tarnell::db::jet {

// The collation of the program's text comparison. The catalogue's text
// columns are declared COLLATE NOCASE, and SQLite's own NOCASE (ASCII letters
// only) stays on every connection: an index orders its rows by its
// collation's name, so any index any tool makes over those columns stays valid
// in every tool, whoever writes next. The program's own statements name this
// one wherever they compare, group or sort such texts; SQL users write gets
// it from the columns themselves (database.h, Access::UserQueries).
inline constexpr char kNoCase[] = "JET_NOCASE";
// The program's LIKE as a function of its own name: jet_like(pattern, value
// [, escape]), as SQLite calls like() for "value LIKE pattern".
inline constexpr char kLike[] = "jet_like";

// Whether like() itself becomes the program's LIKE: only on a connection
// that never writes. Elsewhere it stays SQLite's, so that an index another
// tool made whose expression or WHERE clause uses LIKE holds, after any write
// of the program, what every other tool computes.
enum class Functions { Own, WithLike };

// Adds the collation kNoCase, the program's LIKE as kLike (and as like() with
// Functions::WithLike), LEN(), jetconcat() (the "&" operator, see jetsql.h),
// the dialect's functions (jetdialect.h) and the collation LOCALE, the order
// lists show texts in (platform/core/displayorder.h). Returns an SQLite
// result code.
//
// Nothing else of SQLite's is redefined: the catalogue's own rules (its
// columns' CHECK (length(x) <= n)) and indexes must hold alike in every SQLite
// tool that reads or changes the file, and the engine measures a long value by
// its header only when length() is its own.
//
// LIKE patterns: "%" any run of characters, "_" any one, "[abc]" or "[a-z]" one
// of the list, "[!abc]" one not in it (so "[%]" and "[[]" stand for the
// characters themselves); a "[" without its "]" is an ordinary character. An
// optional ESCAPE character (as typed, in form C, never folded: ESCAPE 'X'
// leaves "x" a letter) makes the next character of the pattern, read in form C
// as typed, ordinary. Letters compare folded, one character for one, after
// both sides are put in normalization form C ("_" is one composed character);
// texts that are ASCII on both sides take a byte-wise path, a pattern is read
// once per statement, a plain word ("%word%", "word%", "%word", "word") is
// looked for among the bytes its letters may have and read in form C only
// there or at the value's ends, and each value is read in that form as it is
// compared, never built as a string (foldedtext.h).
int registerFunctions(sqlite3* db, Functions which);

// Ends the statement running on a connection from inside a turn
// (foldedtext.h), at once. LIKE fails there as interrupted. A comparison of
// kNoCase, which cannot fail, answers "unequal" (so a test of equality, an IN
// list or a join drops the row), and whatever else the statement does with
// that answer, it builds no row on it: while the StatementStop lives once
// stopped, the connection takes no text, value or row longer than a byte
// (its length limit), so writing one for a sorter, a temporary table or a
// table fails at once; the engine ends the statement at its next step.
class StatementStop {
public:
    explicit StatementStop(sqlite3* db);
    ~StatementStop(); // the connection's limit as it was
    StatementStop(const StatementStop&) = delete;
    StatementStop& operator=(const StatementStop&) = delete;
    // From a turn: interrupts the statement and throws folded::Stopped.
    [[noreturn]] void now() const;

private:
    sqlite3* db_;
    int limit_;
};

// The comparisons themselves, for tests and for code that compares outside SQL.
int compareNoCase(const QString& a, const QString& b);
// kNoCase itself, on the UTF-8 bytes SQL hands it.
int compareNoCaseUtf8(const char* a, int lengthA, const char* b, int lengthB);
bool like(const QString& value, const QString& pattern, QChar escape = QChar());

} // namespace tarnell::db::jet
