#pragma once

// The program's procedure module: paths, files, INI files, drives, shell, dialogs,
// sounds and number/time formats, called by every window.
//
// Paths: stored catalogue paths use "\" as separator; paths of this system use
// "/". The path-text procedures take the last (or first) "\" and, when a text
// holds no "\", the last (or first) "/" instead, so they serve both forms.

#include "platform/core/qltshared.h"

#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

class QFontMetrics;
class QIODevice;
class QWidget;

namespace QLTModule {

// --- path texts (never touch the file system) ------------------------------

// The folder of the program's read-only assets, with a trailing "/": the
// folder of the executable in the build tree, "<prefix>/share/tarnell/" when
// installed (platform/core/appfolders.h). Every asset is read through it; the
// plug-in folders are tarnell::appfolders::plugins().
QString AppPath();
// The per-user folder for the files the program writes ("<XDG data home>/Tarnell/"),
// created when missing.
QString UserDataPath();
// The system folder for temporary files, with a trailing "/"; empty when the
// system names none.
QString GetTempFolder();

QString GetFileName(const QString& path);
QString GetFolderPart(const QString& path);
QString GetFolderPartSafe(const QString& path);
QString GetRootPath(const QString& path);
// GetExtension: platform/core/qltshared.h.
QString RemoveExtension(const QString& name);
QString StripNull(const QString& text);

// --- file and folder tests ---------------------------------------------------

// FolderExists and FileExists: platform/core/qltshared.h.
// The names of the visible files of the folder that match the pattern (Windows
// wildcards without regard to case; "" and "*.*" mean every file), sorted by
// name without regard to case, as a Windows folder lists them. A missing
// trailing separator is added to the caller's folder.
QStringList ListFiles(QString& folder, const QString& pattern);
QStringList ListFiles(const QString& folder, const QString& pattern);

// --- file operations ---------------------------------------------------------

// Renames a file within its folder; false when the new path lies in another
// folder, when a file of the new name exists or when the rename fails.
bool RenameFile(const QString& oldPath, const QString& newPath);
// 0 when the source is no file; a non-empty file is moved (1 on success, 0 on
// failure); an empty one is recreated at the target and deleted (-1). Failing
// to create or delete in the empty case throws tarnell::Error.
int MoveFile(const QString& source, const QString& target);
// Creates a temporary file "<prefix, 3 characters>XXXXXX.tmp" with a
// unique, unguessable name in the folder (the temporary folder when empty).
// With a non-zero unique number only the name "<prefix><hex number>.tmp" is
// made, no file. True when a name was given to outPath.
bool CreateTempFile(const QString& folder, const QString& prefix, int unique, QString& outPath);

// --- whole-file text ---------------------------------------------------------

// The whole file as text (UTF-8, or Windows-1252 when not UTF-8), one final line
// end removed. Throws tarnell::Error.
QString ReadTextFile(const QString& path);
// Writes the text as the whole new content of the file, atomically (a temporary
// file renamed over the old one). Throws tarnell::Error.
void WriteBinaryFile(const QString& path, const QString& text);
// Writes the text and CR LF, appending or replacing; false on any failure.
bool WriteTextFile(const QString& text, const QString& path, bool append);

// --- INI files ----------------------------------------------------------------

// The key's value (cut at 2047 characters); empty when file, section or key is missing.
QString ReadIniString(const QString& file, const QString& section, const QString& key);
// With an open device, writes the line "key=value" to it and gives false.
// Otherwise writes the key into the section of the file (created as needed);
// true on success.
bool WriteIniString(const QString& file, const QString& section, const QString& key, const QString& value,
                    QIODevice* openFile = nullptr);

// --- number, duration and colour texts ------------------------------------------

// FormatBytes: platform/core/qltshared.h.
// decimals is clamped to 1..6, in the caller's variable too.
QString FormatDuration(double seconds, bool withFraction, int& decimals);
QString FormatDuration(double seconds, bool withFraction, const int& decimals);
// A leading "#" is removed, in the caller's variable too.
QString HtmlColorToRGB(QString& color, bool asColorNumber);
QString HtmlColorToRGB(const QString& color, bool asColorNumber);

// --- shell ---------------------------------------------------------------------

// Result codes of the shell calls: above 32 on success.
inline constexpr int kShellOk = 42;
inline constexpr int kShellFileNotFound = 2;
inline constexpr int kShellNoAssociation = 31;

// Opens a file, folder or address with the desktop's program for it. A program
// file given parameters is started with them as its argument list.
int ShellOpen(const QString& file, const QString& folder, QWidget* owner, const QString& parameters);
// The same; verbs other than "" and "open" are not known here and give 31.
// "File not found" (2) comes back as 0.
int ShellExecuteVerb(const QString& file, const QString& folder, QWidget* owner, const QString& parameters,
                     const QString& verb);
// Like ShellOpen; the result is the new process id when a program was started,
// 1 when the desktop opened the file, 0 on failure.
qint64 StartProcess(const QString& file, const QString& folder, QWidget* owner, const QString& parameters,
                    int showState);

// --- dialogs (through the dialogs service) ---------------------------------------

QString BrowseForFolder(QWidget* owner, const QString& title);
QString ShowFileDialog(const QString& filter, QWidget* owner, const QString& initialDir, const QString& title,
                       int flags, bool save, int& filterIndex, const QString& defaultName);
// The next input box whose title is the caption masks what is typed with the
// first character of mask ("*" when empty, in the caller's variable too).
void MaskInputBox(QWidget* owner, const QString& caption, QString& mask);
void MaskInputBox(QWidget* owner, const QString& caption, const QString& mask);

// --- icons and windows -------------------------------------------------------------

inline constexpr int kIconSmall = 1; // flag: the 16-pixel icon instead of 32

// The icon of the file's type (null when none).
QPixmap GetFileIcon(const QString& path, int flags1, int flags2);
QPixmap IconToPicture(const QIcon& icon, int size = 32);
// The path shortened with "..." in its middle (the file name kept as long as it
// can be) so that it fits the width in the given font.
QString CompactPath(const QString& path, int widthPixels, const QFontMetrics& metrics);

bool ActivateWindow(QWidget* window);
void SetTopMost(QWidget* window, bool topMost);
// Stops one window's painting; nullptr lets the locked window paint again.
void LockWindow(QWidget* window);
// The first top-level window whose title equals the text without regard to case
// (titles longer than 254 characters never match).
QWidget* FindWindowByTitle(const QString& title);
// Scrolls a text box by a number of lines; 1 when it could, 0 otherwise.
int ScrollTextBox(QWidget* textBox, int lines);

// --- system ----------------------------------------------------------------------

struct WindowsVersionInfo {
    QString Platform;
    QString Version;
    qint32 StructSize = 148;
    qint32 Major = 0;
    qint32 Minor = 0;
    qint32 Build = 0;
    qint32 PlatformId = 0;
    QString ServicePack;
};
// The running system's version in the record the program has always read; on
// this system the kernel's version with the "NT" platform.
WindowsVersionInfo GetWindowsVersion();

// Plays a system sound name or a sound file, never waiting for it (the wait,
// loop, no-stop and no-default flags have no meaning for event sounds here).
// Without a sound output nothing plays; the first such call of the output
// says "Unable to init SOUND-DECVICE".
void PlaySound(int resourceId, const QString& resourceType, const QString& sound, bool wait = false,
               bool loop = false, bool noStop = false, bool noDefault = false);
// Waits at least ms milliseconds without spinning the processor; window
// messages are processed meanwhile unless noMessages.
void Pause(int ms, bool noMessages = false);

// --- drives and volumes (over platform/volumes) ---------------------------------
//
// A drive is named by its pseudo letter: "E:\", "E:", "e" and "E:\some\path"
// all name drive E; a path of this system ("/media/usb/x") names the drive it
// lies on.

// The volume record of GetVolumeInfo.
struct volInfo {
    QString sVolumeName;   // the label; a network drive's share name; empty when unreadable
    qint32 sSerialNo = -1; // -1: no readable serial, or a serial of 0
    qint32 sMaxFileLen = 0;
    qint32 sFlags = 0;
    QString sFileSysType;
};

// The drive type (0 ... 6) of the drive the path names; 1 when there is no such
// drive. A non-empty path is rewritten, in the caller's variable too, to the
// drive's root ("E:\"). An empty path asks for the drive of the current folder.
int GetDriveType(QString& path);
int GetDriveType(const QString& path);
volInfo GetVolumeInfo(const QString& root);
// The volume label, or the share name of a network drive; empty on any failure.
QString GetVolumeName(const QString& root);
// The bytes the user may still write to the drive (counted in 64 bits); 0 when
// unknown.
double GetDiskFreeSpace(const QString& root);
// Opens the tray of the optical drive with that letter, unmounting its disc
// first; 0 on success, otherwise an error number.
int EjectMedia(const QString& driveLetter);

} // namespace QLTModule
