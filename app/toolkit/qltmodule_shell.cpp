// Shell, dialog, window and system procedures of QLTModule.

#include "app/toolkit/qltmodule.h"
#include "platform/core/separators.h"

#include "platform/dialogs/dialogs.h"
#include "platform/shell/shell.h"
#include "platform/sound/sound.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFontMetrics>
#include <QPointer>
#include <QScrollBar>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <sys/utsname.h>

namespace QLTModule {

namespace {

// A file we may start as a program: executable, and an ELF binary or a script
// with "#!". Everything else (documents on a medium mounted with every file
// executable, say) is opened with its program instead.
bool isProgram(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile() || !info.isExecutable())
        return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(4);
    // The literal is split because "E" is a hexadecimal digit and would otherwise be read as part
    // of the \x7f escape. A file shorter than the signature simply does not match.
    return head == "\x7f" "ELF" || head.startsWith("#!");
}

// Looks for a relative name in the given folder first. Absolute paths and addresses with a scheme
// other than "file" pass unchanged, and so does a name the folder does not hold, which is then
// taken as it stands.
QString resolve(const QString& file, const QString& folder)
{
    if (file.isEmpty() || folder.isEmpty() || QFileInfo(file).isAbsolute() || tarnell::shell::urlFor(file).scheme() != QLatin1String("file"))
        return file;
    const QString inFolder = QDir(folder).filePath(file);
    return QFileInfo::exists(inFolder) ? inFolder : file;
}

// The outcome of one launch. A pid of 0 means that no process id is known, which is also the case
// after a successful openUrl.
struct Launch {
    int code = kShellNoAssociation;
    qint64 pid = 0;
};

// Shared by ShellOpen, ShellExecuteVerb and StartProcess, which differ only in how they report the
// result. The target is resolved, checked for existence, and then either started as a program or
// handed to openUrl.
Launch launch(const QString& file, const QString& folder, const QString& parameters)
{
    const QString target = resolve(file, folder);
    const QUrl url = tarnell::shell::urlFor(target);
    // Only local targets can be reported as not found. FileExists and FolderExists get a say as
    // well, so a path is given up only when all three checks miss it.
    if (url.isLocalFile() && !QFileInfo::exists(url.toLocalFile()) && !FileExists(target) && !FolderExists(target))
        return {kShellFileNotFound, 0};

    auto& launcher = tarnell::shell::launcher();
    // The direct start is needed only to pass parameters. A program without them, and a document
    // with or without them, goes through openUrl, which receives the address alone.
    if (url.isLocalFile() && !parameters.isEmpty() && isProgram(url.toLocalFile())) {
        qint64 pid = 0;
        const bool ok = launcher.startDetached(url.toLocalFile(), tarnell::shell::splitParameters(parameters),
                                               folder, &pid);
        return ok ? Launch{kShellOk, pid} : Launch{kShellNoAssociation, 0};
    }
    return launcher.openUrl(url) ? Launch{kShellOk, 0} : Launch{kShellNoAssociation, 0};
}

} // namespace

int ShellOpen(const QString& file, const QString& folder, QWidget*, const QString& parameters)
{
    return launch(file, folder, parameters).code;
}

int ShellExecuteVerb(const QString& file, const QString& folder, QWidget*, const QString& parameters,
                     const QString& verb)
{
    // Only opening is supported: an empty verb or "open" in any case. Another verb is refused
    // before anything is launched.
    if (!verb.isEmpty() && verb.compare(QLatin1String("open"), Qt::CaseInsensitive) != 0)
        return kShellNoAssociation;
    const int code = launch(file, folder, parameters).code;
    // A missing file is reported as 0 here, whereas ShellOpen passes kShellFileNotFound on.
    return code == kShellFileNotFound ? 0 : code;
}

qint64 StartProcess(const QString& file, const QString& folder, QWidget*, const QString& parameters, int)
{
    const Launch l = launch(file, folder, parameters);
    // Codes up to 32 mean failure and larger ones success, so kShellOk has to stay above 32.
    if (l.code <= 32)
        return 0;
    // The 1 only says that the target was opened without a known process id; it keeps success
    // apart from the 0 of a failure and must not be used as a pid.
    return l.pid > 0 ? l.pid : 1;
}

