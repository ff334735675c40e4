/*
 * Turns the movie blocks of a disk collection into a table of films and that table into one of
 * four printed reports. CreateFilmList reads and unescapes the tags once; FilmListReport then
 * picks a layout and a sorted copy of the rows by the report index. The index carries two choices:
 * its half selects full or compact, its parity the sort by title or by disk number. Layout fields
 * refer to table columns by name, so a column name has to agree between the row fields and both
 * layouts.
 */
#include "moviedescriptor/filmlist.h"

#include "dataobjects/interfaces.h"
#include "moviedescriptor/movieblock.h"
#include "platform/core/displayorder.h"
#include "platform/core/error.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace QLXMovieDescriptor {

using tarnell::report::Control;
using tarnell::report::Font;
using tarnell::report::Layout;
using tarnell::report::Table;

namespace {

// The fields in the order of the row after ID and CATEGORY.
constexpr std::array<const char*, kFieldCount> kRowFields{"DESCRIPTION", "TITLE", "LANGUAGE", "LENGTH",
                                                          "ACTOR",       "DIRECTOR", "YEAR", "COLOR",
                                                          "MEDIA",       "REGION", "SOUNDTYPE", "NOTE"};

// Finds a tag's position in kFields by comparing the text, -1 if it is not there. CreateFilmList
// uses the result as an index without a check, so each name in kRowFields must also be a tag in
// kFields.
int fieldIndex(const char* tag)
{
    for (int i = 0; i < kFieldCount; ++i)
        if (qstrcmp(kFields[i].tag, tag) == 0)
            return i;
    return -1;
}

Control named(Control c, const char* name)
{
    c.name = QString::fromLatin1(name);
    return c;
}

const QString arial = QStringLiteral("Arial");

} // namespace

QStringList FilmListColumns()
{
    // CreateFilmList fills its rows by position in this same order, the two fixed columns and then
    // kRowFields. A column added here needs its value added at the same place there.
    QStringList columns{QStringLiteral("ID"), QStringLiteral("CATEGORY")};
    for (const char* f : kRowFields)
        columns << QString::fromLatin1(f);
    return columns;
}

Table CreateFilmList(const TarnellDataObjects::_kvrDataObjects& disks)
{
    Table films(FilmListColumns());
    const qint32 count = disks.Count();
    for (qint32 i = 0; i < count; ++i) {
        const std::shared_ptr<TarnellDataObjects::_kvrDataObject> disk = disks.GetKVRData(i);
        // A missing disk is passed over, as is one without a movie block below, so the table can
        // have fewer rows than Count() and a row number is not a disk index.
        if (!disk)
            continue;
        const QString description = disk->sDescription();
        if (!HasBlock(description))
            continue;
        QStringList row{QString::number(disk->sID()), disk->sCategory()};
        // The read limit applies to the text while it is still escaped. Escaping swaps one
        // character for one, so cutting first and unescaping afterwards gives the same result as
        // the other way round.
        for (const char* f : kRowFields)
            row << UnEscape(GetTagValue(description, QString::fromLatin1(f), kFields[fieldIndex(f)].readLimit));
        films.addRow(row);
    }
    return films;
}

std::optional<QString> FilmListTitle(int index)
{
    switch (index) {
    case 0: return QStringLiteral("List of movies (Full) (Alphabetic)");
    case 1: return QStringLiteral("List of movies (Full) (Numeric)");
    case 2: return QStringLiteral("List of movies (Compact) (Alphabetic)");
    case 3: return QStringLiteral("List of movies (Compact) (Numeric)");
    default: return std::nullopt;
    }
}

SortField FilmListSortField(int index) { return index % 2 == 0 ? SortField::Title : SortField::ID; }

// Sorts row numbers instead of rows. The order starts as 0 to n-1, is sorted by the chosen key,
// and the rows are then copied in that order into a new table, so films itself stays unchanged.
// With the titles B, C, A the order becomes 2, 0, 1 and row 2 is copied first. An empty table
// gives an empty table with the same columns.
Table SortedFilmList(const Table& films, SortField sort)
{
    const qsizetype n = films.rowCount();
    std::vector<qsizetype> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    if (sort == SortField::Title) {
        const int c = films.column(QStringLiteral("TITLE"));
        // The sort keys are made once per row, since the comparison runs many times. They stay in
        // the original row order while only the row numbers move, so keys[a] belongs to row a
        // throughout the sort.
        std::vector<QCollatorSortKey> keys;
        keys.reserve(order.size());
        for (qsizetype r = 0; r < n; ++r)
            keys.push_back(tarnell::text::displaySortKey(films.value(r, c)));
        std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
            return keys[static_cast<size_t>(a)].compare(keys[static_cast<size_t>(b)]) < 0;
        });
    } else {
        const int c = films.column(QStringLiteral("ID"));
        std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
            // Compared as numbers, disk 9 comes before disk 10; as text it would come after. Text
            // that is not a number counts as 0.
            return films.value(a, c).toLongLong() < films.value(b, c).toLongLong();
        });
    }
    Table sorted(films.columns());
    const int columns = static_cast<int>(films.columns().size());
    for (qsizetype r : order) {
        QStringList row;
        for (int c = 0; c < columns; ++c)
            row << films.value(r, c);
        sorted.addRow(row);
    }
    return sorted;
}

