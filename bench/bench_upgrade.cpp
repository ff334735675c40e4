// The schema upgrade of a big catalogue: 450,000 file rows at version 9 (SIZE
// widened by rebuilding PATHS, then every file extension filled) and at
// version 12 (the fill alone), each with the copy made first and the
// compactions, progress window shown (offscreen).
//
//   bench_upgrade [ROWS]

#include "app/catalogue/globals.h"
#include "app/catalogue/upgrade.h"
#include "platform/db/catalogfile.h"
#include "bench/silentdialogs.h"
#include "platform/dialogs/dialogs.h"
#include "tests/app/catalogue/oldcatalogue.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 450000;
    benchdialogs::Silent silent;
    tarnell::dialogs::install(&silent);
    QTemporaryDir dir;
    for (int version : {9, 12}) {
        const QString path = dir.filePath(QStringLiteral("v%1.kvr").arg(version));
        catalogtest::OldCatalogue o;
        o.version = version;
        o.extraFiles = rows;
        catalogtest::writeOldCatalogue(path, o);
        Globals::CurrentCatalogPath = path;
        Globals::PasswordOption = tarnell::db::defaultCatalogPassword();
        const qint64 size = QFileInfo(path).size();
        QElapsedTimer t;
        t.start();
        const bool ok = tarnell::catalogue::UpdateDB(path);
        const double seconds = double(t.nsecsElapsed()) / 1e9;
        std::printf("version %2d -> 13, %d file rows, %.1f MB: %s in %.2f s (%.0f rows/s)\n", version, rows,
                    double(size) / 1e6, ok ? "upgraded" : "FAILED", seconds, rows / seconds);
        QFile::remove(path + QStringLiteral(".bak"));
    }
    tarnell::dialogs::install(nullptr);
    return 0;
}
