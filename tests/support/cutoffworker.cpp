// A program that does one piece of the program's work on files and stops in
// the middle of it, as one that is killed there does: it says "ready" and
// waits until it is killed.
//
//   cutoffworker upgrade <catalogue> <bytes>    the upgrade, stopped once its work wrote <bytes> beside the file
//   cutoffworker password <catalogue> <bytes>   a password change, stopped likewise
//   cutoffworker convert <jet file>             a conversion, stopped while the child reads the first table
//   cutoffworker read <jet file>                a conversion for reading (in the cache), stopped likewise
//   cutoffworker print <pdf file or "">         a print job of three pages to a file (or a printer), stopped
//                                               after its first page
//   cutoffworker hold <folder> [named]          a work folder and a work file in the folder, held
//
// Every question is answered with OK. The folder the bytes are counted in is
// the catalogue's; what is written below it by write, pwrite and pwrite64
// counts, whoever writes it (the engine, the program's own copy).

#include "app/catalogue/globals.h"
#include "app/catalogue/jetcatalogue.h"
#include "app/catalogue/upgrade.h"
#include "platform/core/fileio.h"
#include "platform/db/catalogfile.h"
#include "platform/dialogs/dialogs.h"
#include "platform/report/printoutput.h"
#include "platform/report/report.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <optional>

#include <dlfcn.h>
#include <limits.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

std::atomic<bool> counting = false;
QByteArray watched; // the folder, ending in "/"
std::atomic<long long> left = 0;

[[noreturn]] void stopHere()
{
    static const char ready[] = "ready\n";
    using Write = ssize_t (*)(int, const void*, size_t);
    static const auto real = reinterpret_cast<Write>(::dlsym(RTLD_NEXT, "write"));
    real(1, ready, sizeof ready - 1);
    for (;;)
        ::pause();
}

void wrote(int fd, ssize_t n)
{
    if (n <= 0 || !counting)
        return;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    const ssize_t len = ::readlink(link, target, sizeof target - 1);
    if (len <= 0)
        return;
    target[len] = '\0';
    if (std::strncmp(target, watched.constData(), std::size_t(watched.size())) != 0)
        return;
    if (left.fetch_sub(n) - n <= 0)
        stopHere();
}

template <typename F>
F realCall(const char* name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

class AnswerOK : public tarnell::dialogs::Service {
public:
    tarnell::dialogs::Answer message(const tarnell::dialogs::Message& m) override
    {
        std::fprintf(stderr, "box: %s\n", m.text.toLocal8Bit().constData());
        return m.buttons == tarnell::dialogs::Buttons::YesNo || m.buttons == tarnell::dialogs::Buttons::YesNoCancel
            ? tarnell::dialogs::Answer::Yes
            : tarnell::dialogs::Answer::OK;
    }
    std::optional<QString> input(const tarnell::dialogs::Input&) override { return std::nullopt; }
    tarnell::dialogs::FileResult file(const tarnell::dialogs::FileRequest&) override { return {}; }
    QString folder(const tarnell::dialogs::FolderRequest&) override { return {}; }
    bool print(QPrinter&, QWidget*) override { return false; }
};

void countBelow(const QString& folder, long long bytes)
{
    watched = QFile::encodeName(QFileInfo(folder).canonicalFilePath()) + '/';
    left = bytes;
    counting = true;
}

tarnell::report::Report threePages()
{
    using namespace tarnell::report;
    Layout l;
    l.width = 8000;
    l.detail = {QStringLiteral("Detail"), 250, {field(QStringLiteral("NAME"), 0, 0, 8000, 225)}};
    Table t({QStringLiteral("NAME")});
    for (int i = 1; i <= 150; ++i)
        t.addRow({QStringLiteral("Item %1").arg(i)});
    return Report(l, t, QStringLiteral("Cut off"));
}

} // namespace

// The C library's calls, wrapped for the whole program (the engine's too).
extern "C" ssize_t write(int fd, const void* buf, size_t n)
{
    static const auto real = realCall<ssize_t (*)(int, const void*, size_t)>("write");
    const ssize_t done = real(fd, buf, n);
    wrote(fd, done);
    return done;
}

extern "C" ssize_t pwrite(int fd, const void* buf, size_t n, off_t at)
{
    static const auto real = realCall<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    const ssize_t done = real(fd, buf, n, at);
    wrote(fd, done);
    return done;
}

extern "C" ssize_t pwrite64(int fd, const void* buf, size_t n, off64_t at)
{
    static const auto real = realCall<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
    const ssize_t done = real(fd, buf, n, at);
    wrote(fd, done);
    return done;
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarnell"));
    const QStringList args = QApplication::arguments();
    if (args.size() < 3)
        return 2;
    AnswerOK answers;
    tarnell::dialogs::install(&answers);
    const QString mode = args.at(1);
    const QString path = args.at(2);
    using namespace tarnell;
    try {
        if (mode == QLatin1String("upgrade") && args.size() == 4) {
            Globals::CurrentCatalogPath = path;
            Globals::PasswordOption = db::defaultCatalogPassword();
            countBelow(QFileInfo(path).absolutePath(), args.at(3).toLongLong());
            catalogue::UpdateDB(path);
        } else if (mode == QLatin1String("password") && args.size() == 4) {
            countBelow(QFileInfo(path).absolutePath(), args.at(3).toLongLong());
            db::changeCatalogPassword(path, QString(), QStringLiteral("s3cret"));
        } else if (mode == QLatin1String("convert") || mode == QLatin1String("read")) {
            catalogue::SetJetConverterProgram(QApplication::applicationDirPath() + QStringLiteral("/tarnell"));
            catalogue::SetJetChildWatcher([](qint64, const QString& event) {
                if (event == QLatin1String("table"))
                    stopHere();
            });
            QString password;
            if (mode == QLatin1String("convert"))
                catalogue::ConvertJetCatalogue(path, password);
            else
                const catalogue::ConvertedCatalogue converted(path, password);
        } else if (mode == QLatin1String("print")) {
            QPrinter printer(QPrinter::HighResolution);
            if (!path.isEmpty()) {
                printer.setOutputFormat(QPrinter::PdfFormat);
                printer.setOutputFileName(path);
            }
            report::PrintOutput output(printer);
            report::print(threePages(), output.device(), [](int page, int) {
                if (page == 1)
                    stopHere();
            });
        } else if (mode == QLatin1String("hold")) {
            std::optional<fileio::ScopedNamedWorkFiles> named;
            if (args.size() > 3 && args.at(3) == QLatin1String("named"))
                named.emplace();
            const fileio::WorkFolder folder(path);
            const fileio::WorkFile file(path);
            stopHere();
        } else {
            return 2;
        }
    } catch (const Error& e) {
        std::fprintf(stderr, "%s\n", e.boxText().toLocal8Bit().constData());
        return 1;
    }
    std::fputs("finished before it was stopped\n", stderr);
    return 1;
}
