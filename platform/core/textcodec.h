#pragma once

#include <QByteArray>
#include <QString>

class QLocale;

namespace tarnell::text {

// Text files are written as UTF-8. Reading takes UTF-8 when the bytes are valid
// UTF-8 (a leading BOM is dropped) and Windows-1252 otherwise, so files made by
// the Windows program still read correctly.
QString decode(const QByteArray& bytes);
QByteArray encode(const QString& text);

bool isValidUtf8(const QByteArray& bytes);

// Windows-1252, the 8-bit code page of catalogues and tags made on Windows.
// Characters it cannot hold are encoded as '?'.
QString fromCp1252(const QByteArray& bytes);
QByteArray toCp1252(const QString& text);

// Text in the named code page ("windows-1251", "ISO-8859-2", "Shift_JIS"), for
// tags and pictures, whose single-byte texts carry no mark of their own. An
// empty or unknown name means Windows-1252.
QString fromCodePage(const QByteArray& bytes, const QString& codePage);

// UTF-8 when the bytes are valid UTF-8 (a leading BOM is dropped), else the code page.
QString decode(const QByteArray& bytes, const QString& codePage);

// The Windows code page of a locale's language, by a name fromCodePage knows:
// "windows-1251" for languages written in Cyrillic, "windows-1250" for Central
// European ones, 1253 Greek, 1254 Turkish, 1257 Baltic (and the others Windows
// gives a language of their own: Hebrew, Arabic, Vietnamese, Thai and the
// East Asian ones); "windows-1252" otherwise.
QString localeCodePage(const QLocale& locale);

} // namespace tarnell::text
