#include "platform/jet/jetreader.h"

#include "platform/core/error.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <mdbtools.h>

#include <cmath>
#include <cstring>

namespace tarnell::jet {

namespace {

constexpr qint32 kReadError = -2147467259; // the engine's "the file cannot be used"
constexpr int kMemoHeader = MDB_MEMO_OVERHEAD;
constexpr int kOffsetMask = 0x1fff; // a row's place on its page, without the flags
constexpr int kDeletedRow = 0x4000; // the flag of a row deleted from its page
constexpr quint32 kLengthMask = 0x3fffffff; // a long value's length, without its kind
constexpr quint32 kInline = 0x80000000;     // the bytes follow the header in the row
constexpr quint32 kOnePiece = 0x40000000;   // one row of a long-value page; else a chain of them
constexpr qint64 kLastDay = 2958465;        // 9999-12-31 in the engine's day count

[[noreturn]] void fail(const QString& what)
{
    throw Error(kReadError, what);
}

QString nameOf(const char* name)
{
    return QString::fromUtf8(name, qsizetype(strnlen(name, MDB_MAX_OBJ_NAME)));
}

Type typeOf(int code)
{
    switch (code) {
    case MDB_BOOL: return Type::Boolean;
    case MDB_BYTE: return Type::Byte;
    case MDB_INT: return Type::Integer;
    case MDB_LONGINT: return Type::Long;
    case MDB_MONEY: return Type::Currency;
    case MDB_FLOAT: return Type::Single;
    case MDB_DOUBLE: return Type::Double;
    case MDB_DATETIME: return Type::DateTime;
    case MDB_BINARY: return Type::Binary;
    case MDB_TEXT: return Type::Text;
    case MDB_OLE: return Type::OLE;
    case MDB_MEMO: return Type::Memo;
    case MDB_REPID: return Type::GUID;
    case MDB_NUMERIC: return Type::Numeric;
    default: return Type::Unknown;
    }
}

// The bytes a fixed-size value takes; 0 for values of any length.
int fixedSize(Type type)
{
    switch (type) {
    case Type::Byte: return 1;
    case Type::Integer: return 2;
    case Type::Long:
    case Type::Single: return 4;
    case Type::Currency:
    case Type::Double:
    case Type::DateTime: return 8;
    case Type::GUID: return 16;
    case Type::Numeric: return 17;
    default: return 0;
    }
}

} // namespace

struct Reader::Handle {
    MdbHandle* mdb = nullptr;
    MdbTableDef* table = nullptr;
    ~Handle()
    {
        if (table)
            mdb_free_tabledef(table);
        if (mdb)
            mdb_close(mdb);
    }
};

Reader::Reader(const QString& path) : h_(std::make_unique<Handle>())
{
    init(mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS));
    checkLength(QFileInfo(path).size());
}

Reader::Reader(const QByteArray& bytes) : h_(std::make_unique<Handle>()), memory_(bytes)
{
    // libmdb reads the pages from this buffer for as long as it is open.
    init(memory_.isEmpty() ? nullptr : mdb_open_buffer(memory_.data(), size_t(memory_.size()), MDB_NOFLAGS));
    checkLength(memory_.size());
}

void Reader::checkLength(qint64 length)
{
    // The engine's files are whole pages: anything else was cut off.
    if (format_ == Format::Jet4 && length % h_->mdb->fmt->pg_size != 0)
        fail(QStringLiteral("The file is incomplete: it is damaged."));
    if (format_ == Format::Jet4)
        pages_ = length / h_->mdb->fmt->pg_size;
}

Reader::~Reader() = default;

