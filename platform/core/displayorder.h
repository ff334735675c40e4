#pragma once

#include <QCollatorSortKey>
#include <QDate>
#include <QString>
#include <QStringView>
#include <QTime>

#include <optional>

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

// A cell as a list sorts it when its column is clicked: numbers, sizes (in
// bytes) and dates (by their time) by value, texts in the order above. An empty
// cell comes first, then the values, then texts (a cell of a value column that
// holds no value of its kind stays a text, after the values).
class ListSortKey {
public:
    ListSortKey() = default; // an empty cell
    static ListSortKey value(double v); // NaN: empty
    static ListSortKey date(const QDate& date, const QTime& time); // no date: empty
    static ListSortKey text(const QString& text); // "": empty

    // Below, equal to or above 0 as this key sorts before, with or after the other.
    int compare(const ListSortKey& other) const;

private:
    enum class Kind { Empty, Value, Text };
    Kind kind_ = Kind::Empty;
    double value_ = 0;
    std::optional<QCollatorSortKey> text_;
};

// The name of the catalogue collation that sorts the same way
// ("ORDER BY Filename COLLATE LOCALE"); every catalogue connection has it.
inline constexpr const char* kDisplayCollation = "LOCALE";

} // namespace tarnell::text
