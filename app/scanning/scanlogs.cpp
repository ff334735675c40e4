/*
 * Keeps the error log and the optional trace log of a scan. begin resets the counters and removes
 * the old files, trace and error then append line by line, and end closes the trace with a time.
 * The counters decide whether errorLogWritten may point to a complete error log.
 */
#include "app/scanning/scanlogs.h"

#include "app/catalogue/dbinfo.h"
#include "app/toolkit/qltmodule.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace tarnell::scanning {

QString ScanLogs::errorLogPath() { return QLTModule::UserDataPath() + QStringLiteral("scan_errors.txt"); }

QString ScanLogs::traceLogPath() { return QLTModule::UserDataPath() + QStringLiteral("scanlog.txt"); }

void ScanLogs::begin(bool debugMode, const QString& diskType, const QString& title, qint32 serial)
{
    debug_ = debugMode;
    errorLines_ = 0;
    errorWriteFailed_ = false;
    if (debug_) {
        // Removed first, since trace only appends; debug_ must already be set, or the heading
        // lines would be dropped.
        KillFile(traceLogPath());
        trace(QStringLiteral("Log start:") + catalogue::dbinfo::NowText());
        trace(QStringLiteral("MEDIA:") + diskType);
        trace(QStringLiteral("TITLE:") + (title.isEmpty() ? QStringLiteral("NoName") : title));
        trace(QStringLiteral("SERIAL:") + QString::number(serial));
    }
    if (QLTModule::FileExists(errorLogPath()))
        KillFile(errorLogPath());
}

void ScanLogs::end()
{
    if (debug_)
        trace(QStringLiteral("Log end:") + catalogue::dbinfo::NowText());
}

void ScanLogs::trace(const QString& line)
{
    if (debug_)
        QLTModule::WriteTextFile(line, traceLogPath(), true);
}

void ScanLogs::error(const QString& line)
{
    // Counted even when the write fails; one failure marks the log as incomplete until the next
    // begin.
    ++errorLines_;
    if (!QLTModule::WriteTextFile(line, errorLogPath(), true))
        errorWriteFailed_ = true;
}

void KillFile(const QString& path)
{
    // A link goes itself; the file it points to is left alone.
    const QFileInfo info(path);
    // Windows refuses to delete a read-only file, so the write permission is added to those the
    // file has.
    if (!info.isSymLink())
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner);
    QFile::remove(path);
}

} // namespace tarnell::scanning
