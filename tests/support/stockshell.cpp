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

Holder::Holder() = default;

Holder::~Holder() { release(); }

bool Holder::hold(const QString& file, const QByteArray& begin, QString* failure)
{
    release();
    shell_ = std::make_unique<QProcess>();
    // -bail: a lock that cannot be taken ends the shell at once.
    shell_->start(QStringLiteral("sqlite3"), {QStringLiteral("-bail"), QStringLiteral("-batch"), file});
    shell_->write(begin + ";\n.print ready\n");
    QByteArray said;
    while (!said.contains("ready\n") && shell_->waitForReadyRead(30000))
        said += shell_->readAllStandardOutput();
    if (said.contains("ready\n"))
        return true;
    if (failure) {
        *failure = QStringLiteral("sqlite3 did not take the lock: ") + QString::fromUtf8(shell_->readAllStandardError())
            + shell_->errorString();
    }
    release();
    return false;
}

void Holder::release()
{
    if (!shell_)
        return;
    if (shell_->state() == QProcess::Running) {
        shell_->write("COMMIT;\n.quit\n");
        shell_->closeWriteChannel();
        if (!shell_->waitForFinished(30000))
            shell_->kill();
    }
    shell_->waitForFinished(30000);
    shell_.reset();
}

bool Holder::holding() const { return shell_ && shell_->state() == QProcess::Running; }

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
