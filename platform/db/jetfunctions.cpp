#include "platform/db/jetfunctions.h"

#include "platform/core/displayorder.h"
#include "platform/db/foldedtext.h"
#include "platform/db/jetdialect.h"

#include <sqlite3.h>

#include <QChar>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnell::db::jet {

namespace {

inline unsigned char asciiLower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

// A long value a slice at a time, so that it gives turns (foldedtext.h).
template <typename P>
bool isAscii(const unsigned char* p, int n)
{
    P pace;
    unsigned char any = 0;
    for (; n > P::kSlice; p += P::kSlice, n -= P::kSlice, pace(P::kSlice)) {
        for (int i = 0; i < P::kSlice; ++i)
            any |= p[i];
        if (any & 0x80)
            return false;
    }
    for (int i = 0; i < n; ++i)
        any |= p[i];
    return (any & 0x80) == 0;
}

// The code points of UTF-8 text in normalization form C, as they are.
std::u32string formC(const unsigned char* p, int n)
{
    std::u32string out, scratch;
    if (folded::needsTurns(n))
        folded::appendFolded<folded::Pace, false>(folded::Utf8Source{p, p + n}, out, scratch);
    else
        folded::appendFolded<folded::NoPace, false>(folded::Utf8Source{p, p + n}, out, scratch);
    return out;
}

// The one character of an ESCAPE text in normalization form C, as typed (not
// folded); 0 when it is not one character. A character in form C comes of at
// most a few code points, so a longer text is refused before it is composed.
char32_t escapeCharacter(const unsigned char* p, int n)
{
    std::u32string decoded;
    folded::Utf8Source in{p, p + n};
    for (char32_t c = 0; decoded.size() <= 8 && in.next(c);)
        decoded.push_back(c);
    if (decoded.empty() || decoded.size() > 8)
        return 0;
    const QString text = QString::fromUcs4(decoded.data(), qsizetype(decoded.size())).normalized(QString::NormalizationForm_C);
    const QList<uint> composed = text.toUcs4();
    return composed.size() == 1 ? char32_t(composed.front()) : 0;
}

// A LIKE pattern read once: literal characters (folded, in form C), "_", "%"
// and character lists. Common shapes ("%word%", "word%", "%word", "word") are
// matched by a plain search: among the bytes themselves when the word is
// ASCII, else among the bytes its letters may have, reading the value in form
// C only there (findFrom) or at its ends.
class Pattern {
public:
    Pattern(const unsigned char* p, int n, char32_t escape) : escape_(escape) { compile(read(p, n, escape)); }

    char32_t escape() const { return escape_; }

    bool matches(const unsigned char* v, int n) const
    {
        return folded::needsTurns(n) ? matchesWith<folded::Pace>(v, n) : matchesWith<folded::NoPace>(v, n);
    }

private:
    enum class Found { No, Yes, Undecided };

    // P: whether the passes over the value give turns (foldedtext.h).
    template <typename P>
    bool matchesWith(const unsigned char* v, int n) const
    {
        if (shape_ == Shape::Everything)
            return true;
        if (shape_ == Shape::General) {
            if (isAscii<P>(v, n))
                return match<P>(v, n, [](unsigned char c) { return char32_t(asciiLower(c)); });
            // Read into a buffer kept from row to row.
            value_.clear();
            folded::appendFolded<P>(folded::Utf8Source{v, v + n}, value_, scratch_);
            return match<P>(value_.data(), int(value_.size()), [](char32_t c) { return c; });
        }
        if (asciiNeedle_) {
            const Found found = findAmongBytes<P>(v, n, isAscii<P>(v, n));
            if (found != Found::Undecided)
                return found == Found::Yes;
        } else if (!run_.empty() && isAscii<P>(v, n)) {
            // ASCII in form C, folded, is its lower case: a needle with any
            // other letter is never in it (where its ASCII letters would be
            // found everywhere; other needles read no more of it).
            return false;
        }
        return findInFormC<P>(v, n);
    }

