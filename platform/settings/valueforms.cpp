/*
 * Converts setting texts to booleans and numbers and back. The strict readers toBoolean and
 * toNumber share parseNumber and throw error 13 when the whole text is not a number. The lenient
 * path, leadingValue, takes what it can from the start of the text and gives 0 when nothing fits;
 * toLeadingNumber adds rounding and a 16-bit range check. No state is kept, but strict reading
 * also depends on the default QLocale.
 */
#include "platform/settings/valueforms.h"

#include "platform/core/error.h"

#include <QLocale>

#include <cmath>

namespace tarnell::settings {

namespace {

[[noreturn]] void typeMismatch() { throw Error(13, QStringLiteral("Type mismatch")); }

// The C locale goes first, so "1.234" is 1.234 even where the user's locale groups thousands with
// a point. Texts such as "inf" or "nan" may parse but are refused as not finite.
bool parseNumber(const QString& text, double& out)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    bool ok = false;
    out = QLocale::c().toDouble(t, &ok);
    if (!ok)
        out = QLocale().toDouble(t, &ok);
    return ok && std::isfinite(out);
}

} // namespace

bool toBoolean(const QString& text)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    double n = 0;
    if (!parseNumber(t, n))
        typeMismatch();
    return n != 0;
}

QString fromBoolean(bool value) { return value ? QStringLiteral("-1") : QStringLiteral("0"); }

double toNumber(const QString& text)
{
    double n = 0;
    if (!parseNumber(text, n))
        typeMismatch();
    return n;
}

// With 4 decimals, 1234.5 becomes "1234.5000" and then "1234.5", and 2 becomes "2.0000", "2." and
// "2". The check for a point keeps the zeros of a whole "100" when maxDecimals is 0.
QString fromNumber(double value, int maxDecimals)
{
    QString s = QString::number(value, 'f', maxDecimals);
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    // A tiny negative such as -0.00001 rounds to "-0.0000" and is stripped to "-0".
    return s == QLatin1String("-0") ? QStringLiteral("0") : s;
}

double leadingValue(const QString& text)
{
    // Blanks, tabs and line feeds are skipped wherever they stand.
    QString t;
    for (const QChar c : text) {
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            t += c;
    }
    if (t.startsWith(QLatin1String("&H"), Qt::CaseInsensitive) || t.startsWith(QLatin1String("&O"), Qt::CaseInsensitive)) {
        const int base = t[1].toUpper() == QLatin1Char('H') ? 16 : 8;
        qint64 v = 0;
        // The bound stops long digit runs before v can overflow. "&H1F" gives 1, then 1 * 16 + 15
        // = 31.
        for (qsizetype i = 2; i < t.size() && v < (qint64(1) << 40); ++i) {
            const char16_t u = t[i].unicode();
            int d = -1;
            if (u >= u'0' && u <= u'9')
                d = u - u'0';
            else if (u >= u'a' && u <= u'f')
                d = u - u'a' + 10;
            else if (u >= u'A' && u <= u'F')
                d = u - u'A' + 10;
            if (d < 0 || d >= base)
                break;
            v = v * base + d;
        }
        return double(v);
    }
    qsizetype i = 0;
    QString num;
    if (i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+')))
        num += t[i++];
    bool digits = false;
    // isDigit also accepts digits of other scripts, hence the ASCII test.
    while (i < t.size() && t[i].isDigit() && t[i].unicode() < 128) {
        num += t[i++];
        digits = true;
    }
    if (i < t.size() && t[i] == QLatin1Char('.')) {
        num += t[i++];
        while (i < t.size() && t[i].isDigit() && t[i].unicode() < 128) {
            num += t[i++];
            digits = true;
        }
    }
    if (!digits)
        return 0;
    if (i < t.size() && (t[i] == QLatin1Char('e') || t[i] == QLatin1Char('E') || t[i] == QLatin1Char('d') || t[i] == QLatin1Char('D'))) {
        QString exp = QStringLiteral("e");
        qsizetype j = i + 1;
        if (j < t.size() && (t[j] == QLatin1Char('-') || t[j] == QLatin1Char('+')))
            exp += t[j++];
        bool expDigits = false;
        while (j < t.size() && t[j].isDigit() && t[j].unicode() < 128) {
            exp += t[j++];
            expDigits = true;
        }
        // An exponent counts only when it has digits: "12e" stays 12, while "1.5d2" is read as
        // 1.5e2, which is 150.
        if (expDigits)
            num += exp;
    }
    const double v = QLocale::c().toDouble(num);
    return std::isfinite(v) ? v : 0;
}

qint16 toLeadingNumber(const QString& text)
{
    const double r = std::nearbyint(leadingValue(text));
    // The range is checked after rounding, so 32767.4 passes as 32767 but 32767.5 becomes 32768
    // and overflows.
    if (r < -32768 || r > 32767)
        throw Error(6, QStringLiteral("Overflow"));
    return qint16(r);
}

} // namespace tarnell::settings
