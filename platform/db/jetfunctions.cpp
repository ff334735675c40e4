#include "platform/db/jetfunctions.h"

#include "platform/core/displayorder.h"
#include "platform/db/jetdialect.h"

#include <sqlite3.h>

#include <QChar>

#include <string>
#include <utility>
#include <vector>

namespace tarnell::db::jet {

namespace {

inline unsigned char asciiLower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

inline bool isAscii(const unsigned char* p, int n)
{
    unsigned char any = 0;
    for (int i = 0; i < n; ++i)
        any |= p[i];
    return (any & 0x80) == 0;
}

// Texts compare in normalization form C: an accent typed as a letter and a
// combining mark is the same text as the composed letter. True when putting a
// text in that form may change this character or join it to the one before:
// combining marks, characters that form C replaces, characters that join a
// letter before them (Hangul jamo among them). Most text has none (nothing
// below U+0300 does, nor do the CJK ideographs, kana or Hangul syllables) and
// is taken as it is. The table comes from Qt's own Unicode data, so it agrees
// with QString::normalized.
bool touchedByComposing(char32_t cp)
{
    if (cp < 0x300)
        return false;
    constexpr char32_t kTableEnd = 0x30000; // no decompositions beyond
    static const std::vector<bool> touched = [] {
        std::vector<bool> t(kTableEnd);
        for (char32_t c = 0x300; c < kTableEnd; ++c) {
            if (QChar::combiningClass(c) != 0 || (c >= 0x1100 && c <= 0x11FF))
                t[c] = true;
            if ((c >= 0xAC00 && c <= 0xD7A3) || QChar::decompositionTag(c) != QChar::Canonical)
                continue; // a Hangul syllable only takes a jamo after it, which is marked
            const std::u32string parts = QChar::decomposition(c).toStdU32String();
            for (size_t k = 1; k < parts.size(); ++k) {
                if (parts[k] < kTableEnd)
                    t[parts[k]] = true;
            }
            const QString alone = QString::fromUcs4(&c, 1);
            if (alone.normalized(QString::NormalizationForm_C) != alone)
                t[c] = true;
        }
        return t;
    }();
    return cp < kTableEnd ? bool(touched[cp]) : QChar::combiningClass(cp) != 0;
}

bool mayNeedComposing(QStringView text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t cp = text[i].unicode();
        if (cp < 0x300)
            continue;
        if (QChar::isHighSurrogate(cp) && i + 1 < n && text[i + 1].isLowSurrogate())
            cp = QChar::surrogateToUcs4(char16_t(cp), text[++i].unicode());
        if (touchedByComposing(cp))
            return true;
    }
    return false;
}

QString composed(const QString& text)
{
    return mayNeedComposing(text) ? text.normalized(QString::NormalizationForm_C) : text;
}

std::u32string foldedCodePoints(const QString& text)
{
    std::u32string out;
    out.reserve(size_t(text.size()));
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t cp = text.at(i).unicode();
        if (QChar::isHighSurrogate(cp) && i + 1 < n && text.at(i + 1).isLowSurrogate())
            cp = QChar::surrogateToUcs4(char16_t(cp), text.at(++i).unicode());
        out.push_back(QChar::toCaseFolded(cp));
    }
    return out;
}

// The code points of UTF-8 text in normalization form C, each folded; a broken
// sequence counts as one U+FFFD per byte, so every input decodes.
std::u32string foldedCodePoints(const unsigned char* p, int n)
{
    std::u32string out;
    out.reserve(size_t(n));
    int i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        char32_t cp = 0xFFFD;
        int len = 1;
        if (b < 0x80) {
            cp = b;
        } else {
            int need = 0;
            char32_t min = 0;
            if ((b & 0xE0) == 0xC0) {
                need = 1, cp = b & 0x1F, min = 0x80;
            } else if ((b & 0xF0) == 0xE0) {
                need = 2, cp = b & 0x0F, min = 0x800;
            } else if ((b & 0xF8) == 0xF0) {
                need = 3, cp = b & 0x07, min = 0x10000;
            }
            bool ok = need > 0;
            for (int k = 1; ok && k <= need; ++k) {
                if (i + k >= n || (p[i + k] & 0xC0) != 0x80)
                    ok = false;
                else
                    cp = (cp << 6) | (p[i + k] & 0x3F);
            }
            if (ok && cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF))
                len = need + 1;
            else
                cp = 0xFFFD;
        }
        if (touchedByComposing(cp))
            return foldedCodePoints(
                QString::fromUtf8(reinterpret_cast<const char*>(p), n).normalized(QString::NormalizationForm_C));
        out.push_back(QChar::toCaseFolded(cp));
        i += len;
    }
    return out;
}

