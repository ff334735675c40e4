#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The text rules of the credits scroller, apart from any drawing.
namespace ScrollerText {

// The lines of a scroller text: scrolling upward (directions 0 and 1) cuts it at
// every "|", empty pieces included; leftward (2) makes one line with every "|"
// turned into four spaces; other directions and an empty text give one empty line.
QStringList lineList(const QString& text, qint32 scrollDirection);

// Breaks each line wider than limit (its width plus twice the shadow counted)
// before the last space that still fits, the space starting the next piece, or,
// without such a space, before the character that overflows. Positions count in
// 16 bits: the part of a line beyond 32,767 characters is not wrapped, and
// overflowed is set.
QStringList wordWrap(const QStringList& lines, int limit, int shadowSize,
                     const std::function<int(const QString&)>& width, bool* overflowed = nullptr);

// A text file's lines joined by "|": CR LF (and LF alone, as this system ends
// lines) become "|".
QString joinFileLines(const QString& text);

} // namespace ScrollerText
