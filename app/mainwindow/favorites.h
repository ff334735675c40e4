#pragma once

#include <QList>
#include <QString>

// Named shortcuts to catalogue files, kept in "favorites.ini": sections
// Title, Path and File with one key per favourite, "R" and its index with at
// least two digits (R00 ... R99, R100 ...). Values the profile rules would
// change are written in the settings store's escaped form, so every title and
// path comes back exactly.
namespace Favorites {

struct Favorite {
    QString title;
    QString path; // the full catalogue path
};

QString listFile();
// At most 1000 favourites, up to the first entry with no title and no full path.
QList<Favorite> load(const QString& iniFile);
// Replaces the file atomically; with no favourites the file is removed.
void save(const QString& iniFile, const QList<Favorite>& favorites);
QString keyOf(int index);

} // namespace Favorites
