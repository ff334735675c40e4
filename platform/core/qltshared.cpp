/*
 * Works out extensions and size texts from the arguments alone, and asks the file system about
 * files and folders. Both existence tests encode the path through storedpath, so names with bytes
 * that are not UTF-8 reach stat as they are on disk. FileExists leans on FolderExists to rule
 * folders out.
 */
#include "platform/core/qltshared.h"

#include "platform/core/separators.h"
#include "platform/core/storedpath.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <sys/stat.h>
#include <unistd.h>

namespace QLTModule {

QString GetExtension(const QString& path, bool withDot)
{
    const qsizetype sep = detail::lastSeparator(path);
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const QString dotText = withDot ? QStringLiteral(".") : QString();
    // A missing "." gives -1, so "/a/b" (separator at 2) ends here too, while "b" has -1 for both
    // and goes on.
    if (dot < sep)
        return {};
    if (dot < 0)
        return dotText + path;
    return dotText + path.mid(dot + 1);
}

bool FolderExists(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QByteArray local = tarnell::storedpath::encodeName(path);
    struct stat st {};
    return ::stat(local.constData(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(local.constData(), X_OK) == 0;
}

bool FileExists(const QString& path)
{
    if (path.isEmpty() || FolderExists(path))
        return false;
    struct stat st {};
    return ::stat(tarnell::storedpath::encodeName(path).constData(), &st) == 0;
}

QString FormatBytes(double bytes)
{
    QString unit = QStringLiteral(" Bytes");
    double n = bytes;
    // Exactly 1024 stays in Bytes. GB is the last unit, so larger sizes only give larger numbers.
    if (n > 1024) {
        n /= 1024;
        unit = QStringLiteral(" KB");
        if (n > 1024) {
            n /= 1024;
            unit = QStringLiteral(" MB");
            if (n > 1024) {
                n /= 1024;
                unit = QStringLiteral(" GB");
            }
        }
    }
    return QLocale().toString(n, 'f', 2) + unit;
}

} // namespace QLTModule
