#include "tests/support/stockshell.h"

#include <QFile>
#include <QProcess>

namespace tarnell::test::stockshell {

QString run(const QString& file, const QByteArray& commands, QByteArray* output)
{
    QProcess shell;
    // -bail: a refused statement ends the run instead of being passed over.
    shell.start(QStringLiteral("sqlite3"), {QStringLiteral("-bail"), QStringLiteral("-batch"), file});
    if (!shell.waitForStarted(30000))
        return QStringLiteral("sqlite3 could not be started (see debian-packages.txt)");
    shell.write(commands);
    shell.closeWriteChannel();
    if (!shell.waitForFinished(120000))
        return QStringLiteral("sqlite3 did not finish");
    const QByteArray out = shell.readAllStandardOutput();
    const QByteArray errors = shell.readAllStandardError();
    if (output)
        *output = out;
    if (shell.exitStatus() != QProcess::NormalExit || shell.exitCode() != 0 || !errors.isEmpty())
        return QStringLiteral("sqlite3 failed (exit code %1): ").arg(shell.exitCode()) + QString::fromUtf8(errors);
    return {};
}

QString integrityCheck(const QString& file)
{
    QByteArray out;
    const QString failed = run(file, "PRAGMA integrity_check;\n", &out);
    return failed.isEmpty() ? QString::fromUtf8(out).trimmed() : failed;
}

QByteArray dump(const QString& file)
{
    QByteArray out;
    const QString failed = run(file, ".dump\n", &out);
    return failed.isEmpty() ? out : failed.toUtf8();
}

QString reload(const QString& file, const QString& into)
{
    if (QFile::exists(into))
        return into + QStringLiteral(" exists already");
    QByteArray text;
    const QString failed = run(file, ".dump\n", &text);
    if (!failed.isEmpty())
        return failed;
    return run(into, text);
}

} // namespace tarnell::test::stockshell
