#pragma once

#include "app/shared/displaytext.h"

#include <QAbstractTableModel>
#include <QDate>
#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tarnell::db {
class Statement;
}

// One found item as the result list shows it and the result cache keeps it:
// 13 texts in this order, and the stored values that the size and the dates
// show, which the list sorts by.
struct SearchResultRecord {
    enum Field {
        FileName, Size, Created, Modified, Version, Ext, Path, DiskId, DiskTitle, DiskSerial, Category, DiskType,
        TrackInfo, FieldCount
    };
    std::array<QString, FieldCount> fields;
    struct Values {
        double bytes = 0; // as the size text shows it: 0 for none or below 0
        DateValue created, modified; // invalid for none, or a stored text that is no date
        bool operator==(const Values&) const = default;
    };
    // None for a record from a cache written without them: it sorts by its texts.
    std::optional<Values> values;

    const QString& operator[](int i) const { return fields[size_t(i)]; }
    QString& operator[](int i) { return fields[size_t(i)]; }
    bool operator==(const SearchResultRecord&) const = default;
};
Q_DECLARE_TYPEINFO(SearchResultRecord, Q_RELOCATABLE_TYPE);

// The texts of the result list.
namespace ResultText {

// QLTModule::FormatBytes of a size above 0, else "0".
QString sizeText(double size);
// The bytes a size text stands for (to the precision it shows); none for a
// text sizeText does not make in this locale.
std::optional<double> bytesOf(const QString& sizeText);
// A count with its digits grouped ("1,234").
QString countText(qint64 count);
// The status line after a search.
QString statusText(qint64 rows, double sqlSeconds, double fillSeconds);
// The status line after the user stopped a search that had found that many rows.
QString stoppedText(qint64 rows);
// The size and date texts of a record that carries its values, written from
// them in the current locale; a date that is none keeps its text (empty, or
// the stored text that is no date). A record without values keeps its texts.
void showValues(SearchResultRecord& record);

} // namespace ResultText

// Reads the rows of a search statement into records, by the field names the
// catalogue engine gives them ("Paths.FileName", "DiskType", "CDS.SerialNo" ...).
// A statement that lacks one of them fails at its first row (kItemNotFound).
class ResultReader {
public:
    explicit ResultReader(const tarnell::db::Statement& statement);
    SearchResultRecord read() const;

private:
    enum Column { Name, Type, Size, Created, Modified, Version, Path, Id, Title, Serial, Category, Track, Count };
    const tarnell::db::Statement& statement_;
    std::array<int, Count> columns_{};
};

class ResultStore;

// The result list: the records in the order they were found (a ResultStore),
// shown sorted by one column: sizes by bytes and dates by time (their stored
// values), disk numbers and serials by value, texts in the order of the user's
// locale (case ignored); equal values keep their order. The texts are made
// when shown.
// Column numbers here count from 0 (the list's sort key).
class ResultModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kColumns = 12;
    // "FileName", "Size" ... "TrackInfo".
    static const QStringList& captions();
    // The record field shown in a column.
    static int fieldOf(int column) { return column <= 10 ? column : SearchResultRecord::TrackInfo; }

    explicit ResultModel(QObject* parent = nullptr);
    ~ResultModel() override;

    void setRecords(const QList<SearchResultRecord>& records);
    // The records of a search, sorted by the sort column; now and then turn()
    // is asked whether to go on (the place to let the window paint and take a
    // Stop). When it answers false the rows stay in the order they were found,
    // the header shows no sort mark and the answer is false.
    bool setStore(ResultStore store, const std::function<bool()>& turn = {});
    void clear();
    // In the order they were found (what the cache keeps). A new search's
    // records come in a store of their own: work that keeps this one (an
    // export) goes on with it.
    const ResultStore& store() const { return *store_; }
    std::shared_ptr<const ResultStore> sharedStore() const { return store_; }
    QList<SearchResultRecord> records() const;
    // The record shown in a row, and one of its texts.
    SearchResultRecord recordAt(int row) const;
    QString text(int row, int column) const;
    // The position (in the order found) of the record shown in a row.
    qsizetype recordOf(int row) const { return qsizetype(order_[size_t(row)]); }

    // Sorts by the column (0-based) ascending (order 0) or descending (1).
    void setSort(int key, int order);
    int sortKey() const { return sortKey_; }
    int sortOrder() const { return sortOrder_; }
    // The header picture of one column (ascending or descending); -1: none.
    void setSortIcon(int column, bool ascending);
    int sortIconColumn() const { return iconColumn_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // The name may be selected and copied in its edit box, never changed.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

private:
    // The store's records in the order found, then sorted by the sort
    // column; false (and in the order found) when turn stopped it.
    bool sortedOrder(const ResultStore& store, std::vector<quint32>& order, const std::function<bool()>& turn) const;
    QIcon iconFor(const QString& diskType) const;

    std::shared_ptr<ResultStore> store_;
    std::vector<quint32> order_;
    int sortKey_ = 0;
    int sortOrder_ = 0;
    int iconColumn_ = -1;
    bool iconAscending_ = true;
    mutable QHash<int, QIcon> icons_;
};
