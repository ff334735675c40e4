#include "tests/support/recorders.h"

namespace tarnell::test {

RecordingLauncher::RecordingLauncher() { shell::install(this); }
RecordingLauncher::~RecordingLauncher() { shell::install(nullptr); }

bool RecordingLauncher::openUrl(const QUrl& url)
{
    opened << url;
    return succeed;
}

bool RecordingLauncher::startDetached(const QString& program, const QStringList& args, const QString& workingDir,
                                      qint64* pid)
{
    started << Started{program, args, workingDir};
    // A made-up process id for success, 0 for failure; callers may pass null.
    if (pid)
        *pid = succeed ? 4242 : 0;
    return succeed;
}

RecordingSound::RecordingSound() { sound::install(this); }
RecordingSound::~RecordingSound() { sound::install(nullptr); }

} // namespace tarnell::test
