#include "platform/db/jetsql.h"

#include "platform/db/database.h"

#include <sqlite3.h>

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
    // The engine's parser ends a statement at a NUL character, so a NUL inside a
    // text is joined in as a function value.
    if (out.contains(QChar(0)))
        return QStringLiteral("('") + out.replace(QChar(0), QStringLiteral("' || char(0) || '")) + QStringLiteral("')");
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
            if (c.isNull())
                fail(QStringLiteral("a NUL character outside a text"));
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

qsizetype previousSignificant(const QList<Token>& toks, qsizetype from)
{
    while (from >= 0 && (toks[from].kind == Tok::Space || toks[from].kind == Tok::Comment))
        --from;
    return from;
}

// The ")" that closes the "(" at open, or -1.
qsizetype closingParen(const QList<Token>& toks, qsizetype open)
{
    int depth = 0;
    for (qsizetype i = open; i < toks.size(); ++i) {
        if (isOther(toks[i], '('))
            ++depth;
        else if (isOther(toks[i], ')') && --depth == 0)
            return i;
    }
    return -1;
}

// The "(" that the ")" at close closes, or -1.
qsizetype openingParen(const QList<Token>& toks, qsizetype close)
{
    int depth = 0;
    for (qsizetype i = close; i >= 0; --i) {
        if (isOther(toks[i], ')'))
            ++depth;
        else if (isOther(toks[i], '(') && --depth == 0)
            return i;
    }
    return -1;
}

Token word(const char* text) { return {Tok::Word, QString::fromLatin1(text)}; }
Token other(char c) { return {Tok::Other, QString(QLatin1Char(c))}; }
Token blank() { return {Tok::Space, QStringLiteral(" ")}; }

QList<Token> slice(const QList<Token>& toks, qsizetype from, qsizetype to)
{
    return toks.mid(from, to - from);
}

// A RIGHT JOIN B ON c  ->  B LEFT JOIN A ON c. The left side is everything of
// the join before RIGHT (a chain of joins is put in parentheses, as it is joined
// first); the right side is the table or parenthesised join up to ON.
void rewriteRightJoins(QList<Token>& toks)
{
    for (;;) {
        qsizetype right = -1, join = -1;
        for (qsizetype i = 0; i < toks.size() && right < 0; ++i) {
            if (!isWord(toks[i], "RIGHT"))
                continue;
            qsizetype n = nextSignificant(toks, i + 1);
            if (n < toks.size() && isWord(toks[n], "OUTER"))
                n = nextSignificant(toks, n + 1);
            if (n < toks.size() && isWord(toks[n], "JOIN"))
                right = i, join = n;
        }
        if (right < 0)
            return;

        qsizetype leftStart = right;
        for (qsizetype k = previousSignificant(toks, right - 1); k >= 0;) {
            const Token& t = toks[k];
            if (isOther(t, ')')) {
                const qsizetype open = openingParen(toks, k);
                if (open < 0)
                    fail(QStringLiteral("unbalanced parentheses"));
                leftStart = open;
                k = previousSignificant(toks, open - 1);
                continue;
            }
            if (isOther(t, '(') || isOther(t, ',') || isOther(t, ';') || isWord(t, "FROM"))
                break;
            leftStart = k;
            k = previousSignificant(toks, k - 1);
        }
        const qsizetype leftEnd = previousSignificant(toks, right - 1) + 1;
        if (leftStart >= leftEnd)
            fail(QStringLiteral("RIGHT JOIN without a table before it"));

        const qsizetype rightStart = nextSignificant(toks, join + 1);
        qsizetype on = -1;
        for (qsizetype k = rightStart; k < toks.size();) {
            const Token& t = toks[k];
            if (isOther(t, '(')) {
                const qsizetype close = closingParen(toks, k);
                if (close < 0)
                    fail(QStringLiteral("unbalanced parentheses"));
                k = close + 1;
                continue;
            }
            if (isOther(t, ')') || isOther(t, ',') || isOther(t, ';'))
                break;
            if (isWord(t, "ON")) {
                on = k;
                break;
            }
            ++k;
        }
        if (on < 0 || rightStart >= on)
            fail(QStringLiteral("RIGHT JOIN without a table or without ON"));
        const qsizetype rightEnd = previousSignificant(toks, on - 1) + 1;

        bool chain = false;
        for (qsizetype k = leftStart; k < leftEnd; ++k) {
            if (isOther(toks[k], '('))
                k = closingParen(toks, k);
            else if (isWord(toks[k], "JOIN"))
                chain = true;
        }

        QList<Token> out = slice(toks, 0, leftStart);
        out += slice(toks, rightStart, rightEnd);
        out << blank() << word("LEFT") << blank() << word("JOIN") << blank();
        if (chain)
            out << other('(');
        out += slice(toks, leftStart, leftEnd);
        if (chain)
            out << other(')');
        out << blank();
        out += slice(toks, on, toks.size());
        toks = std::move(out);
    }
}

