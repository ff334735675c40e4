/*
 * Gives a SQLite connection a set of text, date, conditional and formatting functions under names
 * starting with "jet_", and translates the names users write into those. One table drives both:
 * registration passes each row to SQLite as user data, and a shared entry point finds the row
 * again, checks the argument count, runs the row's body and turns a thrown Failure into the
 * statement's error. Bodies read their arguments through a few converters for text, numbers and
 * moments, and settle Null before converting. Formatting is the largest part: a pattern is split
 * into pieces, then read either as a date pattern or as a number pattern.
 */
#include "platform/db/jetdialect.h"

#include "platform/core/datetext.h"
#include "platform/db/database.h"

#include <sqlite3.h>

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <optional>

namespace tarnell::db::jet {

namespace {

// A failure inside a function, reported as the statement's error.
struct Failure {
    QString message;
};

// These three throw, so they may be used only below call(), which catches Failure; a C++ exception
// must not travel through SQLite's own C frames.
[[noreturn]] void invalidCall() { throw Failure{QStringLiteral("Invalid procedure call or argument")}; }
[[noreturn]] void invalidNull() { throw Failure{QStringLiteral("Invalid use of Null")}; }
[[noreturn]] void mismatch() { throw Failure{QStringLiteral("Data type mismatch in criteria expression.")}; }

bool isNull(sqlite3_value* v) { return sqlite3_value_type(v) == SQLITE_NULL; }

QString textOf(sqlite3_value* v)
{
    // The text is fetched before its byte count: sqlite3_value_text may convert the value to
    // UTF-8, and sqlite3_value_bytes then gives the length of that converted text. A null pointer
    // becomes a null QString.
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return p ? QString::fromUtf8(p, sqlite3_value_bytes(v)) : QString();
}

// A number given as a number or as text that reads as one.
std::optional<double> numberOf(sqlite3_value* v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        return sqlite3_value_double(v);
    case SQLITE_TEXT: {
        bool ok = false;
        const double d = textOf(v).trimmed().toDouble(&ok);
        if (ok)
            return d;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// A whole-number argument: halves round to the even neighbour, as the engine
// converts.
qint64 wholeNumber(sqlite3_value* v)
{
    // Null has its own message, so it is sorted out before numberOf, which would report it as just
    // another value that is not a number.
    if (isNull(v))
        invalidNull();
    const std::optional<double> d = numberOf(v);
    // The limit is tested before rounding and is the same on both sides, so 2147483647.4 is
    // refused although it would round into range. Testing for finite values here also keeps the
    // cast below defined.
    if (!d || !std::isfinite(*d) || std::fabs(*d) > 2147483647.0)
        mismatch();
    // In the default rounding mode 2.5 gives 2 and 3.5 gives 4. -0.5 gives 0, so callers that
    // refuse negative counts accept it.
    return qint64(std::nearbyint(*d));
}

void resultText(sqlite3_context* ctx, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once, which is needed because utf8 is gone
    // when this returns. A null QString ends up as empty text, not as Null; bodies that want Null
    // must set it themselves.
    sqlite3_result_text64(ctx, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// --- dates -----------------------------------------------------------------------------

const QDate kDayZero(1899, 12, 30);

struct Moment {
    QDate date;
    QTime time;
};

// The whole part counts days from kDayZero and the fraction is the time of day, which runs forward
// for negative serials too: -1.25 is 29 December 1899 at 06:00, not 18:00.
std::optional<Moment> fromSerial(double serial)
{
    // The engine's dates: 1 January 100 to 31 December 9999.
    if (!std::isfinite(serial) || serial < -657434.0 || serial >= 2958466.0)
        return std::nullopt;
    const double days = std::trunc(serial);
    const double fraction = std::fabs(serial - days);
    // Rounding can reach a full day: 1.9999999999 gives 86400000 ms. The quotient then adds one
    // day and the remainder leaves midnight, where the time alone would have wrapped round within
    // the old day.
    const qint64 ms = std::llround(fraction * 86400000.0);
    return Moment{kDayZero.addDays(qint64(days) + ms / 86400000), QTime(0, 0).addMSecs(int(ms % 86400000))};
}

// A stored date text or a date serial number; nullopt for anything else.
std::optional<Moment> momentOf(sqlite3_value* v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        return fromSerial(sqlite3_value_double(v));
    case SQLITE_TEXT: {
        Moment m;
        if (parseDateParts(textOf(v), m.date, m.time))
            return m;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

QString storedForm(const QDate& date, const QTime& time) { return formatDateParts(date, time); }

// --- Format -----------------------------------------------------------------------------

// A pattern read as its parts: quoted text and \c are literal.
struct Piece {
    // A piece that is not literal holds exactly one character. formatDate relies on this when it
    // counts pieces to measure a run or match a word.
    bool literal;
    QString text;
};

QList<Piece> piecesOf(const QString& format)
{
    QList<Piece> out;
    const auto addLiteral = [&](const QString& t) {
        // Neighbouring literals merge into one piece. An empty quoted text still adds a piece
        // after a pattern character, so it separates two runs of the same letter.
        if (!out.isEmpty() && out.last().literal)
            out.last().text += t;
        else
            out.append({true, t});
    };
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('"')) {
            const qsizetype end = format.indexOf(QLatin1Char('"'), i + 1);
            // An unclosed quote takes everything up to the end of the pattern. Otherwise i is left
            // on the closing quote and the loop steps past it.
            addLiteral(format.mid(i + 1, (end < 0 ? format.size() : end) - i - 1));
            i = end < 0 ? format.size() : end;
        } else if (c == QLatin1Char('\\')) {
            // A backslash at the very end has nothing to protect and is dropped.
            if (i + 1 < format.size())
                addLiteral(format.at(++i));
        } else {
            out.append({false, QString(c)});
        }
    }
    return out;
}

bool hasDigitPlaceholder(const QList<Piece>& pieces)
{
    for (const Piece& p : pieces) {
        if (!p.literal && (p.text == QLatin1String("0") || p.text == QLatin1String("#")))
            return true;
    }
    return false;
}

QString twoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

// Walks the pieces once. Each step takes a literal, an AM/PM word, or a run of one letter whose
// length chooses the form: "dd-mmm-yy" is read as dd, "-", mmm, "-", yy. Names of days and months
// come from the default locale.
QString formatDate(const Moment& m, const QString& format)
{
    const QLocale locale;
    const QList<Piece> pieces = piecesOf(format);
    bool twelveHours = false;
    // This has to be known before the walk, as the hour usually stands before its mark: at 15:05
    // "hh:nn AM/PM" must already write 03 when it reaches hh.
    for (const char* ampm : {"AM/PM", "A/P", "AMPM"}) {
        if (format.contains(QLatin1String(ampm), Qt::CaseInsensitive))
            twelveHours = true;
    }
    QString out;
    // Decides whether m means minutes or the month. An hour sets it and the other date and time
    // letters clear it, while separators, literals and AM/PM marks leave it alone, so in "h:mm"
    // the m is still minutes after the colon.
    bool afterHour = false;
    for (qsizetype i = 0; i < pieces.size();) {
        if (pieces[i].literal) {
            out += pieces[i++].text;
            continue;
        }
        const QChar c = pieces[i].text.at(0);
        // "AM/PM", "A/P" and "AMPM" in the case they are written in.
        const auto word = [&](const char* w) {
            const qsizetype n = qsizetype(qstrlen(w));
            if (i + n > pieces.size())
                return false;
            for (qsizetype k = 0; k < n; ++k) {
                if (pieces[i + k].literal || pieces[i + k].text.compare(QLatin1String(w + k, 1), Qt::CaseInsensitive) != 0)
                    return false;
            }
            return true;
        };
        const bool pm = m.time.hour() >= 12;
        // The words are tried before the single letters; otherwise the M of "AM/PM" would be read
        // as a month. The case of the first letter decides the case of the whole mark.
        if (word("AM/PM")) {
            const bool lower = c.isLower();
            out += QLatin1String(pm ? (lower ? "pm" : "PM") : (lower ? "am" : "AM"));
            i += 5;
            continue;
        }
        if (word("A/P")) {
            const bool lower = c.isLower();
            out += QLatin1String(pm ? (lower ? "p" : "P") : (lower ? "a" : "A"));
            i += 3;
            continue;
        }
        if (word("AMPM")) {
            out += pm ? locale.pmText() : locale.amText();
            i += 4;
            continue;
        }
        const QChar l = c.toLower();
        qsizetype n = 1;
        // Case does not break a run, so "Dd" counts as two.
        while (i + n < pieces.size() && !pieces[i + n].literal && pieces[i + n].text.at(0).toLower() == l)
            ++n;
        const QDate& d = m.date;
        const QTime& t = m.time;
        // Characters outside ASCII become 0 and reach the default branch; cutting them down to a
        // char could make one look like a pattern letter.
        const char letter = l.unicode() < 128 ? char(l.unicode()) : 0;
        switch (letter) {
        case 'd':
            if (n == 1)
                out += QString::number(d.day());
            else if (n == 2)
                out += twoDigits(d.day());
            else if (n == 3)
                out += locale.dayName(d.dayOfWeek(), QLocale::ShortFormat);
            else if (n == 4)
                out += locale.dayName(d.dayOfWeek(), QLocale::LongFormat);
            else
                out += n == 5 ? tarnell::text::shortDate(d) : locale.toString(d, QLocale::LongFormat);
            afterHour = false;
            break;
        case 'm':
            if (afterHour && n <= 2) {
                out += n == 1 ? QString::number(t.minute()) : twoDigits(t.minute());
            } else if (n == 1) {
                out += QString::number(d.month());
            } else if (n == 2) {
                out += twoDigits(d.month());
            } else {
                out += locale.monthName(d.month(), n == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
            }
            afterHour = false;
            break;
        case 'y':
            // A single y is the day of the year, yy the last two digits of the year, and three or
            // more the year in at least four digits.
            if (n == 1)
                out += QString::number(d.dayOfYear());
            else if (n == 2)
                out += twoDigits(d.year() % 100);
            else
                out += QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0'));
            afterHour = false;
            break;
        case 'q':
            // Months 1 to 3 give 1 and months 4 to 6 give 2: for May, (5 - 1) / 3 + 1 = 2.
            out += QString::number((d.month() - 1) / 3 + 1);
            afterHour = false;
            break;
        case 'w':
            if (n == 1) {
                out += QString::number(d.dayOfWeek() % 7 + 1); // Sunday is 1
            } else {
                // Weeks start on Sunday; the week of 1 January is the first.
                const int jan1 = QDate(d.year(), 1, 1).dayOfWeek() % 7; // Sunday 0
                // Adding jan1 counts the days of the first week that belong to the year before. 1
                // January 2024 was a Monday, so jan1 is 1: Saturday the 6th gives (5 + 1) / 7 + 1
                // = 1 and Sunday the 7th gives (6 + 1) / 7 + 1 = 2.
                out += QString::number((d.dayOfYear() - 1 + jan1) / 7 + 1);
            }
            afterHour = false;
            break;
        case 'h': {
            int h = t.hour();
            if (twelveHours) {
                // Midnight and noon both come out as 0 here and are shown as 12; 15 becomes 3.
                h %= 12;
                if (h == 0)
                    h = 12;
            }
            out += n == 1 ? QString::number(h) : twoDigits(h);
            afterHour = true;
            break;
        }
        case 'n':
            out += n == 1 ? QString::number(t.minute()) : twoDigits(t.minute());
            afterHour = false;
            break;
        case 's':
            out += n == 1 ? QString::number(t.second()) : twoDigits(t.second());
            afterHour = false;
            break;
        case 'c':
            out += tarnell::text::generalDate(d, t);
            break;
        default:
            // Separators and unknown letters are written as typed, the whole run with its own
            // case. afterHour is left as it is, which "hh:mm" depends on.
            for (qsizetype k = 0; k < n; ++k)
                out += pieces[i + k].text;
            break;
        }
        i += n;
    }
    return out;
}

// The names here and in isNamedDate must stay the same set: format() calls this only for names
// that one accepts, and a name missing here would turn the value into an empty text.
QString namedDate(const Moment& m, const QString& name)
{
    const QLocale locale;
    const auto is = [&](const char* n) { return name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0; };
    if (is("General Date"))
        return tarnell::text::generalDate(m.date, m.time);
    if (is("Long Date"))
        return locale.toString(m.date, QLocale::LongFormat);
    if (is("Medium Date"))
        return formatDate(m, QStringLiteral("dd-mmm-yy"));
    if (is("Short Date"))
        return tarnell::text::shortDate(m.date);
    if (is("Long Time"))
        return tarnell::text::longTime(m.time);
    if (is("Medium Time"))
        return formatDate(m, QStringLiteral("hh:nn AM/PM"));
    if (is("Short Time"))
        return formatDate(m, QStringLiteral("hh:nn"));
    return {};
}

bool isDigitPlace(const Piece& p) { return !p.literal && (p.text == QLatin1String("0") || p.text == QLatin1String("#")); }
bool isGroupMark(const Piece& p) { return !p.literal && p.text == QLatin1String(","); }

// One section of a number pattern, for a value that is not negative. Between
// the digits, characters other than the digit places, "." and "," stand for
// themselves ("###-####").
QString formatNumberSection(double value, const QList<Piece>& pieces)
{
    const QLocale locale;
    // The first and last digit places bound the number. Pieces outside them are written as plain
    // text, a comma or a percent sign included; point stays -1 until a decimal point is found.
    qsizetype first = -1, last = -1, point = -1;
    bool percent = false, grouping = false;
    for (qsizetype k = 0; k < pieces.size(); ++k) {
        const Piece& p = pieces[k];
        if (p.literal)
            continue;
        if (p.text == QLatin1String("0") || p.text == QLatin1String("#")) {
            if (first < 0)
                first = k;
            last = k;
        } else if (p.text == QLatin1String("%")) {
            percent = true;
        }
    }
    if (percent)
        value *= 100;
    if (first < 0) { // no digits: only its texts
        QString out;
        for (const Piece& p : pieces)
            out += p.text;
        return out;
    }
    int intZeros = 0, decMax = 0, decMin = 0;
    for (qsizetype k = first; k <= last; ++k) {
        const Piece& p = pieces[k];
        if (p.literal)
            continue;
        if (p.text == QLatin1String(".") && point < 0) {
            point = k;
        } else if (p.text == QLatin1String(",") && point < 0) {
            // Only a comma between digit places and before the point asks for grouping. Its exact
            // position does not matter, as groups are always three digits.
            grouping = true;
        } else if (p.text == QLatin1String("0") || p.text == QLatin1String("#")) {
            if (point < 0) {
                intZeros += p.text == QLatin1String("0");
            } else {
                ++decMax;
                // The last "0" after the point fixes how many decimals are shown at least.
                // "0.0#0#" gives decMax 4 and decMin 3, so 1.5 is first "1.5000" and is then cut
                // to "1.500".
                if (p.text == QLatin1String("0"))
                    decMin = decMax;
            }
        }
    }
    // A point right after the last digit still belongs to the number.
    if (point < 0 && last + 1 < pieces.size() && !pieces[last + 1].literal && pieces[last + 1].text == QLatin1String(".")) {
        // Moving last onto the point keeps the closing loop from writing the point a second time:
        // 5 under "0." gives "5.".
        point = last + 1;
        last = point;
    }

    // A double holds no more digits than these; further places show "0" or nothing.
    const QString fixed = QString::number(value, 'f', std::min(decMax, 20));
    const qsizetype dot = fixed.indexOf(QLatin1Char('.'));
    QString integer = dot < 0 ? fixed : fixed.left(dot);
    QString fraction = dot < 0 ? QString() : fixed.mid(dot + 1);
    while (fraction.size() > decMin && fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    // A lone zero is dropped and comes back only if the pattern has a "0" before the point: 0.5 is
    // ".50" under "#.00" and "0.50" under "0.00".
    if (integer == QLatin1String("0"))
        integer.clear();
    while (integer.size() < intZeros)
        integer.prepend(QLatin1Char('0'));
    if (grouping) {
        // Going from right to left keeps the positions still to come valid after each insertion:
        // 1234567 is split at 4, then at 1. The zero padding is already there and is grouped too,
        // so 5 under "0,000" gives "0005" and then "0" and "005" around the separator.
        for (qsizetype at = integer.size() - 3; at > 0; at -= 3)
            integer.insert(at, locale.groupSeparator());
    }

    QString out;
    for (qsizetype k = 0; k < first; ++k)
        out += pieces[k].text;
    if (grouping) {
        // A grouped number is written as one block, and other characters found among its digit
        // places follow it.
        out += integer;
        for (qsizetype k = first; k <= last && (point < 0 || k < point); ++k) {
            if (!isDigitPlace(pieces[k]) && !isGroupMark(pieces[k]))
                out += pieces[k].text;
        }
    } else {
        // Digits fill the placeholders from the right; the first one takes
        // every digit left over.
        QList<qsizetype> places;
        for (qsizetype k = first; k <= last && (point < 0 || k < point); ++k) {
            if (isDigitPlace(pieces[k]))
                places.append(k);
        }
        QHash<qsizetype, QString> digitAt;
        qsizetype d = integer.size();
        // Under "###-####" 5551234 gives "555-1234", and 95551234 gives "9555-1234", as the first
        // place receives "95". With 12 only the last two places are filled; the others have no
        // digit and write nothing, which leaves "-12".
        for (qsizetype p = places.size() - 1; p >= 0; --p) {
            if (p == 0)
                digitAt[places[p]] = integer.left(d);
            else if (d > 0)
                digitAt[places[p]] = integer.at(--d);
        }
        for (qsizetype k = first; k <= last && (point < 0 || k < point); ++k) {
            if (isDigitPlace(pieces[k]))
                out += digitAt.value(k);
            else if (!isGroupMark(pieces[k]))
                out += pieces[k].text;
        }
    }
    if (point >= 0) {
        out += locale.decimalPoint();
        qsizetype used = 0;
        // Once the trimmed fraction is used up, a "0" place still writes a zero and a "#" place
        // writes nothing.
        for (qsizetype k = point + 1; k <= last; ++k) {
            const Piece& p = pieces[k];
            if (isDigitPlace(p))
                out += used < fraction.size() ? QString(fraction.at(used++))
                                              : (p.text == QLatin1String("0") ? QStringLiteral("0") : QString());
            else if (!isGroupMark(p))
                out += p.text;
        }
    }
    for (qsizetype k = last + 1; k < pieces.size(); ++k)
        out += pieces[k].text;
    return out;
}

QString formatNumber(double value, const QString& format)
{
    // Sections: positive; negative; zero.
    QList<QList<Piece>> sections(1);
    for (const Piece& p : piecesOf(format)) {
        if (!p.literal && p.text == QLatin1String(";"))
            sections.append(QList<Piece>());
        else
            sections.last().append(p);
    }
    // The negative section receives the value without its sign and must show it by itself: -5
    // under "0;(0)" is "(5)". When that section is empty, the first one is used and a minus put in
    // front, so "0;;" gives "-5".
    if (value < 0 && sections.size() > 1 && !sections[1].isEmpty())
        return formatNumberSection(-value, sections[1]);
    if (value == 0 && sections.size() > 2 && !sections[2].isEmpty())
        return formatNumberSection(0, sections[2]);
    const QString text = formatNumberSection(std::fabs(value), sections[0]);
    // The minus is written only if a digit other than zero appears in the text, so -0.001 under
    // "0.00" reads "0.00" and not "-0.00".
    bool anyDigit = false;
    for (const QChar c : text)
        anyDigit = anyDigit || (c.isDigit() && c != QLatin1Char('0'));
    return value < 0 && anyDigit ? QLatin1Char('-') + text : text;
}

QString generalNumber(double value)
{
    // Whole numbers below 1e15 are written in full, without an exponent, and the limit keeps the
    // cast within qint64. Others get 15 significant digits, which hides binary residue:
    // 0.30000000000000004 shows as 0.3, with the locale's decimal point.
    if (value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    return QLocale().toString(value, 'g', 15).remove(QLocale().groupSeparator());
}

// nullopt means that the name is unknown, whatever the value. format() relies on this when it
// calls with 0 merely to ask whether a pattern is a number name.
std::optional<QString> namedNumber(double value, const QString& name)
{
    const QLocale locale;
    const auto is = [&](const char* n) { return name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0; };
    if (is("General Number"))
        return generalNumber(value);
    if (is("Currency"))
        return locale.toCurrencyString(value, locale.currencySymbol(), 2);
    if (is("Fixed"))
        return formatNumber(value, QStringLiteral("0.00"));
    if (is("Standard"))
        return formatNumber(value, QStringLiteral("#,##0.00"));
    if (is("Percent"))
        return formatNumber(value, QStringLiteral("0.00%"));
    // QString::number writes a "." in every locale, so the point is exchanged afterwards: 1234.5
    // gives 1.23E+03 with the local decimal point.
    if (is("Scientific"))
        return QString::number(value, 'E', 2).replace(QLatin1Char('.'), locale.decimalPoint());
    if (is("Yes/No"))
        return QLatin1String(value != 0 ? "Yes" : "No");
    if (is("True/False"))
        return QLatin1String(value != 0 ? "True" : "False");
    if (is("On/Off"))
        return QLatin1String(value != 0 ? "On" : "Off");
    return std::nullopt;
}

bool isNamedDate(const QString& name)
{
    for (const char* n : {"General Date", "Long Date", "Medium Date", "Short Date", "Long Time", "Medium Time",
                          "Short Time"}) {
        if (name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString format(sqlite3_value* v, const std::optional<QString>& pattern)
{
    const bool numeric = sqlite3_value_type(v) == SQLITE_INTEGER || sqlite3_value_type(v) == SQLITE_FLOAT;
    if (!pattern || pattern->isEmpty())
        return numeric ? generalNumber(sqlite3_value_double(v)) : textOf(v);
    const QString& f = *pattern;
    const QString asText = textOf(v);
    // The pattern, not the type of the value, decides between date and number. One without "0" or
    // "#" that is no number name is a date pattern, so the number 1.5 under "hh:nn" is read as a
    // serial and gives "12:00". A value that does not fit the chosen kind comes back as its own
    // text instead of an error.
    if (isNamedDate(f) || (!hasDigitPlaceholder(piecesOf(f)) && !namedNumber(0, f))) {
        const std::optional<Moment> m = momentOf(v);
        if (!m)
            return asText;
        return isNamedDate(f) ? namedDate(*m, f) : formatDate(*m, f);
    }
    const std::optional<double> number = numberOf(v);
    if (!number)
        return asText;
    // Names go first because formatNumber would find no digit place in "Fixed" and just write the
    // word.
    if (const std::optional<QString> named = namedNumber(*number, f))
        return *named;
    return formatNumber(*number, f);
}

// --- the functions ------------------------------------------------------------------------

using Body = void (*)(sqlite3_context*, int, sqlite3_value**);

struct Function {
    const char* name; // as users write it
    int minArgs;
    int maxArgs;
    // Tells SQLite that equal arguments always give equal results, so it may reuse one. Now and
    // Date read the clock and Format follows the default locale, so their rows say false.
    bool deterministic;
    Body body;
};

void left(sqlite3_context* ctx, int, sqlite3_value** a)
{
    // A Null text gives Null before the count is looked at, so even an invalid count raises no
    // error then. With a text present, a Null count is an error from wholeNumber.
    if (isNull(a[0]))
        return sqlite3_result_null(ctx);
    const qint64 n = wholeNumber(a[1]);
    if (n < 0)
        invalidCall();
    resultText(ctx, textOf(a[0]).left(n));
}

void right(sqlite3_context* ctx, int, sqlite3_value** a)
{
    if (isNull(a[0]))
        return sqlite3_result_null(ctx);
    const qint64 n = wholeNumber(a[1]);
    if (n < 0)
        invalidCall();
    resultText(ctx, textOf(a[0]).right(n));
}

void mid(sqlite3_context* ctx, int argc, sqlite3_value** a)
{
    if (isNull(a[0]))
        return sqlite3_result_null(ctx);
    const qint64 start = wholeNumber(a[1]);
    // -1 is how QString::mid is told to read to the end. The check below therefore looks at argc
    // too, so that a -1 given by the user is refused instead of meaning the same.
    const qint64 length = argc > 2 ? wholeNumber(a[2]) : -1;
    if (start < 1 || (argc > 2 && length < 0))
        invalidCall();
    // Positions count from 1 in the call and from 0 in QString. A start beyond the end gives an
    // empty text.
    resultText(ctx, textOf(a[0]).mid(start - 1, length));
}

void ucase(sqlite3_context* ctx, int, sqlite3_value** a)
{
    if (isNull(a[0]))
        return sqlite3_result_null(ctx);
    resultText(ctx, textOf(a[0]).toUpper());
}

void lcase(sqlite3_context* ctx, int, sqlite3_value** a)
{
    if (isNull(a[0]))
        return sqlite3_result_null(ctx);
    resultText(ctx, textOf(a[0]).toLower());
}

void trim(sqlite3_context* ctx, int, sqlite3_value** a)
{
    if (isNull(a[0]))
        return sqlite3_result_null(ctx);
    const QString t = textOf(a[0]);
    // Only the space character is cut; QString::trimmed would also take tabs and line breaks. A
    // text of spaces alone ends with from equal to to and becomes empty.
    qsizetype from = 0, to = t.size();
    while (from < to && t.at(from) == QLatin1Char(' '))
        ++from;
    while (to > from && t.at(to - 1) == QLatin1Char(' '))
        --to;
    resultText(ctx, t.mid(from, to - from));
}

// A Null condition counts as false, and text must read as a number, so "0" is false and "abc" an
// error. SQLite has evaluated both branches before this runs, so a failure in the one not chosen
// still ends the statement. The chosen value keeps its type.
void iif(sqlite3_context* ctx, int, sqlite3_value** a)
{
    bool truth = false;
    if (!isNull(a[0])) {
        const std::optional<double> d = numberOf(a[0]);
        if (!d)
            mismatch();
        truth = *d != 0;
    }
    sqlite3_result_value(ctx, truth ? a[1] : a[2]);
}

void nz(sqlite3_context* ctx, int argc, sqlite3_value** a)
{
    if (!isNull(a[0]))
        sqlite3_result_value(ctx, a[0]);
    else if (argc > 1)
        sqlite3_result_value(ctx, a[1]);
    else
        sqlite3_result_text(ctx, "", 0, SQLITE_STATIC);
}

// True is -1, as in Jet; iif takes any number other than zero as true, so the result can serve as
// its condition.
void isnull(sqlite3_context* ctx, int, sqlite3_value** a) { sqlite3_result_int(ctx, isNull(a[0]) ? -1 : 0); }

// Part is 0 for the year, 1 for the month and 2 for the day. Numbers are read as serials, so 2 is
// 1 January 1900. Text that is no date raises an error here, while Format would return it
// unchanged.
template <int Part>
void datePart(sqlite3_context* ctx, int, sqlite3_value** a)
{
    if (isNull(a[0]))
        return sqlite3_result_null(ctx);
    const std::optional<Moment> m = momentOf(a[0]);
    if (!m)
        mismatch();
    sqlite3_result_int(ctx, Part == 0 ? m->date.year() : Part == 1 ? m->date.month() : m->date.day());
}

void now(sqlite3_context* ctx, int, sqlite3_value**)
{
    // The clock is read once, so that date and time belong to the same instant even when midnight
    // passes in between.
    const QDateTime n = QDateTime::currentDateTime();
    resultText(ctx, storedForm(n.date(), n.time()));
}

void today(sqlite3_context* ctx, int, sqlite3_value**) { resultText(ctx, storedForm(QDate::currentDate(), QTime(0, 0))); }

void formatFunction(sqlite3_context* ctx, int argc, sqlite3_value** a)
{
    if (isNull(a[0]))
        return sqlite3_result_null(ctx);
    std::optional<QString> pattern;
    // A Null pattern counts as no pattern; only a Null value makes the result Null.
    if (argc > 1 && !isNull(a[1]))
        pattern = textOf(a[1]);
    resultText(ctx, format(a[0], pattern));
}

// SQLite keeps the address of each row for as long as the function is registered, so this table
// must keep static storage. An added row is at once known to both dialectFunction and
// registerDialectFunctions.
const Function kFunctions[] = {
    {"Left", 2, 2, true, left},        {"Right", 2, 2, true, right},    {"Mid", 2, 3, true, mid},
    {"UCase", 1, 1, true, ucase},      {"LCase", 1, 1, true, lcase},    {"Trim", 1, 1, true, trim},
    {"IIf", 3, 3, true, iif},          {"Nz", 1, 2, true, nz},          {"IsNull", 1, 1, true, isnull},
    {"Year", 1, 1, true, datePart<0>}, {"Month", 1, 1, true, datePart<1>}, {"Day", 1, 1, true, datePart<2>},
    {"Now", 0, 0, false, now},         {"Date", 0, 0, false, today},    {"Format", 1, 2, false, formatFunction},
};

void call(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    const auto* f = static_cast<const Function*>(sqlite3_user_data(ctx));
    // SQLite does not check the count, since the functions are registered for any number of
    // arguments. This test is what lets the bodies index their arguments without looking.
    if (argc < f->minArgs || argc > f->maxArgs) {
        const QByteArray message = "wrong number of arguments to function " + QByteArray(f->name) + "()";
        sqlite3_result_error(ctx, message.constData(), int(message.size()));
        return;
    }
    try {
        f->body(ctx, argc, argv);
    } catch (const Failure& failure) {
        const QByteArray message = failure.message.toUtf8();
        sqlite3_result_error(ctx, message.constData(), int(message.size()));
    } catch (...) {
        // Every other exception must stop here too; it is reported as lack of memory.
        // sqlite3_result_error above copies its message, so the local byte array may go.
        sqlite3_result_error_nomem(ctx);
    }
}

} // namespace

QString dialectFunction(const QString& name)
{
    for (const Function& f : kFunctions) {
        // The name has to be built just as registerDialectFunctions builds it: "ISNULL" in any
        // case gives "jet_isnull". An unknown name gives a null string.
        if (name.compare(QLatin1String(f.name), Qt::CaseInsensitive) == 0)
            return QStringLiteral("jet_") + QString::fromLatin1(f.name).toLower();
    }
    return {};
}

int registerDialectFunctions(sqlite3* db)
{
    for (const Function& f : kFunctions) {
        // The prefix keeps these apart from functions SQLite has itself, such as trim and date,
        // which would otherwise be replaced on this connection.
        const QByteArray name = "jet_" + QByteArray(f.name).toLower();
        const int flags = SQLITE_UTF8 | (f.deterministic ? SQLITE_DETERMINISTIC : 0);
        // -1 accepts any number of arguments, so that call() can word the error with the name
        // users know. The const_cast only satisfies the void* parameter; call() reads the row as
        // const. No destructor is given, as the rows are not owned by the connection.
        const int rc = sqlite3_create_function_v2(db, name.constData(), -1, flags, const_cast<Function*>(&f), call,
                                                  nullptr, nullptr, nullptr);
        // The first failure ends the loop with SQLite's code; functions registered before it stay
        // on the connection.
        if (rc != SQLITE_OK)
            return rc;
    }
    return SQLITE_OK;
}

} // namespace tarnell::db::jet