void Reader::init(void* handle)
{
    h_->mdb = static_cast<MdbHandle*>(handle);
    if (!h_->mdb)
        fail(QStringLiteral("The file is not a database of the Windows version, or it is damaged."));
    MdbHandle* mdb = h_->mdb;
    switch (mdb->f->jet_version) {
    case MDB_VER_JET3: format_ = Format::Jet3; return;
    case MDB_VER_JET4: format_ = Format::Jet4; break;
    default: format_ = Format::Later; return;
    }
    // libmdb decodes texts as UCS-2, which has no characters beyond the Basic
    // Multilingual Plane: the engine stores UTF-16, and so it is read.
    if (iconv_t utf16 = iconv_open("UTF-8", "UTF-16LE"); utf16 != iconv_t(-1)) {
        // (libmdb reads through the descriptor it calls "in")
        iconv_close(mdb->iconv_in);
        mdb->iconv_in = utf16;
    }
    if (!mdb_read_catalog(mdb, MDB_TABLE))
        fail(QStringLiteral("The list of tables cannot be read: the file is damaged."));
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (entry && entry->object_type == MDB_TABLE && mdb_is_user_table(entry))
            tables_ << nameOf(entry->object_name);
    }
}

Table Reader::open(const QString& name)
{
    if (format_ != Format::Jet4)
        fail(QStringLiteral("Only files of the Jet 4 format can be read."));
    MdbHandle* mdb = h_->mdb;
    if (h_->table) {
        mdb_free_tabledef(h_->table);
        h_->table = nullptr;
    }
    columns_.clear();
    values_.clear();

    MdbCatalogEntry* entry = nullptr;
    for (unsigned i = 0; i < mdb->num_catalog && !entry; ++i) {
        auto* e = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (e && e->object_type == MDB_TABLE && mdb_is_user_table(e)
            && nameOf(e->object_name).compare(name, Qt::CaseInsensitive) == 0)
            entry = e;
    }
    if (!entry)
        fail(QStringLiteral("There is no table ") + name + QLatin1Char('.'));

    Table table;
    table.name = nameOf(entry->object_name);
    // The definition page also keeps the identity's last number.
    if (mdb_read_pg(mdb, entry->table_pg) == mdb->fmt->pg_size)
        table.lastAutonumber = qint64(quint32(mdb_get_int32(mdb->pg_buf, mdb->fmt->tab_num_rows_offset + 4)));

    MdbTableDef* t = mdb_read_table(entry);
    if (!t)
        fail(QStringLiteral("The definition of table ") + table.name + QStringLiteral(" cannot be read."));
    h_->table = t;
    tablePage_ = quint32(entry->table_pg);
    tableName_ = table.name;
    row_ = 0;
    // A table read again claims its pieces anew.
    std::erase_if(claims_, [this](const auto& c) { return places_[qsizetype(c.second.place)].table == tablePage_; });
    if (!mdb_read_columns(t))
        fail(QStringLiteral("The columns of table ") + table.name + QStringLiteral(" cannot be read."));
    // Rows are taken apart into one field per column, MDB_MAX_COLS at most.
    if (!t->columns || t->num_cols > MDB_MAX_COLS || t->columns->len != t->num_cols)
        fail(QStringLiteral("The definition of table ") + table.name + QStringLiteral(" is damaged."));
    table.rows = t->num_rows;
    for (unsigned i = 0; i < t->num_cols; ++i) {
        const auto* col = static_cast<MdbColumn*>(g_ptr_array_index(t->columns, i));
        Column c;
        c.name = nameOf(col->name);
        c.type = typeOf(col->col_type);
        c.size = c.type == Type::Text ? col->col_size / 2 : col->col_size;
        c.autonumber = col->is_long_auto != 0;
        columns_ << c;
        table.columns << c;
    }
    values_.resize(columns_.size());
    if (mdb_rewind_table(t) != 0)
        fail(QStringLiteral("The rows of table ") + table.name + QStringLiteral(" cannot be read."));
    return table;
}