namespace {

// The page header and footer both layouts share.
void addPageBands(Layout& l, int lineLength, int footerHeight)
{
    l.pageHeader.name = QStringLiteral("PageHeader");
    l.pageHeader.height = 600;
    // FilmListReport looks this label up by the name Label6 to put the catalogue title in. It does
    // not check the result, so the label must keep its name and stay in the bands both layouts
    // get.
    Control title = named(tarnell::report::label(QString(), 0, 71, 10410, 425, Font{arial, 15.75, true}), "Label6");
    title.foreColor = QColor(128, 128, 128);
    title.tokens = false; // filled with the catalogue title
    l.pageHeader.controls << title << named(tarnell::report::line(0, 496, lineLength, 0), "Line1");
    l.pageFooter.name = QStringLiteral("PageFooter");
    l.pageFooter.height = footerHeight;
    l.pageFooter.controls << named(tarnell::report::whole(tarnell::report::label(QStringLiteral("Page %p / %P"), 8433,
                                                                                 142, 1935, 240, {}, Qt::AlignRight)),
                                   "Label7");
    l.detail.name = QStringLiteral("List_Detail");
}

} // namespace

// Each film is a title bar above a two-column block, split by the line at 1772. Captions end at 71
// + 1635 = 1706, left of the line, and values start at 1843, right of it. The block ends at 356 +
// 5880 = 6236, so the detail height of 6465 leaves a gap of 229 before the next film.
Layout ListOfMovies1()
{
    using namespace tarnell::report;
    Layout l;
    l.width = 10530;
    addPageBands(l, 10410, 382);
    l.detail.height = 6465;
    QList<Control>& d = l.detail.controls;
    d << named(box(0, 0, 10410, 360, QColor(219, 219, 219)), "Shape3")
      << named(field(QStringLiteral("TITLE"), 71, 71, 10134, 212, Font{arial, 9.75, true}), "Text2")
      << named(box(71, 356, 10335, 5880, QColor(244, 244, 244)), "Shape2")
      << named(line(1772, 354, 0, 5882), "Line2");
    struct Row {
        const char* label;
        const char* caption;
        int labelTop, labelHeight;
        const char* box;
        const char* column;
        int boxTop, boxHeight;
    };
    // The tops are fixed positions within the detail band, so a new row means moving those below
    // it by hand. The last value ends at 3260 + 1842 = 5102 and its caption at 3260 + 2898 = 6158,
    // both inside the block that ends at 6236.
    static constexpr Row rows[] = {
        {"Label8", "ID:", 426, 210, "Text1", "ID", 426, 212},
        {"Label1", "LANGUAGE:", 638, 210, "Text3", "LANGUAGE", 639, 210},
        {"Label2", "LENGTH:", 850, 225, "Text4", "LENGTH", 850, 213},
        {"Label3", "COLOR:", 1063, 210, "Text6", "COLOR", 1063, 210},
        {"Label4", "YEAR:", 1275, 210, "Text7", "YEAR", 1275, 210},
        {"Label10", "MEDIA:", 1488, 210, "Text5", "MEDIA", 1488, 210},
        {"Label11", "CATEGORY:", 1701, 210, "Text8", "CATEGORY", 1701, 212},
        {"Label9", "SOUND TYPE:", 1913, 210, "Text10", "SOUNDTYPE", 1913, 210},
        {"Label12", "REGION:", 2126, 210, "Text11", "REGION", 2126, 225},
        {"Label13", "NOTE:", 2409, 210, "Text12", "NOTE", 2409, 225},
        {"Label14", "ACTORS:", 2692, 210, "Text13", "ACTOR", 2692, 225},
        {"Label15", "DIRECTOR:", 2976, 210, "Text14", "DIRECTOR", 2976, 225},
        {"Label5", "DESCRIPTION:", 3260, 2898, "Text9", "DESCRIPTION", 3260, 1842},
    };
    for (const Row& r : rows) {
        Control caption = named(label(QString::fromLatin1(r.caption), 71, r.labelTop, 1635, r.labelHeight,
                                      Font{arial, 8.25, true}, Qt::AlignRight | Qt::AlignTop),
                                r.label);
        Control value = named(field(QString::fromLatin1(r.column), 1843, r.boxTop, 8355, r.boxHeight,
                                    {}, Qt::AlignLeft | Qt::AlignTop),
                              r.box);
        value.wordWrap = qstrcmp(r.column, "DESCRIPTION") == 0; // the plot runs over several lines, cut at the box
        if (qstrcmp(r.column, "ID") == 0)
            value = whole(value); // the disk number
        d << caption << value;
    }
    return l;
}

