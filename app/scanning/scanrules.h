#pragma once

#include <QString>
#include <QStringList>

#include <array>

// The texts and rules of a scan that need no catalogue and no window: how an
// item's path becomes its stored path, which plug-in entry a file matches, and
// the lines of the progress display and the scan logs.
namespace tarnell::scanning {

// Paths of this many characters or more, counted as their reader sees them
// (storedpath::shownLength), get no row ("Path too deep!").
inline constexpr int kMaxPathLength = 256;
inline constexpr qint32 kPathTooDeep = 9009;
// Keywords are cut to this length before they are stored.
inline constexpr int kMaxKeywords = 250;

bool isTooDeep(const QString& path);
// The same for the path folder + name, without making it.
bool isTooDeep(const QString& folder, const QString& name);

// The stored path of a folder row: its path ("E:\a\b\") cut after the last
// backslash, without the drive ("\a\b\"; the root is "\").
QString folderRowPath(const QString& ePath);
// The stored path of a file row: its folder's path without the drive.
QString fileRowPath(const QString& ePath);
// EXT of a file row: the text after the last dot, the whole name without one.
QString fileRowExtension(const QString& name);
// The same, given the extension the walk announced with the name (the text
// after its last dot, empty without one), so that it is not searched again.
QString fileRowExtension(const QString& name, const QString& walkExtension);

// How many threads ask the file-information plug-ins about files at once on
// a medium of that drive type that serves `parallelReads` reads at once
// (volumes::parallelReads): the plug-ins parse what they read, so a local
// medium gains nothing beyond two; a network share gains from overlapping its
// round trips; an optical disc is read one file after the other.
int pluginThreads(int driveType, int parallelReads);

// The extensions a plug-in's list entry names, without their dots
// (".JPG;*.JPEG;*.JPE" names JPG, JPEG and JPE).
QStringList entryExtensions(const QString& entry);
// The index of the first entry that names the extension (given without its
// dot; one of the entry's extensions equals it without regard to case); -1
// when none does, and for an empty extension.
// The entries as entryExtensions gives them, or as the plug-in lists them.
int matchingEntry(const QList<QStringList>& entries, const QString& extension);
int matchingEntry(const QStringList& entries, const QString& extension);
// The switch of an entry: the list's value for 0 to 19; an entry beyond the
// list has no switch and counts as on.
bool switchOn(const std::array<bool, 20>& switches, int index);

// A count as the progress display shows it: at least three digits, with the
// thousands separator ("005", "1,234").
QString countText(qint64 count);
// A folder number as the scan log shows it: at least four digits after the
// sign ("0007", "-0001").
QString idText(qint32 id);

// The text of an error: "<path> - <description> (Code <number>)".
QString errorText(const QString& ePath, const QString& description, qint32 number);

// Lines of "scanlog.txt".
QString folderLogLine(qint32 eRoot, qint32 eParent, qint32 attributes, const QString& ePath);
QString fileLogLine(qint32 eRoot, qint32 attributes, const QString& ePath, const QString& eName);
// A file the walk left out because it could not be read when its turn came:
// "SKIPPED:<path> - <description> (Code <number>)".
QString skippedLogLine(const QString& path, const QString& description, qint32 number);

// The scanning window's caption for the drive box's text ("E: [MOVIES]").
QString scannerCaption(const QString& driveCaption);

} // namespace tarnell::scanning

namespace tarnell::scanning {

// One line of the progress display: a bold part, then a normal part.
struct DisplayLine {
    QString bold;
    QString normal;
};
// The nine lines of the progress display for the folder path, the file name
// (empty for a folder) and the counts so far.
std::array<DisplayLine, 9> progressLines(const QString& folderPath, const QString& name, qint64 folders,
                                         qint64 files, double bytes);

// A stored path of a medium ("E:\a\b\" and a name) as a path of this system
// under the mount point; empty when the medium has no mount point.
QString nativeFilePath(const QString& mountPoint, const QString& ePath, const QString& eName);

} // namespace tarnell::scanning