    // The needle in the value's form C, read only as far as it must be: the
    // needle's length at either end; for "%word%", where a letter of it may
    // stand (findFrom).
    template <typename P>
    bool findInFormC(const unsigned char* v, int n) const
    {
        const unsigned char* end = v + n;
        switch (shape_) {
        case Shape::Exact:
        case Shape::Prefix: {
            folded::FoldedText<folded::Utf8Source, P> text(folded::Utf8Source{v, end}, scratch_);
            char32_t c = 0;
            for (const char32_t wanted : needle_) {
                if (!text.next(c) || c != wanted)
                    return false;
            }
            return shape_ == Shape::Prefix || !text.next(c);
        }
        case Shape::Suffix: {
            // Each unit (findFrom) gives at least one character.
            P pace;
            const unsigned char* from = n ? unitStart(v, previousChar(v, end, end), end, needle_.size() - 1, pace) : v;
            value_.clear();
            folded::appendFolded<P>(folded::Utf8Source{from, end}, value_, scratch_);
            return std::u32string_view(value_).ends_with(needle_);
        }
        case Shape::Contains:
            return findFrom<P>(v, end);
        case Shape::Everything:
        case Shape::General:
            break;
        }
        return false;
    }

    // "%word%" in form C. A text reads in units: a character that form C
    // leaves alone and joins to nothing before it (below U+0300, and nearly
    // every letter of every script), with the characters after it that form C
    // may change. A unit's form C is that of the text there, at least one
    // character. Where the word stands in form C, the unit of its anchor
    // holds bytes of the anchor's: its longest run of ASCII letters stands
    // among the bytes as it is (see findAmongBytes; unless the text holds a
    // character that may become one), and a letter that is not ASCII has one
    // of its sources there (foldedtext.h). So a stretch without them is passed
    // over among the bytes, and the text is read in form C from as many units
    // before them as the anchor stands from the word's start on, as long as
    // what it read there may still become the word (without an anchor, from
    // the start). Every byte is read a few times at most.
    template <typename P>
    bool findFrom(const unsigned char* v, const unsigned char* end) const
    {
        P pace;
        // A run of one ASCII character (a blank) stands in most texts.
        const bool byRun = (run_.size() > 1 || (!run_.empty() && !anchored_)) && !mayBecomeAscii(v, end, pace);
        const size_t anchorAt = byRun ? runAt_ : anchorAt_;
        for (const unsigned char* idle = v;;) {
            const unsigned char* key = byRun      ? nextRun(v, idle, end, pace)
                                       : anchored_ ? nextKey(idle, end, pace)
                                                   : idle;
            if (!key)
                return false;
            folded::FoldedText<folded::Utf8Source, P> text(
                folded::Utf8Source{unitStart(idle, key, end, anchorAt, pace), end}, scratch_);
            // Knuth-Morris-Pratt: matched, the longest end of what was read
            // that begins the needle.
            size_t matched = 0;
            char32_t c = 0;
            do {
                if (!text.next(c))
                    return false;
                while (matched > 0 && needle_[matched] != c)
                    matched = borders_[matched - 1];
                matched += needle_[matched] == c;
                if (matched == needle_.size())
                    return true;
            } while (matched > 0 || text.pending() || text.rest() <= key || !(byRun || anchored_));
            pace(text.rest() - idle); // what this reader read, also where each one reads little
            idle = text.rest();
        }
    }

    // Where the needle's longest run of ASCII letters stands first among the
    // bytes from `from` on (null: nowhere).
    template <typename P>
    const unsigned char* nextRun(const unsigned char* v, const unsigned char* from, const unsigned char* end, P& pace) const
    {
        const int i = find(v, int(end - v), run_, int(from - v), pace);
        return i < 0 ? nullptr : v + i;
    }

    // Where a source of the anchor stands first from `from` on (null: nowhere).
    template <typename P>
    const unsigned char* nextKey(const unsigned char* from, const unsigned char* end, P& pace) const
    {
        for (folded::Utf8Source s{from, end}; s.p != end; pace(P::kSlice)) {
            const unsigned char* slice = end - s.p > P::kSlice ? s.p + P::kSlice : end;
            while (s.p < slice) {
                if (!leads_[*s.p]) {
                    ++s.p;
                    continue;
                }
                const unsigned char* at = s.p;
                char32_t c = 0;
                if (*at >= 0xC2 && *at < 0xE0 && end - at > 1 && (at[1] & 0xC0) == 0x80) { // two bytes, as most letters
                    c = char32_t(*at & 0x1F) << 6 | (at[1] & 0x3F);
                    s.p += 2;
                } else {
                    s.next(c);
                }
                const char32_t k = c - firstKey_; // beyond keyCount_ also below firstKey_
                if (k < keyCount_ && (keys_[k >> 6] >> (k & 63) & 1))
                    return at;
            }
        }
        return nullptr;
    }