// The compact film has the title and disk number in the bar and the other columns in a grid of
// cells below; DESCRIPTION has no place here. The grid ends at 1417 + 355 = 1772, within the
// detail height of 1845.
Layout ListOfMovies2()
{
    using namespace tarnell::report;
    Layout l;
    l.width = 10710;
    addPageBands(l, 10488, 405);
    l.detail.height = 1845;
    QList<Control>& d = l.detail.controls;
    const QColor bar(224, 224, 224);
    Control title = named(field(QStringLiteral("TITLE"), 57, 57, 9435, 255, Font{arial, 12, true}), "Text2");
    // The same grey as the bar, so the field does not stand out as a patch on it.
    title.backColor = bar;
    Control id = named(whole(field(QStringLiteral("ID"), 9581, 57, 825, 255, Font{arial, 12, true}, Qt::AlignRight)), "Text1");
    id.backColor = bar;
    d << named(box(0, 0, 10488, 360, bar), "Shape3") << title << id;
    struct Cell {
        const char* shape;
        int left, top, width, height;
        const char* label;
        const char* caption;
        int labelLeft, labelTop, labelWidth, labelHeight;
        const char* box;
        const char* column;
        int boxLeft, boxTop, boxWidth, boxHeight;
    };
    static constexpr Cell cells[] = {
        {"Shape1", 71, 354, 2622, 355, "Label1", "LANGUAGE:", 142, 354, 2480, 210, "Text3", "LANGUAGE", 213, 496, 2475, 210},
        {"Shape4", 2693, 354, 2197, 355, "Label2", "LENGTH:", 2764, 354, 2055, 213, "Text4", "LENGTH", 2835, 496, 2055, 210},
        {"Shape5", 4890, 354, 3968, 355, "Label11", "CATEGORY:", 4961, 354, 3827, 213, "Text8", "CATEGORY", 5032, 496, 3825, 210},
        {"Shape6", 8858, 354, 1630, 355, "Label12", "REGION:", 8929, 354, 1488, 213, "Text11", "REGION", 9000, 496, 1417, 210},
        {"Shape7", 71, 709, 1346, 354, "Label10", "MEDIA:", 142, 709, 1134, 210, "Text5", "MEDIA", 213, 850, 1133, 210},
        {"Shape11", 1417, 709, 2339, 354, "Label9", "SOUND TYPE:", 1488, 709, 1410, 210, "Text10", "SOUNDTYPE", 1559, 850, 2126, 210},
        {"Shape8", 3756, 709, 992, 354, "Label3", "COLOR:", 3827, 709, 779, 210, "Text6", "COLOR", 3898, 850, 779, 210},
        {"Shape9", 4748, 709, 1063, 354, "Label5", "YEAR:", 4819, 709, 780, 210, "Text9", "YEAR", 4890, 850, 855, 210},
        {"Shape10", 5811, 709, 4677, 354, "Label4", "NOTE:", 5882, 709, 1485, 210, "Text7", "NOTE", 5953, 850, 4455, 210},
        {"Shape13", 71, 1063, 10417, 354, "Label13", "DIRECTOR:", 143, 1063, 1140, 210, "Text13", "DIRECTOR", 214, 1204, 10203, 210},
        {"Shape12", 71, 1417, 10417, 355, "Label8", "ACTORS:", 142, 1417, 1140, 210, "Text12", "ACTOR", 213, 1559, 10204, 210},
    };
    for (const Cell& c : cells) {
        d << named(box(c.left, c.top, c.width, c.height, QColor(244, 244, 244)), c.shape)
          << named(label(QString::fromLatin1(c.caption), c.labelLeft, c.labelTop, c.labelWidth, c.labelHeight,
                         Font{QStringLiteral("Small Fonts"), 6.75, true}),
                   c.label)
          << named(field(QString::fromLatin1(c.column), c.boxLeft, c.boxTop, c.boxWidth, c.boxHeight), c.box);
    }
    return l;
}

tarnell::report::Report FilmListReport(int index, const Table& films, const QString& catalogTitle)
{
    // The index has to be checked before the layout is chosen, because the test there would take a
    // negative index for the full layout and anything from 2 up for the compact one.
    const std::optional<QString> title = FilmListTitle(index);
    if (!title)
        throw tarnell::Error(9, QStringLiteral("Index not found!"));
    // Index 1, for example, gives the full layout sorted by disk number, and index 2 the compact
    // one sorted by title.
    Layout layout = index < 2 ? ListOfMovies1() : ListOfMovies2();
    layout.find(QStringLiteral("Label6"))->text = catalogTitle;
    return tarnell::report::Report(std::move(layout), SortedFilmList(films, FilmListSortField(index)), *title);
}

} // namespace QLXMovieDescriptor
