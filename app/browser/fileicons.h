#pragma once

#include <QHash>
#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QStringList>

// The per-extension file icons of the disk index window: the folders
// "icons/16/" and "icons/32/" of the asset folder (AppPath) hold one picture per
// extension, named by it ("mp3.ico"), the same names in both, and each holds
// "unknown.ico". Images are numbered from 1 in the order they were added; the
// last one is the unknown icon.
namespace tarnell::browser {

class FileIcons {
public:
    // Reads "<iconsFolder>/16/" and its 32-pixel twins. A file that is no
    // picture, or whose twin is missing or no picture, and a second file for a
    // key already taken are passed over; a missing unknown icon is replaced by
    // the style's file picture. Never fails.
    void LoadIcons(const QString& iconsFolder);

    // The key of each image, in image order (the unknown icon has none).
    const QStringList& IconExtensions() const { return keys_; }
    // The number of images, the unknown icon included.
    int count() const { return int(small_.size()); }
    // The image of a file name: the first key equal (without regard to case) to
    // its extension (the whole name when it has no dot), else the unknown icon.
    int GetIconIndex(const QString& fileName) const;
    // Image i (1-based) at 16 and 32 pixels, and as one icon holding both.
    QPixmap small(int index) const;
    QPixmap large(int index) const;
    QIcon icon(int index) const;

private:
    QStringList keys_;
    QHash<QString, int> byKey_; // folded key -> index
    QList<QPixmap> small_;
    QList<QPixmap> large_;
    QList<QIcon> icons_;
};

} // namespace tarnell::browser