    // The start of the unit `back` units before the one that holds the
    // character at p, never before `floor` (where a unit starts).
    template <typename P>
    static const unsigned char* unitStart(const unsigned char* floor, const unsigned char* p, const unsigned char* end,
                                          size_t back, P& pace)
    {
        for (;; pace()) {
            char32_t c = 0;
            folded::Utf8Source{p, end}.next(c);
            if (p == floor || (!folded::mayChange(c) && back-- == 0))
                return p;
            p = previousChar(floor, p, end);
        }
    }

    // The start of the character before p (after floor, where one starts): a
    // byte that is no part of a character before it is one of its own.
    static const unsigned char* previousChar(const unsigned char* floor, const unsigned char* p, const unsigned char* end)
    {
        const unsigned char* lead = p - 1;
        while (lead > floor && p - lead < 4 && (*lead & 0xC0) == 0x80)
            --lead;
        folded::Utf8Source s{lead, end};
        char32_t c = 0;
        s.next(c);
        return s.p == p ? lead : p - 1;
    }

    // An ASCII needle among the bytes themselves. ASCII text in form C,
    // folded, is its lower case; other text keeps its ASCII letters where
    // they stand, beside the same neighbours (a mark may only join one into
    // another letter), unless it holds a character that may become one
    // (foldedtext.h). So the needle is found or not among the bytes, unless a
    // mark follows the last letter of a find. Undecided: read the text in
    // form C.
    template <typename P>
    Found findAmongBytes(const unsigned char* v, int n, bool ascii) const
    {
        P pace;
        if (!ascii && mayBecomeAscii(v, v + n, pace))
            return Found::Undecided;
        const int m = int(needle_.size());
        // Whether the find ending before byte e keeps its last letter.
        const auto kept = [&](int e) {
            char32_t c = 0;
            return e == n || v[e] < 0xCC // below U+0300
                || (folded::Utf8Source{v + e, v + n}.next(c) && !folded::mayChange(c));
        };
        switch (shape_) {
        case Shape::Exact: // other text keeps a letter that is not ASCII
            return ascii && n == m && equalsLowered(v, needle_) ? Found::Yes : Found::No;
        case Shape::Prefix:
            if (n < m || !equalsLowered(v, needle_))
                return Found::No;
            return kept(m) ? Found::Yes : Found::Undecided;
        case Shape::Suffix:
            return n >= m && equalsLowered(v + n - m, needle_) ? Found::Yes : Found::No;
        case Shape::Contains:
            for (int i = find(v, n, needle_, 0, pace); i >= 0; i = find(v, n, needle_, i + 1, pace)) {
                if (kept(i + m) || occursAt<P>(v, n, i))
                    return Found::Yes;
            }
            return Found::No;
        case Shape::Everything:
        case Shape::General:
            break;
        }
        return Found::Undecided;
    }

    // Whether the text holds a character that may become ASCII (foldedtext.h).
    template <typename P>
    static bool mayBecomeAscii(const unsigned char* v, const unsigned char* end, P& pace)
    {
        for (folded::Utf8Source s{v, end}; s.p != end; pace(P::kSlice)) {
            const unsigned char* slice = end - s.p > P::kSlice ? s.p + P::kSlice : end;
            while (s.p < slice) {
                char32_t c = *s.p;
                if (c < 0x80)
                    ++s.p;
                else if (s.next(c) && folded::mayYieldAscii(c))
                    return true;
            }
        }
        return false;
    }

    // Whether the needle stands in the value's form C at byte i, where it was
    // found among the bytes (and the value holds no character that may become
    // ASCII): an ASCII letter joins nothing before it, so the form C of the
    // value from i on is that of the whole from there.
    template <typename P>
    bool occursAt(const unsigned char* v, int n, int i) const
    {
        folded::FoldedText<folded::Utf8Source, P> after(folded::Utf8Source{v + i, v + n}, scratch_);
        for (const char32_t wanted : needle_) {
            char32_t c = 0;
            if (!after.next(c) || c != wanted)
                return false;
        }
        return true;
    }