QString BrowseForFolder(QWidget* owner, const QString& title)
{
    tarnell::dialogs::FolderRequest req;
    req.title = title;
    req.owner = owner;
    return tarnell::dialogs::service().folder(req);
}

QString ShowFileDialog(const QString& filter, QWidget* owner, const QString& initialDir, const QString& title,
                       int flags, bool save, int& filterIndex, const QString& defaultName)
{
    tarnell::dialogs::FileRequest req;
    req.filter = filter;
    req.owner = owner;
    req.initialDir = initialDir;
    req.title = title.isEmpty() ? tarnell::dialogs::defaultTitle() : title;
    req.flags = flags;
    req.save = save;
    req.filterIndex = filterIndex;
    req.defaultName = defaultName.trimmed();
    const tarnell::dialogs::FileResult result = tarnell::dialogs::service().file(req);
    // The index is both input and output, and it is overwritten whatever path the dialog returns.
    filterIndex = result.filterIndex;
    return result.path;
}

void MaskInputBox(QWidget*, const QString& caption, QString& mask)
{
    // An empty mask becomes "*" in the caller's string too, which also makes front() below valid.
    // Only the first character of a longer mask is used.
    if (mask.isEmpty())
        mask = QStringLiteral("*");
    tarnell::dialogs::armMask(caption, mask.front());
}

void MaskInputBox(QWidget* owner, const QString& caption, const QString& mask)
{
    QString copy = mask;
    MaskInputBox(owner, caption, copy);
}

QPixmap GetFileIcon(const QString& path, int flags1, int flags2)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    static QFileIconProvider provider;
    // The small flag counts in either argument; without it the icon is 32 pixels.
    const int size = ((flags1 | flags2) & kIconSmall) ? 16 : 32;
    return IconToPicture(provider.icon(info), size);
}

QPixmap IconToPicture(const QIcon& icon, int size)
{
    return icon.isNull() ? QPixmap() : icon.pixmap(size, size);
}

// Shortens in steps until the text fits. "/data/music/old/a.mp3" is tried as
// "/data/.../old/a.mp3", then "/data/.../a.mp3", then ".../a.mp3"; if even that is too wide, the
// file name alone is cut at its right end.
QString CompactPath(const QString& path, int widthPixels, const QFontMetrics& metrics)
{
    if (metrics.horizontalAdvance(path) <= widthPixels)
        return path;
    const QString dots = QStringLiteral("...");
    const qsizetype sep = detail::lastSeparator(path);
    const QString name = sep < 0 ? path : path.mid(sep + 1);
    if (sep >= 0) {
        // Keep the root and the file name; drop folders from the middle.
        const QString sepChar = path.mid(sep, 1);
        // The search skips a leading separator, so the first folder belongs to the root: "/data/"
        // and not just "/". If the separator found is already the one before the file name, head
        // stays empty and that folder may be dropped like the others.
        const qsizetype rootEnd = path.indexOf(sepChar.front(), path.startsWith(sepChar) ? 1 : 0);
        const QString head = rootEnd >= 0 && rootEnd < sep ? path.left(rootEnd + 1) : QString();
        QString middle = path.mid(head.size(), sep - head.size());
        while (!middle.isEmpty()) {
            const qsizetype cut = middle.indexOf(sepChar.front());
            // Takes away one folder from the left per pass, so those nearest the file survive
            // longest. The last pass leaves middle empty, which ends the loop.
            middle = cut < 0 ? QString() : middle.mid(cut + 1);
            const QString candidate = head + dots + sepChar + (middle.isEmpty() ? QString() : middle + sepChar) + name;
            if (metrics.horizontalAdvance(candidate) <= widthPixels)
                return candidate;
        }
        const QString shortest = dots + sepChar + name;
        if (metrics.horizontalAdvance(shortest) <= widthPixels)
            return shortest;
    }
    return metrics.elidedText(name, Qt::ElideRight, widthPixels);
}

bool ActivateWindow(QWidget* window)
{
    if (!window)
        return false;
    window->raise();
    window->activateWindow();
    return true;
}

