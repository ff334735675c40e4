#include "platform/core/storedpath.h"

#include "platform/core/textcodec.h"

#include <QStringList>

namespace tarnell::storedpath {

namespace {

QString replaced(QStringView text, char16_t from, char16_t to)
{
    QString out = text.toString();
    out.replace(QChar(from), QChar(to));
    return out;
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
    // Most names are plain ASCII without a "\": no decoder, no second pass.
    if (ascii && !backslash)
        return QString::fromLatin1(name);
    const QByteArray bytes = name.toByteArray();
    QString text = (ascii || text::isValidUtf8(bytes)) ? QString::fromUtf8(bytes) : text::fromCp1252(bytes);
    if (backslash)
        text.replace(QLatin1Char('\\'), QChar(kBackslashStandIn));
    return text;
}

QString toStored(QStringView nativePath)
{
    QString out = replaced(nativePath, u'\\', kBackslashStandIn);
    out.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return out;
}

QString toNative(QStringView storedPath)
{
    const QString slashed = replaced(storedPath, u'\\', u'/');
    QStringList kept;
    bool resolved = false;
    for (const QString& part : slashed.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".") || part == QLatin1String("..")) {
            resolved = true;
            if (part.size() == 2 && !kept.isEmpty())
                kept.removeLast();
            continue;
        }
        kept << part;
    }
    QString out = resolved ? kept.join(QLatin1Char('/')) : slashed;
    if (resolved) {
        if (slashed.startsWith(QLatin1Char('/')))
            out.prepend(QLatin1Char('/'));
        if (slashed.endsWith(QLatin1Char('/')) && !kept.isEmpty())
            out += QLatin1Char('/');
    }
    out.replace(QChar(kBackslashStandIn), QLatin1Char('\\'));
    return out;
}

} // namespace tarnell::storedpath
