/*
 * Turns bytes into text and text into bytes. Both decode functions drop a leading BOM, take the
 * bytes as UTF-8 when they pass isValidUtf8, and otherwise go to a code page; fromCodePage in turn
 * goes to Windows-1252 for a name it has no decoder for. One table serves both directions of
 * Windows-1252, and no state is kept between calls.
 */
#include "platform/core/textcodec.h"

#include <QLocale>
#include <QStringDecoder>

#include <array>

namespace tarnell::text {

namespace {

// 0x80..0x9F of Windows-1252; 0 marks the five undefined bytes, which decode as
// the C1 control of the same value (what Windows' own conversion does).
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

} // namespace

bool isValidUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() only returns a proxy here; the conversion runs, and finds errors, when it is
    // assigned to a QString. Stateless counts a sequence cut off at the end as an error too.
    const QString ignored = decoder.decode(bytes);
    return !decoder.hasError();
}

QString decode(const QByteArray& bytes)
{
    QByteArray data = bytes;
    // Dropped before the check, or bytes that fail it would begin with three stray Windows-1252
    // characters.
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    if (isValidUtf8(data))
        return QString::fromUtf8(data);
    return fromCp1252(data);
}

QString decode(const QByteArray& bytes, const QString& codePage)
{
    QByteArray data = bytes;
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    if (isValidUtf8(data))
        return QString::fromUtf8(data);
    return fromCodePage(data, codePage);
}

QByteArray encode(const QString& text)
{
    return text.toUtf8();
}

QString fromCp1252(const QByteArray& bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* dst = out.data();
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // 0x80 becomes 0x20AC from the table, 0x81 has a 0 there and stays 0x81, and 0xE9 is the
        // same in both sets.
        char16_t u = b;
        if (b >= 0x80 && b <= 0x9F && kHigh[b - 0x80] != 0)
            u = kHigh[b - 0x80];
        *dst++ = QChar(u);
    }
    return out;
}

QByteArray toCp1252(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            out.append(static_cast<char>(u));
            continue;
        }
        char encoded = '?';
        for (int i = 0; i < 32; ++i) {
            // A 0 entry takes back its own control: u 0x81 fits i = 1 and gives byte 0x81. A
            // character outside the BMP is two QChars, so it gives two '?'.
            if (kHigh[i] == u || (kHigh[i] == 0 && u == 0x80 + i)) {
                encoded = static_cast<char>(0x80 + i);
                break;
            }
        }
        out.append(encoded);
    }
    return out;
}

QString fromCodePage(const QByteArray& bytes, const QString& codePage)
{
    const QString name = codePage.trimmed();
    if (name.isEmpty() || name.compare(QLatin1String("windows-1252"), Qt::CaseInsensitive) == 0
        || name.compare(QLatin1String("cp1252"), Qt::CaseInsensitive) == 0)
        return fromCp1252(bytes);
    QStringDecoder decoder(name.toLatin1().constData());
    // Names Qt has no converter for give an invalid decoder; which names it knows can depend on
    // how Qt was built.
    if (!decoder.isValid())
        return fromCp1252(bytes);
    return decoder.decode(bytes);
}

QString localeCodePage(const QLocale& locale)
{
    const auto windows = [](int number) { return QStringLiteral("windows-%1").arg(number); };
    // The script comes first because the language alone does not settle it: Serbian is 1251 in
    // Cyrillic and 1250 in Latin letters.
    if (locale.script() == QLocale::CyrillicScript)
        return windows(1251);
    switch (locale.language()) {
    case QLocale::Polish:
    case QLocale::Czech:
    case QLocale::Slovak:
    case QLocale::Hungarian:
    case QLocale::Slovenian:
    case QLocale::Croatian:
    case QLocale::Romanian:
    case QLocale::Albanian:
    case QLocale::Bosnian:
    case QLocale::Serbian:      // in Latin letters; Cyrillic is taken above
        return windows(1250);
    case QLocale::Greek:
        return windows(1253);
    case QLocale::Turkish:
    case QLocale::Azerbaijani:
    case QLocale::Uzbek:
        return windows(1254);
    case QLocale::Hebrew:
        return windows(1255);
    case QLocale::Arabic:
    case QLocale::Persian:
    case QLocale::Urdu:
        return windows(1256);
    case QLocale::Estonian:
    case QLocale::Latvian:
    case QLocale::Lithuanian:
        return windows(1257);
    case QLocale::Vietnamese:
        return windows(1258);
    case QLocale::Thai:
        return windows(874);
    case QLocale::Japanese:
        return windows(932);
    case QLocale::Korean:
        return windows(949);
    case QLocale::Chinese:
        return windows(locale.script() == QLocale::TraditionalHanScript ? 950 : 936);
    default:
        return windows(1252);
    }
}

} // namespace tarnell::text
