/*
 * Guards and starts a walk, holds the state that handlers change while it runs, and answers
 * questions about paths, sizes and files. The walking is done by detail::walk, which shares the
 * Private block with the scanner: Cancel, SkipFolder and the destructor just set flags there, and
 * the walk tests them as it goes. ScanFolder holds its own reference to that block, so it can
 * still unwind after a handler has deleted the object.
 */
#include "folderscanner/folderscanner.h"

#include "folderscanner/drives.h"
#include "folderscanner/walk.h"
#include "platform/core/error.h"
#include "platform/core/storedpath.h"

#include <QLocale>
#include <QPointer>
#include <QWidget>

#include <cerrno>
#include <cmath>

namespace QLXFolderScanner {

namespace {

const QChar kBackslash = QLatin1Char('\\');

// The desktop's byte-size text: bytes below 1 KB, otherwise three significant
// digits of the largest unit that keeps the number below 1000, cut (not rounded).
QString byteSizeText(quint32 bytes)
{
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" bytes");
    static const char* const kUnits[] = {"KB", "MB", "GB"};
    quint64 unit = 1024;
    for (const char* name : kUnits) {
        // Moves on to the next unit at 1000, not 1024, to stay within three digits: 1023999 bytes
        // give "999 KB", 1024000 give "0.97 MB". GB is the last unit and takes whatever is left.
        if (bytes < 1000 * unit || unit == quint64(1) << 30) {
            const int decimals = bytes < 10 * unit ? 2 : bytes < 100 * unit ? 1 : 0;
            const quint64 scale = decimals == 2 ? 100 : decimals == 1 ? 10 : 1;
            // Integer division does the cutting: 1536 * 100 / 1024 = 150, split into 1 and 50 for
            // "1.50 KB". The 64-bit product cannot overflow.
            const quint64 scaled = quint64(bytes) * scale / unit;
            QString text = QString::number(scaled / scale);
            if (decimals > 0)
                text += QLocale().decimalPoint() +
                        QStringLiteral("%1").arg(scaled % scale, decimals, 10, QLatin1Char('0'));
            return text + QLatin1Char(' ') + QLatin1String(name);
        }
        unit *= 1024;
    }
    return {};
}

} // namespace

FolderScanner::FolderScanner(QObject* parent) : QObject(parent), d(std::make_shared<Private>())
{
}

FolderScanner::~FolderScanner()
{
    // A walk still running under this object sees the flags and stops.
    d->cancel = true;
    d->destroyed = true;
}

bool FolderScanner::IsScanning() const
{
    return d->busy;
}

bool FolderScanner::ScanFolder(QString& StrPath, bool Recursive, const QString& FileMask, ScanModes ScanMode,
                               bool ThrowScanPath)
{
    if (d->busy)
        return false;
    const std::shared_ptr<Private> keep = d; // the walk's own reference
    keep->busy = true;
    // Clears busy on every way out, exceptions included. It is declared after keep, so it runs
    // while the block is still alive.
    struct Idle {
        Private& p;
        ~Idle() { p.busy = false; }
    } idle{*keep};
    try {
        return detail::walk(*this, keep, StrPath, Recursive, FileMask, ScanMode, ThrowScanPath);
    } catch (const detail::Abandoned&) {
        // Thrown after an event whose handler destroyed this object, so no member may be touched
        // from here on.
        return false;
    }
}

bool FolderScanner::ScanFolder(const QString& StrPath, bool Recursive, const QString& FileMask, ScanModes ScanMode,
                               bool ThrowScanPath)
{
    QString path = StrPath;
    return ScanFolder(path, Recursive, FileMask, ScanMode, ThrowScanPath);
}

void FolderScanner::Cancel()
{
    d->cancel = true;
}

void FolderScanner::SkipFolder()
{
    // The flag is up just while NewFolder is being emitted, so a late call cannot skip some other
    // folder.
    if (d->announcing)
        d->skip = true;
}

bool FolderScanner::LastCanceled() const
{
    return d->cancel;
}

qint32 FolderScanner::DriveSerialnumber() const
{
    return d->serial;
}

QString FolderScanner::DriveName() const
{
    return d->driveName;
}

QString FolderScanner::ScannedDrive() const
{
    return d->driveLetter;
}

QString FolderScanner::GetFileExtention(const QString& StrPath, bool IncludeDot) const
{
    const qsizetype slash = StrPath.lastIndexOf(kBackslash);
    const qsizetype dot = StrPath.lastIndexOf(QLatin1Char('.'));
    // A dot in a folder name does not count: "E:\a.b\file" has its last "\" at 6 and its last dot
    // at 4, so the result is empty. With neither character both are -1 and the test falls through.
    if (slash > dot)
        return {};
    if (dot >= 0)
        return (IncludeDot ? QStringLiteral(".") : QString()) + StrPath.mid(dot + 1);
    return IncludeDot ? QStringLiteral(".") + StrPath : StrPath;
}

