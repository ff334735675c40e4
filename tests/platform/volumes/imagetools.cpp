/*
 * Starts external tools for the tests, blocking until each ends, and prepares image files;
 * blkidValue goes through run, so a missing blkid also registers as a test failure.
 */
#include "tests/platform/volumes/imagetools.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace tarnell::test::images {

bool run(const QString& program, const QStringList& args, QByteArray* out)
{
    QString path = QStandardPaths::findExecutable(program);
    // Tools such as mkfs.vfat often live in the sbin folders, which an ordinary user's PATH may
    // lack.
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(program, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    if (path.isEmpty()) {
        ADD_FAILURE() << program.toStdString() << " is missing: scripts/setup.sh installs it";
        return false;
    }
    QProcess p;
    p.start(path, args);
    // Also false when the process could not start; *out is then left as it was.
    if (!p.waitForFinished(120000))
        return false;
    // Filled before the exit code is judged, so a failing tool's output still reaches the caller.
    if (out)
        *out = p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QString blkidValue(const QString& path, const QString& tag)
{
    QByteArray out;
    if (!run(QStringLiteral("blkid"), {QStringLiteral("-p"), QStringLiteral("-o"), QStringLiteral("value"),
                                       QStringLiteral("-s"), tag, path},
             &out))
        return {};
    return QString::fromUtf8(out).trimmed();
}

bool makeSparseFile(const QString& path, qint64 size)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.resize(size);
}

} // namespace tarnell::test::images