// A LIKE pattern read once: literal characters (folded), "_", "%" and
// character lists. Common shapes ("%word%", "word%", "%word", "word") of ASCII
// words are matched by a plain search.
class Pattern {
public:
    Pattern(const unsigned char* p, int n, char32_t escape) : escape_(escape) { compile(foldedCodePoints(p, n)); }

    char32_t escape() const { return escape_; }

    bool matches(const unsigned char* v, int n) const
    {
        if (isAscii(v, n)) {
            switch (shape_) {
            case Shape::Everything:
                return true;
            case Shape::Exact:
                return n == int(needle_.size()) && equalsLowered(v, needle_.data(), n);
            case Shape::Prefix:
                return n >= int(needle_.size()) && equalsLowered(v, needle_.data(), int(needle_.size()));
            case Shape::Suffix:
                return n >= int(needle_.size())
                    && equalsLowered(v + n - needle_.size(), needle_.data(), int(needle_.size()));
            case Shape::Contains:
                return contains(v, n);
            case Shape::General:
                break;
            }
            return match(v, n, [](unsigned char c) { return char32_t(asciiLower(c)); });
        }
        const std::u32string value = foldedCodePoints(v, n);
        return match(value.data(), int(value.size()), [](char32_t c) { return c; });
    }

private:
    enum class Kind : unsigned char { Literal, One, Any, Set };
    struct Item {
        Kind kind;
        char32_t ch = 0; // Literal
        int set = 0;     // Set: index into sets_
    };
    struct CharSet {
        bool negated = false;
        std::vector<std::pair<char32_t, char32_t>> ranges;
        bool contains(char32_t c) const
        {
            for (const auto& r : ranges) {
                if (c >= r.first && c <= r.second)
                    return !negated;
            }
            return negated;
        }
    };
    enum class Shape { General, Everything, Exact, Prefix, Suffix, Contains };

    void compile(const std::u32string& p)
    {
        const size_t n = p.size();
        for (size_t i = 0; i < n; ++i) {
            const char32_t c = p[i];
            if (escape_ && c == escape_ && i + 1 < n) {
                items_.push_back({Kind::Literal, p[++i]});
            } else if (c == U'%') {
                if (items_.empty() || items_.back().kind != Kind::Any)
                    items_.push_back({Kind::Any});
            } else if (c == U'_') {
                items_.push_back({Kind::One});
            } else if (c == U'[' && p.find(U']', i + 1) != std::u32string::npos) {
                const size_t close = p.find(U']', i + 1);
                std::u32string list = p.substr(i + 1, close - i - 1);
                i = close;
                if (list.empty())
                    continue; // "[]" stands for nothing
                CharSet set;
                if (list.size() > 1 && list[0] == U'!') {
                    set.negated = true;
                    list.erase(0, 1);
                }
                for (size_t k = 0; k < list.size();) {
                    if (k + 2 < list.size() && list[k + 1] == U'-') {
                        char32_t lo = list[k], hi = list[k + 2];
                        if (lo > hi)
                            std::swap(lo, hi);
                        set.ranges.emplace_back(lo, hi);
                        k += 3;
                    } else {
                        set.ranges.emplace_back(list[k], list[k]);
                        ++k;
                    }
                }
                sets_.push_back(std::move(set));
                items_.push_back({Kind::Set, 0, int(sets_.size()) - 1});
            } else {
                items_.push_back({Kind::Literal, c});
            }
        }

        // The shape: literals between optional runs at both ends.
        size_t first = 0, last = items_.size();
        const bool leadingAny = !items_.empty() && items_.front().kind == Kind::Any;
        const bool trailingAny = items_.size() > 1 && items_.back().kind == Kind::Any;
        if (leadingAny)
            ++first;
        if (trailingAny)
            --last;
        bool plain = true;
        for (size_t k = first; k < last && plain; ++k) {
            plain = items_[k].kind == Kind::Literal && items_[k].ch < 0x80;
            if (plain)
                needle_.push_back(char(items_[k].ch));
        }
        if (!plain) {
            shape_ = Shape::General;
            needle_.clear();
        } else if (leadingAny && needle_.empty()) {
            shape_ = Shape::Everything;
        } else if (leadingAny && trailingAny) {
            shape_ = Shape::Contains;
        } else if (leadingAny) {
            shape_ = Shape::Suffix;
        } else if (trailingAny) {
            shape_ = Shape::Prefix;
        } else {
            shape_ = Shape::Exact;
        }
    }