// Words that end an operand of "&": keywords of clauses and the operators
// that bind less tightly than it.
bool isKeyword(const Token& t)
{
    static const char* const words[] = {
        "SELECT", "DISTINCT", "DISTINCTROW", "ALL", "TOP", "PERCENT", "FROM", "WHERE", "GROUP", "BY", "HAVING",
        "ORDER", "ASC", "DESC", "AND", "OR", "NOT", "XOR", "EQV", "IMP", "LIKE", "IS", "IN", "BETWEEN", "ON", "AS",
        "JOIN", "INNER", "OUTER", "UNION", "CASE", "WHEN", "THEN", "ELSE", "END", "ESCAPE", "EXISTS", "LIMIT",
        "OFFSET", "WITH", "VALUES", "SET", "INTO", "COLLATE", "GLOB", "REGEXP", "MATCH"};
    if (t.kind != Tok::Word)
        return false;
    for (const char* w : words) {
        if (isWord(t, w))
            return true;
    }
    return false;
}

bool isOperand(const Token& t)
{
    return (t.kind == Tok::Word && !isKeyword(t)) || t.kind == Tok::Name || t.kind == Tok::Text
        || t.kind == Tok::Number || t.kind == Tok::Date || isOther(t, '?');
}

// Operators that bind more tightly than "&" (arithmetic, and "||").
bool isTighterOperator(const Token& t)
{
    if (t.kind == Tok::Word)
        return isWord(t, "MOD");
    if (t.kind != Tok::Other)
        return false;
    const QChar c = t.text.at(0);
    return QStringLiteral("+-*/\\^%|").contains(c);
}

// The first token of the operand that ends at end ("a", "T.c", "f(x)", "(x)",
// "a + b * c"); -1 when there is none.
qsizetype operandStart(const QList<Token>& toks, qsizetype end)
{
    qsizetype start = -1;
    qsizetype pendingSign = -1;
    bool wantOperand = true;
    for (qsizetype k = end; k >= 0; k = previousSignificant(toks, k - 1)) {
        const Token& t = toks[k];
        if (wantOperand) {
            qsizetype first = -1;
            if (isOther(t, ')')) {
                first = openingParen(toks, k);
                if (first < 0)
                    return -1;
                const qsizetype fn = previousSignificant(toks, first - 1);
                if (fn >= 0 && toks[fn].kind == Tok::Word && !isKeyword(toks[fn]))
                    first = fn;
            } else if (isOperand(t)) {
                first = k;
                // Qualified names: T.c, [T].[c].
                for (;;) {
                    const qsizetype dot = previousSignificant(toks, first - 1);
                    if (dot < 0 || !isOther(toks[dot], '.'))
                        break;
                    const qsizetype owner = previousSignificant(toks, dot - 1);
                    if (owner < 0 || !(toks[owner].kind == Tok::Word || toks[owner].kind == Tok::Name))
                        break;
                    first = owner;
                }
            } else {
                // A sign before it was a sign of the operand, not an operator.
                return pendingSign >= 0 ? pendingSign : start;
            }
            start = first;
            pendingSign = -1;
            k = first;
            wantOperand = false;
        } else if (isTighterOperator(t)) {
            pendingSign = (isOther(t, '+') || isOther(t, '-')) ? k : -1;
            wantOperand = true;
        } else {
            break;
        }
    }
    return pendingSign >= 0 ? pendingSign : start;
}

