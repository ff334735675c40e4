/*
 * Turns a line of search words into SQL text. BuildSearchSQL splits the line into required,
 * excluded and optional words, passes each through ReplaceText and EscapeQuotes, then writes a
 * group of LIKE comparisons per list and joins the groups with AND. Only the words are escaped:
 * table, columns, wildcard, sort expression and extra condition go in as they are, so the caller
 * must pass valid SQL for them.
 */
#include "app/search/sqlmaker.h"

namespace SQLMaker {

QString ReplaceText(const QString& text, const QString& find, const QString& replacement, CompareMode mode)
{
    // An empty find would match at the same place for ever, since from moves on by its length.
    if (find.isEmpty())
        return text;
    const Qt::CaseSensitivity cs = mode == CompareMode::Text ? Qt::CaseInsensitive : Qt::CaseSensitive;
    QString out;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = text.indexOf(find, from, cs);
        if (at < 0)
            break;
        out += QStringView(text).mid(from, at - from);
        out += replacement;
        // The scan goes on behind the match in the source text, so a replacement that itself holds
        // find, such as a doubled quote, is not replaced again.
        from = at + find.size();
    }
    out += QStringView(text).mid(from);
    return out;
}

QString EscapeQuotes(const QString& text)
{
    return ReplaceText(text, QStringLiteral("'"), QStringLiteral("''"), CompareMode::Text);
}

QString BuildSearchSQL(const QString& searchText, const QString& table, const QStringList& fields,
                       const QString& sortExpression, const QString& wildcard, const QString& extraCondition,
                       bool whereOnly, bool orFlag)
{
    QStringList required, excluded, optional;

    // Tokens end at blanks outside double quotes and at the last character.
    const auto store = [&](const QString& token) {
        QString word = token;
        QStringList* list = &optional;
        if (token.startsWith(QLatin1Char('+'))) {
            list = &required;
            word = token.mid(1);
        } else if (token.startsWith(QLatin1Char('-'))) {
            list = &excluded;
            word = token.mid(1);
        }
        // The sign is tested before the quotes go, so +"a b" requires the word a b, while "+a" is
        // an optional word beginning with a plus.
        word = ReplaceText(word, QStringLiteral("\""), QString(), CompareMode::Text);
        list->append(EscapeQuotes(word));
    };
    bool inQuote = false;
    QString token;
    for (qsizetype i = 0; i < searchText.size(); ++i) {
        const QChar c = searchText.at(i);
        if (c == QLatin1Char('"'))
            inQuote = !inQuote;
        const bool blank = c == QLatin1Char(' ');
        if (i == searchText.size() - 1 || (blank && !inQuote)) {
            // No blank follows the last character to end its token, so it is added here; a closing
            // blank is dropped.
            if (!blank)
                token += c;
            store(token);
            token.clear();
        } else {
            token += c;
        }
    }

    const QString join = orFlag ? QStringLiteral("OR") : QStringLiteral("AND");
    const QString prefix = whereOnly ? QString() : table + QLatin1Char('.');
    const auto comparison = [&](const QString& field, const QString& word) {
        return prefix + field + QStringLiteral(" LIKE '") + wildcard + word + wildcard + QLatin1Char('\'');
    };

    QString c;
    if (required.isEmpty() && optional.isEmpty()) {
        // Only excluded words, or none: every column must hold exactly "-".
        for (qsizetype f = 0; f < fields.size(); ++f)
            c += (f == 0 ? QStringLiteral(" ") : QStringLiteral(" AND ")) + prefix + fields[f] + QStringLiteral(" ='-'");
    } else {
        if (!required.isEmpty()) {
            // Required words are grouped by column: with orFlag, a and b over columns x and y give
            // ((x has a AND x has b) OR (y has a AND y has b)), so one column must hold them all.
            c += QStringLiteral("((");
            for (qsizetype f = 0; f < fields.size(); ++f) {
                for (qsizetype r = 0; r < required.size(); ++r) {
                    if (r > 0)
                        c += QStringLiteral(" AND ");
                    c += comparison(fields[f], required[r]);
                }
                if (f < fields.size() - 1)
                    c += QStringLiteral(") ") + join + QStringLiteral(" (");
            }
            c += QStringLiteral("))");
        }
        if (!optional.isEmpty()) {
            c += c.isEmpty() ? QStringLiteral("(") : QStringLiteral(" AND (");
            bool first = true;
            // Optional words form one flat list: a and b over x and y give four comparisons, of
            // which orFlag asks for one and its absence for all four.
            for (const QString& field : fields) {
                for (const QString& o : optional) {
                    if (!first)
                        c += QLatin1Char(' ') + join + QLatin1Char(' ');
                    c += comparison(field, o);
                    first = false;
                }
            }
            c += QLatin1Char(')');
        }
        if (!excluded.isEmpty()) {
            c += QStringLiteral(" AND NOT (");
            bool first = true;
            for (const QString& field : fields) {
                for (const QString& e : excluded) {
                    c += first ? QStringLiteral("(NOT ") : QStringLiteral(" OR (NOT ");
                    // LIKE on a NULL column gives NULL, and NOT of that would drop the row; the IS
                    // NULL test makes this part false instead.
                    c += prefix + field + QStringLiteral(" IS NULL AND ") + comparison(field, e) + QLatin1Char(')');
                    first = false;
                }
            }
            c += QLatin1Char(')');
        }
    }

    const QString orderBy = sortExpression.isEmpty()
        ? QString()
        : QStringLiteral(" ORDER BY ") + sortExpression + QLatin1Char(';');
    if (whereOnly)
        return QStringLiteral("WHERE (") + c + extraCondition + QLatin1Char(')') + orderBy;
    return QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" ") + QStringLiteral(" WHERE ") + c
        + extraCondition + orderBy;
}

} // namespace SQLMaker