    static bool equalsLowered(const unsigned char* v, const char* lowered, int n)
    {
        for (int i = 0; i < n; ++i) {
            if (asciiLower(v[i]) != static_cast<unsigned char>(lowered[i]))
                return false;
        }
        return true;
    }

    bool contains(const unsigned char* v, int n) const
    {
        const int m = int(needle_.size());
        if (m > n)
            return false;
        const unsigned char first = static_cast<unsigned char>(needle_[0]);
        for (int i = 0; i <= n - m; ++i) {
            if (asciiLower(v[i]) == first && equalsLowered(v + i + 1, needle_.data() + 1, m - 1))
                return true;
        }
        return false;
    }

    // Greedy match with one back-track point per "%": linear in practice,
    // never exponential.
    template <typename Char, typename Fold>
    bool match(const Char* v, int n, Fold fold) const
    {
        const int pn = int(items_.size());
        int vi = 0, pi = 0, starP = -1, starV = 0;
        while (vi < n) {
            if (pi < pn && items_[pi].kind == Kind::Any) {
                starP = pi++;
                starV = vi;
                continue;
            }
            bool step = false;
            if (pi < pn) {
                const Item& it = items_[pi];
                const char32_t c = fold(v[vi]);
                step = it.kind == Kind::One || (it.kind == Kind::Literal && it.ch == c)
                    || (it.kind == Kind::Set && sets_[size_t(it.set)].contains(c));
            }
            if (step) {
                ++pi;
                ++vi;
            } else if (starP >= 0) {
                pi = starP + 1;
                vi = ++starV;
            } else {
                return false;
            }
        }
        while (pi < pn && items_[pi].kind == Kind::Any)
            ++pi;
        return pi == pn;
    }

    char32_t escape_;
    std::vector<Item> items_;
    std::vector<CharSet> sets_;
    Shape shape_ = Shape::General;
    std::string needle_; // lower-case ASCII
};

const unsigned char* textOf(sqlite3_value* v, int& n)
{
    const unsigned char* p = sqlite3_value_text(v);
    n = sqlite3_value_bytes(v);
    return p ? p : reinterpret_cast<const unsigned char*>("");
}

// Most catalogue text is ASCII: compare bytes while both sides are ASCII and
// fall back to Unicode case folding for the rest from the first other byte
// (the prefixes are equal by then, so the order is that of the whole texts).
int collateNoCase(void*, int lenA, const void* a, int lenB, const void* b)
{
    return compareNoCaseUtf8(static_cast<const char*>(a), lenA, static_cast<const char*>(b), lenB);
}

// The order lists show texts in (displayorder.h), for ORDER BY ... COLLATE LOCALE.
int collateLocale(void*, int lenA, const void* a, int lenB, const void* b)
{
    return text::compareForDisplay(QString::fromUtf8(static_cast<const char*>(a), lenA),
                                   QString::fromUtf8(static_cast<const char*>(b), lenB));
}

void deletePattern(void* p) { delete static_cast<Pattern*>(p); }

void likeFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    // X LIKE Y [ESCAPE Z] arrives as like(Y, X [, Z]).
    for (int i = 0; i < argc; ++i) {
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
            sqlite3_result_null(ctx);
            return;
        }
    }
    char32_t escape = 0;
    if (argc == 3) {
        int n = 0;
        const unsigned char* e = textOf(argv[2], n);
        const std::u32string folded = foldedCodePoints(e, n);
        if (folded.size() != 1) {
            sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
            return;
        }
        escape = folded[0];
    }
    // The pattern is usually a constant: read it once per statement.
    auto* pattern = static_cast<Pattern*>(sqlite3_get_auxdata(ctx, 0));
    bool fresh = false;
    if (!pattern || pattern->escape() != escape) {
        int n = 0;
        const unsigned char* p = textOf(argv[0], n);
        pattern = new Pattern(p, n, escape);
        fresh = true;
    }
    int n = 0;
    const unsigned char* value = textOf(argv[1], n);
    sqlite3_result_int(ctx, pattern->matches(value, n) ? 1 : 0);
    // Kept while the argument stays the same; otherwise freed at once.
    if (fresh)
        sqlite3_set_auxdata(ctx, 0, pattern, deletePattern);
}

