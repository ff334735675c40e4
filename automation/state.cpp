// Errors, dates, the per-thread state and the column readers.

#include "automation/private.h"

#include "platform/core/qltshared.h"

#include <QMimeDatabase>

#include <sqlite3.h>

#include <atomic>
#include <cmath>
#include <limits>

namespace TarnellAutomation {

// --- errors -------------------------------------------------------------------

Error::Error(qint32 number, QString description)
    : number_(number), description_(std::move(description)), utf8_(description_.toUtf8())
{
}

Error::Error(const Error& other) = default;
Error& Error::operator=(const Error& other) = default;
Error::~Error() = default;

const char* Error::what() const noexcept { return utf8_.constData(); }

namespace {

QString standardText(qint32 number)
{
    switch (number) {
    case kErrOverflow:
        return QStringLiteral("Overflow");
    case kErrSubscript:
        return QStringLiteral("Subscript out of range");
    case kErrTypeMismatch:
        return QStringLiteral("Type mismatch");
    case kErrInvalidNull:
        return QStringLiteral("Invalid use of Null");
    case kErrClosed:
        return QStringLiteral("Operation is not allowed when the object is closed.");
    default:
        return QStringLiteral("Application-defined or object-defined error");
    }
}

} // namespace

void raise(qint32 number) { throw Error(number, standardText(number)); }

void raise(qint32 number, const QString& description) { throw Error(number, description); }

void raiseNoConnection()
{
    raise(kErrNotOpen, QStringLiteral("Database object isn't created. Please open a database first."));
}

void raiseClosed() { raise(kErrNotOpen, QStringLiteral("The Database is closed.")); }

// --- dates --------------------------------------------------------------------

namespace {

constexpr qint64 kDayZero = 2415019; // the Julian day of 1899-12-30
constexpr double kMsPerDay = 86400000.0;

// Days from 1899-12-30 to a day of the (proleptic) Gregorian calendar, as
// QDate counts them; kNoDay for a day that does not exist (as for QDate, no year 0).
constexpr qint64 kNoDay = std::numeric_limits<qint64>::min();

qint64 gregorianDays(int y, int m, int d)
{
    static constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1 || m < 1 || m > 12 || d < 1)
        return kNoDay;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (d > lengths[m - 1] + (m == 2 && leap ? 1 : 0))
        return kNoDay;
    // Days from 1970-01-01 by eras of 400 years, then from 1899-12-30.
    const qint64 yy = m <= 2 ? y - 1 : y;
    const qint64 era = (yy >= 0 ? yy : yy - 399) / 400;
    const qint64 yoe = yy - era * 400;
    const qint64 doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468 + 25569;
}

Date dayNumber(const QDate& date, const QTime& time)
{
    const double days = double(date.toJulianDay() - kDayZero);
    const double fraction = time.isValid() ? time.msecsSinceStartOfDay() / kMsPerDay : 0.0;
    return days < 0 ? days - fraction : days + fraction;
}

} // namespace

QDateTime toDateTime(Date value)
{
    if (!std::isfinite(value) || value < -657435.0 || value >= 2958466.0) // before 100-01-01 or after 9999-12-31
        return {};
    const double days = std::trunc(value);
    const qint64 ms = qint64(std::llround(std::fabs(value - days) * kMsPerDay));
    const QDate date = QDate::fromJulianDay(kDayZero + qint64(days) + ms / qint64(kMsPerDay));
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(ms % qint64(kMsPerDay))));
}

Date fromDateTime(const QDateTime& value)
{
    if (!value.isValid())
        return 0;
    const QDateTime local = value.toLocalTime();
    return dayNumber(local.date(), local.time());
}

// --- per-thread state -------------------------------------------------------------

namespace modData {

namespace {

std::atomic<quint64> stamps{0};

// Statements kept per connection; a caller changing texts all the time must not
// make the list grow without end.
constexpr std::size_t kKeptStatements = 32;

} // namespace

void CatalogConnection::close()
{
    statements.clear();
    db.close();
}

void State::touch()
{
    connectionStamp = ++stamps;
    // Rows read ahead belong to the connection before.
    fileBatch.reset();
}

State& current()
{
    thread_local State state;
    return state;
}

CatalogConnection& openConnection()
{
    State& state = current();
    if (!state.ThreadConnection)
        raiseNoConnection();
    if (!state.ThreadConnection->db.isOpen())
        raiseClosed();
    return *state.ThreadConnection;
}

int typeIndex(qint16 clsType)
{
    if (clsType < 0 || clsType > 2)
        raise(kErrSubscript);
    return clsType;
}

Query::Query(CatalogConnection& connection, const QString& sql, Dialect dialect)
    : connection_(connection), sql_((dialect == Dialect::Caller ? QStringLiteral("J ") : QStringLiteral("S ")) + sql)
{
    // A statement in use is taken out of the list, so a query running inside
    // another one with the same text gets one of its own.
    auto it = connection_.statements.find(sql_);
    if (it != connection_.statements.end()) {
        statement_ = std::move(it->second);
        connection_.statements.erase(it);
    } else {
        statement_ = dialect == Dialect::Caller ? connection_.db.prepareUserQuery(sql) : connection_.db.prepare(sql);
    }
}

Query::~Query()
{
    if (!statement_.isValid() || !connection_.db.isOpen())
        return;
    statement_.reset();
    sqlite3_clear_bindings(statement_.handle());
    if (connection_.statements.size() >= kKeptStatements)
        connection_.statements.clear();
    connection_.statements.emplace(sql_, std::move(statement_));
}

} // namespace modData

