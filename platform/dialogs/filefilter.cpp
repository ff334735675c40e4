#include "platform/dialogs/filefilter.h"

namespace tarnell::dialogs {

namespace {

struct Pair {
    QString description;
    QStringList patterns;
};

QList<Pair> pairs(const QString& filter)
{
    QList<Pair> out;
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        Pair p;
        p.description = parts[i];
        for (const QString& raw : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString pat = raw.trimmed();
            if (!pat.isEmpty())
                p.patterns << pat;
        }
        if (p.patterns.isEmpty())
            p.patterns << QStringLiteral("*");
        out << p;
    }
    return out;
}

} // namespace

QString caseInsensitivePattern(const QString& pattern)
{
    if (pattern == QLatin1String("*.*"))
        return QStringLiteral("*");
    QString out;
    bool inBracket = false;
    for (const QChar c : pattern) {
        if (c == QLatin1Char('['))
            inBracket = true;
        else if (c == QLatin1Char(']'))
            inBracket = false;
        const QChar lower = c.toLower();
        const QChar upper = c.toUpper();
        if (!inBracket && c.isLetter() && lower != upper)
            out += QLatin1Char('[') + lower + upper + QLatin1Char(']');
        else
            out += c;
    }
    return out;
}

QStringList toQtNameFilters(const QString& filter)
{
    QStringList out;
    for (const Pair& p : pairs(filter)) {
        QStringList pats;
        for (const QString& pat : p.patterns)
            pats << caseInsensitivePattern(pat);
        // The dialog hides the "(patterns)" part it matches by; the user sees the
        // description as written.
        out << p.description + QStringLiteral(" (") + pats.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return out;
}

QStringList filterDescriptions(const QString& filter)
{
    QStringList out;
    for (const Pair& p : pairs(filter))
        out << p.description;
    return out;
}

} // namespace tarnell::dialogs
