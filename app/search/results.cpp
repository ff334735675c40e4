/*
 * Carries search results from the database row to the list on screen. ResultReader turns the
 * statement's current row into a record, whose texts ResultText writes from the stored values;
 * ResultModel shows the records of a ResultStore. The model never moves records to sort them:
 * order_ maps each row to a record number, so it is valid only with the store it was made for, and
 * the two are replaced together. Anything that takes a row has to go through that mapping.
 */
#include "app/search/results.h"

#include "app/search/resultstore.h"

#include "app/controls/plainlabel.h"
#include "app/shared/displaytext.h"
#include "app/shared/imagelist.h"
#include "app/toolkit/qltmodule.h"
#include "platform/db/database.h"
#include "platform/db/jetsql.h"
#include "platform/settings/valueforms.h"

#include <sqlite3.h>

#include <QApplication>
#include <QLocale>
#include <QStyle>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace ResultText {

// A size of 0, a negative one and NaN all give "0", which bytesOf() knows as a special case
// because it has no unit.
QString sizeText(double size)
{
    return size > 0 ? QLTModule::FormatBytes(size) : QStringLiteral("0");
}

// Goes back from a shown size to bytes: "1.5 MB" gives 1572864 where the locale writes a decimal
// point. The text was rounded for display, so the result can differ from the real size. A text of
// another form gives nothing, which is not the same as 0.
std::optional<double> bytesOf(const QString& text)
{
    if (text == QLatin1String("0"))
        return 0.0;
    // The last blank parts number and unit, so blanks within the number stay with it. At 0 or
    // below there is no number in front.
    const qsizetype blank = text.lastIndexOf(QLatin1Char(' '));
    if (blank <= 0)
        return std::nullopt;
    static const std::pair<const char*, double> units[] = {
        {"Bytes", 1.0}, {"KB", 1024.0}, {"MB", 1024.0 * 1024.0}, {"GB", 1024.0 * 1024.0 * 1024.0}};
    const QStringView unit = QStringView(text).mid(blank + 1);
    for (const auto& [name, factor] : units) {
        if (unit == QLatin1String(name)) {
            bool ok = false;
            // Reads by the current locale, so a text written under another one may fail or give a
            // different number.
            const double n = QLocale().toDouble(QStringView(text).left(blank), &ok);
            if (ok && std::isfinite(n))
                return n * factor;
            return std::nullopt;
        }
    }
    return std::nullopt;
}

QString countText(qint64 count) { return QLocale().toString(count); }

// The first time is the sum of the other two: 0.5 and 0.25 seconds show as 0.75, 0.50 and 0.25, in
// the locale's own notation.
QString statusText(qint64 rows, double sqlSeconds, double fillSeconds)
{
    if (rows <= 0)
        return QStringLiteral(" No match found.");
    const QLocale locale;
    return QLatin1Char(' ') + countText(rows) + QStringLiteral(" matching records found. Time:")
        + locale.toString(sqlSeconds + fillSeconds, 'f', 2) + QStringLiteral(" seconds. (SQL:")
        + locale.toString(sqlSeconds, 'f', 2) + QStringLiteral(", VISUALIZATION:") + locale.toString(fillSeconds, 'f', 2)
        + QLatin1Char(')');
}

QString stoppedText(qint64 rows)
{
    return QStringLiteral(" Search stopped. ")
        + (rows <= 0 ? QStringLiteral("No match found.")
                     : countText(rows) + QStringLiteral(" matching records found until then."));
}

// The size text is always replaced, a date text only when the value is a date. That is how a
// stored text that is no date stays visible. Without values the record keeps all its texts.
void showValues(SearchResultRecord& record)
{
    if (!record.values)
        return;
    const SearchResultRecord::Values& v = *record.values;
    record[SearchResultRecord::Size] = sizeText(v.bytes);
    if (v.created.isValid())
        record[SearchResultRecord::Created] = DisplayText::generalDate(v.created);
    if (v.modified.isValid())
        record[SearchResultRecord::Modified] = DisplayText::generalDate(v.modified);
}

} // namespace ResultText

// --- reading rows ----------------------------------------------------------------------

ResultReader::ResultReader(const tarnell::db::Statement& statement) : statement_(statement)
{
    // The order has to match the constants that read() uses as indexes into columns_. The names
    // are looked up once for the statement, not again for every row.
    static const char* const names[Count] = {"Paths.FileName", "DiskType", "Size",     "CreatedDate",
                                             "ModifiedDate",   "FileVersion", "Paths.Path", "nID",
                                             "CDS.Title",      "CDS.SerialNo", "CATEGORY", "Paths.TRACKINFO"};
    for (int i = 0; i < Count; ++i)
        columns_[size_t(i)] = tarnell::db::jetsql::fieldIndex(statement, QString::fromLatin1(names[i]));
}

