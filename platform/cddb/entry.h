#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Reading what a CDDB server answers and what a local FreeDB copy holds. All
// of it is outside input: every answer is bounded and checked before anything
// of it is used, and a failure is a tarnell::Error with one of the numbers below.
namespace tarnell::cddb {

// The numbers of a failed lookup (QueryFailed).
enum Failure : qint32 {
    kBadServer = 1,   // the server setting is no http(s) address or host name
    kUnreachable = 3, // the server cannot be reached
    kServerError = 4, // an error status (HTTP or CDDB)
    kTimedOut = 5,    // no complete answer in time
    kTooLarge = 6,    // an answer (or a local entry) beyond the size limit
    kMalformed = 7,   // an answer or entry that is not CDDB's form
    kWrongDisc = 8,   // an answer for another disc than the one asked for
    kLocalCopy = 9,   // a local entry that cannot be read
    kCancelled = 10,  // the user stopped the lookup
};

// The longest line and the most lines an answer may have.
inline constexpr int kMaxLineLength = 4096;
inline constexpr int kMaxLines = 4096;

// One disc found by "cddb query".
struct Match {
    QString category; // "rock"
    QString discId;   // eight lower-case hexadecimal digits
    QString title;    // "Artist / Album"
};

// The answer to "cddb query": exact or close matches (empty: no match).
struct QueryAnswer {
    int code = 0; // 200, 210, 211 or 202
    QList<Match> matches;
};

// A disc's entry. Texts hold no control characters but the line breaks (CR LF)
// of the extended text.
struct DiscEntry {
    QString category;
    QStringList discIds; // lower case
    QString artist;
    QString album;
    QString year;
    QString genre;
    QString extended;   // EXTD, its line breaks CR LF
    QStringList titles; // TTITLEn, index n; missing ones empty
};

// The lines of an answer or entry: UTF-8 when the bytes are valid UTF-8, else
// Windows-1252; lines end with LF or CR LF. Throws kMalformed for a NUL byte,
// a line longer than kMaxLineLength or more than kMaxLines lines.
QStringList answerLines(const QByteArray& bytes);

// "cddb query": 200 (one exact match), 210/211 (a list up to "."), 202 (no
// match). Throws kServerError for another status and kMalformed otherwise.
QueryAnswer parseQuery(const QByteArray& bytes);
// The match to read: the first listed whose disc id is the disc's own, else
// the first listed; nullopt for none.
std::optional<Match> chooseMatch(const QueryAnswer& answer, const QString& discId);

// "cddb read": "210 <category> <disc id> ..." and the entry up to ".". An
// answer for another category or disc id throws kWrongDisc; status 401 (no
// such entry) gives nullopt; another status throws kServerError.
std::optional<DiscEntry> parseRead(const QByteArray& bytes, const QString& category, const QString& discId);

// An entry's lines ("# comment", "KEY=value"; a key given again continues its
// value; \n, \t and \\ are undone). DISCID and DTITLE are required; the
// entry must list discId among its DISCIDs (kWrongDisc otherwise). TTITLE
// numbers run from 0 to 98.
DiscEntry parseEntry(const QStringList& lines, const QString& category, const QString& discId);

// The entry of a disc in a local FreeDB copy, a folder of "<category>/<disc id>"
// files: the first category, in name order, whose file for the disc is a good
// entry of it. nullopt when the folder has none (or is no folder); when files
// were there but none was good, the first failure is thrown.
std::optional<DiscEntry> localEntry(const QString& folder, const QString& discId, qint64 maxBytes);

} // namespace tarnell::cddb