// --- values ----------------------------------------------------------------------

namespace value {

namespace {

qint32 fitLong(double v)
{
    // Whole numbers as stored; fractions round half to even, as the conversion always did.
    const double r = std::nearbyint(v);
    if (!(r >= double(std::numeric_limits<qint32>::min()) && r <= double(std::numeric_limits<qint32>::max())))
        raise(kErrOverflow);
    return qint32(r);
}

double numberFromText(const QString& text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok)
        raise(kErrTypeMismatch);
    return v;
}

} // namespace

qint32 requiredLong(const tarnell::db::Statement& s, int column)
{
    switch (sqlite3_column_type(s.handle(), column)) {
    case SQLITE_NULL:
        raise(kErrInvalidNull);
    case SQLITE_INTEGER: {
        const qint64 v = sqlite3_column_int64(s.handle(), column);
        if (v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
            raise(kErrOverflow);
        return qint32(v);
    }
    case SQLITE_FLOAT:
        return fitLong(sqlite3_column_double(s.handle(), column));
    default:
        return fitLong(numberFromText(s.text(column)));
    }
}

namespace {

// The readers below with the column's type asked for once.
double doubleOfType(const tarnell::db::Statement& s, int column, int type)
{
    switch (type) {
    case SQLITE_NULL:
        raise(kErrInvalidNull);
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        return sqlite3_column_double(s.handle(), column);
    default:
        return numberFromText(s.text(column));
    }
}

Date dateOfType(const tarnell::db::Statement& s, int column, int type)
{
    sqlite3_stmt* st = s.handle();
    switch (type) {
    case SQLITE_NULL:
        raise(kErrInvalidNull);
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        return sqlite3_column_double(st, column); // a day number already
    default:
        break;
    }
    // The stored form "YYYY-MM-DD HH:MM:SS" straight from its bytes (lists of a
    // million files read two dates each); anything else through the general reader.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
    const int n = sqlite3_column_bytes(st, column);
    const auto digits = [&](int at, int count, int& out) {
        out = 0;
        for (int i = at; i < at + count; ++i) {
            if (p[i] < '0' || p[i] > '9')
                return false;
            out = out * 10 + (p[i] - '0');
        }
        return true;
    };
    int y, mo, d, h, mi, sec;
    if (p && n == 19 && p[4] == '-' && p[7] == '-' && p[10] == ' ' && p[13] == ':' && p[16] == ':' && digits(0, 4, y)
        && digits(5, 2, mo) && digits(8, 2, d) && digits(11, 2, h) && digits(14, 2, mi) && digits(17, 2, sec)
        && h < 24 && mi < 60 && sec < 60) {
        const qint64 days = gregorianDays(y, mo, d);
        if (days != kNoDay) {
            const double whole = double(days);
            const double fraction = ((h * 60 + mi) * 60 + sec) * 1000 / kMsPerDay;
            return whole < 0 ? whole - fraction : whole + fraction;
        }
    }
    const QString text = s.text(column);
    QDate date;
    QTime time;
    if (tarnell::db::parseDateParts(text, date, time))
        return dayNumber(date, time);
    const QDateTime other = tarnell::db::parseDateTime(text);
    if (!other.isValid())
        raise(kErrTypeMismatch);
    return dayNumber(other.date(), other.time());
}

} // namespace

double requiredDouble(const tarnell::db::Statement& s, int column)
{
    return doubleOfType(s, column, sqlite3_column_type(s.handle(), column));
}

Date requiredDate(const tarnell::db::Statement& s, int column)
{
    return dateOfType(s, column, sqlite3_column_type(s.handle(), column));
}

QString requiredText(const tarnell::db::Statement& s, int column)
{
    if (s.isNull(column))
        raise(kErrInvalidNull);
    return textOrEmpty(s, column);
}

Date dateOrZero(const tarnell::db::Statement& s, int column)
{
    const int type = sqlite3_column_type(s.handle(), column);
    return type == SQLITE_NULL ? 0 : dateOfType(s, column, type);
}

QString textOrEmpty(const tarnell::db::Statement& s, int column)
{
    // The catalogue keeps its texts in UTF-8: read them as stored, without a
    // conversion buffer of the engine's.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s.handle(), column));
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(s.handle(), column)) : QString();
}

qint32 longOr(const tarnell::db::Statement& s, int column, qint32 ifNull)
{
    return s.isNull(column) ? ifNull : requiredLong(s, column);
}

double sizeThroughText(const tarnell::db::Statement& s, int column)
{
    const int type = sqlite3_column_type(s.handle(), column);
    if (type == SQLITE_NULL)
        raise(kErrTypeMismatch);
    return doubleOfType(s, column, type);
}

} // namespace value

// --- MIME types --------------------------------------------------------------------

QString mimeTypeFor(const QString& fileName)
{
    static const QString unknown = QStringLiteral("exe/x-binary");
    const QString extension = QLTModule::GetExtension(fileName, true);
    // No extension, or one that holds a folder separator, can have no registered type.
    if (extension.size() < 2 || extension.contains(QLatin1Char('/')))
        return unknown;
    static const QMimeDatabase database; // safe to share between threads
    const QMimeType type = database.mimeTypeForFile(QStringLiteral("x") + extension, QMimeDatabase::MatchExtension);
    return type.isValid() && !type.isDefault() ? type.name() : unknown;
}

} // namespace TarnellAutomation