// Reads the row the statement stands on; stepping is up to the caller.
SearchResultRecord ResultReader::read() const
{
    sqlite3_stmt* s = statement_.handle();
    const auto text = [s](int column) {
        // The text is fetched before its byte count, so that the count belongs to the UTF-8 form.
        // NULL gives a null string.
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
        return p ? QString::fromUtf8(p, sqlite3_column_bytes(s, column)) : QString();
    };
    // Also accepts a number stored as text. The flag tells a real 0 from a NULL or a text that is
    // no number, since all of them return 0.
    const auto number = [&](int column, bool& isNumber) {
        switch (sqlite3_column_type(s, column)) {
        case SQLITE_INTEGER:
        case SQLITE_FLOAT:
            isNumber = true;
            return sqlite3_column_double(s, column);
        case SQLITE_NULL:
            isNumber = false;
            return 0.0;
        default: {
            bool ok = false;
            const double v = text(column).trimmed().toDouble(&ok);
            isNumber = ok;
            return ok ? v : 0.0;
        }
        }
    };
    SearchResultRecord r;
    // Every record read here has values, which the result cache needs from all records to store
    // its values tail.
    SearchResultRecord::Values& values = r.values.emplace();
    // The date's text as stored stays only when it is no date.
    const auto date = [&](int column, DateValue& value) {
        // NULL leaves the value invalid and the text empty. A valid date gives an empty text too,
        // but showValues() fills that in at the end.
        if (sqlite3_column_type(s, column) == SQLITE_NULL)
            return QString();
        const QString t = text(column);
        value = DisplayText::dateFromStored(t);
        return value.isValid() ? QString() : t;
    };

    r[SearchResultRecord::FileName] = text(columns_[Name]);
    {
        // The number at the start of the size's text, as the engine would give it.
        double size = 0;
        // The type is asked for before the text, because SQLite leaves a column's type undefined
        // once the value has been converted.
        const int type = sqlite3_column_type(s, columns_[Size]);
        if (type == SQLITE_INTEGER || type == SQLITE_FLOAT)
            size = sqlite3_column_double(s, columns_[Size]);
        else if (type != SQLITE_NULL)
            size = tarnell::settings::leadingValue(text(columns_[Size]));
        // Negative sizes, and NaN through the failed comparison, become 0.
        values.bytes = size > 0 ? size : 0;
    }
    r[SearchResultRecord::Created] = date(columns_[Created], values.created);
    r[SearchResultRecord::Modified] = date(columns_[Modified], values.modified);
    r[SearchResultRecord::Version] = text(columns_[Version]);
    // Taken from the file name in the record, so that has to be set first.
    r[SearchResultRecord::Ext] = QLTModule::GetExtension(r[SearchResultRecord::FileName], false);
    r[SearchResultRecord::Path] = text(columns_[Path]);
    {
        bool isNumber = false;
        // A numeric ID is rounded to a whole number and formatted; any other text is shown as
        // stored.
        const double id = number(columns_[Id], isNumber);
        r[SearchResultRecord::DiskId] = isNumber ? DisplayText::fourDigits(qint64(std::llround(id)))
                                                 : text(columns_[Id]);
    }
    r[SearchResultRecord::DiskTitle] = text(columns_[Title]);
    r[SearchResultRecord::DiskSerial] = text(columns_[Serial]);
    r[SearchResultRecord::Category] = text(columns_[Category]);
    r[SearchResultRecord::DiskType] = text(columns_[Type]);
    r[SearchResultRecord::TrackInfo] = text(columns_[Track]);
    // Comes last, because it writes the size and date texts from the values gathered above.
    ResultText::showValues(r);
    return r;
}

// --- the list's model ------------------------------------------------------------------

const QStringList& ResultModel::captions()
{
    // The order is the column order of the list. The disk type is a field of the record but has no
    // column; it only chooses the icon in the first one.
    static const QStringList c = {QStringLiteral("FileName"), QStringLiteral("Size"),      QStringLiteral("Created"),
                                  QStringLiteral("Modified"), QStringLiteral("Version"),   QStringLiteral("Ext."),
                                  QStringLiteral("Path"),     QStringLiteral("Disk ID"),   QStringLiteral("Disk Title"),
                                  QStringLiteral("Disk Serial"), QStringLiteral("Category"), QStringLiteral("TrackInfo")};
    return c;
}

// Starts with an empty store, so the other methods can use store_ without testing for null.
ResultModel::ResultModel(QObject* parent) : QAbstractTableModel(parent), store_(std::make_shared<ResultStore>()) {}

ResultModel::~ResultModel() = default;