void lenFunction(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const int type = sqlite3_value_type(argv[0]);
    if (type == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    if (type == SQLITE_BLOB) {
        sqlite3_result_int64(ctx, sqlite3_value_bytes16(argv[0]) / 2);
        return;
    }
    // Characters as the engine counts them: UTF-16 units, counted on the UTF-8
    // text (one per lead byte, two for a four-byte sequence).
    int n = 0;
    const unsigned char* p = textOf(argv[0], n);
    qint64 units = 0;
    for (int i = 0; i < n; ++i) {
        const unsigned char b = p[i];
        units += (b & 0xC0) != 0x80;
        units += (b & 0xF8) == 0xF0;
    }
    sqlite3_result_int64(ctx, units);
}

// a & b: the texts joined, a Null side taken as the empty text; Null only when
// both sides are.
void concatFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    bool allNull = true;
    std::string out;
    for (int i = 0; i < argc; ++i) {
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL)
            continue;
        allNull = false;
        int n = 0;
        const unsigned char* p = textOf(argv[i], n);
        out.append(reinterpret_cast<const char*>(p), size_t(n));
    }
    if (allNull)
        sqlite3_result_null(ctx);
    else
        sqlite3_result_text64(ctx, out.data(), out.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

} // namespace

int compareNoCase(const QString& a, const QString& b)
{
    const int c = composed(a).compare(composed(b), Qt::CaseInsensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int compareNoCaseUtf8(const char* a, int lenA, const char* b, int lenB)
{
    const auto* pa = reinterpret_cast<const unsigned char*>(a);
    const auto* pb = reinterpret_cast<const unsigned char*>(b);
    // A combining mark after a letter makes another letter of it.
    const auto markAt = [](const unsigned char* p, int length, int i) { return i < length && p[i] >= 0xCC; };
    const int n = lenA < lenB ? lenA : lenB;
    int i = 0;
    for (; i < n; ++i) {
        const unsigned char ca = pa[i];
        const unsigned char cb = pb[i];
        if ((ca | cb) & 0x80)
            break;
        const unsigned char la = asciiLower(ca);
        const unsigned char lb = asciiLower(cb);
        if (la != lb) {
            if (markAt(pa, lenA, i + 1) || markAt(pb, lenB, i + 1))
                break;
            return la < lb ? -1 : 1;
        }
    }
    if (i == n && !markAt(pa, lenA, n) && !markAt(pb, lenB, n)) // one side is a prefix of the other
        return lenA == lenB ? 0 : (lenA < lenB ? -1 : 1);
    // The rest, from the last letter both share (a mark may belong to it).
    if (i > 0)
        --i;
    const QString ra = QString::fromUtf8(reinterpret_cast<const char*>(pa + i), lenA - i);
    const QString rb = QString::fromUtf8(reinterpret_cast<const char*>(pb + i), lenB - i);
    return compareNoCase(ra, rb);
}

bool like(const QString& value, const QString& pattern, QChar escape)
{
    const QByteArray p = pattern.toUtf8();
    const QByteArray v = value.toUtf8();
    const char32_t e = escape.isNull() ? 0 : QChar::toCaseFolded(char32_t(escape.unicode()));
    const Pattern compiled(reinterpret_cast<const unsigned char*>(p.constData()), int(p.size()), e);
    return compiled.matches(reinterpret_cast<const unsigned char*>(v.constData()), int(v.size()));
}

int registerFunctions(sqlite3* db)
{
    int rc = sqlite3_create_collation_v2(db, "NOCASE", SQLITE_UTF8, nullptr, collateNoCase, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_collation_v2(db, text::kDisplayCollation, SQLITE_UTF8, nullptr, collateLocale, nullptr);
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(db, "like", 2, flags, nullptr, likeFunction, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(db, "like", 3, flags, nullptr, likeFunction, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(db, "len", 1, flags, nullptr, lenFunction, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(db, "jetconcat", 2, flags, nullptr, concatFunction, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = registerDialectFunctions(db);
    return rc;
}

} // namespace tarnell::db::jet
