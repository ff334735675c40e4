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

bool startWorkerHalfWay(QProcess& worker, const QStringList& arguments, QString* failure)
{
    worker.start(QCoreApplication::applicationDirPath() + QStringLiteral("/tarnell_cut_off_worker"), arguments);
    QByteArray said;
    while (!said.contains("ready\n") && worker.waitForReadyRead(60000))
        said += worker.readAllStandardOutput();
    const bool ready = said.contains("ready\n");
    if (!ready && failure) {
        worker.waitForFinished(30000);
        *failure = QString::fromLocal8Bit(worker.readAllStandardError()) + worker.errorString();
    }
    return ready;
}

bool killWorkerHalfWay(const QStringList& arguments, QString* failure, const QProcessEnvironment& environment)
{
    QProcess worker;
    if (!environment.isEmpty())
        worker.setProcessEnvironment(environment);
    const bool ready = startWorkerHalfWay(worker, arguments, failure);
    worker.kill();
    worker.waitForFinished(30000);
    return ready;
}

} // namespace tarnell::test
