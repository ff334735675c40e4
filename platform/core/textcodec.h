#pragma once

#include <QByteArray>
#include <QString>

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

} // namespace tarnell::text