bool Reader::next()
{
    MdbTableDef* t = h_->table;
    if (!t)
        return false;
    if (!mdb_fetch_row(t))
        return false;
    ++row_;
    MdbHandle* mdb = h_->mdb;
    // libmdb's row values do not tell Null from the empty text: the row is
    // taken apart again through libmdb for the null flags.
    int start = 0;
    size_t length = 0;
    if (t->cur_row < 1 || mdb_find_row(mdb, int(t->cur_row) - 1, &start, &length) != 0)
        fail(QStringLiteral("A row of table ") + nameOf(t->name) + QStringLiteral(" cannot be found."));
    const int pageSize = int(mdb->fmt->pg_size);
    start &= kOffsetMask;
    if (start + qint64(length) > pageSize)
        fail(QStringLiteral("A row of table ") + nameOf(t->name) + QStringLiteral(" is damaged."));
    MdbField fields[MDB_MAX_COLS];
    const int n = mdb_crack_row(t, start, length, fields);
    if (n < 0 || n > columns_.size())
        fail(QStringLiteral("A row of table ") + nameOf(t->name) + QStringLiteral(" is damaged."));
    for (QVariant& v : values_)
        v = QVariant();
    for (int i = 0; i < n; ++i) {
        const MdbField& f = fields[i];
        if (f.colnum < 0 || f.colnum >= columns_.size())
            fail(QStringLiteral("A row of table ") + nameOf(t->name) + QStringLiteral(" is damaged."));
        if (!f.is_null && (f.start < 0 || f.siz < 0 || f.start + qint64(f.siz) > pageSize))
            fail(QStringLiteral("A value in table ") + nameOf(t->name) + QStringLiteral(" is damaged."));
        values_[f.colnum] = readValue(f.colnum, f.start, f.siz, f.is_null);
    }
    return true;
}

QVariant Reader::readValue(int column, int start, int size, bool isNull)
{
    const Column& c = columns_.at(column);
    // A Yes/No value is its null flag: set is Yes.
    if (c.type == Type::Boolean)
        return QVariant(!isNull);
    if (isNull)
        return {};
    MdbHandle* mdb = h_->mdb;
    unsigned char* page = mdb->pg_buf;
    const int fixed = fixedSize(c.type);
    if (fixed > 0 && size < fixed)
        fail(QStringLiteral("The value of ") + c.name + QStringLiteral(" is damaged."));
    switch (c.type) {
    case Type::Byte:
        return QVariant(qint64(page[start]));
    case Type::Integer:
        return QVariant(qint64(qint16(quint16(mdb_get_int16(page, start)))));
    case Type::Long:
        return QVariant(qint64(qint32(quint32(mdb_get_int32(page, start)))));
    case Type::Single:
        return QVariant(double(mdb_get_single(page, start)));
    case Type::Double:
    case Type::DateTime:
        return QVariant(mdb_get_double(page, start));
    case Type::Currency: {
        const quint64 low = quint32(mdb_get_int32(page, start));
        const quint64 high = quint32(mdb_get_int32(page, start + 4));
        return QVariant(double(qint64(low | (high << 32))) / 10000.0);
    }
    case Type::GUID: {
        // The usual form, {8-4-4-4-12}.
        char* text = mdb_uuid_to_string_fmt(page, start, MDB_NOBRACES_4_2_2_2_6);
        const QString value = QLatin1Char('{') + QString::fromLatin1(text) + QLatin1Char('}');
        g_free(text);
        return QVariant(value);
    }
    case Type::Numeric: {
        const auto* col = static_cast<MdbColumn*>(g_ptr_array_index(h_->table->columns, column));
        char* text = mdb_numeric_to_string(mdb, start, col->col_scale, col->col_prec);
        const QString value = QString::fromLatin1(text);
        g_free(text);
        return QVariant(value);
    }
    case Type::Text:
        return QVariant(decodeText(reinterpret_cast<const char*>(page + start), size));
    case Type::Binary:
        return QVariant(QByteArray(reinterpret_cast<const char*>(page + start), size));
    case Type::Memo: {
        const QByteArray raw = readLongValue(column, start, size);
        return QVariant(decodeText(raw.constData(), int(raw.size())));
    }
    case Type::OLE:
        return QVariant(readLongValue(column, start, size));
    case Type::Boolean:
    case Type::Unknown:
        break;
    }
    return QVariant(QByteArray(reinterpret_cast<const char*>(page + start), size));
}

QString Reader::decodeText(const char* data, int size)
{
    if (size <= 0)
        return QString();
    // Two bytes a character at most, or one a byte when compressed: three
    // bytes of UTF-8 each suffice.
    QByteArray out(qsizetype(size) * 3 + 16, Qt::Uninitialized);
    const int n = mdb_unicode2ascii(h_->mdb, data, size_t(size), out.data(), size_t(out.size()));
    return QString::fromUtf8(out.constData(), qBound(0, n, int(out.size())));
}