// The last token of the operand that starts at begin; -1 when there is none.
qsizetype operandEnd(const QList<Token>& toks, qsizetype begin)
{
    qsizetype end = -1;
    bool wantOperand = true;
    for (qsizetype k = begin; k < toks.size(); k = nextSignificant(toks, k + 1)) {
        const Token& t = toks[k];
        if (wantOperand) {
            if (isOther(t, '+') || isOther(t, '-'))
                continue; // a sign
            qsizetype last = -1;
            if (isOther(t, '(')) {
                last = closingParen(toks, k);
            } else if (isOperand(t)) {
                last = k;
                const qsizetype call = nextSignificant(toks, k + 1);
                if (t.kind == Tok::Word && call < toks.size() && isOther(toks[call], '(')) {
                    last = closingParen(toks, call);
                } else {
                    for (;;) {
                        const qsizetype dot = nextSignificant(toks, last + 1);
                        const qsizetype member = nextSignificant(toks, dot + 1);
                        if (dot >= toks.size() || !isOther(toks[dot], '.') || member >= toks.size()
                            || !(toks[member].kind == Tok::Word || toks[member].kind == Tok::Name))
                            break;
                        last = member;
                    }
                }
            }
            if (last < 0)
                return end;
            end = last;
            k = last;
            wantOperand = false;
        } else if (isTighterOperator(t)) {
            wantOperand = true;
        } else {
            break;
        }
    }
    return end;
}

// a & b  ->  jetconcat(a, b), left to right, so a & b & c nests to the left.
void rewriteConcatenation(QList<Token>& toks)
{
    for (qsizetype i = 0; i < toks.size(); ++i) {
        if (!isOther(toks[i], '&'))
            continue;
        const qsizetype leftEnd = previousSignificant(toks, i - 1);
        const qsizetype rightBegin = nextSignificant(toks, i + 1);
        const qsizetype start = leftEnd >= 0 ? operandStart(toks, leftEnd) : -1;
        const qsizetype end = rightBegin < toks.size() ? operandEnd(toks, rightBegin) : -1;
        if (start < 0 || end < 0)
            fail(QStringLiteral("& needs a value on both sides"));
        toks[i] = other(',');
        toks.insert(end + 1, other(')'));
        toks.insert(start, other('('));
        toks.insert(start, word("jetconcat"));
        i += 2;
    }
}

} // namespace

QString translate(const QString& jetSql)
{
    QList<Token> toks = tokenize(jetSql);
    rewriteRightJoins(toks);
    rewriteConcatenation(toks);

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

int fieldIndex(const Statement& statement, const QString& name)
{
    if (statement.hasColumn(name))
        return statement.column(name);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0) {
        const QString table = name.left(dot);
        const QString column = name.mid(dot + 1);
        sqlite3_stmt* stmt = statement.handle();
        const int n = statement.columnCount();
        for (int i = 0; i < n; ++i) {
            const char* t = sqlite3_column_table_name(stmt, i);
            const char* c = sqlite3_column_origin_name(stmt, i);
            if (t && c && table.compare(QString::fromUtf8(t), Qt::CaseInsensitive) == 0
                && column.compare(QString::fromUtf8(c), Qt::CaseInsensitive) == 0)
                return i;
        }
    }
    return statement.column(name); // throws: no such field
}

} // namespace tarnell::db::jetsql
