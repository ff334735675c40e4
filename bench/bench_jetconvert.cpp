// Converting a catalogue made by the Windows version, beside copying the same
// rows between two SQLite files (the same tables, pragmas and indexes): what
// reading the Jet file through libmdb and typing every value costs on top of
// writing the rows. The Jet file comes from bench/make_jet_catalogue.py
// (1,000 disks and 1,000,000 files by default):
//
//   python3 bench/make_jet_catalogue.py /tmp/bench.kvr
//   bench_jetconvert /tmp/bench.kvr

#include "app/catalogue/jetconvert.h"
#include "app/catalogue/schema.h"
#include "platform/core/error.h"
#include "platform/db/database.h"
#include "platform/jet/jetreader.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>

using tarnell::db::Connection;
using tarnell::db::Statement;

namespace {

// The table name is spliced in between double quotes because SQLite binds values, not identifiers.
// That suits names read from sqlite_master, as below. -1 stands for a query that gave no row.
qint64 count(Connection& c, const QString& table)
{
    Statement s = c.prepare(QStringLiteral("SELECT count(*) FROM \"") + table + QLatin1Char('"'));
    return s.step() ? s.integer(0) : -1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_jetconvert JET-FILE\n");
        return 2;
    }
    const QString jetFile = QFile::decodeName(argv[1]);
    QTemporaryDir dir;
    const QString converted = dir.filePath(QStringLiteral("converted.kvr"));
    const QString copied = dir.filePath(QStringLiteral("copied.kvr"));
    try {
        QElapsedTimer timer;
        // The reader lives in a scope of its own, so the time read after it also covers closing
        // the Jet file.
        timer.start();
        {
            tarnell::jet::Reader reader(jetFile);
            tarnell::catalogue::jetconvert::convert(reader, converted, QString());
        }
        const qint64 convertMs = timer.elapsed();

        Connection source;
        source.open(converted, tarnell::db::Access::ReadOnly, QString());
        QStringList tables, creates;
        {
            // The CREATE texts let the copy get the same tables as the converted file. Names
            // starting with sqlite are SQLite's own and cannot be created by hand. Both lists are
            // filled row by row, so creates[i] belongs to tables[i]. The scope drops the statement
            // before the connection is closed.
            Statement s = source.prepare(QStringLiteral(
                "SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' ORDER BY rowid"));
            while (s.step()) {
                tables << s.text(0);
                creates << s.text(1);
            }
        }
        qint64 rows = 0;
        for (const QString& t : std::as_const(tables))
            rows += count(source, t);
        source.close();

        // Counting the rows falls between the two timings and burdens neither. This one runs from
        // creating the file until its connection is gone.
        timer.restart();
        {
            Connection out;
            out.create(copied, QString());
            // These go before BEGIN, as SQLite does not change synchronous inside a transaction.
            // Without a journal there is no rollback, which is acceptable for a throwaway file. A
            // negative cache size is in KiB, so -32768 means 32 MiB.
            out.exec(QStringLiteral("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; PRAGMA cache_size = -32768;"));
            Statement attach = out.prepare(QStringLiteral("ATTACH DATABASE ? AS src"));
            attach.bindAll(converted).run();
            // Assigning an empty statement lets go of the ATTACH one, which would otherwise live
            // as long as the connection.
            attach = Statement();
            out.exec(QStringLiteral("BEGIN"));
            for (int i = 0; i < tables.size(); ++i) {
                out.exec(creates[i]);
                // SELECT * matches columns by position, which holds because the table was just
                // created from the source's own text. The single arg fills both places of %1.
                out.exec(QStringLiteral("INSERT INTO main.\"%1\" SELECT * FROM src.\"%1\"").arg(tables[i]));
            }
            // The list above took tables only, so the indexes are made here, after the rows, when
            // each is built once instead of being updated at every insert.
            tarnell::catalogue::schema::createIndexes(out);
            out.exec(QStringLiteral("COMMIT"));
            out.exec(QStringLiteral("DETACH DATABASE src"));
        }
        const qint64 copyMs = timer.elapsed();

        std::printf("rows: %lld in %lld tables (Jet file %.1f MB)\n", static_cast<long long>(rows),
                    static_cast<long long>(tables.size()), double(QFile(jetFile).size()) / 1e6);
        std::printf("conversion of the Jet file:           %8lld ms\n", static_cast<long long>(convertMs));
        std::printf("copying the rows between SQLite files: %7lld ms\n", static_cast<long long>(copyMs));
        // For example, 9000 ms against 3000 ms prints 3.0; a copy measured as 0 ms prints 0.0
        // instead of dividing by zero.
        std::printf("ratio: %.1f\n", copyMs > 0 ? double(convertMs) / double(copyMs) : 0.0);
    } catch (const tarnell::Error& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.description()));
        return 1;
    }
    return 0;
}