QByteArray Reader::readLongValue(int column, int start, int size)
{
    const QString& name = columns_.at(column).name;
    if (size < kMemoHeader)
        fail(QStringLiteral("The value of ") + name + QStringLiteral(" is damaged."));
    const unsigned char* header = h_->mdb->pg_buf + start;
    // The header gives the value's kind and its length, which what comes out
    // must have.
    const quint32 kind = qFromLittleEndian<quint32>(header);
    const qint64 length = qint64(kind & kLengthMask);
    const auto tooLong = [&] {
        fail(QStringLiteral("The value of ") + name + QStringLiteral(" is longer than this version can take."));
    };
    if (length > longValueLimit_)
        tooLong();

    QByteArray value;
    if (kind & kInline) {
        value = QByteArray(reinterpret_cast<const char*>(header + kMemoHeader), size - kMemoHeader);
    } else {
        quint32 next = qFromLittleEndian<quint32>(header + 4);
        quint32 from = 0;
        const bool chain = !(kind & kOnePiece);
        do {
            QByteArrayView piece = longValuePiece(next, column, from);
            from = next >> 8;
            next = 0;
            if (chain) {
                // Each piece of a chain begins with the page and row of the next.
                if (piece.size() < 4)
                    fail(QStringLiteral("The value of ") + name
                         + QStringLiteral(" is damaged: a piece of it is cut off."));
                next = qFromLittleEndian<quint32>(piece.data());
                piece = piece.sliced(4);
            }
            if (qint64(value.size()) + piece.size() > longValueLimit_)
                tooLong();
            value.append(piece);
        } while (next != 0 && value.size() <= length);
    }
    if (value.size() != length)
        fail(QStringLiteral("The value of %1 is damaged: %2 of its %3 bytes can be read.")
                 .arg(name)
                 .arg(value.size())
                 .arg(length));
    return value;
}

quint32 Reader::placeOf(int column)
{
    for (qsizetype i = 0; i < places_.size(); ++i) {
        if (places_[i].table == tablePage_ && places_[i].column == columns_.at(column).name)
            return quint32(i);
    }
    places_.append({tablePage_, tableName_, columns_.at(column).name});
    return quint32(places_.size() - 1);
}

