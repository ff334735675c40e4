#pragma once

#include <QCollatorSortKey>
#include <QString>
#include <QStringView>

// The order in which lists show texts (titles, names, categories): the order
// of the user's locale, so accented letters sort with their letters ("Émile"
// between "Eagle" and "Zebra"), case ignored; under the C locale, which has
// no order of letters, the Unicode default order. One collator per thread,
// made again when the default locale changes.
namespace tarnell::text {

// Below, equal to or above 0 as a sorts before, with or after b.
int compareForDisplay(QStringView a, QStringView b);

// A key that sorts as compareForDisplay does: many rows are sorted by keys
// made once each.
QCollatorSortKey displaySortKey(const QString& text);

// The name of the catalogue collation that sorts the same way
// ("ORDER BY Filename COLLATE LOCALE"); every catalogue connection has it.
inline constexpr const char* kDisplayCollation = "LOCALE";

} // namespace tarnell::text
