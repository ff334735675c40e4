// 1,000,000 PATHS rows in one transaction, the size of a big scan: through the
// database layer and through the bare C API on the same data, plain and
// encrypted. The layer should cost at most 1.3 times the bare API.
//   bench_db_insert [--benchmark_filter=...]

#include "app/catalogue/schema.h"
#include "platform/db/catalogfile.h"
#include "platform/db/database.h"

#include <sqlite3.h>

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kRows = 1000000;
const QString kKey = QStringLiteral("bench-key");

// Both inserts prepare this same text and bind its twelve placeholders by position, so a change to
// the column list must be followed in both.
const char* const kInsert = "INSERT INTO PATHS (SerialNO, Filename, Path, ISFolder, ParentID, RootID, HasChilds, "
                            "CreatedDate, ModifiedDate, FileVersion, SIZE, EXT) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

// Pools of values the rows pick from, made before timing starts.
struct Data {
    std::vector<QString> names, paths, dates;
    // Each value follows from its index alone, so every run gets the same rows. Name 20 is "3 -
    // Track 0020.mp3", path 37 is "\Music\Artist 3\Album 37\" and date 100 is "2003-05-17
    // 12:40:00"; days stop at 28, so they exist in every month.
    Data()
    {
        for (int i = 0; i < 1000; ++i)
            names.push_back(QStringLiteral("%1 - Track %2.mp3").arg(i % 17).arg(i, 4, 10, QLatin1Char('0')));
        for (int i = 0; i < 100; ++i)
            paths.push_back(QStringLiteral("\\Music\\Artist %1\\Album %2\\").arg(i / 10).arg(i));
        for (int i = 0; i < 365; ++i)
            dates.push_back(QStringLiteral("2003-%1-%2 12:%3:00").arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                                .arg(1 + i % 28, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0')));
    }
};
// Built on the first call and shared afterwards; run calls it once before its loop to keep that
// cost out of the timing.
const Data& data()
{
    static const Data d;
    return d;
}

QString newCatalogue(const QTemporaryDir& dir, bool encrypted)
{
    const QString path = dir.filePath(QStringLiteral("bench.kvr"));
    QFile::remove(path);
    tarnell::catalogue::schema::writeTemplate(path);
    if (encrypted)
        tarnell::db::changeCatalogPassword(path, QString(), kKey);
    return path;
}

void insertThroughLayer(const QString& path, bool encrypted)
{
    const Data& d = data();
    tarnell::db::Connection c;
    c.open(path, tarnell::db::Access::ReadWrite, encrypted ? kKey : QString());
    tarnell::db::Transaction t(c);
    tarnell::db::Statement s = c.prepare(QString::fromLatin1(kInsert));
    for (int i = 0; i < kRows; ++i) {
        // The pools are walked at different lengths, so the combinations vary: row 1000 takes name
        // 0, path 0 and dates 270 and 277.
        s.bindAll(4711, d.names[size_t(i % 1000)], d.paths[size_t(i % 100)], false, 0, i % 100, false,
                  d.dates[size_t(i % 365)], d.dates[size_t((i + 7) % 365)], nullptr, double(i) * 1024.5,
                  QStringLiteral("mp3"));
        s.run();
        s.reset();
    }
    t.commit();
}

void check(int rc, sqlite3* db)
{
    // A finished INSERT step reports SQLITE_DONE rather than SQLITE_OK, so both pass; anything
    // else ends the program, since a failed run has no useful time.
    if (rc != SQLITE_OK && rc != SQLITE_DONE) {
        std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
        std::abort();
    }
}

void bindText(sqlite3_stmt* s, int i, const QString& v)
{
    // The length is in bytes, two for each UTF-16 unit, so "mp3" gives 6. SQLITE_TRANSIENT makes
    // SQLite copy the text before the call returns.
    sqlite3_bind_text16(s, i, v.utf16(), int(v.size() * 2), SQLITE_TRANSIENT);
}

void insertThroughCApi(const QString& path, bool encrypted)
{
    const Data& d = data();
    sqlite3* db = nullptr;
    check(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr), db);
    if (encrypted) {
        const QByteArray k = kKey.toUtf8();
        // The key must be set before the first statement touches the file, or its encrypted pages
        // would be read as plain ones.
        check(sqlite3_key(db, k.constData(), int(k.size())), db);
    }
    check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
    sqlite3_stmt* s = nullptr;
    check(sqlite3_prepare_v2(db, kInsert, -1, &s, nullptr), db);
    const QString ext = QStringLiteral("mp3");
    for (int i = 0; i < kRows; ++i) {
        sqlite3_bind_int(s, 1, 4711);
        bindText(s, 2, d.names[size_t(i % 1000)]);
        bindText(s, 3, d.paths[size_t(i % 100)]);
        sqlite3_bind_int(s, 4, 0);
        sqlite3_bind_int(s, 5, 0);
        sqlite3_bind_int(s, 6, i % 100);
        sqlite3_bind_int(s, 7, 0);
        bindText(s, 8, d.dates[size_t(i % 365)]);
        bindText(s, 9, d.dates[size_t((i + 7) % 365)]);
        sqlite3_bind_null(s, 10);
        sqlite3_bind_double(s, 11, double(i) * 1024.5);
        bindText(s, 12, ext);
        check(sqlite3_step(s), db);
        sqlite3_reset(s);
    }
    // Must come before the close: sqlite3_close refuses a connection that still has an open
    // statement.
    sqlite3_finalize(s);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
}

template <void (*Insert)(const QString&, bool)>
void run(benchmark::State& state)
{
    const bool encrypted = state.range(0) != 0;
    data();
    QTemporaryDir dir;
    for (auto _ : state) {
        // Making and encrypting the file is not timed; opening, keying, inserting, committing and
        // closing are.
        state.PauseTiming();
        const QString path = newCatalogue(dir, encrypted);
        state.ResumeTiming();
        Insert(path, encrypted);
    }
    // kIsRate divides the total by the elapsed time: three iterations make 3,000,000 rows, so 6
    // seconds would show as 500,000 rows/s.
    state.counters["rows/s"] = benchmark::Counter(double(kRows) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel(encrypted ? "encrypted" : "plain");
}

} // namespace

// Wall-clock time is used because waiting for the disk does not show in CPU time.
BENCHMARK(run<insertThroughLayer>)->Name("PathsInsert/Layer")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(run<insertThroughCApi>)->Name("PathsInsert/BareCApi")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
