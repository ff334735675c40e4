#include "platform/db/jetsql.h"

#include "platform/db/database.h"

#include <QDateTime>
#include <QList>
#include <QStringList>

namespace tarnell::db::jetsql {

namespace {

enum class Tok { Space, Comment, Text, Name, Word, Number, Date, Other };

struct Token {
    Tok kind;
    QString text;
};

[[noreturn]] void fail(const QString& what)
{
    throw Error(kStatementError, QStringLiteral("Syntax error in query: ") + what);
}

bool isWordStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); }

QString quoteText(const QString& value)
{
    QString out = value;
    out.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

// A date literal of the Windows engine: month/day/year (the engine's fixed
// order) or year-month-day, with an optional time.
QString dateLiteral(const QString& body)
{
    const QString s = body.simplified();
    const qsizetype blank = s.indexOf(QLatin1Char(' '));
    const QString first = blank < 0 ? s : s.left(blank);
    QDate date = QDate::fromString(first, QStringLiteral("M/d/yyyy"));
    if (!date.isValid())
        date = QDate::fromString(first, QStringLiteral("yyyy-M-d"));
    // Without a date it is a time on the engine's day zero.
    const QString timeText = date.isValid() ? (blank < 0 ? QString() : s.mid(blank + 1)) : s;
    QTime time(0, 0);
    if (!timeText.isEmpty()) {
        time = QTime();
        for (const char* f : {"h:mm:ss AP", "h:mm AP", "h:mm:ss", "h:mm"}) {
            time = QTime::fromString(timeText, QString::fromLatin1(f));
            if (time.isValid())
                break;
        }
    }
    if (!time.isValid() || (!date.isValid() && timeText.isEmpty()))
        fail(QStringLiteral("date #") + body + QLatin1Char('#'));
    if (!date.isValid())
        date = QDate(1899, 12, 30);
    return quoteText(date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ')
                     + time.toString(QStringLiteral("HH:mm:ss")));
}

QList<Token> tokenize(const QString& sql)
{
    QList<Token> out;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        const qsizetype start = i;
        if (c.isSpace()) {
            while (i < n && sql.at(i).isSpace())
                ++i;
            out.append({Tok::Space, sql.mid(start, i - start)});
        } else if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            while (i < n && sql.at(i) != QLatin1Char('\n'))
                ++i;
            out.append({Tok::Comment, sql.mid(start, i - start)});
        } else if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
            const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 2;
            out.append({Tok::Comment, sql.mid(start, i - start)});
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // Both quotes delimit text in the engine's dialect; a doubled quote
            // stands for one.
            QString value;
            ++i;
            for (;;) {
                if (i >= n)
                    fail(QStringLiteral("text without its closing quote"));
                if (sql.at(i) == c) {
                    if (i + 1 < n && sql.at(i + 1) == c) {
                        value += c;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += sql.at(i++);
            }
            out.append({Tok::Text, quoteText(value)});
        } else if (c == QLatin1Char('[')) {
            const qsizetype end = sql.indexOf(QLatin1Char(']'), i + 1);
            if (end < 0)
                fail(QStringLiteral("name without its closing bracket"));
            const QString body = sql.mid(i + 1, end - i - 1);
            i = end + 1;
            // [Table.Column] names a column of a table.
            QStringList parts = body.split(QLatin1Char('.'));
            for (QString& p : parts)
                p = QLatin1Char('[') + p + QLatin1Char(']');
            out.append({Tok::Name, parts.join(QLatin1Char('.'))});
        } else if (c == QLatin1Char('`')) {
            const qsizetype end = sql.indexOf(QLatin1Char('`'), i + 1);
            if (end < 0)
                fail(QStringLiteral("name without its closing quote"));
            i = end + 1;
            out.append({Tok::Name, sql.mid(start, i - start)});
        } else if (c == QLatin1Char('#')) {
            const qsizetype end = sql.indexOf(QLatin1Char('#'), i + 1);
            if (end < 0)
                fail(QStringLiteral("date without its closing #"));
            const QString body = sql.mid(i + 1, end - i - 1);
            i = end + 1;
            out.append({Tok::Date, dateLiteral(body)});
        } else if (isWordStart(c)) {
            while (i < n && isWordChar(sql.at(i)))
                ++i;
            out.append({Tok::Word, sql.mid(start, i - start)});
        } else if (c.isDigit() || (c == QLatin1Char('.') && i + 1 < n && sql.at(i + 1).isDigit())) {
            while (i < n && (sql.at(i).isLetterOrNumber() || sql.at(i) == QLatin1Char('.')))
                ++i;
            out.append({Tok::Number, sql.mid(start, i - start)});
        } else {
            ++i;
            out.append({Tok::Other, QString(c)});
        }
    }
    return out;
}