QString FolderScanner::GetPath(QString FilePath) const
{
    if (FilePath.endsWith(kBackslash))
        return FilePath;
    const qsizetype slash = FilePath.lastIndexOf(kBackslash);
    return slash < 0 ? FilePath : FilePath.left(slash + 1);
}

QString FolderScanner::CorrectPath(const QString& StrPath) const
{
    return StrPath.endsWith(kBackslash) ? StrPath : StrPath + kBackslash;
}

QString FolderScanner::GetLastFolder(const QString& StrPath) const
{
    // "E:\Photos\2001\" loses its last character here, so the search finds the "\" before 2001;
    // the trailing one is still in the text taken below and is removed there. "E:\" leaves "E:"
    // and gives an empty text.
    const qsizetype slash = StrPath.left(StrPath.size() - 1).lastIndexOf(kBackslash);
    if (slash < 0)
        return {};
    QString last = StrPath.mid(slash + 1);
    last.remove(kBackslash);
    return last;
}

QString FolderScanner::FormatSize(double Amount) const
{
    const double rounded = std::nearbyint(Amount); // halves to the even neighbour
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0))
        throw tarnell::Error(6, QStringLiteral("Overflow"));
    return byteSizeText(quint32(qint32(rounded)));
}

volInfo FolderScanner::GetDiskInfo(const QString& DriveRoot) const
{
    return detail::diskInfo(DriveRoot);
}

bool FolderScanner::FolderHasChilds(const QString& StrPath)
{
    int error = 0;
    const bool has = detail::hasSubFolder(d->fileSystem(), detail::nativePath(StrPath), error);
    if (error) {
        const int number = (error == ENOENT || error == ENOTDIR) ? 76 : tarnell::Error::fromErrno(error).number();
        emit Error(StrPath, QStringLiteral("Error getting FolderHasChilds property for ") + StrPath, number);
        return false;
    }
    return has;
}

namespace {

// Whether the path names something that is (or is not) a folder.
bool existsAs(FileSystem& fs, const QString& path, bool folder)
{
    const QString native = detail::nativePath(path);
    if (native.isEmpty())
        return false;
    struct statx sx {};
    // Links are followed. A failure of any kind counts as not there, so for such a path both
    // FileExists and FolderExist answer False.
    if (fs.stat(AT_FDCWD, tarnell::storedpath::encodeName(native).constData(), AT_STATX_SYNC_AS_STAT, STATX_TYPE, &sx) != 0)
        return false;
    return S_ISDIR(sx.stx_mode) == folder;
}

} // namespace

bool FolderScanner::FileExists(const QString& FileName) const
{
    return existsAs(d->fileSystem(), FileName, false);
}

bool FolderScanner::FolderExist(const QString& Folder) const
{
    return existsAs(d->fileSystem(), Folder, true);
}

void FolderScanner::LockWndUpdate(QWidget* wHwnd)
{
    // Shared by all scanners. QPointer turns null when the window is destroyed, so a later unlock
    // does not reach a dead widget.
    static QPointer<QWidget> locked;
    if (!wHwnd) {
        if (locked)
            locked->setUpdatesEnabled(true);
        locked = nullptr;
        return;
    }
    if (locked && locked != wHwnd)
        return; // one window at a time
    wHwnd->setUpdatesEnabled(false);
    locked = wHwnd;
}

void FolderScanner::setFileSystem(FileSystem* fs)
{
    d->fs = fs;
}

namespace shFileVersion {

QString GetFileVersion(const QString& path)
{
    if (!detail::hasVersionExtension(path))
        return {};
    const QString native = detail::nativePath(path);
    if (native.isEmpty())
        return {};
    FileSystem& fs = FileSystem::system();
    const QByteArray file = tarnell::storedpath::encodeName(native);
    // Only a regular file is opened: a device or a pipe that happens to carry
    // such a name is never touched.
    struct statx sx {};
    if (fs.stat(AT_FDCWD, file.constData(), AT_STATX_SYNC_AS_STAT, STATX_TYPE, &sx) != 0 || !S_ISREG(sx.stx_mode))
        return {};
    // O_NONBLOCK keeps the open from hanging should the name have become a pipe since the check
    // above.
    const int fd = fs.openAt(AT_FDCWD, file.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return {};
    QString version;
    // Asked again of the descriptor itself, since the path may have come to name something else
    // between the two calls.
    if (fs.stat(fd, "", AT_EMPTY_PATH, STATX_TYPE, &sx) == 0 && S_ISREG(sx.stx_mode))
        version = detail::fileVersionOf(fs, fd);
    fs.close(fd);
    return version;
}

} // namespace shFileVersion

} // namespace QLXFolderScanner
