#pragma once

#include "platform/core/error.h"
#include "platform/jet/jetheader.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <memory>
#include <unordered_map>
#include <vector>

// Reading the tables of a Jet 4 file through libmdb. libmdb trusts the file: a
// damaged or hostile file can make it crash, loop or allocate without bound,
// so the program uses this reader only in its conversion child process, under
// limits (see app/catalogue/jetconvert.h). What this layer checks itself (sizes
// against the page, column counts, long values and their length) fails with
// tarnell::Error. Long values it reads itself, page by page: every piece must
// be a row inside a long-value page that is not flagged deleted, no piece may
// serve two values, nor a page two tables, or the value is damaged.
namespace tarnell::jet {

// A failure that names the rows it concerns itself ("Row 1 of table CDS cannot
// be read: ..."). A long value whose chain runs into a piece of another value
// read later shows its damage only when that value is read: the row named is
// then an earlier one, or both when nothing tells which of the two is broken.
class RowsError : public Error {
public:
    using Error::Error;
};

enum class Type { Boolean, Byte, Integer, Long, Currency, Single, Double, DateTime, Binary, Text, OLE, Memo, GUID, Numeric, Unknown };

struct Column {
    QString name;
    Type type = Type::Unknown;
    int size = 0; // Text: the most characters it holds; Binary: bytes
    bool autonumber = false;
};

struct Table {
    QString name;
    QList<Column> columns;
    qint64 rows = 0;           // as the table's definition counts them
    qint64 lastAutonumber = 0; // the last number the table's identity gave
};

class Reader {
public:
    // Opens a Jet file for reading; anything libmdb does not take is an Error.
    explicit Reader(const QString& path);
    // The same from bytes in memory (the fuzzer's road).
    explicit Reader(const QByteArray& bytes);
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    Format format() const { return format_; }
    // The user tables, in the file's order.
    const QStringList& tables() const { return tables_; }

    // Starts reading a table (name matched without regard to case): its
    // columns, and the row cursor before the first row. One table at a time.
    Table open(const QString& table);
    // Moves to the next row of the open table: false after the last.
    bool next();
    // The current row's value of a column (in the order open() gave): an
    // invalid QVariant for Null; bool for Yes/No; qint64 for Byte, Integer and
    // Long; double for Single, Double, Currency and DateTime (the engine's day
    // count, see dateText); QString for Text, Memo, GUID and Numeric;
    // QByteArray for OLE and Binary.
    const QVariant& value(int column) const { return values_.at(column); }

    // The longest Memo or OLE value read (bytes as stored); longer ones fail.
    void setLongValueLimit(qint64 bytes) { longValueLimit_ = bytes; }

private:
    struct Handle;
    void init(void* mdb);
    void checkLength(qint64 length);
    QVariant readValue(int column, int start, int size, bool isNull);
    QByteArray readLongValue(int column, int start, int size);
    // `from`: the page of the piece that leads to this one; 0 for a value's
    // first piece, which its header names.
    QByteArrayView longValuePiece(quint32 pageRow, int column, quint32 from);
    quint32 placeOf(int column);
    QString decodeText(const char* data, int size);

    std::unique_ptr<Handle> h_;
    QByteArray memory_; // the bytes of a reader made from memory
    Format format_ = Format::NotJet;
    qint64 pages_ = 0;
    // The long-value pieces read: the table each long-value page serves (its
    // definition's page; 0: none yet; made at the first piece), and the value
    // each piece served (by page * 256 + row) since its table was opened.
    std::vector<quint32> pieceOwner_;
    struct Place {
        quint32 table; // its definition's page
        QString tableName;
        QString column;
    };
    QList<Place> places_;
    struct Claim {
        quint32 place; // in places_
        qint64 row;
        bool first; // named by the value's header
        // Reached as a chain is written: by the value's header, or from the
        // page just before it. A piece two values reach belongs to the one
        // that reaches it so, when only one does.
        bool inOrder;
    };
    std::unordered_map<quint32, Claim> claims_;
    quint32 tablePage_ = 0;
    QString tableName_;
    qint64 row_ = 0; // the row being read, from 1
    QStringList tables_;
    QList<Column> columns_;
    QVector<QVariant> values_;
    qint64 longValueLimit_ = qint64(256) << 20;
};

// A date of the engine (days since 1899-12-30; before it, the whole days count
// back and the fraction is the time of day) as the stored form "YYYY-MM-DD
// HH:MM:SS", rounded to the second (the last second of 9999-12-31 stays in
// its day). Empty for a value outside the years 100 to 9999 the engine knows.
QString dateText(double jetDate);

} // namespace tarnell::jet