bool isWord(const Token& t, const char* word)
{
    return t.kind == Tok::Word && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

bool isOther(const Token& t, char c) { return t.kind == Tok::Other && t.text.at(0) == QLatin1Char(c); }

// The index of the next token that is not space or comment, or size().
qsizetype nextSignificant(const QList<Token>& toks, qsizetype from)
{
    while (from < toks.size() && (toks[from].kind == Tok::Space || toks[from].kind == Tok::Comment))
        ++from;
    return from;
}

} // namespace

QString translate(const QString& jetSql)
{
    QList<Token> toks = tokenize(jetSql);

    struct Limit {
        int depth;
        QString count;
    };
    QList<Limit> limits; // open SELECTs that had TOP, innermost last
    QString out;
    out.reserve(jetSql.size() + 16);
    int depth = 0;
    const Token* previous = nullptr; // the last significant token
    qsizetype significantEnd = 0;    // where it ends in out

    // LIMIT goes right after the SELECT's last token, before any blanks or
    // comments, so a trailing comment never swallows it.
    const auto closeLimits = [&](int atDepth) {
        while (!limits.isEmpty() && limits.last().depth >= atDepth) {
            const QString limit = QStringLiteral(" LIMIT ") + limits.last().count;
            out.insert(significantEnd, limit);
            significantEnd += limit.size();
            limits.removeLast();
        }
    };
    const auto put = [&](const Token& t, const QString& text) {
        out += text;
        previous = &t;
        significantEnd = out.size();
    };

    for (qsizetype i = 0; i < toks.size(); ++i) {
        const Token& t = toks[i];
        if (t.kind == Tok::Space || t.kind == Tok::Comment) {
            out += t.text;
            continue;
        }
        if (isOther(t, '(')) {
            ++depth;
        } else if (isOther(t, ')')) {
            closeLimits(depth);
            if (depth > 0)
                --depth;
        } else if (isOther(t, ';')) {
            closeLimits(depth);
        } else if (isWord(t, "TRUE") || isWord(t, "FALSE")) {
            const bool qualified = previous && isOther(*previous, '.');
            const qsizetype next = nextSignificant(toks, i + 1);
            const bool call = next < toks.size() && isOther(toks[next], '(');
            if (!qualified && !call) {
                put(t, isWord(t, "TRUE") ? QStringLiteral("-1") : QStringLiteral("0"));
                continue;
            }
        } else if (isWord(t, "SELECT")) {
            put(t, t.text);
            qsizetype j = nextSignificant(toks, i + 1);
            if (j < toks.size() && (isWord(toks[j], "DISTINCT") || isWord(toks[j], "ALL")))
                j = nextSignificant(toks, j + 1);
            if (j < toks.size() && isWord(toks[j], "TOP")) {
                // Everything up to TOP is copied, TOP n is dropped.
                for (qsizetype k = i + 1; k < j; ++k) {
                    if (toks[k].kind == Tok::Space || toks[k].kind == Tok::Comment)
                        out += toks[k].text;
                    else
                        put(toks[k], toks[k].text);
                }
                const qsizetype num = nextSignificant(toks, j + 1);
                bool ok = false;
                const qint64 count = num < toks.size() && toks[num].kind == Tok::Number
                    ? toks[num].text.toLongLong(&ok) : 0;
                if (!ok || count < 0)
                    fail(QStringLiteral("TOP needs a whole number"));
                qsizetype after = nextSignificant(toks, num + 1);
                if (after < toks.size() && isWord(toks[after], "PERCENT"))
                    fail(QStringLiteral("TOP ... PERCENT is not supported"));
                if (after < toks.size() && (isWord(toks[after], "DISTINCT") || isWord(toks[after], "ALL")))
                    after = nextSignificant(toks, after + 1);
                if (after < toks.size() && isWord(toks[after], "TOP"))
                    fail(QStringLiteral("TOP given twice"));
                limits.append({depth, QString::number(count)});
                i = num; // the space after the number is copied next
            }
            continue;
        }
        put(t, t.text);
    }
    closeLimits(0);
    return out;
}

} // namespace tarnell::db::jetsql