    // ASCII letters (lower case) against bytes, case folded.
    static bool equalsLowered(const unsigned char* v, std::u32string_view word)
    {
        for (size_t i = 0; i < word.size(); ++i) {
            if (char32_t(asciiLower(v[i])) != word[i])
                return false;
        }
        return true;
    }

    // Where the ASCII letters first stand among the bytes from byte `from` on
    // (-1: nowhere); a long value a slice at a time.
    template <typename P>
    static int find(const unsigned char* v, int n, std::u32string_view word, int from, P& pace)
    {
        const int m = int(word.size());
        for (; n - m - from >= P::kSlice; from += P::kSlice, pace(P::kSlice)) {
            if (const int i = findIn(v, from, from + P::kSlice - 1, word); i >= 0)
                return i;
        }
        return findIn(v, from, n - m, word);
    }
    static int findIn(const unsigned char* v, int from, int last, std::u32string_view word)
    {
        for (int i = from; i <= last; ++i) {
            if (char32_t(asciiLower(v[i])) == word[0] && equalsLowered(v + i, word))
                return i;
        }
        return -1;
    }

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

    // A character of the pattern in form C, folded; escaped: the escape
    // character stood before it, so it stands for itself.
    struct PatternChar {
        char32_t c;
        bool escaped;
    };

    // The pattern is read in form C as it was typed, and so is the escape: it
    // is found as typed, never folded (with ESCAPE 'X' an "x" is a letter like
    // any other), and the character after it is one of form C (so "!A" and a
    // ring above is an escaped "å", and an "e" that a mark makes "é" is no
    // escape "e"). The letters are folded then.
    static std::vector<PatternChar> read(const unsigned char* p, int n, char32_t escape)
    {
        const std::u32string typed = formC(p, n);
        std::vector<PatternChar> out;
        out.reserve(typed.size());
        for (size_t i = 0; i < typed.size(); ++i) {
            const bool escaped = escape && typed[i] == escape && i + 1 < typed.size();
            i += escaped;
            out.push_back({folded::fold(typed[i]), escaped});
        }
        return out;
    }

