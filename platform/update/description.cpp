/*
 * Turns the bytes of an update answer into an UpdateDescription and decides which addresses may be
 * asked or offered. parseDescription decodes, splits and checks the text strictly and stops at the
 * first fault. It keeps the file address as written, so a caller still has to pass it to
 * checkFileAddress, with the URL that checkUpdateAddress returned. Refusals are thrown as Error
 * with a code and a readable reason, and no state is kept between calls.
 */
#include "platform/update/description.h"

#include "platform/core/error.h"

#include <QSet>
#include <QStringDecoder>
#include <QStringList>

namespace tarnell::update {

namespace {

// Counted in UTF-16 units after decoding, for header lines only; the release notes are bounded by
// the size of the whole answer.
constexpr qsizetype kMaxHeaderLine = 2048;

[[noreturn]] void malformed(const QString& what)
{
    throw Error(kMalformed, QStringLiteral("The answer of the update server is not an update description: ") + what
                                + QLatin1Char('.'));
}

// Tabs pass in both modes, line breaks only when the caller allows them. A carriage return that
// was not part of a "\r\n" pair counts as a control character.
bool hasControl(QStringView s, bool allowLineBreaks)
{
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        if (u == u'\t' || (allowLineBreaks && u == u'\n'))
            continue;
        if (u < 0x20 || u == 0x7f)
            return true;
    }
    return false;
}

// ASCII letters, digits and hyphens only, so "Version : 1.2.3" is refused for the blank before its
// colon. A line without a colon arrives here as an empty name and fails too.
bool isName(QStringView s)
{
    if (s.isEmpty())
        return false;
    for (const QChar c : s) {
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != QLatin1Char('-'))
            return false;
    }
    return true;
}

// Quotes a piece of the answer for an error message, cut to max characters so that a long value
// cannot swamp the text.
QString display(QStringView s, qsizetype max = 40)
{
    return QLatin1Char('"') + (s.size() > max ? s.left(max).toString() + QStringLiteral("...") : s.toString())
        + QLatin1Char('"');
}

bool isWebScheme(const QUrl& url, bool plainHttp)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") || (plainHttp && scheme == QLatin1String("http"));
}

} // namespace

UpdateDescription parseDescription(const QByteArray& bytes)
{
    // Tested before decoding, so an oversized answer costs no conversion; exactly 65536 bytes
    // still pass.
    if (bytes.size() > kMaxDescriptionBytes)
        malformed(QStringLiteral("it is too large"));
    // Stateless makes a sequence cut off at the end an error instead of a wait for more input. The
    // conversion to QString does the decoding, so hasError means something only after it.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (utf8.hasError())
        malformed(QStringLiteral("it is not UTF-8 text"));
    // A byte order mark left in the text would become part of the first name, and the first line
    // would not be recognised.
    if (text.startsWith(QChar(0xfeff)))
        text.remove(0, 1);
    // Has to come before the search for the empty line: "\r\n\r\n" contains no "\n\n".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));

    // The first empty line ends the header; later ones belong to the notes. Without one the whole
    // text is header and the notes stay empty.
    const qsizetype blank = text.indexOf(QStringLiteral("\n\n"));
    const QString header = blank < 0 ? text : text.left(blank);
    const QString body = blank < 0 ? QString() : text.mid(blank + 2);

    // Splitting an empty string yields one empty line, so an empty header loses it below and is
    // reported as empty.
    QStringList lines = header.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast(); // the text ends right after the header
    if (lines.isEmpty())
        malformed(QStringLiteral("it is empty"));

    UpdateDescription d;
    bool haveVersion = false;
    bool haveFile = false;
    QSet<QString> seen;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (line.size() > kMaxHeaderLine)
            malformed(QStringLiteral("line %1 is too long").arg(i + 1));
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        const QStringView name = colon < 0 ? QStringView() : QStringView(line).left(colon);
        const QString key = name.toString().toLower();
        const QString value = colon < 0 ? QString() : line.mid(colon + 1).trimmed();
        if (i == 0) {
            if (key != QLatin1String("tarnell-update"))
                malformed(QStringLiteral("its first line is not \"Tarnell-Update: 1\""));
            if (value != QLatin1String("1"))
                malformed(QStringLiteral("its format %1 is not known").arg(display(value)));
        }
        if (!isName(name))
            malformed(QStringLiteral("line %1 is not \"Name: value\"").arg(i + 1));
        if (hasControl(value, false))
            malformed(QStringLiteral("line %1 holds control characters").arg(i + 1));
        if (seen.contains(key))
            malformed(display(name) + QStringLiteral(" is given twice"));
        seen.insert(key);
        if (key == QLatin1String("version")) {
            const std::optional<Version> v = Version::parse(value);
            if (!v)
                malformed(QStringLiteral("the version %1 is not three numbers such as 1.2.3").arg(display(value)));
            d.version = *v;
            haveVersion = true;
        } else if (key == QLatin1String("file")) {
            if (value.isEmpty())
                malformed(QStringLiteral("the file address is empty"));
            d.fileUrl = value;
            haveFile = true;
        } else if (key == QLatin1String("size")) {
            d.size = value;
        } else if (key == QLatin1String("date")) {
            d.date = value;
        }
        // Other names belong to later formats of the same version and are passed over.
    }
    // Version and file are required; size and date may be missing and then stay empty.
    if (!haveVersion)
        malformed(QStringLiteral("it names no version"));
    if (!haveFile)
        malformed(QStringLiteral("it names no file"));

    const QString notes = body.trimmed();
    if (hasControl(notes, true))
        malformed(QStringLiteral("the release notes hold control characters"));
    d.whatsNew = notes;
    return d;
}

QUrl checkUpdateAddress(const QString& address, bool plainHttp)
{
    // Strict parsing rejects a malformed address instead of repairing it. Blanks around the
    // setting are forgiven, and an address without a scheme counts as relative.
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty() || !isWebScheme(url, plainHttp))
        throw Error(kBadAddress, QStringLiteral("The update address ") + display(address, 200)
                                     + QStringLiteral(" (setting \"UpdateURL\" of section \"General\") is not an https "
                                                      "address; no update check is made there."));
    return url;
}

// Host names must match whole, apart from case: with an update address on updates.example.org, a
// file on files.updates.example.org is refused.
QUrl checkFileAddress(const QString& fileUrl, const QUrl& updateAddress, bool plainHttp)
{
    const QUrl url(fileUrl, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || !isWebScheme(url, plainHttp)
        || url.host().compare(updateAddress.host(), Qt::CaseInsensitive) != 0 || url.host().isEmpty())
        throw Error(kFileRefused, QStringLiteral("The update description offers the file ") + display(fileUrl, 200)
                                      + QStringLiteral(", which is not an https address on ") + updateAddress.host()
                                      + QStringLiteral("; it is not offered."));
    return url;
}

} // namespace tarnell::update
