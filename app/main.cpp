#include "app/catalogue/jetconvert.h"
#include "app/mainwindow/startup.h"
#include "app/toolkit/metafile.h"
#include "platform/db/database.h"

#include <QApplication>
#include <QThreadPool>

#include <cstring>

int main(int argc, char** argv)
{
    tarnell::db::configureForProgram();
    // The conversion child process of a catalogue made by the Windows version:
    // no windows, no settings, only the conversion (see app/catalogue/jetconvert.h).
    if (argc > 1 && std::strcmp(argv[1], tarnell::catalogue::jetconvert::kChildArgument) == 0)
        return tarnell::catalogue::jetconvert::childMain(argc, argv);
    // The drawing child of a Windows metafile (see app/toolkit/metafile.h).
    if (argc > 1 && std::strcmp(argv[1], metafile::kChildArgument) == 0)
        return metafile::childMain(argc, argv);
    QApplication app(argc, argv);
    const int code = StartUp::Main(QApplication::arguments());
    // Work still drawing in the pool (its windows asked it to stop) ends while
    // the application, its fonts included, is still there.
    QThreadPool::globalInstance()->waitForDone();
    return code;
}