    void compile(const std::vector<PatternChar>& pattern)
    {
        std::u32string p;
        for (const PatternChar& k : pattern)
            p.push_back(k.c);
        const size_t n = p.size();
        // A "[" after the last "]" is an ordinary character; one before it
        // takes up to the next "]", so the pattern is read once.
        const size_t lastClose = p.rfind(U']');
        for (size_t i = 0; i < n; ++i) {
            const char32_t c = p[i];
            if (pattern[i].escaped) {
                items_.push_back({Kind::Literal, c});
            } else if (c == U'%') {
                if (items_.empty() || items_.back().kind != Kind::Any)
                    items_.push_back({Kind::Any});
            } else if (c == U'_') {
                items_.push_back({Kind::One});
            } else if (c == U'[' && lastClose != std::u32string::npos && lastClose > i) {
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
            plain = items_[k].kind == Kind::Literal;
            if (plain)
                needle_.push_back(items_[k].ch);
        }
        asciiNeedle_ = plain && std::all_of(needle_.begin(), needle_.end(), [](char32_t c) { return c < 0x80; });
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
        if (shape_ == Shape::Contains)
            prepareSearch();
    }

    // For findFrom: the needle's borders; when it is not all ASCII, its
    // longest run of ASCII letters and, of its first few letters that are not
    // ASCII, the one with the fewest sources (not U+FFFD, which every broken
    // byte reads as) as the anchors, and that one's sources.
    void prepareSearch()
    {
        for (size_t k = 0; !asciiNeedle_ && k < needle_.size();) {
            size_t end = k;
            while (end < needle_.size() && needle_[end] < 0x80)
                ++end;
            if (end - k > run_.size()) {
                run_ = needle_.substr(k, end - k);
                runAt_ = k;
            }
            k = end + 1;
        }
        borders_.assign(needle_.size(), 0);
        for (size_t i = 1, k = 0; i < needle_.size(); ++i) {
            while (k > 0 && needle_[i] != needle_[k])
                k = borders_[k - 1];
            k += needle_[i] == needle_[k];
            borders_[i] = k;
        }
        std::u32string sources;
        for (size_t i = 0, tried = 0; i < needle_.size() && tried < 16; ++i) {
            if (needle_[i] < 0x80 || needle_[i] == 0xFFFD)
                continue;
            ++tried;
            std::u32string these = folded::sourcesOf(needle_[i]);
            if (!anchored_ || these.size() < sources.size()) {
                sources = std::move(these);
                anchorAt_ = i;
                anchored_ = true;
            }
        }
        if (!anchored_)
            return;
        firstKey_ = sources.front();
        keyCount_ = sources.back() - firstKey_ + 1;
        keys_.assign(keyCount_ / 64 + 1, 0);
        for (const char32_t c : sources) {
            keys_[(c - firstKey_) >> 6] |= std::uint64_t(1) << ((c - firstKey_) & 63);
            leads_[c < 0x80 ? c : c < 0x800 ? 0xC0 | c >> 6 : c < 0x10000 ? 0xE0 | c >> 12 : 0xF0 | c >> 18] = true;
        }
    }

    // Greedy match with one back-track point per "%": linear in practice,
    // never exponential.
    template <typename P, typename Char, typename Fold>
    bool match(const Char* v, int n, Fold fold) const
    {
        const int pn = int(items_.size());
        int vi = 0, pi = 0, starP = -1, starV = 0;
        P pace;
        for (; vi < n; pace()) {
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
    std::u32string needle_; // the literals of a plain shape
    bool asciiNeedle_ = false;
    std::vector<size_t> borders_; // of the needle's starts: the longest that both begins and ends each
    std::u32string run_; // the needle's longest run of ASCII letters, when it is not all ASCII
    size_t runAt_ = 0;   // where it stands in the needle
    bool anchored_ = false;
    size_t anchorAt_ = 0; // where the anchor stands in the needle
    char32_t firstKey_ = 0, keyCount_ = 0;
    std::vector<std::uint64_t> keys_; // the anchor's sources, from firstKey_ on, a bit each
    std::array<bool, 256> leads_{}; // the first bytes of their UTF-8
    mutable std::u32string value_, scratch_;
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
    try {
        return compareNoCaseUtf8(static_cast<const char*>(a), lenA, static_cast<const char*>(b), lenB);
    } catch (const folded::Stopped&) {
        return 1; // the statement is being stopped (StatementStop): the answer no longer counts
    }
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
        escape = escapeCharacter(e, n);
        if (!escape) {
            sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
            return;
        }
    }
    // The pattern is usually a constant: read it once per statement.
    auto* pattern = static_cast<Pattern*>(sqlite3_get_auxdata(ctx, 0));
    bool fresh = false;
    try {
        if (!pattern || pattern->escape() != escape) {
            int n = 0;
            const unsigned char* p = textOf(argv[0], n);
            pattern = new Pattern(p, n, escape);
            fresh = true;
        }
        int n = 0;
        const unsigned char* value = textOf(argv[1], n);
        sqlite3_result_int(ctx, pattern->matches(value, n) ? 1 : 0);
    } catch (const folded::Stopped&) {
        if (fresh)
            delete pattern;
        sqlite3_result_error_code(ctx, SQLITE_INTERRUPT);
        return;
    } catch (const std::bad_alloc&) {
        if (fresh)
            delete pattern;
        sqlite3_result_error_nomem(ctx);
        return;
    }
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

// NOCASE on UTF-8; P: whether the shared start gives turns (foldedtext.h).
template <typename P>
int compareUtf8(const char* a, int lenA, const char* b, int lenB)
{
    const auto* pa = reinterpret_cast<const unsigned char*>(a);
    const auto* pb = reinterpret_cast<const unsigned char*>(b);
    // A combining mark after a letter makes another letter of it.
    const auto markAt = [](const unsigned char* p, int length, int i) { return i < length && p[i] >= 0xCC; };
    const int n = lenA < lenB ? lenA : lenB;
    // Both texts read alike before i; from `from` on (a character that joins
    // nothing before it) their forms compare as the whole texts' do.
    int i = 0, from = 0;
    P pace;
    for (; i < n; pace()) {
        const unsigned char ca = pa[i];
        const unsigned char cb = pb[i];
        if (((ca | cb) & 0x80) == 0) {
            const unsigned char la = asciiLower(ca);
            const unsigned char lb = asciiLower(cb);
            if (ca != cb) {
                // Letters that differ, if only in case ("I" and a dot above
                // make one letter, "i" and the dot two).
                if (markAt(pa, lenA, i + 1) || markAt(pb, lenB, i + 1)) {
                    from = i;
                    break;
                }
                if (la != lb)
                    return la < lb ? -1 : 1;
            }
            from = i++;
            continue;
        }
        // Past the same character on both sides (names often share their start).
        folded::Utf8Source sa{pa + i, pa + lenA}, sb{pb + i, pb + lenB};
        char32_t xa = 0, xb = 0;
        sa.next(xa);
        sb.next(xb);
        if (xa != xb || sa.p - pa != sb.p - pb)
            break;
        if (!folded::mayChange(xa))
            from = i;
        i = int(sa.p - pa);
    }
    if (i == n && !markAt(pa, lenA, n) && !markAt(pb, lenB, n)) // one side is a prefix of the other
        return lenA == lenB ? 0 : (lenA < lenB ? -1 : 1);
    return folded::compare(folded::Utf8Source{pa + from, pa + lenA}, folded::Utf8Source{pb + from, pb + lenB});
}

} // namespace

StatementStop::StatementStop(sqlite3* db) : db_(db), limit_(sqlite3_limit(db, SQLITE_LIMIT_LENGTH, -1)) {}

StatementStop::~StatementStop() { sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, limit_); }

void StatementStop::now() const
{
    sqlite3_interrupt(db_);
    // Below any row; not 0, where the engine's messages would not be its own
    // memory.
    sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, 1);
    throw folded::Stopped();
}

int compareNoCase(const QString& a, const QString& b)
{
    const auto* pa = reinterpret_cast<const char16_t*>(a.constData());
    const auto* pb = reinterpret_cast<const char16_t*>(b.constData());
    return folded::compare(folded::Utf16Source{pa, pa + a.size()}, folded::Utf16Source{pb, pb + b.size()});
}

int compareNoCaseUtf8(const char* a, int lenA, const char* b, int lenB)
{
    if (folded::needsTurns(lenA < lenB ? lenA : lenB))
        return compareUtf8<folded::Pace>(a, lenA, b, lenB);
    return compareUtf8<folded::NoPace>(a, lenA, b, lenB);
}

bool like(const QString& value, const QString& pattern, QChar escape)
{
    const QByteArray p = pattern.toUtf8();
    const QByteArray v = value.toUtf8();
    // In form C, as SQL reads it.
    const QByteArray typed = escape.isNull() ? QByteArray() : QString(escape).toUtf8();
    const char32_t e =
        escape.isNull() ? 0 : escapeCharacter(reinterpret_cast<const unsigned char*>(typed.constData()), int(typed.size()));
    const Pattern compiled(reinterpret_cast<const unsigned char*>(p.constData()), int(p.size()), e);
    return compiled.matches(reinterpret_cast<const unsigned char*>(v.constData()), int(v.size()));
}

int registerFunctions(sqlite3* db, Functions which)
{
    int rc = sqlite3_create_collation_v2(db, kNoCase, SQLITE_UTF8, nullptr, collateNoCase, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_collation_v2(db, text::kDisplayCollation, SQLITE_UTF8, nullptr, collateLocale, nullptr);
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    // Under its own name everywhere; as SQLite's like() only where nothing is
    // written, so no index holds what it computed.
    for (const char* name : {kLike, which == Functions::WithLike ? "like" : nullptr}) {
        for (int args = 2; name && args <= 3 && rc == SQLITE_OK; ++args)
            rc = sqlite3_create_function_v2(db, name, args, flags, nullptr, likeFunction, nullptr, nullptr, nullptr);
    }
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(db, "len", 1, flags, nullptr, lenFunction, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(db, "jetconcat", 2, flags, nullptr, concatFunction, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = registerDialectFunctions(db);
    return rc;
}

} // namespace tarnell::db::jet
