#include "platform/db/jetsql.h"

#include "platform/db/database.h"
#include "platform/db/jetdialect.h"
#include "platform/db/jetfunctions.h"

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

bool isKeyword(const Token& t);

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
            // A text holding a NUL is written in parentheses, which would turn a
            // name just before it into a call.
            if (value.contains(QChar(0))) {
                qsizetype before = out.size() - 1;
                while (before >= 0 && (out[before].kind == Tok::Space || out[before].kind == Tok::Comment))
                    --before;
                if (before >= 0 && (out[before].kind == Tok::Name || (out[before].kind == Tok::Word && !isKeyword(out[before]))))
                    fail(QStringLiteral("text with a NUL character after a name"));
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

// Left(...), Trim(...), Date() ...  ->  jet_left(...) ...: the dialect's
// functions under their registered names (jetdialect.h). A name after "." is
// a column, and one not followed by "(" is no call.
void renameDialectFunctions(QList<Token>& toks)
{
    for (qsizetype i = 0; i < toks.size(); ++i) {
        if (toks[i].kind != Tok::Word)
            continue;
        const qsizetype next = nextSignificant(toks, i + 1);
        if (next >= toks.size() || !isOther(toks[next], '('))
            continue;
        const qsizetype before = previousSignificant(toks, i - 1);
        if (before >= 0 && isOther(toks[before], '.'))
            continue;
        if (const QString name = jet::dialectFunction(toks[i].text); !name.isEmpty())
            toks[i].text = name;
    }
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

// --- joins the WHERE clause makes inner ----------------------------------------------
//
// SQLite 3.15 keeps every table of a LEFT JOIN chain after the tables before
// it. A search such as
//   (CDS LEFT JOIN CATEGORIES ON c1) LEFT JOIN Paths ON c2 WHERE Paths.Filename LIKE ...
// then looks up the rows of Paths disk by disk through an index instead of
// reading the table once. When the WHERE clause can never hold for a row whose
// Paths columns are all Null, the last LEFT JOIN is an inner join, and one
// whose condition names only its table and the first one may go first:
//   Paths INNER JOIN CDS ON c2 LEFT JOIN CATEGORIES ON c1 WHERE ...
// which gives the same rows. Only that plain shape is rewritten: one SELECT
// of named columns, tables by name, no grouping.

struct TableRef {
    qsizetype begin = 0, end = 0; // its tokens
    QStringList names;            // the table's name and alias, as written
};

struct JoinItem {
    bool left = false;
    TableRef table;
    qsizetype onBegin = 0, onEnd = 0; // the condition's tokens
};

QString bare(const QString& name)
{
    QString n = name;
    if (n.startsWith(QLatin1Char('[')) && n.endsWith(QLatin1Char(']')))
        n = n.mid(1, n.size() - 2);
    else if (n.startsWith(QLatin1Char('`')) && n.endsWith(QLatin1Char('`')))
        n = n.mid(1, n.size() - 2);
    return n;
}

bool isJoinWord(const Token& t)
{
    return isWord(t, "LEFT") || isWord(t, "INNER") || isWord(t, "JOIN") || isWord(t, "RIGHT") || isWord(t, "CROSS")
        || isWord(t, "NATURAL") || isWord(t, "FULL") || isWord(t, "OUTER");
}

// A table named by a word or a name, with an optional alias.
bool parseTableRef(const QList<Token>& toks, qsizetype& pos, qsizetype end, TableRef& ref)
{
    if (pos >= end || !((toks[pos].kind == Tok::Word && !isKeyword(toks[pos]) && !isJoinWord(toks[pos]))
                        || (toks[pos].kind == Tok::Name && !toks[pos].text.contains(QLatin1String("].[")))))
        return false;
    ref.begin = pos;
    ref.names = {bare(toks[pos].text)};
    ref.end = pos + 1;
    qsizetype next = nextSignificant(toks, pos + 1);
    if (next < end && isWord(toks[next], "AS"))
        next = nextSignificant(toks, next + 1);
    if (next < end
        && ((toks[next].kind == Tok::Word && !isKeyword(toks[next]) && !isJoinWord(toks[next]))
            || toks[next].kind == Tok::Name)) {
        ref.names << bare(toks[next].text);
        ref.end = next + 1;
        next = nextSignificant(toks, next + 1);
    }
    pos = next;
    return true;
}

// A left-deep chain of joins, its leading groups in parentheses or not.
bool parseChain(const QList<Token>& toks, qsizetype begin, qsizetype end, TableRef& first, QList<JoinItem>& joins,
                int depth = 0)
{
    qsizetype pos = nextSignificant(toks, begin);
    if (pos < end && isOther(toks[pos], '(')) {
        const qsizetype close = closingParen(toks, pos);
        if (depth > 32 || close < 0 || close >= end || !parseChain(toks, pos + 1, close, first, joins, depth + 1))
            return false;
        pos = nextSignificant(toks, close + 1);
    } else if (!parseTableRef(toks, pos, end, first)) {
        return false;
    }
    while (pos < end) {
        JoinItem item;
        if (isWord(toks[pos], "LEFT")) {
            item.left = true;
            pos = nextSignificant(toks, pos + 1);
            if (pos < end && isWord(toks[pos], "OUTER"))
                pos = nextSignificant(toks, pos + 1);
        } else if (isWord(toks[pos], "INNER")) {
            pos = nextSignificant(toks, pos + 1);
        }
        if (pos >= end || !isWord(toks[pos], "JOIN"))
            return false;
        pos = nextSignificant(toks, pos + 1);
        if (!parseTableRef(toks, pos, end, item.table) || pos >= end || !isWord(toks[pos], "ON"))
            return false;
        item.onBegin = pos + 1;
        qsizetype k = pos + 1;
        while (k < end && !isJoinWord(toks[k])) {
            if (isOther(toks[k], '(')) {
                k = closingParen(toks, k);
                if (k < 0 || k >= end)
                    return false;
            }
            ++k;
        }
        item.onEnd = k;
        if (nextSignificant(toks, item.onBegin) >= item.onEnd)
            return false;
        joins << item;
        pos = k;
    }
    return true;
}

// The table a column reference at pos names ("T.c", "[T].[c]"), and the index
// after it; empty when pos holds no qualified column.
QString columnTable(const QList<Token>& toks, qsizetype pos, qsizetype end, qsizetype& after)
{
    if (pos >= end)
        return {};
    if (toks[pos].kind == Tok::Name && toks[pos].text.contains(QLatin1String("].["))) {
        after = pos + 1;
        return bare(toks[pos].text.section(QLatin1String("].["), 0, 0) + QLatin1Char(']'));
    }
    if ((toks[pos].kind == Tok::Word || toks[pos].kind == Tok::Name) && pos + 2 < end && isOther(toks[pos + 1], '.')
        && (toks[pos + 2].kind == Tok::Word || toks[pos + 2].kind == Tok::Name)) {
        after = pos + 3;
        return bare(toks[pos].text);
    }
    return {};
}

bool names(const QStringList& list, const QString& name)
{
    for (const QString& n : list) {
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Whether an expression is false or Null for a row whose columns of the table
// are all Null (rejects), and whether it is surely true for one (trueIfNull).
struct NullCheck {
    bool rejects = false;
    bool trueIfNull = false;
};

QList<std::pair<qsizetype, qsizetype>> splitAt(const QList<Token>& toks, qsizetype begin, qsizetype end, const char* word)
{
    QList<std::pair<qsizetype, qsizetype>> parts;
    qsizetype from = begin;
    for (qsizetype k = begin; k < end; ++k) {
        if (isOther(toks[k], '(')) {
            const qsizetype close = closingParen(toks, k);
            if (close < 0 || close >= end)
                return {};
            k = close;
        } else if (isWord(toks[k], word)) {
            parts.append({from, k});
            from = k + 1;
        }
    }
    parts.append({from, end});
    return parts;
}

// Whether a comparison carries a test that can turn its Null into true:
// "T.c LIKE 'x' IS NULL" reads as "(T.c LIKE 'x') IS NULL", and "a IS b < T.c"
// as "a IS (b < T.c)"; likewise ISNULL, NOTNULL, NOT NULL and NOT IN ().
bool hasNullTest(const QList<Token>& toks, qsizetype begin, qsizetype end)
{
    for (qsizetype k = begin; k < end; ++k) {
        if (isOther(toks[k], '(')) {
            k = closingParen(toks, k);
            if (k < 0 || k >= end)
                return true;
        } else if (isWord(toks[k], "IS") || isWord(toks[k], "ISNULL") || isWord(toks[k], "NOTNULL")
                   || isWord(toks[k], "NOT")) {
            return true;
        }
    }
    return false;
}

NullCheck analyse(const QList<Token>& toks, qsizetype begin, qsizetype end, const QStringList& table, int depth = 0)
{
    NullCheck none;
    if (depth > 64)
        return none;
    const qsizetype first = nextSignificant(toks, begin);
    qsizetype last = previousSignificant(toks, end - 1);
    if (first >= end || last < first)
        return none;
    for (const char* word : {"OR", "AND"}) {
        const auto parts = splitAt(toks, first, last + 1, word);
        if (parts.size() < 2)
            continue;
        const bool isOr = word[0] == 'O';
        NullCheck out{isOr, !isOr};
        for (const auto& p : parts) {
            const NullCheck c = analyse(toks, p.first, p.second, table, depth + 1);
            if (isOr) {
                out.rejects = out.rejects && c.rejects;
                out.trueIfNull = out.trueIfNull || c.trueIfNull;
            } else {
                out.rejects = out.rejects || c.rejects;
                out.trueIfNull = out.trueIfNull && c.trueIfNull;
            }
        }
        return out;
    }
    if (isWord(toks[first], "NOT"))
        return {analyse(toks, first + 1, last + 1, table, depth + 1).trueIfNull, false};
    if (isOther(toks[first], '(') && closingParen(toks, first) == last)
        return analyse(toks, first + 1, last, table, depth + 1);

    // One comparison: the column first or last, the operator beside it.
    qsizetype after = 0;
    const QString leading = columnTable(toks, first, last + 1, after);
    if (!leading.isEmpty() && names(table, leading)) {
        const qsizetype op = nextSignificant(toks, after);
        if (op <= last && isWord(toks[op], "IS")) {
            const qsizetype n = nextSignificant(toks, op + 1);
            if (n <= last && isWord(toks[n], "NULL") && n == last)
                return {false, true};
            const qsizetype m = nextSignificant(toks, n + 1);
            if (n <= last && isWord(toks[n], "NOT") && m == last && isWord(toks[m], "NULL"))
                return {true, false};
            return none;
        }
        if (op <= last && (isOther(toks[op], '=') || isOther(toks[op], '<') || isOther(toks[op], '>')
                           || isOther(toks[op], '!') || isWord(toks[op], "LIKE") || isWord(toks[op], "GLOB"))
            && !hasNullTest(toks, op + 1, last + 1))
            return {true, false};
        return none;
    }
    for (qsizetype k = first; k <= last; ++k) {
        if (isOther(toks[k], '('))
            k = closingParen(toks, k);
        if (k < 0)
            return none;
        const QString trailing = columnTable(toks, k, last + 1, after);
        if (!trailing.isEmpty() && after == last + 1 && names(table, trailing)) {
            const qsizetype op = previousSignificant(toks, k - 1);
            if (op >= first && (isOther(toks[op], '=') || isOther(toks[op], '<') || isOther(toks[op], '>'))
                && !hasNullTest(toks, first, op))
                return {true, false};
        }
    }
    return none;
}

void reorderNullRejectedJoin(QList<Token>& toks)
{
    // The top level of one SELECT: SELECT ... FROM ... WHERE ... [ORDER BY ...] [;]
    const qsizetype select = nextSignificant(toks, 0);
    if (select >= toks.size() || !isWord(toks[select], "SELECT"))
        return;
    qsizetype from = -1, where = -1, whereEnd = toks.size();
    for (qsizetype k = select + 1; k < toks.size(); ++k) {
        const Token& t = toks[k];
        if (isOther(t, '(')) {
            k = closingParen(toks, k);
            if (k < 0)
                return;
            continue;
        }
        if (from < 0) {
            if (isOther(t, '*') && !isOther(toks[previousSignificant(toks, k - 1)], '.'))
                return; // the columns of "*" come in FROM order
            if (isWord(t, "FROM"))
                from = k;
            continue;
        }
        if (isWord(t, "GROUP") || isWord(t, "HAVING") || isWord(t, "UNION") || isWord(t, "INTERSECT")
            || isWord(t, "EXCEPT") || isWord(t, "SELECT") || isOther(t, ','))
            return;
        if (where < 0) {
            if (isWord(t, "WHERE"))
                where = k;
            continue;
        }
        if (isWord(t, "BETWEEN") || isWord(t, "CASE"))
            return;
        if (isWord(t, "ORDER") || isWord(t, "LIMIT") || isOther(t, ';')) {
            whereEnd = k;
            break;
        }
    }
    if (from < 0 || where < 0)
        return;

    TableRef first;
    QList<JoinItem> joins;
    if (!parseChain(toks, from + 1, where, first, joins) || joins.isEmpty() || !joins.last().left)
        return;
    const JoinItem& last = joins.last();
    // Its condition names only its own table and the first one.
    for (qsizetype k = last.onBegin; k < last.onEnd; ++k) {
        qsizetype after = 0;
        const QString t = columnTable(toks, k, last.onEnd, after);
        if (!t.isEmpty()) {
            if (!names(last.table.names, t) && !names(first.names, t))
                return;
            k = after - 1;
        } else if (toks[k].kind == Tok::Word && !isKeyword(toks[k])) {
            const qsizetype next = nextSignificant(toks, k + 1);
            if (!(next < last.onEnd && isOther(toks[next], '(')))
                return; // a column without its table
        } else if (toks[k].kind == Tok::Name) {
            return;
        }
    }
    if (!analyse(toks, where + 1, whereEnd, last.table.names).rejects)
        return;

    QList<Token> out = slice(toks, 0, from + 1);
    out << blank();
    out += slice(toks, last.table.begin, last.table.end);
    out << blank() << word("INNER") << blank() << word("JOIN") << blank();
    out += slice(toks, first.begin, first.end);
    out << blank() << word("ON");
    out += slice(toks, last.onBegin, last.onEnd);
    for (qsizetype i = 0; i + 1 < joins.size(); ++i) {
        const JoinItem& j = joins[i];
        out << blank();
        if (j.left)
            out << word("LEFT") << blank();
        out << word("JOIN") << blank();
        out += slice(toks, j.table.begin, j.table.end);
        out << blank() << word("ON");
        out += slice(toks, j.onBegin, j.onEnd);
    }
    out << blank();
    out += slice(toks, where, toks.size());
    toks = std::move(out);
}

// --- the program's text comparison in queries ------------------------------------------
//
// SQLite's NOCASE stays on every connection (jetfunctions.h), so a query names
// the program's collation wherever a catalogue text column is compared,
// grouped, sorted or de-duplicated. The statement is read as SQLite SQL, once
// translated, so that a result column's name (the text of its expression) is
// the text the engine sees.

bool isCompoundWord(const Token& t) { return isWord(t, "UNION") || isWord(t, "INTERSECT") || isWord(t, "EXCEPT"); }

// Words that end a SELECT's list of result columns.
bool endsResultColumns(const Token& t)
{
    return isWord(t, "FROM") || isWord(t, "WHERE") || isWord(t, "GROUP") || isWord(t, "HAVING") || isWord(t, "ORDER")
        || isWord(t, "LIMIT") || isCompoundWord(t) || isOther(t, ';');
}

// Words that end a FROM clause.
bool endsFrom(const Token& t)
{
    return isWord(t, "WHERE") || isWord(t, "GROUP") || isWord(t, "HAVING") || isWord(t, "ORDER") || isWord(t, "LIMIT")
        || isCompoundWord(t) || isOther(t, ';');
}

// Words after an expression that are no alias of it.
bool isNoAlias(const Token& t)
{
    for (const char* w : {"NULL", "ISNULL", "NOTNULL", "TRUE", "FALSE", "CURRENT_DATE", "CURRENT_TIME",
                          "CURRENT_TIMESTAMP"}) {
        if (isWord(t, w))
            return true;
    }
    return isKeyword(t);
}

bool isName(const Token& t) { return (t.kind == Tok::Word && !isNoAlias(t)) || t.kind == Tok::Name; }

// In backquotes, which the dialect keeps as they are.
QString quotedIdentifier(const QString& name)
{
    return QLatin1Char('`') + QString(name).replace(QLatin1Char('`'), QStringLiteral("``")) + QLatin1Char('`');
}

class Collations {
public:
    Collations(const QList<Token>& toks, const TextColumns& columns)
        : toks_(toks), columns_(columns), closing_(toks.size(), -1)
    {
        QList<qsizetype> open;
        for (qsizetype k = 0; k < toks_.size(); ++k) {
            const Token& t = toks_[k];
            if (isOther(t, '('))
                open << k;
            else if (isOther(t, ')') && !open.isEmpty())
                closing_[open.takeLast()] = k;
            else if ((t.kind == Tok::Word || t.kind == Tok::Name) && columns_.isTable(bare(t.text))
                     && !names(named_, bare(t.text)))
                named_ << bare(t.text);
        }
    }

    QString run()
    {
        // EXPLAIN [QUERY PLAN] shows the query as it runs.
        qsizetype first = nextSignificant(toks_, 0);
        if (first < toks_.size() && isWord(toks_[first], "EXPLAIN")) {
            first = nextSignificant(toks_, first + 1);
            if (first < toks_.size() && isWord(toks_[first], "QUERY"))
                first = nextSignificant(toks_, nextSignificant(toks_, first + 1) + 1);
        }
        if (first >= toks_.size()
            || !(isWord(toks_[first], "SELECT") || isWord(toks_[first], "WITH") || isWord(toks_[first], "VALUES")
                 || isOther(toks_[first], '(')))
            return joined(toks_); // no query: the engine refuses it as it is
        keep(0, first);
        statement(first, toks_.size(), false);
        return joined(out_);
    }

private:
    static QString joined(const QList<Token>& toks)
    {
        QString s;
        for (const Token& t : toks)
            s += t.text;
        return s;
    }

    void keep(qsizetype from, qsizetype to)
    {
        for (qsizetype k = from; k < to; ++k)
            out_ << toks_[k];
    }
    void addCollation() { out_ << blank() << word("COLLATE") << blank() << word(jet::kNoCase); }

    // The ")" closing the "(" at open, within end; end when it is not there.
    qsizetype close(qsizetype open, qsizetype end) const
    {
        const qsizetype c = closing_[open];
        return c < 0 || c >= end ? end : c;
    }

    bool startsQuery(qsizetype from, qsizetype end) const
    {
        const qsizetype k = nextSignificant(toks_, from);
        return k < end && (isWord(toks_[k], "SELECT") || isWord(toks_[k], "WITH") || isWord(toks_[k], "VALUES"));
    }

    // A column reference at pos ("c", "T.c", "[T].[c]"): its last token, and
    // its parts; -1 when pos holds none (a call, a "T.*", a keyword).
    qsizetype reference(qsizetype pos, qsizetype end, QStringList& parts) const
    {
        if (pos >= end || !isName(toks_[pos]))
            return -1;
        const qsizetype before = previousSignificant(toks_, pos - 1);
        if (before >= 0 && (isOther(toks_[before], '.') || isOther(toks_[before], ':') || isOther(toks_[before], '@')))
            return -1;
        parts = {bare(toks_[pos].text)};
        qsizetype last = pos;
        for (;;) {
            const qsizetype dot = nextSignificant(toks_, last + 1);
            if (dot >= end || !isOther(toks_[dot], '.'))
                break;
            const qsizetype member = nextSignificant(toks_, dot + 1);
            if (member >= end || !(toks_[member].kind == Tok::Word || toks_[member].kind == Tok::Name))
                return -1; // T.*
            parts << bare(toks_[member].text);
            last = member;
        }
        const qsizetype after = nextSignificant(toks_, last + 1);
        if (after < end && isOther(toks_[after], '('))
            return -1; // a call
        return last;
    }

    // The declared name of the text column a reference names; empty for any
    // other. Without a table's name, the column is looked for in the tables of
    // the SELECT it stands in, then of those around it, then of the whole
    // statement, then of the catalogue.
    QString textColumn(const QStringList& parts) const
    {
        const QString qualifier = parts.size() > 1 ? parts[parts.size() - 2] : QString();
        if (!columns_.isTable(qualifier)) {
            for (qsizetype k = scopes_.size() - 1; k >= -1; --k) {
                const QStringList& tables = k >= 0 ? scopes_[k] : named_;
                for (const QString& t : tables) {
                    if (columns_.hasColumn(t, parts.last()))
                        return columns_.textColumn(qualifier, parts.last(), tables);
                }
            }
        }
        return columns_.textColumn(qualifier, parts.last(), {});
    }

    // The catalogue's tables in the FROM clause of the SELECT at `select`.
    QStringList fromTables(qsizetype select, qsizetype end) const
    {
        QStringList tables;
        qsizetype k = select + 1;
        for (; k < end && !isWord(toks_[k], "FROM"); ++k) {
            if (isOther(toks_[k], '('))
                k = close(k, end);
            else if (endsResultColumns(toks_[k]))
                return tables;
        }
        for (++k; k < end && !endsFrom(toks_[k]); ++k) {
            if (isOther(toks_[k], '(') && startsQuery(k + 1, close(k, end)))
                k = close(k, end); // a subquery's tables are its own
            else if ((toks_[k].kind == Tok::Word || toks_[k].kind == Tok::Name) && columns_.isTable(bare(toks_[k].text))
                     && !names(tables, bare(toks_[k].text)))
                tables << bare(toks_[k].text);
        }
        return tables;
    }

    // One statement or subquery: SELECTs (compound or not), WITH, VALUES.
    void statement(qsizetype begin, qsizetype end, bool nested)
    {
        bool compound = false;
        for (qsizetype k = begin; k < end; ++k) {
            if (isOther(toks_[k], '('))
                k = close(k, end);
            else if (isCompoundWord(toks_[k]))
                compound = true;
        }
        clauses(begin, end, nested || compound, false);
    }

    // Tokens of a statement from begin to end; inFrom: they start inside a FROM
    // clause (a join in parentheses).
    void clauses(qsizetype begin, qsizetype end, bool nameResults, bool inFrom)
    {
        bool onCondition = false;
        const qsizetype depth = scopes_.size();
        struct Leave {
            QList<QStringList>& scopes;
            qsizetype depth;
            ~Leave() { scopes.resize(depth); }
        } leave{scopes_, depth};
        for (qsizetype i = begin; i < end;) {
            const Token& t = toks_[i];
            if (t.kind == Tok::Space || t.kind == Tok::Comment) {
                out_ << t;
                ++i;
                continue;
            }
            if (isWord(t, "SELECT")) {
                scopes_.resize(depth); // the SELECT before it in a compound is over
                scopes_ << fromTables(i, end);
                out_ << t;
                i = resultColumns(i + 1, end, nameResults);
                inFrom = false;
                continue;
            }
            if (isWord(t, "WITH")) {
                i = commonTables(i, end);
                continue;
            }
            if (isWord(t, "FROM")) {
                out_ << t;
                ++i;
                inFrom = true;
                onCondition = false;
                continue;
            }
            if (inFrom) {
                if (endsFrom(t)) {
                    inFrom = false;
                    continue; // read again as part of an expression clause
                }
                if (isWord(t, "ON")) {
                    out_ << t;
                    ++i;
                    onCondition = true;
                    continue;
                }
                if (isJoinWord(t) || isOther(t, ',')) {
                    out_ << t;
                    ++i;
                    onCondition = false;
                    continue;
                }
                if (!onCondition) {
                    if (isOther(t, '(')) {
                        const qsizetype c = close(i, end);
                        out_ << t;
                        const qsizetype before = previousSignificant(toks_, i - 1);
                        if (++nesting_ > kMostNesting || (before >= 0 && isWord(toks_[before], "USING")))
                            keep(i + 1, c);
                        else if (startsQuery(i + 1, c))
                            statement(i + 1, c, true);
                        else
                            clauses(i + 1, c, nameResults, true);
                        --nesting_;
                        keep(c, std::min(c + 1, end));
                        i = c + 1;
                    } else {
                        out_ << t; // a table, an alias, INDEXED BY, USING
                        ++i;
                    }
                    continue;
                }
            }
            i = expressionToken(i, end);
        }
    }

    // WITH name [(columns)] AS (query), ...: the names as they are.
    qsizetype commonTables(qsizetype i, qsizetype end)
    {
        out_ << toks_[i++];
        while (i < end) {
            const Token& t = toks_[i];
            if (isOther(t, '(')) {
                const qsizetype c = close(i, end);
                const qsizetype before = previousSignificant(toks_, i - 1);
                out_ << t;
                if (++nesting_ <= kMostNesting && before >= 0 && isWord(toks_[before], "AS"))
                    statement(i + 1, c, true);
                else
                    keep(i + 1, c); // the names of its columns
                --nesting_;
                keep(c, std::min(c + 1, end));
                i = c + 1;
                continue;
            }
            if (isWord(t, "SELECT") || isWord(t, "VALUES"))
                break;
            out_ << t;
            ++i;
        }
        return i;
    }

    // One token (or column reference, or parenthesis) of an expression; gives
    // the index after it.
    qsizetype expressionToken(qsizetype i, qsizetype end)
    {
        const Token& t = toks_[i];
        if (isOther(t, '(')) {
            const qsizetype c = close(i, end);
            out_ << t;
            // Far deeper than the engine reads (it refuses such a statement
            // itself): as it is, without going deeper.
            if (++nesting_ > kMostNesting)
                keep(i + 1, c);
            else if (startsQuery(i + 1, c))
                statement(i + 1, c, true);
            else
                expression(i + 1, c);
            --nesting_;
            keep(c, std::min(c + 1, end));
            return c + 1;
        }
        if (isWord(t, "COLLATE") || isWord(t, "AS")) {
            // A collation's, an alias's or a type's name follows.
            const qsizetype n = nextSignificant(toks_, i + 1);
            keep(i, std::min(n + 1, end));
            return n + 1;
        }
        QStringList parts;
        const qsizetype last = reference(i, end, parts);
        if (last < 0) {
            out_ << t;
            return i + 1;
        }
        keep(i, last + 1);
        const qsizetype after = nextSignificant(toks_, last + 1);
        if (!(after < end && isWord(toks_[after], "COLLATE")) && !textColumn(parts).isEmpty()) {
            addCollation();
            changed_ = true;
        }
        return last + 1;
    }

    void expression(qsizetype begin, qsizetype end)
    {
        for (qsizetype i = begin; i < end;) {
            if (toks_[i].kind == Tok::Space || toks_[i].kind == Tok::Comment)
                out_ << toks_[i++];
            else
                i = expressionToken(i, end);
        }
    }

    // The result columns after SELECT [DISTINCT | ALL]; gives the index of the
    // word that ends them.
    qsizetype resultColumns(qsizetype i, qsizetype end, bool nameResults)
    {
        const qsizetype first = nextSignificant(toks_, i);
        if (first < end && (isWord(toks_[first], "DISTINCT") || isWord(toks_[first], "ALL"))) {
            nameResults = nameResults || isWord(toks_[first], "DISTINCT");
            keep(i, first + 1);
            i = first + 1;
        }
        qsizetype stop = i;
        while (stop < end && !endsResultColumns(toks_[stop])) {
            if (isOther(toks_[stop], '('))
                stop = close(stop, end);
            ++stop;
        }
        stop = std::min(stop, end);
        qsizetype from = i;
        for (qsizetype k = i; k <= stop; ++k) {
            if (k < stop && isOther(toks_[k], '(')) {
                k = close(k, stop);
                continue;
            }
            if (k == stop || isOther(toks_[k], ',')) {
                resultColumn(from, k, nameResults);
                keep(k, k < stop ? k + 1 : k);
                from = k + 1;
            }
        }
        return stop;
    }

    void resultColumn(qsizetype begin, qsizetype end, bool nameResults)
    {
        const qsizetype first = nextSignificant(toks_, begin);
        qsizetype last = previousSignificant(toks_, end - 1);
        if (first >= end || last < first) {
            keep(begin, end);
            return;
        }
        // Its alias: "AS name", or a name right after the expression.
        qsizetype exprLast = last;
        bool aliased = false;
        if (isName(toks_[last]) && last > first) {
            const qsizetype before = previousSignificant(toks_, last - 1);
            if (isWord(toks_[before], "AS")) {
                aliased = true;
                exprLast = previousSignificant(toks_, before - 1);
            } else if (isName(toks_[before]) || toks_[before].kind == Tok::Text || toks_[before].kind == Tok::Number
                       || isOther(toks_[before], ')')) {
                aliased = true;
                exprLast = before;
            }
        }
        keep(begin, first);
        QStringList parts;
        if (reference(first, exprLast + 1, parts) == exprLast) {
            const QString column = textColumn(parts);
            keep(first, exprLast + 1);
            if (nameResults && !column.isEmpty()) {
                addCollation();
                changed_ = true;
                if (!aliased)
                    out_ << blank() << word("AS") << blank() << Token{Tok::Name, quotedIdentifier(column)};
            }
            keep(exprLast + 1, end);
            return;
        }
        const bool wasChanged = changed_;
        changed_ = false;
        expression(first, exprLast + 1);
        if (changed_ && !aliased) {
            // Named as the engine named it before: the text of the expression.
            QString span;
            for (qsizetype k = first; k <= exprLast; ++k)
                span += toks_[k].text;
            out_ << blank() << word("AS") << blank() << Token{Tok::Name, quotedIdentifier(span)};
        }
        changed_ = changed_ || wasChanged;
        keep(exprLast + 1, end);
    }

    const QList<Token>& toks_;
    const TextColumns& columns_;
    static constexpr int kMostNesting = 200;
    QList<qsizetype> closing_;  // for each "(", its ")" (-1: none)
    int nesting_ = 0;           // parentheses entered
    QStringList named_;         // the catalogue's tables the statement names
    QList<QStringList> scopes_; // those of each SELECT being read, innermost last
    QList<Token> out_;
    bool changed_ = false; // a collation was put into the expression read last
};

} // namespace

QString translate(const QString& jetSql, const TextColumns& columns)
{
    QList<Token> toks = tokenize(jetSql);
    renameDialectFunctions(toks);
    rewriteRightJoins(toks);
    rewriteConcatenation(toks);
    reorderNullRejectedJoin(toks);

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
    if (columns.isEmpty())
        return out;
    return Collations(tokenize(out), columns).run();
}

void TextColumns::add(const QString& table, const QString& column, bool text)
{
    tables_[table.toLower()].insert(column.toLower(), {column, text});
}

bool TextColumns::isTable(const QString& name) const { return tables_.contains(name.toLower()); }

QString TextColumns::textColumn(const QString& qualifier, const QString& column, const QStringList& named) const
{
    const QString c = column.toLower();
    if (!qualifier.isEmpty()) {
        const auto table = tables_.constFind(qualifier.toLower());
        if (table != tables_.cend()) {
            const auto it = table->constFind(c);
            return it != table->cend() && it->text ? it->name : QString();
        }
    }
    // An alias or no table: the column in the tables named, or in any.
    const auto among = [&](const QStringList& tables, bool& found) {
        QString name;
        bool text = true;
        found = false;
        for (const QString& t : tables) {
            const auto table = tables_.constFind(t.toLower());
            if (table == tables_.cend())
                continue;
            const auto it = table->constFind(c);
            if (it == table->cend())
                continue;
            found = true;
            text = text && it->text;
            if (name.isEmpty())
                name = it->name;
        }
        return found && text ? name : QString();
    };
    bool found = false;
    if (!named.isEmpty())
        return among(named, found);
    QStringList all;
    for (auto it = tables_.cbegin(); it != tables_.cend(); ++it)
        all << it.key();
    all.sort(); // the same name whatever the hash's order
    return among(all, found);
}

bool TextColumns::hasColumn(const QString& table, const QString& column) const
{
    const auto it = tables_.constFind(table.toLower());
    return it != tables_.cend() && it->contains(column.toLower());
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
        // A result column translate() named after itself ("Title COLLATE ...
        // AS Title") has no table the engine can tell; only one may match.
        int only = -1;
        for (int i = 0; i < n; ++i) {
            if (sqlite3_column_table_name(stmt, i) || column.compare(statement.columnName(i), Qt::CaseInsensitive) != 0)
                continue;
            if (only >= 0) {
                only = -1;
                break;
            }
            only = i;
        }
        if (only >= 0)
            return only;
    }
    return statement.column(name); // throws: no such field
}

} // namespace tarnell::db::jetsql