void SetTopMost(QWidget* window, bool topMost)
{
    if (!window)
        return;
    // On a shown window only the native window's flag changes: changing the
    // widget's flags would hide it (and end a modal dialog's exec()).
    if (QWindow* native = window->windowHandle(); native && window->isVisible()) {
        native->setFlag(Qt::WindowStaysOnTopHint, topMost);
        return;
    }
    // A hidden window takes the flag on the widget itself, and it applies when the window is
    // shown.
    window->setWindowFlag(Qt::WindowStaysOnTopHint, topMost);
}

void LockWindow(QWidget* window)
{
    // Null releases the lock. The guarded pointer clears itself when the locked window is
    // destroyed, so a window that is gone cannot block later locks.
    static QPointer<QWidget> locked;
    if (!window) {
        if (locked)
            locked->setUpdatesEnabled(true);
        locked = nullptr;
        return;
    }
    if (locked && locked != window)
        return; // one window at a time, as the window-update lock always was
    window->setUpdatesEnabled(false);
    locked = window;
}

// Compares whole titles without regard to case and returns the first match, hidden windows
// included. Titles over 254 characters are passed over.
QWidget* FindWindowByTitle(const QString& title)
{
    constexpr qsizetype kMaxCaption = 254;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        const QString caption = w->windowTitle();
        if (caption.size() <= kMaxCaption && caption.compare(title, Qt::CaseInsensitive) == 0)
            return w;
    }
    return nullptr;
}

int ScrollTextBox(QWidget* textBox, int lines)
{
    auto* area = qobject_cast<QAbstractScrollArea*>(textBox);
    if (!area)
        return 0;
    // The active window is noted before the focus moves and activated again at the end, so
    // scrolling does not leave another window in front.
    QWidget* active = QApplication::activeWindow();
    area->setFocus();
    QScrollBar* bar = area->verticalScrollBar();
    // Computed in 64 bits so that a huge line count cannot overflow before the clamp. From 40, -5
    // lines with a step of 20 give -60, which becomes the minimum, say 0. Negative counts scroll
    // up.
    const qint64 target = qint64(bar->value()) + qint64(lines) * bar->singleStep();
    bar->setValue(int(std::clamp<qint64>(target, bar->minimum(), bar->maximum())));
    if (active)
        active->activateWindow();
    return 1;
}

WindowsVersionInfo GetWindowsVersion()
{
    WindowsVersionInfo v;
    struct utsname u {};
    if (::uname(&u) == 0) {
        const QStringList parts = QString::fromLatin1(u.release).split(QLatin1Char('.'));
        // Reads the leading digits of one part of the kernel release: "6.8.0-45-generic" gives 6,
        // 8 and 0, as the third part stops at the hyphen. A part that is absent or has no leading
        // digit counts as 0.
        const auto number = [&](int i) {
            if (i >= parts.size())
                return 0;
            QString digits;
            for (const QChar c : parts[i]) {
                if (!c.isDigit())
                    break;
                digits += c;
            }
            return digits.toInt();
        };
        v.Major = number(0);
        v.Minor = number(1);
        v.Build = number(2);
    }
    v.PlatformId = 2;
    v.Platform = v.Major < 4 ? QStringLiteral("3x") : QStringLiteral("NT");
    v.Version = QString::number(v.Major) + QLatin1Char('.') + QString::number(v.Minor);
    return v;
}

void PlaySound(int, const QString&, const QString& sound, bool, bool, bool, bool)
{
    // Without any sound output nothing plays, and the user is told so once
    // (not at every search). The program has no sound resources of its own;
    // only named sounds and files play.
    tarnell::sound::Output& out = tarnell::sound::output();
    if (!out.hasOutputDevice()) {
        if (out.firstReportOfNoDevice())
            tarnell::dialogs::msgBox(QStringLiteral("Unable to init SOUND-DECVICE"), tarnell::dialogs::Icon::Exclamation);
        return;
    }
    if (!sound.isEmpty())
        tarnell::sound::play(sound);
}

void Pause(int ms, bool noMessages)
{
    if (ms <= 0)
        return;
    // An event loop needs the application object, so without one the thread sleeps, just as when
    // the caller wants no events handled.
    if (noMessages || !QCoreApplication::instance()) {
        QThread::msleep(static_cast<unsigned long>(ms));
        return;
    }
    // Events go on being handled during this wait, so other handlers, even another Pause, may run
    // before it returns. Callers must not assume that their windows and data are unchanged
    // afterwards.
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace QLTModule
