/*
 * Opens addresses and starts programs through a replaceable Launcher, and prepares what callers
 * hand to it. launcher() chooses the target anew on each call, so a request to end the program
 * takes effect at once. urlFor sorts addresses from local paths and passes the paths to fileUrl,
 * while splitParameters turns a parameter text into an argument list.
 */
#include "platform/shell/shell.h"

#include "platform/core/programend.h"
#include "platform/core/storedpath.h"

#include <QDesktopServices>
#include <QProcess>
#include <QtDebug>

namespace tarnell::shell {

namespace {

class DesktopLauncher : public Launcher {
public:
    bool openUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }
    bool startDetached(const QString& program, const QStringList& args, const QString& workingDir,
                       qint64* pid) override
    {
        return QProcess::startDetached(program, args, workingDir, pid);
    }
};

// Once the program is asked to end nobody is there to see what would open.
class EndingLauncher : public Launcher {
public:
    bool openUrl(const QUrl& url) override
    {
        qWarning().noquote() << "The program ends; not opened:" << url.toDisplayString();
        return false;
    }
    // *pid is left untouched here, so a caller must look at the result before using it.
    bool startDetached(const QString& program, const QStringList&, const QString&, qint64*) override
    {
        qWarning().noquote() << "The program ends; not started:" << program;
        return false;
    }
};

// Not owned: an installed launcher must outlive its use or be taken out with install(nullptr).
Launcher* installed = nullptr;

} // namespace

Launcher& launcher()
{
    // Tested before the installed launcher, so the end of the program overrides that one too.
    if (programend::requested()) {
        static EndingLauncher ending;
        return ending;
    }
    if (installed)
        return *installed;
    static DesktopLauncher desktop;
    return desktop;
}

void install(Launcher* l) { installed = l; }

QUrl urlFor(const QString& target)
{
    // "c:" or a one-letter scheme is a drive, not an address.
    const qsizetype colon = target.indexOf(QLatin1Char(':'));
    // In "c:\x" the colon is at 1 and in a text without one it is -1, so both are paths; "http:"
    // has it at 4.
    if (colon > 1 && !target.startsWith(QLatin1Char('/'))) {
        const QUrl url(target, QUrl::StrictMode);
        if (url.isValid() && !url.scheme().isEmpty())
            return url;
    }
    return fileUrl(target);
}

QUrl fileUrl(const QString& path)
{
    const QByteArray local = storedpath::encodeName(path);
    if (!path.startsWith(QLatin1Char('/')) || local == path.toUtf8())
        return QUrl::fromLocalFile(path);
    // The raw bytes are percent-encoded with "/" kept, so a byte E9 travels as %E9 instead of
    // being turned into UTF-8.
    return QUrl::fromEncoded("file://" + local.toPercentEncoding("/"), QUrl::StrictMode);
}

QStringList splitParameters(const QString& parameters)
{
    QStringList out;
    QString current;
    bool inQuotes = false;
    // Tells an empty quoted argument from no argument: a "b c" "" gives three arguments, the last
    // one empty, and a run of blanks adds none.
    bool hasArg = false;
    for (qsizetype i = 0; i < parameters.size(); ++i) {
        const QChar c = parameters[i];
        if (c == QLatin1Char('"')) {
            // Inside quotes a doubled quote is one literal quote, so "a""b" gives a"b. The second
            // one is skipped, or it would close the group.
            if (inQuotes && i + 1 < parameters.size() && parameters[i + 1] == QLatin1Char('"')) {
                current += c;
                ++i;
            } else {
                inQuotes = !inQuotes;
            }
            hasArg = true;
        } else if (!inQuotes && c.isSpace()) {
            if (hasArg)
                out << current;
            current.clear();
            hasArg = false;
        } else {
            current += c;
            hasArg = true;
        }
    }
    if (hasArg)
        out << current;
    return out;
}

} // namespace tarnell::shell
