#pragma once

// Separator rules shared by the path procedures: a text's separator is "\" when
// it holds one, otherwise "/" (stored catalogue paths use "\", this system "/").

#include <QString>

namespace QLTModule::detail {

inline qsizetype lastSeparator(const QString& path)
{
    const qsizetype b = path.lastIndexOf(QLatin1Char('\\'));
    return b >= 0 ? b : path.lastIndexOf(QLatin1Char('/'));
}

inline qsizetype firstSeparator(const QString& path)
{
    const qsizetype b = path.indexOf(QLatin1Char('\\'));
    return b >= 0 ? b : path.indexOf(QLatin1Char('/'));
}

inline bool endsWithSeparator(const QString& path)
{
    return path.endsWith(QLatin1Char('\\')) || path.endsWith(QLatin1Char('/'));
}

// A folder of this system gets "/", a stored path with "\" and no "/" gets "\".
inline QString withTrailingSeparator(const QString& folder)
{
    if (endsWithSeparator(folder))
        return folder;
    const bool backslashForm = folder.contains(QLatin1Char('\\')) && !folder.contains(QLatin1Char('/'));
    return folder + QLatin1Char(backslashForm ? '\\' : '/');
}

} // namespace QLTModule::detail
