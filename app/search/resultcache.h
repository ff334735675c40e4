#pragma once

#include "app/search/results.h"

class ResultStore;

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The last search's results from one run of the program to the next: the file
// "search.tmp" in the per-user data folder holds the records one after the
// other, each of its 13 texts as a 16-bit little-endian byte count followed by
// that many bytes of UTF-8; the setting "lSearchIndex" holds the last index.
// The stored values the records sort by follow them, in the same field form,
// three per record (the bytes as a number, the two dates in the stored form,
// "" for none), then their byte count (32 bits, little-endian) and the mark
// "TNLVALS1"; a reader that counts records from the setting never gets there.
// Records read with their values show their sizes and dates as the current
// locale writes them; a file without them (or with a tail that does not fit
// its records) gives records that keep their texts and sort by them.
namespace ResultCache {

QString path();

// A field longer than 65,535 bytes is cut (at a character boundary), never
// wrapped into a wrong count.
QByteArray encode(const QList<SearchResultRecord>& records);
// The whole records the bytes hold, at most maxRecords: nothing is allocated
// from a stored count, and a record cut short is left out.
QList<SearchResultRecord> decode(const QByteArray& bytes, qint64 maxRecords);

// The same one record at a time; every length is checked against the bytes.
class Reader {
public:
    explicit Reader(const QByteArray& bytes);
    // The next whole record; false at the end or at a record cut short.
    bool next(SearchResultRecord& record);

private:
    const QByteArray& bytes_;
    qsizetype at_ = 0;
    qsizetype end_ = 0; // of the records
    qsizetype valuesAt_ = -1; // -1: the file holds no values
};

// The window's closing: the file and the setting replaced by these records
// (an empty list leaves no file and "-1"), the file written as the records are
// encoded. Failures are ignored.
void save(const QList<SearchResultRecord>& records);
void save(const ResultStore& records);
// The stored last index: the number at the start of "lSearchIndex" (default
// "-1"), rounded; below 0 when nothing is cached.
qint64 storedLastIndex();

} // namespace ResultCache

// The export of the result list to a separated text file.
namespace ResultExport {

// The separator: setting "ListSeparator", else the locale's list separator.
QString separator();
// Each value in double quotes (a quote inside doubled), joined by the separator.
QString line(const QStringList& values, const QString& separator);
// The answer of the save dialog with ".txt" (the Text File filter, 2) or
// ".csv" appended unless it already ends in either (any case).
QString completedPath(const QString& answer, int filterIndex);

inline constexpr char kFilter[] = "CSV File|*.csv|Text File|*.txt";

} // namespace ResultExport
