// The conversion child process: the program started with the conversion
// argument. It reads the Jet file through libmdb under limits of its own and
// tells its parent what it does, a JSON object a line (see jetconvert.h).

#include "app/catalogue/jetconvert.h"

#include "platform/core/childprocess.h"
#include "platform/core/error.h"
#include "platform/jet/jetreader.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace tarnell::catalogue::jetconvert {

namespace {

// Null until childMain() sets it. say() writes to it unchecked, so no event may be sent before
// that.
FILE* report = nullptr;

void say(const QJsonObject& event)
{
    // The compact form escapes line breaks inside strings, so the newline added here is the only
    // one and a reader can split the report by lines.
    const QByteArray line = QJsonDocument(event).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), report);
    // Flushed per event, since a pipe is otherwise fully buffered and progress would arrive late
    // in blocks.
    std::fflush(report);
}

// The key is one line on the standard input; at most 4 KiB are read.
QString readKey()
{
    QByteArray line;
    char c = 0;
    // Read unbuffered, one byte at a time, so nothing after the newline is taken from the input.
    while (line.size() < 4096 && ::read(STDIN_FILENO, &c, 1) == 1 && c != '\n')
        line += c;
    return QString::fromUtf8(line);
}

} // namespace

int childMain(int argc, char** argv)
{
    // The report has the standard output to itself: what libmdb prints there
    // goes nowhere.
    report = childprocess::takeReportChannel();
    // Without a channel no error event can be sent, so the status alone tells this failure (2)
    // from a reported one (1).
    if (!report)
        return 2;

    // Six arguments reach as far as the Jet file; "convert" needs a seventh, the new file, and
    // takes any further ones as table names. "inspect" must have exactly six, so its table list is
    // empty and all rows are counted.
    const bool converting = argc >= 7 && std::strcmp(argv[2], "convert") == 0;
    if (!converting && !(argc == 6 && std::strcmp(argv[2], "inspect") == 0)) {
        say({{QStringLiteral("event"), QStringLiteral("error")},
              {QStringLiteral("message"), QStringLiteral("Wrong arguments.")}});
        return 1;
    }
    // Set before the Reader exists, so opening and parsing the Jet file already run under the
    // limits.
    childprocess::limitSelf(std::strtol(argv[3], nullptr, 10), std::strtol(argv[4], nullptr, 10));

    const QString jetFile = QFile::decodeName(argv[5]);
    QStringList tables;
    for (int i = 7; i < argc; ++i)
        tables << QString::fromUtf8(argv[i]);
    try {
        jet::Reader reader(jetFile);
        // Runs in both modes, so a file that is no catalogue is refused before the key is read or
        // the new file is begun.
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
            // The first call for a table announces it with its total, then falls through to its
            // progress: calls (PATHS, 0, 500) and (PATHS, 200, 500) give one "table" event and two
            // "progress" events.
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
            // Counts on past the limit: 1005 adjusted values give 1000 notes, and "done" reports
            // 1005.
            if (++adjusted <= kMostNotes)
                say({{QStringLiteral("event"), QStringLiteral("adjusted")}, {QStringLiteral("note"), note}});
        };
        convert(reader, QFile::decodeName(argv[6]), key, progress, tell, tables);
        say({{QStringLiteral("event"), QStringLiteral("done")}, {QStringLiteral("adjusted"), double(adjusted)}});
        return 0;
    } catch (const Error& e) {
        say({{QStringLiteral("event"), QStringLiteral("error")}, {QStringLiteral("message"), e.description()}});
    } catch (const std::bad_alloc&) {
        // Caught ahead of std::exception, its base class, which would otherwise take it and report
        // only what().
        say({{QStringLiteral("event"), QStringLiteral("error")},
              {QStringLiteral("message"), QStringLiteral("The file needs more memory than the conversion may take.")}});
    } catch (const std::exception& e) {
        say({{QStringLiteral("event"), QStringLiteral("error")},
              {QStringLiteral("message"), QString::fromLocal8Bit(e.what())}});
    }
    // Reached after each caught failure. A new file already begun is left as it is.
    return 1;
}

} // namespace tarnell::catalogue::jetconvert
