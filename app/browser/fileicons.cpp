/*
 * Loads pairs of 16 and 32 pixel pictures and finds them by file extension. LoadIcons fills three
 * parallel lists and a hash from folded key to 1-based position, and the fallback picture goes in
 * last. GetIconIndex relies on that order, and the three accessors turn its result into pictures.
 * Before the first load every lookup gives 0, for which they return null images.
 */
#include "app/browser/fileicons.h"

#include "app/toolkit/qltmodule.h"

#include <QApplication>
#include <QDir>
#include <QImageReader>
#include <QStyle>

namespace tarnell::browser {

namespace {

QPixmap picture(const QString& path, int size)
{
    QImageReader reader(path);
    // The format is taken from the file's bytes, so a picture with a misleading extension still
    // loads.
    reader.setDecideFormatFromContent(true);
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    // Scaling keeps the proportions: at size 16, a 64x32 picture becomes 16x8.
    return QPixmap::fromImage(image.size() == QSize(size, size)
                                  ? image
                                  : image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

QPixmap fallback(int size)
{
    return QApplication::style()->standardIcon(QStyle::SP_FileIcon).pixmap(size, size);
}

} // namespace

void FileIcons::LoadIcons(const QString& iconsFolder)
{
    keys_.clear();
    byKey_.clear();
    small_.clear();
    large_.clear();
    icons_.clear();
    const QString dir16 = QDir(iconsFolder).filePath(QStringLiteral("16")) + QLatin1Char('/');
    const QString dir32 = QDir(iconsFolder).filePath(QStringLiteral("32")) + QLatin1Char('/');
    // The three lists grow only here, together, so one index means the same picture in each.
    const auto add = [this](const QPixmap& s, const QPixmap& l) {
        small_ << s;
        large_ << l;
        QIcon both;
        both.addPixmap(s);
        both.addPixmap(l);
        icons_ << both;
    };
    for (const QString& name : QLTModule::ListFiles(dir16, QString())) {
        // The key ends at the first dot: "mp3.ico" gives "mp3".
        const QString key = name.section(QLatin1Char('.'), 0, 0);
        const QString folded = key.toCaseFolded();
        if (key.isEmpty() || byKey_.contains(folded))
            continue;
        const QPixmap s = picture(dir16 + name, 16);
        const QPixmap l = s.isNull() ? QPixmap() : picture(dir32 + name, 32);
        if (l.isNull())
            continue;
        add(s, l);
        keys_ << key;
        // Taken after add(), so the list's new size is already this image's 1-based index.
        byKey_.insert(folded, int(small_.size()));
    }
    QPixmap s = picture(dir16 + QStringLiteral("unknown.ico"), 16);
    QPixmap l = picture(dir32 + QStringLiteral("unknown.ico"), 32);
    add(s.isNull() ? fallback(16) : s, l.isNull() ? fallback(32) : l);
}

int FileIcons::GetIconIndex(const QString& fileName) const
{
    const QString ext = QLTModule::GetExtension(fileName, false);
    // An unknown extension falls back to count(), the position of the last image.
    return byKey_.value(ext.toCaseFolded(), count());
}

QPixmap FileIcons::small(int index) const
{
    return index >= 1 && index <= small_.size() ? small_[index - 1] : QPixmap();
}

QPixmap FileIcons::large(int index) const
{
    return index >= 1 && index <= large_.size() ? large_[index - 1] : QPixmap();
}

QIcon FileIcons::icon(int index) const
{
    return index >= 1 && index <= icons_.size() ? icons_[index - 1] : QIcon();
}

} // namespace tarnell::browser
