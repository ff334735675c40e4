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

// The engine stops reading a statement at a NUL character: one in a comment or
// a name would cut off what follows it unseen.
void refuseNul(const QString& text)
{
    if (text.contains(QChar(0)))
        fail(QStringLiteral("a NUL character outside a text"));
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
            refuseNul(out.last().text);
        } else if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
            const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 2;
            out.append({Tok::Comment, sql.mid(start, i - start)});
            refuseNul(out.last().text);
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
            refuseNul(body);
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
            refuseNul(out.last().text);
        } else if (c == QLatin1Char('#')) {
            const qsizetype end = sql.indexOf(QLatin1Char('#'), i + 1);
            if (end < 0)
                fail(QStringLiteral("date without its closing #"));
            const QString body = sql.mid(i + 1, end - i - 1);
            refuseNul(body);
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
            refuseNul(QString(c));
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

// The ")" of each "(" and the "(" of each ")"; -1 for one without its partner.
QList<qsizetype> matchingParens(const QList<Token>& toks)
{
    QList<qsizetype> match(toks.size(), -1);
    QList<qsizetype> open;
    for (qsizetype k = 0; k < toks.size(); ++k) {
        if (isOther(toks[k], '(')) {
            open.append(k);
        } else if (isOther(toks[k], ')') && !open.isEmpty()) {
            const qsizetype o = open.takeLast();
            match[o] = k;
            match[k] = o;
        }
    }
    return match;
}

// The RIGHT [OUTER] JOIN at i: the index of its JOIN, or -1 when i holds none.
qsizetype rightJoinAt(const QList<Token>& toks, qsizetype i)
{
    if (!isWord(toks[i], "RIGHT"))
        return -1;
    qsizetype n = nextSignificant(toks, i + 1);
    if (n < toks.size() && isWord(toks[n], "OUTER"))
        n = nextSignificant(toks, n + 1);
    return n < toks.size() && isWord(toks[n], "JOIN") ? n : -1;
}

// A RIGHT JOIN B ON c  ->  B LEFT JOIN A ON c. The left side is everything of
// the join before RIGHT, back to FROM, "(", "," or ";" (a chain of joins is put
// in parentheses, as it is joined first); the right side is the table or
// parenthesised join up to ON. One pass: the output is a list linked both
// ways, so a right side once read moves in front of its left side at once,
// however long either is and however many joins the statement has.
void rewriteRightJoins(QList<Token>& toks)
{
    bool any = false;
    for (qsizetype i = 0; i < toks.size() && !any; ++i)
        any = rightJoinAt(toks, i) >= 0;
    if (!any)
        return;
    const QList<qsizetype> match = matchingParens(toks);
    for (qsizetype k = 0; k < toks.size(); ++k) {
        if ((isOther(toks[k], '(') || isOther(toks[k], ')')) && match[k] < 0)
            fail(QStringLiteral("unbalanced parentheses"));
    }

    struct Node {
        Token token;
        qsizetype prev = -1, next = -1;
    };
    std::vector<Node> nodes(1); // 0: before the first
    qsizetype tail = 0;
    const auto append = [&](const Token& t) {
        nodes.push_back({t, tail, -1});
        nodes[size_t(tail)].next = qsizetype(nodes.size()) - 1;
        tail = qsizetype(nodes.size()) - 1;
        return tail;
    };
    // Puts a new node before `at`.
    const auto insertBefore = [&](qsizetype at, const Token& t) {
        const qsizetype before = nodes[size_t(at)].prev;
        nodes.push_back({t, before, at});
        const qsizetype n = qsizetype(nodes.size()) - 1;
        nodes[size_t(before)].next = n;
        nodes[size_t(at)].prev = n;
    };
    // Drops the blanks and comments after `last`, which ends the list.
    const auto cutAfter = [&](qsizetype last) {
        nodes[size_t(last)].next = -1;
        tail = last;
    };

    // The join being read at each depth of parentheses.
    struct Level {
        qsizetype first = -1; // its first token (-1: none yet)
        qsizetype last = -1;  // its last token but blanks and comments
        bool joins = false;   // a JOIN in it so far
        bool inRight = false; // the right side of a RIGHT JOIN is being read
        qsizetype leftFirst = -1, leftLast = -1, rightFirst = -1;
        bool chain = false;
    };
    std::vector<Level> levels(1);
    const auto significant = [&](const Token& t) {
        Level& l = levels.back();
        const qsizetype n = append(t);
        if (l.first < 0)
            l.first = n;
        if (l.inRight && l.rightFirst < 0)
            l.rightFirst = n;
        l.last = n;
        if (isWord(t, "JOIN"))
            l.joins = true;
    };

    for (qsizetype i = 0; i < toks.size(); ++i) {
        const Token& t = toks[i];
        Level& l = levels.back();
        if (t.kind == Tok::Space || t.kind == Tok::Comment) {
            if (!(l.inRight && l.rightFirst < 0))
                append(t);
            continue;
        }
        if (isOther(t, '(')) {
            significant(t);
            levels.emplace_back();
            continue;
        }
        if (isOther(t, ')') || isOther(t, ',') || isOther(t, ';') || (isWord(t, "FROM") && !l.inRight)) {
            if (l.inRight)
                fail(QStringLiteral("RIGHT JOIN without a table or without ON"));
            if (isOther(t, ')'))
                levels.pop_back();
            significant(t);
            if (!isOther(t, ')'))
                levels.back() = Level(); // what follows begins anew
            continue;
        }
        if (const qsizetype join = rightJoinAt(toks, i); join >= 0) {
            if (l.inRight)
                fail(QStringLiteral("RIGHT JOIN without a table or without ON"));
            if (l.first < 0)
                fail(QStringLiteral("RIGHT JOIN without a table before it"));
            cutAfter(l.last);
            l.inRight = true;
            l.leftFirst = l.first;
            l.leftLast = l.last;
            l.rightFirst = -1;
            l.chain = l.joins;
            i = join;
            continue;
        }
        if (l.inRight && isWord(t, "ON")) {
            if (l.rightFirst < 0)
                fail(QStringLiteral("RIGHT JOIN without a table or without ON"));
            cutAfter(l.last);
            // The right side, the last run of the list, goes before the left.
            const qsizetype rightFirst = l.rightFirst, rightLast = l.last;
            cutAfter(nodes[size_t(rightFirst)].prev);
            const qsizetype before = nodes[size_t(l.leftFirst)].prev;
            nodes[size_t(before)].next = rightFirst;
            nodes[size_t(rightFirst)].prev = before;
            nodes[size_t(rightLast)].next = l.leftFirst;
            nodes[size_t(l.leftFirst)].prev = rightLast;
            for (const Token& added : {blank(), word("LEFT"), blank(), word("JOIN"), blank()})
                insertBefore(l.leftFirst, added);
            if (l.chain) {
                insertBefore(l.leftFirst, other('('));
                append(other(')'));
            }
            append(blank());
            l.first = rightFirst;
            l.joins = true;
            l.inRight = false;
            significant(t);
            continue;
        }
        significant(t);
    }
    if (levels.back().inRight)
        fail(QStringLiteral("RIGHT JOIN without a table or without ON"));
    QList<Token> out;
    out.reserve(qsizetype(nodes.size()));
    for (qsizetype n = nodes[0].next; n >= 0; n = nodes[size_t(n)].next)
        out.append(std::move(nodes[size_t(n)].token));
    toks = std::move(out);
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
    if (t.kind != Tok::Word || t.text.size() < 2 || t.text.size() > 11)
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
// "a + b * c"); -1 when there is none. match: matchingParens(toks).
qsizetype operandStart(const QList<Token>& toks, const QList<qsizetype>& match, qsizetype end)
{
    qsizetype start = -1;
    qsizetype pendingSign = -1;
    bool wantOperand = true;
    for (qsizetype k = end; k >= 0; k = previousSignificant(toks, k - 1)) {
        const Token& t = toks[k];
        if (wantOperand) {
            qsizetype first = -1;
            if (isOther(t, ')')) {
                first = match[k];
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
qsizetype operandEnd(const QList<Token>& toks, const QList<qsizetype>& match, qsizetype begin)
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
                last = match[k];
            } else if (isOperand(t)) {
                last = k;
                const qsizetype call = nextSignificant(toks, k + 1);
                if (t.kind == Tok::Word && call < toks.size() && isOther(toks[call], '(')) {
                    last = match[call];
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

// a & b  ->  jetconcat(a, b), left to right, so a & b & c nests to the left:
// jetconcat(jetconcat(a, b), c). The operands are found in the statement as
// it is and the calls written in one pass after.
void rewriteConcatenation(QList<Token>& toks)
{
    qsizetype count = 0;
    for (const Token& t : toks)
        count += isOther(t, '&');
    if (count == 0)
        return;
    const QList<qsizetype> match = matchingParens(toks);
    QList<int> calls(toks.size(), 0), closes(toks.size(), 0); // "jetconcat(" before, ")" after
    // At the last token of each "&"'s right operand: its first token, and
    // where the calls of its chain begin. The left operand of the next "&" is
    // that same operand when it ends there and begins there too.
    QList<qsizetype> rightBegin(toks.size(), -1), chainStart(toks.size(), -1);
    for (qsizetype i = 0; i < toks.size(); ++i) {
        if (!isOther(toks[i], '&'))
            continue;
        const qsizetype leftEnd = previousSignificant(toks, i - 1);
        const qsizetype begin = nextSignificant(toks, i + 1);
        qsizetype start = leftEnd >= 0 ? operandStart(toks, match, leftEnd) : -1;
        const qsizetype end = begin < toks.size() ? operandEnd(toks, match, begin) : -1;
        if (start < 0 || end < 0)
            fail(QStringLiteral("& needs a value on both sides"));
        if (rightBegin[leftEnd] >= 0 && rightBegin[leftEnd] == start)
            start = chainStart[leftEnd];
        ++calls[start];
        ++closes[end];
        rightBegin[end] = begin;
        chainStart[end] = start;
    }
    static const Token call = word("jetconcat"), open = other('('), close = other(')'), comma = other(',');
    QList<Token> out;
    out.reserve(toks.size() + 3 * count);
    for (qsizetype k = 0; k < toks.size(); ++k) {
        for (int c = 0; c < calls[k]; ++c)
            out << call << open;
        out << (isOther(toks[k], '&') ? comma : toks[k]);
        for (int c = 0; c < closes[k]; ++c)
            out << close;
    }
    toks = std::move(out);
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

} // namespace

QString translate(const QString& jetSql)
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
    QString out;     // up to the end of the last significant token
    QString pending; // the blanks and comments after it
    out.reserve(jetSql.size() + 16);
    int depth = 0;
    const Token* previous = nullptr; // the last significant token

    // LIMIT goes right after the SELECT's last token, before any blanks or
    // comments, so a trailing comment never swallows it.
    const auto closeLimits = [&](int atDepth) {
        while (!limits.isEmpty() && limits.last().depth >= atDepth) {
            out += QStringLiteral(" LIMIT ") + limits.last().count;
            limits.removeLast();
        }
    };
    const auto put = [&](const Token& t, const QString& text) {
        out += pending;
        pending.clear();
        out += text;
        previous = &t;
    };

    for (qsizetype i = 0; i < toks.size(); ++i) {
        const Token& t = toks[i];
        if (t.kind == Tok::Space || t.kind == Tok::Comment) {
            pending += t.text;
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
                        pending += toks[k].text;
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
    return out + pending;
}

int fieldIndex(const Statement& statement, const QString& name)
{
    if (statement.hasColumn(name))
        return statement.column(name);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0) {
        const QString table = name.left(dot);
        const QString column = name.mid(dot + 1);
        const int n = statement.columnCount();
        for (int i = 0; i < n; ++i) {
            const Origin o = statement.origin(i);
            if (!o.table.isEmpty() && table.compare(o.table, Qt::CaseInsensitive) == 0
                && column.compare(o.column, Qt::CaseInsensitive) == 0)
                return i;
        }
    }
    return statement.column(name); // throws: no such field
}

// --- tables read row by row on the right of a left join --------------------------------

namespace {

// The names WITH gives its common tables anywhere in the statement, bare.
QStringList commonTableNames(const QList<Token>& toks, const QList<qsizetype>& match)
{
    QStringList names;
    for (qsizetype i = 0; i < toks.size(); ++i) {
        if (!isWord(toks[i], "WITH"))
            continue;
        qsizetype k = nextSignificant(toks, i + 1);
        if (k < toks.size() && isWord(toks[k], "RECURSIVE"))
            k = nextSignificant(toks, k + 1);
        while (k < toks.size() && (toks[k].kind == Tok::Word || toks[k].kind == Tok::Name)) {
            names << bare(toks[k].text);
            k = nextSignificant(toks, k + 1);
            if (k < toks.size() && isOther(toks[k], '(') && match[k] > 0) // its columns
                k = nextSignificant(toks, match[k] + 1);
            if (k >= toks.size() || !isWord(toks[k], "AS"))
                break;
            k = nextSignificant(toks, k + 1);
            if (k >= toks.size() || !isOther(toks[k], '(') || match[k] < 0)
                break;
            k = nextSignificant(toks, match[k] + 1);
            if (k >= toks.size() || !isOther(toks[k], ','))
                break;
            k = nextSignificant(toks, k + 1);
        }
    }
    return names;
}

// Words that end a join's ON condition.
bool endsCondition(const Token& t)
{
    for (const char* w : {"WHERE", "GROUP", "HAVING", "ORDER", "LIMIT", "UNION", "INTERSECT", "EXCEPT", "WINDOW"}) {
        if (isWord(t, w))
            return true;
    }
    return isJoinWord(t) || isOther(t, ',') || isOther(t, ';') || isOther(t, ')');
}

// The column "table.column" names at pos, when table is the one asked for
// (bare names, without regard to case); `after` the index past it.
QString columnOf(const QList<Token>& toks, qsizetype pos, qsizetype end, const QString& table, qsizetype& after)
{
    if (pos >= end || !(toks[pos].kind == Tok::Word || toks[pos].kind == Tok::Name))
        return {};
    const qsizetype dot = nextSignificant(toks, pos + 1);
    const qsizetype column = nextSignificant(toks, dot + 1);
    if (dot >= end || !isOther(toks[dot], '.') || column >= end
        || !(toks[column].kind == Tok::Word || toks[column].kind == Tok::Name)
        || bare(toks[pos].text).compare(table, Qt::CaseInsensitive) != 0)
        return {};
    after = column + 1;
    return bare(toks[column].text);
}

// Words that are no column: keywords, and values written as words.
bool isNoColumnWord(const Token& t)
{
    for (const char* w : {"NULL", "ISNULL", "NOTNULL", "TRUE", "FALSE", "CURRENT_DATE", "CURRENT_TIME",
                          "CURRENT_TIMESTAMP", "GLOB", "REGEXP", "MATCH"}) {
        if (isWord(t, w))
            return true;
    }
    return isKeyword(t) || isJoinWord(t);
}

// Whether the tokens name nothing that could be a column of `table`: only
// values, parameters, calls and the columns of other tables.
bool namesNoColumnOf(const QList<Token>& toks, qsizetype begin, qsizetype end, const QString& table)
{
    for (qsizetype k = begin; k < end; ++k) {
        const Token& t = toks[k];
        if (t.kind != Tok::Word && t.kind != Tok::Name)
            continue;
        const qsizetype before = previousSignificant(toks, k - 1);
        if (before >= begin && (isOther(toks[before], '.') || isOther(toks[before], ':') || isOther(toks[before], '@')
                                || isOther(toks[before], '$')))
            continue; // the column of a table named before, or a parameter
        const qsizetype next = nextSignificant(toks, k + 1);
        if (next < end && isOther(toks[next], '.')) {
            if (bare(t.text).compare(table, Qt::CaseInsensitive) == 0)
                return false;
            continue;
        }
        if (t.kind == Tok::Word && ((next < end && isOther(toks[next], '(')) || isNoColumnWord(t)))
            continue;
        return false; // a column without its table
    }
    return true;
}

// The columns of `table` an ON condition sets equal to a value of the tables
// before it: its terms joined by AND of the shape "table.c = value" or
// "value = table.c".
QStringList equalColumns(const QList<Token>& toks, const QList<qsizetype>& match, qsizetype begin, qsizetype end,
                         const QString& table)
{
    QStringList columns;
    qsizetype from = begin;
    for (qsizetype k = begin; k <= end; ++k) {
        if (k < end && isOther(toks[k], '(') && match[k] > k && match[k] < end) {
            k = match[k];
            continue;
        }
        if (k < end && !isWord(toks[k], "AND"))
            continue;
        // One term, from..k.
        const qsizetype first = nextSignificant(toks, from);
        const qsizetype last = previousSignificant(toks, k - 1);
        from = k + 1;
        if (first >= k || last < first)
            continue;
        qsizetype after = 0;
        QString column = columnOf(toks, first, last + 1, table, after);
        if (!column.isEmpty()) {
            const qsizetype op = nextSignificant(toks, after);
            if (op <= last && isOther(toks[op], '=') && namesNoColumnOf(toks, op + 1, last + 1, table))
                columns << column;
            continue;
        }
        // value = table.c
        for (qsizetype op = first; op <= last; ++op) {
            if (isOther(toks[op], '(') && match[op] > op && match[op] <= last) {
                op = match[op];
                continue;
            }
            if (!isOther(toks[op], '='))
                continue;
            const qsizetype at = nextSignificant(toks, op + 1);
            column = columnOf(toks, at, last + 1, table, after);
            if (!column.isEmpty() && after == last + 1 && namesNoColumnOf(toks, first, op, table))
                columns << column;
            break;
        }
    }
    return columns;
}

} // namespace

QString readLeftJoinedTablesThrough(const QString& sql, const LeftJoinReader& reader)
{
    QList<Token> toks = tokenize(sql);
    const QList<qsizetype> match = matchingParens(toks);
    const QStringList common = commonTableNames(toks, match);
    bool changed = false;
    for (qsizetype j = 0; j < toks.size(); ++j) {
        if (!isWord(toks[j], "JOIN"))
            continue;
        qsizetype k = previousSignificant(toks, j - 1);
        if (k >= 0 && isWord(toks[k], "OUTER"))
            k = previousSignificant(toks, k - 1);
        if (k < 0 || !isWord(toks[k], "LEFT"))
            continue;
        const qsizetype natural = previousSignificant(toks, k - 1);
        if (natural >= 0 && isWord(toks[natural], "NATURAL"))
            continue; // its columns are SQLite's to find
        // The table by its name alone, and its alias.
        const qsizetype t = nextSignificant(toks, j + 1);
        if (t >= toks.size() || !((toks[t].kind == Tok::Word && !isKeyword(toks[t]) && !isJoinWord(toks[t]))
                                  || toks[t].kind == Tok::Name))
            continue;
        const QString table = bare(toks[t].text);
        if (names(common, table))
            continue;
        qsizetype n = nextSignificant(toks, t + 1);
        if (n < toks.size() && (isOther(toks[n], '.') || isOther(toks[n], '(')))
            continue; // in a schema of its own, or a function
        QString alias;
        if (n < toks.size() && isWord(toks[n], "AS")) {
            n = nextSignificant(toks, n + 1);
            if (n >= toks.size() || !(toks[n].kind == Tok::Word || toks[n].kind == Tok::Name))
                continue;
            alias = bare(toks[n].text);
            n = nextSignificant(toks, n + 1);
        } else if (n < toks.size() && ((toks[n].kind == Tok::Word && !isKeyword(toks[n]) && !isJoinWord(toks[n])
                                        && !isWord(toks[n], "USING") && !isWord(toks[n], "INDEXED")
                                        && !isWord(toks[n], "NOT"))
                                       || toks[n].kind == Tok::Name)) {
            alias = bare(toks[n].text);
            n = nextSignificant(toks, n + 1);
        }
        QStringList keys;
        if (n < toks.size() && isWord(toks[n], "ON")) {
            qsizetype end = n + 1;
            while (end < toks.size() && !endsCondition(toks[end])) {
                if (isOther(toks[end], '(') && match[end] > end)
                    end = match[end];
                ++end;
            }
            keys = equalColumns(toks, match, n + 1, end, alias.isEmpty() ? table : alias);
        } else if (n < toks.size() && isWord(toks[n], "USING")) {
            const qsizetype open = nextSignificant(toks, n + 1);
            if (open < toks.size() && isOther(toks[open], '(') && match[open] > open) {
                for (qsizetype c = open + 1; c < match[open]; ++c) {
                    if (toks[c].kind == Tok::Word || toks[c].kind == Tok::Name)
                        keys << bare(toks[c].text);
                }
            }
        }
        if (keys.isEmpty())
            continue;
        const QString through = reader(table, keys);
        if (through.isEmpty())
            continue;
        // Known by its name as before: "Paths.Filename" still names it.
        toks[t].text = alias.isEmpty() ? through + QStringLiteral(" AS ") + toks[t].text : through;
        changed = true;
    }
    if (!changed)
        return sql;
    QString out;
    out.reserve(sql.size() + 64);
    for (const Token& t : toks)
        out += t.text;
    return out;
}

} // namespace tarnell::db::jetsql