// One piece of a long value: the bytes of a row of a long-value page, valid
// until the next page is read. libmdb takes whatever page and row it is
// pointed to; a page of another kind, a row outside its page or deleted, or a
// piece that served another value already (a chain linked into another, or
// into itself) would come out as the value's bytes, with the length still right.
QByteArrayView Reader::longValuePiece(quint32 pageRow, int column, quint32 from)
{
    const QString& name = columns_.at(column).name;
    const auto damaged = [&](const QString& why) {
        fail(QStringLiteral("The value of ") + name + QStringLiteral(" is damaged: ") + why);
    };
    MdbHandle* mdb = h_->mdb;
    const int pageSize = int(mdb->fmt->pg_size);
    const quint32 page = pageRow >> 8;
    const int row = int(pageRow & 0xff);
    if (page == 0 || page >= pages_ || mdb_read_alt_pg(mdb, page) != pageSize)
        damaged(QStringLiteral("it points to page %1, which the file does not have.").arg(page));
    const unsigned char* p = mdb->alt_pg_buf;
    if (p[0] != 0x01 || std::memcmp(p + 4, "LVAL", 4) != 0)
        damaged(QStringLiteral("its page %1 is no long-value page.").arg(page));
    // The row count, then where each row begins; rows fill the page from its
    // end, so a row ends where the one before it begins.
    const int count = int(mdb->fmt->row_count_offset);
    const int rows = qFromLittleEndian<quint16>(p + count);
    const int places = count + 2 + rows * 2;
    if (row >= rows || places > pageSize)
        damaged(QStringLiteral("its page %1 has no row %2.").arg(page).arg(row));
    const quint16 offset = qFromLittleEndian<quint16>(p + count + 2 + row * 2);
    if (offset & kDeletedRow)
        damaged(QStringLiteral("its piece on page %1 is a deleted row.").arg(page));
    const int begin = offset & kOffsetMask;
    const int end = row == 0 ? pageSize : qFromLittleEndian<quint16>(p + count + row * 2) & kOffsetMask;
    if (begin < places || begin > end || end > pageSize)
        damaged(QStringLiteral("its piece on page %1 lies outside the page.").arg(page));

    const Claim claim{placeOf(column), row_, from == 0, from == 0 || from + 1 == page};
    if (const auto taken = claims_.find(pageRow); taken != claims_.end()) {
        const Claim other = taken->second;
        if (other.place == claim.place && other.row == claim.row)
            damaged(QStringLiteral("its chain comes back to its piece on page %1.").arg(page));
        const Place& mine = places_[qsizetype(claim.place)];
        const Place& theirs = places_[qsizetype(other.place)];
        const bool sameTable = theirs.table == mine.table;
        const auto value = [&](const Place& at, const Claim& c) {
            return sameTable ? QStringLiteral("%1 of row %2").arg(at.column).arg(c.row)
                             : QStringLiteral("%1 of row %2 of table %3").arg(at.column).arg(c.row).arg(at.tableName);
        };
        const auto owner = [&](const Place& at, const Claim& c) {
            return QStringLiteral("its piece on page %1 serves another value too (%2, %3).")
                .arg(page)
                .arg(value(at, c), c.first ? QStringLiteral("which begins there")
                                           : QStringLiteral("whose chain goes on there from the page before"));
        };
        if (other.inOrder && !claim.inOrder)
            damaged(owner(theirs, other));
        if (claim.inOrder && !other.inOrder)
            throw RowsError(kReadError, QStringLiteral("Row %1 of table %2 cannot be read: The value of %3 is damaged: ")
                                            .arg(other.row)
                                            .arg(theirs.tableName, theirs.column)
                                            + owner(mine, claim));
        // Nothing tells which of the two chains is broken.
        const QString rows = sameTable
            ? QStringLiteral("Rows %1 and %2 of table %3").arg(other.row).arg(claim.row).arg(mine.tableName)
            : QStringLiteral("Row %1 of table %2 and row %3 of table %4")
                  .arg(other.row)
                  .arg(theirs.tableName)
                  .arg(claim.row)
                  .arg(mine.tableName);
        throw RowsError(kReadError, rows
                                        + QStringLiteral(" cannot be read: The values of %1 and %2 are damaged: both "
                                                         "take the piece on page %3, and one of their chains is broken.")
                                              .arg(value(theirs, other), value(mine, claim))
                                              .arg(page));
    }
    if (pieceOwner_.empty())
        pieceOwner_.assign(size_t(pages_), 0);
    quint32& owner = pieceOwner_[page];
    if (owner != 0 && owner != tablePage_)
        damaged(QStringLiteral("its page %1 serves another value too, of another table.").arg(page));
    owner = tablePage_;
    claims_.emplace(pageRow, claim);
    return QByteArrayView(reinterpret_cast<const char*>(p) + begin, end - begin);
}

QString dateText(double jetDate)
{
    if (!std::isfinite(jetDate))
        return {};
    const double whole = std::trunc(jetDate);
    // Years 100 to 9999: about -657434 to 2958465 days.
    if (whole < -700000.0 || whole > 3000000.0)
        return {};
    qint64 day = qint64(whole);
    qint64 seconds = std::llround(std::fabs(jetDate - whole) * 86400.0);
    if (seconds >= 86400) {
        // The last day the engine knows does not round into a year it does not.
        if (day == kLastDay) {
            seconds = 86399;
        } else {
            seconds -= 86400;
            ++day;
        }
    }
    const QDate date = QDate(1899, 12, 30).addDays(day);
    if (!date.isValid() || date.year() < 100 || date.year() > 9999)
        return {};
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", date.year(), date.month(), date.day(), int(seconds / 3600),
                             int(seconds / 60 % 60), int(seconds % 60));
}

} // namespace tarnell::jet
