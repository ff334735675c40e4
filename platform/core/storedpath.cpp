/*
 * Carries file names between the system's bytes, stored text and native path text without losing a
 * byte. nameFromNative decodes a name into stored form; on the way back toNative restores the
 * separators and encodeName then turns the text into bytes, dropping each shown character that a
 * tag follows. The tag is the link between the two directions: appendKept writes it, and tagAt
 * recognises it for encodeName and shownLength. No state is kept between calls.
 */
#include "platform/core/storedpath.h"

#include "platform/core/textcodec.h"

#include <QStringList>

namespace tarnell::storedpath {

namespace {

// A tag is kByteTag + 0x80 .. 0xFF: this high surrogate, then a low one in this range.
constexpr char16_t kTagHigh = 0xDB40;
constexpr char16_t kTagLowFirst = 0xDC80;
constexpr char16_t kTagLowLast = 0xDCFF;

QString replaced(QStringView text, char16_t from, char16_t to)
{
    QString out = text.toString();
    out.replace(QChar(from), QChar(to));
    return out;
}

// The length of the valid UTF-8 sequence that starts at p (its code point in
// cp), or 0 when the byte there starts none.
int sequenceAt(const unsigned char* p, qsizetype left, char32_t& cp)
{
    // Reads p[0] before looking at left, so the caller must have at least one byte. C3 A9 gives
    // 0x03, then (0x03 << 6) | 0x29 = 0xE9, with length 2.
    const unsigned char b = p[0];
    if (b < 0x80) {
        cp = b;
        return 1;
    }
    int n = 0;
    char32_t least = 0;
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
        cp = b & 0x1F;
        least = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        cp = b & 0x0F;
        least = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        cp = b & 0x07;
        least = 0x10000;
    } else {
        return 0;
    }
    if (left < n)
        return 0;
    for (int i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    // Refuses overlong forms (E0 80 80 would give 0, below 0x800), surrogates and values past
    // Unicode's end; their bytes are then kept one by one and so come back exactly.
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

// A byte kept as the character it is in Windows-1252 and its tag.
void appendKept(QString& out, unsigned char b)
{
    // Three UTF-16 units for each byte: 0x80 becomes the euro sign, 0xDB40, 0xDC80. A C1 control,
    // which would not be visible, is shown as U+FFFD; the tag alone carries the byte's value.
    const QChar shown = text::fromCp1252(QByteArray(1, char(b))).at(0);
    out += shown.unicode() >= 0x80 && shown.unicode() <= 0x9F ? QChar(QChar::ReplacementCharacter) : shown;
    out += QChar(kTagHigh);
    out += QChar(char16_t(0xDC00 + b));
}

bool tagAt(QStringView s, qsizetype at)
{
    return at + 1 < s.size() && s[at].unicode() == kTagHigh && s[at + 1].unicode() >= kTagLowFirst &&
        s[at + 1].unicode() <= kTagLowLast;
}

} // namespace

QString nameFromNative(QByteArrayView name)
{
    bool ascii = true;
    bool backslash = false;
    for (const char c : name) {
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        backslash = backslash || c == '\\';
    }
    // Most names are plain ASCII without a "\": nothing to map.
    if (ascii && !backslash)
        return QString::fromLatin1(name);
    const auto* p = reinterpret_cast<const unsigned char*>(name.data());
    const qsizetype size = name.size();
    QString out;
    out.reserve(size);
    for (qsizetype i = 0; i < size;) {
        char32_t cp = 0;
        const int length = sequenceAt(p + i, size - i, cp);
        if (length > 0 && cp != kBackslashStandIn && !isByteTag(cp)) {
            if (cp == U'\\')
                out += QChar(kBackslashStandIn);
            else
                out += QStringView(QChar::fromUcs4(cp));
            i += length;
            continue;
        }
        // A byte that is no UTF-8, or the bytes of a character that would be
        // read back as something else.
        const qsizetype kept = length > 0 ? length : 1;
        // Every byte here is 0x80 or above, as a tag requires, since a lower one is a valid
        // sequence by itself.
        for (qsizetype k = 0; k < kept; ++k)
            appendKept(out, p[i + k]);
        i += kept;
    }
    return out;
}

QString toStored(QStringView nativePath)
{
    // The order matters: with "/" changed first, the new separators would be taken for "\" inside
    // names.
    QString out = replaced(nativePath, u'\\', kBackslashStandIn);
    out.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return out;
}

QString toNative(QStringView storedPath)
{
    const QString slashed = replaced(storedPath, u'\\', u'/');
    QStringList kept;
    bool resolved = false;
    // "\a\..\..\b" keeps a, drops it, finds nothing more to drop and ends as "/b".
    for (const QString& part : slashed.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".") || part == QLatin1String("..")) {
            resolved = true;
            if (part.size() == 2 && !kept.isEmpty())
                kept.removeLast();
            continue;
        }
        kept << part;
    }
    // Without "." or ".." parts the text is used as it is, doubled separators included; the
    // rejoined form has lost them.
    QString out = resolved ? kept.join(QLatin1Char('/')) : slashed;
    if (resolved) {
        if (slashed.startsWith(QLatin1Char('/')))
            out.prepend(QLatin1Char('/'));
        // With nothing kept, the leading "/" is already the whole path, and a second one would
        // make "//".
        if (slashed.endsWith(QLatin1Char('/')) && !kept.isEmpty())
            out += QLatin1Char('/');
    }
    // Done last, so that a "\" belonging to a name is not split as a separator.
    out.replace(QChar(kBackslashStandIn), QLatin1Char('\\'));
    return out;
}

QByteArray encodeName(QStringView nativePath)
{
    // No tag can be present without its high surrogate, so plain UTF-8 is enough.
    if (!nativePath.contains(QChar(kTagHigh)))
        return nativePath.toUtf8();
    QByteArray out;
    out.reserve(nativePath.size());
    const qsizetype size = nativePath.size();
    for (qsizetype i = 0; i < size;) {
        if (tagAt(nativePath, i)) { // a tag without its character
            out += char(nativePath[i + 1].unicode() - 0xDC00);
            i += 2;
            continue;
        }
        // The shown character is skipped and only the tag's byte written: euro sign, 0xDB40,
        // 0xDC80 gives the single byte 0x80.
        if (!nativePath[i].isSurrogate() && tagAt(nativePath, i + 1)) {
            out += char(nativePath[i + 2].unicode() - 0xDC00);
            i += 3;
            continue;
        }
        // A surrogate pair has to be converted whole, as neither half has a UTF-8 form of its own.
        const qsizetype length =
            nativePath[i].isHighSurrogate() && i + 1 < size && nativePath[i + 1].isLowSurrogate() ? 2 : 1;
        out += nativePath.mid(i, length).toUtf8();
        i += length;
    }
    return out;
}

qsizetype shownLength(QStringView text)
{
    qsizetype length = text.size();
    // Other characters may share the tag's high surrogate, so tagAt checks the low one before the
    // two units are taken off.
    for (qsizetype at = text.indexOf(QChar(kTagHigh)); at >= 0; at = text.indexOf(QChar(kTagHigh), at + 1)) {
        if (tagAt(text, at))
            length -= 2;
    }
    return length;
}

} // namespace tarnell::storedpath
