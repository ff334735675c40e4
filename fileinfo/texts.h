#pragma once

// Conventions of every text the file-information plug-ins answer: CR LF
// between lines and none after the last, plain decimal numbers, "True" or
// "False" for Booleans.

#include <QString>
#include <QStringList>

namespace fileinfo {

inline QString joinLines(const QStringList& lines)
{
    return lines.join(QStringLiteral("\r\n"));
}

inline QString dashes()
{
    return QString(40, QLatin1Char('-'));
}

inline QString boolText(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

} // namespace fileinfo