void ResultModel::setRecords(const QList<SearchResultRecord>& records)
{
    ResultStore store;
    for (const SearchResultRecord& r : records)
        store.append(r);
    setStore(std::move(store));
}

// Replaces all records and sorts them by the current key; turn is handed on to the sort. Returns
// what the sort returned: on false the new records are shown all the same, but the sort arrow
// goes, because the rows can't be said to follow the key.
bool ResultModel::setStore(ResultStore store, const std::function<bool()>& turn)
{
    // Sorted while the rows shown before stay as they are.
    std::vector<quint32> order;
    // Must run before the store is moved into the model below.
    const bool sorted = sortedOrder(store, order, turn);
    beginResetModel();
    // Store and order change inside the same reset, so a view never reads an order that belongs to
    // other records.
    store_ = std::make_shared<ResultStore>(std::move(store));
    order_.swap(order);
    if (!sorted)
        iconColumn_ = -1;
    endResetModel();
    if (!sorted)
        Q_EMIT headerDataChanged(Qt::Horizontal, 0, kColumns - 1);
    return sorted;
}

void ResultModel::clear() { setStore(ResultStore()); }

QList<SearchResultRecord> ResultModel::records() const { return store_->toList(); }

SearchResultRecord ResultModel::recordAt(int row) const { return store_->record(recordOf(row)); }

QString ResultModel::text(int row, int column) const { return store_->text(recordOf(row), fieldOf(column)); }

void ResultModel::setSort(int key, int order)
{
    // A key outside the columns changes nothing; a stored custom layout can bring in any number.
    if (key < 0 || key >= kColumns)
        return;
    sortKey_ = key;
    // Every order other than 0 means descending.
    sortOrder_ = order == 0 ? 0 : 1;
    std::vector<quint32> sorted;
    // Sorted into a separate vector first, so only a swap is left between the two layout signals.
    // An empty turn is passed here.
    sortedOrder(*store_, sorted, {});
    layoutAboutToBeChanged();
    order_.swap(sorted);
    layoutChanged();
}

bool ResultModel::sortedOrder(const ResultStore& store, std::vector<quint32>& order,
                              const std::function<bool()>& turn) const
{
    // From the order of finding, so equal texts keep it.
    order.resize(size_t(store.size()));
    // Starts at 0, 1, 2 and so on each time, not from the order shown now, so sorting by one
    // column and then another does not carry the first order over.
    std::iota(order.begin(), order.end(), quint32(0));
    return store.sort(order, fieldOf(sortKey_), sortOrder_ != 0, turn);
}

void ResultModel::setSortIcon(int column, bool ascending)
{
    // Only sets the arrow and does not sort; setSort() in turn leaves the arrow alone, so a caller
    // that wants both has to call both. A column of -1 matches no section and shows no arrow.
    iconColumn_ = column;
    iconAscending_ = ascending;
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, kColumns - 1);
}

// A table has no rows below a cell, so a valid parent gives 0, as in columnCount().
int ResultModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(order_.size()); }

int ResultModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QIcon ResultModel::iconFor(const QString& diskType) const
{
    const int index = GetIconIndexFromText(diskType);
    // Each icon is made once and kept by its index, so disk types that share an index share the
    // icon, and painting rows does not load it again.
    auto it = icons_.find(index);
    if (it == icons_.end())
        it = icons_.insert(index, ImageList1::icon(index));
    return *it;
}

QVariant ResultModel::data(const QModelIndex& index, int role) const
{
    // A view may still ask with an index from before the list shrank; such a row gets an empty
    // answer and never reaches the order.
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= kColumns)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return text(index.row(), index.column());
    case Qt::ToolTipRole:
        return tarnell::controls::plainToolTip(text(index.row(), index.column()));
    case Qt::DecorationRole:
        // Only the first column has an icon, chosen by the disk type of the record behind the row.
        return index.column() == 0 ? QVariant(iconFor(store_->diskType(recordOf(index.row())))) : QVariant();
    case Qt::TextAlignmentRole:
        // Column 1 is the size; it is aligned right, and its header likewise in headerData().
        return index.column() == 1 ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    default:
        return {};
    }
}

QVariant ResultModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumns)
        return {};
    if (role == Qt::DisplayRole)
        return captions().at(section);
    if (role == Qt::DecorationRole && section == iconColumn_)
        return QApplication::style()->standardIcon(iconAscending_ ? QStyle::SP_ArrowUp : QStyle::SP_ArrowDown);
    if (role == Qt::TextAlignmentRole && section == 1)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags ResultModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // An editor can open on the file name and gets its text through EditRole, but setData()
    // refuses every change, so the records stay as they were found.
    if (index.isValid() && index.column() == 0)
        f |= Qt::ItemIsEditable;
    return f;
}

bool ResultModel::setData(const QModelIndex&, const QVariant&, int) { return false; }
