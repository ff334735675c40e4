#include "tests/support/stoppedwriter.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

namespace tarnell::test {

bool killWriterMidTransaction(const QString& path, const QString& sql, const QString& key, QString* failure)
{
    QProcess writer;
    writer.start(QCoreApplication::applicationDirPath() + QStringLiteral("/tarnell_stopped_writer"), {path, sql, key});
    QByteArray said;
    while (!said.contains("ready\n") && writer.waitForReadyRead(30000))
        said += writer.readAllStandardOutput();
    const bool ready = said.contains("ready\n");
    writer.kill();
    writer.waitForFinished(30000);
    if (!ready && failure)
        *failure = QString::fromLocal8Bit(writer.readAllStandardError()) + writer.errorString();
    return ready && QFile::exists(path + QStringLiteral("-journal"));
}

bool holdLockFor(QProcess& holder, const QString& path, int milliseconds, QString* failure)
{
    holder.start(QCoreApplication::applicationDirPath() + QStringLiteral("/tarnell_lock_holder"),
                 {path, QString::number(milliseconds)});
    QByteArray said;
    while (!said.contains("ready\n") && holder.waitForReadyRead(30000))
        said += holder.readAllStandardOutput();
    const bool ready = said.contains("ready\n");
    if (!ready && failure)
        *failure = QString::fromLocal8Bit(holder.readAllStandardError()) + holder.errorString();
    return ready;
}

} // namespace tarnell::test
