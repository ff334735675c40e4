#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// Opening files, folders and addresses with the desktop's programs, and
// starting programs. Never through a shell command line: a program gets its
// arguments as a list. Tests install a recording launcher instead.
namespace tarnell::shell {

class Launcher {
public:
    virtual ~Launcher() = default;
    // Opens a file, folder or address with the desktop's default program.
    virtual bool openUrl(const QUrl& url) = 0;
    // Starts a program detached; the new process id goes to *pid.
    virtual bool startDetached(const QString& program, const QStringList& args, const QString& workingDir,
                               qint64* pid) = 0;
};

// The installed launcher; the desktop's unless another was installed. Once the
// program is asked to end, one that opens and starts nothing.
Launcher& launcher();
// Installs a launcher (not owned); nullptr puts the desktop one back.
void install(Launcher* l);

// What "open this with its program" means for a text naming a file, folder or
// address: an address with a scheme (http:, mailto: ...) stays as it is,
// anything else is a local path.
QUrl urlFor(const QString& target);
// The address of a local path. A name that is not UTF-8 on its medium (see
// storedpath) keeps its bytes, percent-encoded, so the desktop opens that file.
QUrl fileUrl(const QString& path);

// Splits a parameter text into arguments the way command lines are split on
// Windows: blanks separate, double quotes group, a doubled quote inside quotes
// is a quote.
QStringList splitParameters(const QString& parameters);

} // namespace tarnell::shell
