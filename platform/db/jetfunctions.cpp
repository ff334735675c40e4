#include "platform/db/jetfunctions.h"

#include <sqlite3.h>

#include <QVarLengthArray>

namespace tarnell::db::jet {

namespace {

inline unsigned char asciiLower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

// Most catalogue text is ASCII: compare bytes while both sides are ASCII and
// fall back to Unicode case folding for the rest from the first other byte
// (the prefixes are equal by then, so the order is that of the whole texts).
int collateNoCase(void*, int lenA, const void* a, int lenB, const void* b)
{
    const auto* pa = static_cast<const unsigned char*>(a);
    const auto* pb = static_cast<const unsigned char*>(b);
    const int n = lenA < lenB ? lenA : lenB;
    int i = 0;
    for (; i < n; ++i) {
        const unsigned char ca = pa[i];
        const unsigned char cb = pb[i];
        if ((ca | cb) & 0x80)
            break;
        const unsigned char la = asciiLower(ca);
        const unsigned char lb = asciiLower(cb);
        if (la != lb)
            return la < lb ? -1 : 1;
    }
    if (i == n) // one side is a prefix of the other
        return lenA == lenB ? 0 : (lenA < lenB ? -1 : 1);
    const QString ra = QString::fromUtf8(reinterpret_cast<const char*>(pa + i), lenA - i);
    const QString rb = QString::fromUtf8(reinterpret_cast<const char*>(pb + i), lenB - i);
    return compareNoCase(ra, rb);
}

QString argText(sqlite3_value* v)
{
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return QString::fromUtf8(p, sqlite3_value_bytes(v));
}

void likeFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    // X LIKE Y [ESCAPE Z] arrives as like(Y, X [, Z]).
    for (int i = 0; i < argc; ++i) {
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
            sqlite3_result_null(ctx);
            return;
        }
    }
    QChar escape;
    if (argc == 3) {
        const QString e = argText(argv[2]);
        if (e.size() != 1) {
            sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
            return;
        }
        escape = e.at(0);
    }
    sqlite3_result_int(ctx, like(argText(argv[1]), argText(argv[0]), escape) ? 1 : 0);
}

void lenFunction(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // Characters as the engine counts them: UTF-16 units.
    sqlite3_result_int64(ctx, sqlite3_value_bytes16(argv[0]) / 2);
}

} // namespace

int compareNoCase(const QString& a, const QString& b)
{
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool like(const QString& value, const QString& pattern, QChar escape)
{
    const QString v = value.toCaseFolded();
    const QString p = pattern.toCaseFolded();
    if (!escape.isNull())
        escape = QString(escape).toCaseFolded().at(0);

    // Pattern items: a literal character, "_" (any one) or "%" (any run).
    enum Kind : char { Literal, One, Any };
    struct Item {
        Kind kind;
        QChar ch;
    };
    QVarLengthArray<Item, 64> items;
    for (qsizetype i = 0; i < p.size(); ++i) {
        const QChar c = p.at(i);
        if (!escape.isNull() && c == escape && i + 1 < p.size())
            items.append({Literal, p.at(++i)});
        else if (c == QLatin1Char('%'))
            items.append({Any, {}});
        else if (c == QLatin1Char('_'))
            items.append({One, {}});
        else
            items.append({Literal, c});
    }

    // Greedy match with one back-track point per "%": linear in practice,
    // never exponential.
    qsizetype vi = 0, pi = 0, starP = -1, starV = 0;
    const qsizetype pn = items.size();
    while (vi < v.size()) {
        if (pi < pn && items[pi].kind == Any) {
            starP = pi++;
            starV = vi;
        } else if (pi < pn && (items[pi].kind == One || items[pi].ch == v.at(vi))) {
            ++pi;
            ++vi;
        } else if (starP >= 0) {
            pi = starP + 1;
            vi = ++starV;
        } else {
            return false;
        }
    }
    while (pi < pn && items[pi].kind == Any)
        ++pi;
    return pi == pn;
}

int registerFunctions(sqlite3* db)
{
    int rc = sqlite3_create_collation_v2(db, "NOCASE", SQLITE_UTF8, nullptr, collateNoCase, nullptr);
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(db, "like", 2, flags, nullptr, likeFunction, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(db, "like", 3, flags, nullptr, likeFunction, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(db, "len", 1, flags, nullptr, lenFunction, nullptr, nullptr, nullptr);
    return rc;
}

} // namespace tarnell::db::jet
