// The conversion child process: the program started with the conversion
// argument. It reads the Jet file through libmdb under limits of its own and
// tells its parent what it does, a JSON object a line (see jetconvert.h).

#include "app/catalogue/jetconvert.h"

#include "platform/core/error.h"
#include "platform/jet/jetreader.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define TARNELL_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARNELL_ADDRESS_SANITIZER 1
#endif
#endif

namespace tarnell::catalogue::jetconvert {

namespace {

FILE* report = nullptr;

void say(const QJsonObject& event)
{
    const QByteArray line = QJsonDocument(event).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), report);
    std::fflush(report);
}

void limit(int resource, rlim_t soft, rlim_t hard)
{
    const rlimit r {soft, hard};
    ::setrlimit(resource, &r);
}

// The key is one line on the standard input; at most 4 KiB are read.
QString readKey()
{
    QByteArray line;
    char c = 0;
    while (line.size() < 4096 && ::read(STDIN_FILENO, &c, 1) == 1 && c != '\n')
        line += c;
    return QString::fromUtf8(line);
}

} // namespace

int childMain(int argc, char** argv)
{
    // The report has the standard output to itself: what libmdb prints there
    // goes nowhere.
    const int reportFd = ::dup(STDOUT_FILENO);
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (reportFd < 0 || devNull < 0 || ::dup2(devNull, STDOUT_FILENO) < 0)
        return 2;
    ::close(devNull);
    report = ::fdopen(reportFd, "w");
    if (!report)
        return 2;
    // Gone with the program that started it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);

    const bool converting = argc >= 7 && std::strcmp(argv[2], "convert") == 0;
    if (!converting && !(argc == 6 && std::strcmp(argv[2], "inspect") == 0)) {
        say({{QStringLiteral("event"), QStringLiteral("error")},
              {QStringLiteral("message"), QStringLiteral("Wrong arguments.")}});
        return 1;
    }
    const long cpuSeconds = std::strtol(argv[3], nullptr, 10);
    [[maybe_unused]] const long memoryMiB = std::strtol(argv[4], nullptr, 10);
    limit(RLIMIT_CORE, 0, 0);
    if (cpuSeconds > 0)
        limit(RLIMIT_CPU, rlim_t(cpuSeconds), rlim_t(cpuSeconds) + 5);
#ifndef TARNELL_ADDRESS_SANITIZER
    // The address sanitizer reserves far more address space than it uses.
    if (memoryMiB > 0)
        limit(RLIMIT_AS, rlim_t(memoryMiB) << 20, rlim_t(memoryMiB) << 20);
#endif

    const QString jetFile = QFile::decodeName(argv[5]);
    QStringList tables;
    for (int i = 7; i < argc; ++i)
        tables << QString::fromUtf8(argv[i]);
    try {
        jet::Reader reader(jetFile);
        const Inspection found = inspect(reader, tables);
        say({{QStringLiteral("event"), QStringLiteral("inspected")},
             {QStringLiteral("version"), found.version},
             {QStringLiteral("name"), found.name},
             {QStringLiteral("rows"), double(found.rows)}});
        if (!converting)
            return 0;
        const QString key = readKey();
        QString current;
        qint64 adjusted = 0;
        const auto progress = [&](const QString& table, qint64 done, qint64 total) {
            if (table != current) {
                current = table;
                say({{QStringLiteral("event"), QStringLiteral("table")},
                      {QStringLiteral("table"), table},
                      {QStringLiteral("rows"), double(total)}});
            }
            say({{QStringLiteral("event"), QStringLiteral("progress")},
                  {QStringLiteral("table"), table},
                  {QStringLiteral("done"), double(done)}});
        };
        const auto tell = [&](const QString& note) {
            if (++adjusted <= kMostNotes)
                say({{QStringLiteral("event"), QStringLiteral("adjusted")}, {QStringLiteral("note"), note}});
        };
        convert(reader, QFile::decodeName(argv[6]), key, progress, tell, tables);
        say({{QStringLiteral("event"), QStringLiteral("done")}, {QStringLiteral("adjusted"), double(adjusted)}});
        return 0;
    } catch (const Error& e) {
        say({{QStringLiteral("event"), QStringLiteral("error")}, {QStringLiteral("message"), e.description()}});
    } catch (const std::bad_alloc&) {
        say({{QStringLiteral("event"), QStringLiteral("error")},
              {QStringLiteral("message"), QStringLiteral("The file needs more memory than the conversion may take.")}});
    } catch (const std::exception& e) {
        say({{QStringLiteral("event"), QStringLiteral("error")},
              {QStringLiteral("message"), QString::fromLocal8Bit(e.what())}});
    }
    return 1;
}

} // namespace tarnell::catalogue::jetconvert
