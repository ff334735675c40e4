#pragma once

#include <QChar>

#include <cstddef>
#include <functional>
#include <limits>
#include <string>

// Texts compare as the user sees them: in Unicode normalization form C (an
// accent typed as a letter and a combining mark is the composed letter), every
// character folded one for one. FoldedText reads a text in that form one code
// point at a time without building it. Text already in form C, nearly all of
// it, is only decoded and folded; a run that form C may change (a letter and
// the marks after it, Hangul letters, a character form C replaces) is composed
// in a scratch buffer the caller lends, the way QString::normalized composes
// it, from Qt's own Unicode data.
namespace tarnell::db::folded {

// Long work on one value (a comparison reading megabytes another tool wrote)
// gives its thread a turn about every kTurnUnits characters or bytes: whoever
// runs a statement there may repaint a window meanwhile, and ends the work by
// throwing Stopped from the turn through jet::StatementStop (jetfunctions.h),
// which ends the statement at once. No turn is given while one is taken, so a
// statement run during it reads on undisturbed.
struct Stopped {};
class Turns {
public:
    // Gives `take` the turns of this thread while it lives.
    explicit Turns(std::function<void()> take);
    ~Turns();
    Turns(const Turns&) = delete;
    Turns& operator=(const Turns&) = delete;

private:
    std::function<void()> take_;
    const std::function<void()>* outer_;
};
void giveTurn();

constexpr std::ptrdiff_t kTurnUnits = std::ptrdiff_t(1) << 16;

// Counts the work of one pass over a value and gives a turn at its first count
// (so that after a stop every other long pass, as a sort makes them, ends at
// once) and then every kTurnUnits. A pass over a value too short to need one
// (needsTurns) counts nothing (NoPace), so that it costs what it did. kSlice:
// how far a loop runs between two counts.
class Pace {
public:
    static constexpr int kSlice = int(kTurnUnits);
    void operator()(std::ptrdiff_t units = 1)
    {
        left_ -= units;
        if (left_ <= 0) [[unlikely]] {
            left_ = kTurnUnits;
            giveTurn();
        }
    }

private:
    std::ptrdiff_t left_ = 0;
};
struct NoPace {
    static constexpr int kSlice = std::numeric_limits<int>::max();
    void operator()(std::ptrdiff_t = 1) {}
};
inline bool needsTurns(std::ptrdiff_t units) { return units > kTurnUnits; }

// True when form C may change this character or join it to the one before;
// nothing below U+0300 is (nor CJK, kana or Hangul syllables).
bool mayChangeAbove0300(char32_t cp);
inline bool mayChange(char32_t cp) { return cp >= 0x300 && mayChangeAbove0300(cp); }
// True when this character (not ASCII) may become or fold to an ASCII one in
// form C: the long s, the Kelvin sign, and to be safe every character form C
// may change but combining marks, which only join a letter or follow it.
bool mayYieldAscii(char32_t cp);

inline char32_t fold(char32_t cp)
{
    if (cp < 0x80)
        return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
    return QChar::toCaseFolded(cp);
}

// Every character that a text holds where its folded form C has `c` (not
// ASCII): c, its other cases, and all whose canonical decomposition holds
// the last part of theirs (an accent, a Hangul syllable's last letter, the
// character itself when it has none), in order. A stretch of text without
// any of them yields no `c`; a run form C makes one of holds one of them.
std::u32string sourcesOf(char32_t c);

// Appends the canonical decomposition of one character to a run.
void appendDecomposed(std::u32string& run, char32_t cp);
// Puts a decomposed run in form C (marks in canonical order, then composed)
// and folds it (unless told not to), in place, in time linear in its length.
void composeAndFold(std::u32string& run, bool folds = true);

// UTF-8 bytes as code points; a broken sequence counts as one U+FFFD per byte,
// so every input decodes (as QString::fromUtf8 does, a leading byte order mark
// aside, which stays a character here).
struct Utf8Source {
    const unsigned char* p;
    const unsigned char* end;

    bool next(char32_t& cp)
    {
        if (p == end)
            return false;
        const unsigned char b = *p;
        if (b < 0x80) {
            cp = b;
            ++p;
            return true;
        }
        int need = 0;
        char32_t c = 0, min = 0;
        if ((b & 0xE0) == 0xC0)
            need = 1, c = b & 0x1F, min = 0x80;
        else if ((b & 0xF0) == 0xE0)
            need = 2, c = b & 0x0F, min = 0x800;
        else if ((b & 0xF8) == 0xF0)
            need = 3, c = b & 0x07, min = 0x10000;
        bool ok = need > 0 && end - p > need;
        for (int k = 1; ok && k <= need; ++k) {
            if ((p[k] & 0xC0) != 0x80)
                ok = false;
            else
                c = (c << 6) | (p[k] & 0x3F);
        }
        if (ok && c >= min && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF)) {
            cp = c;
            p += need + 1;
        } else {
            cp = 0xFFFD;
            ++p;
        }
        return true;
    }
};

// UTF-16 units as code points; a lone surrogate stays itself.
struct Utf16Source {
    const char16_t* p;
    const char16_t* end;

    bool next(char32_t& cp)
    {
        if (p == end)
            return false;
        cp = *p++;
        if (QChar::isHighSurrogate(cp) && p != end && QChar::isLowSurrogate(*p))
            cp = QChar::surrogateToUcs4(char16_t(cp), *p++);
        return true;
    }
};

// A text's code points in form C, folded (Folds: else as they are), one per
// next().
template <typename Source, typename P = NoPace, bool Folds = true>
class FoldedText {
public:
    FoldedText(Source source, std::u32string& scratch) : source_(source), run_(scratch)
    {
        run_.clear();
        readAhead();
    }

    // Whether characters of the last run read are still to come.
    bool pending() const { return taken_ < run_.size(); }
    // Where the text not yet read starts (a character that joins nothing
    // before it, unless it is the first).
    auto rest() const { return aheadAt_; }

    bool next(char32_t& out)
    {
        if (taken_ < run_.size()) {
            out = run_[taken_++];
            return true;
        }
        if (!haveAhead_)
            return false;
        pace_();
        char32_t c = ahead_;
        readAhead();
        // A character form C leaves alone is final unless the next one joins it.
        if (!mayChange(c) && (!haveAhead_ || !mayChange(ahead_))) {
            out = Folds ? fold(c) : c;
            return true;
        }
        // A run that form C may change, up to the next character it leaves
        // alone: that one starts anew, as it joins nothing before it.
        run_.clear();
        taken_ = 0;
        appendDecomposed(run_, c);
        while (haveAhead_ && mayChange(ahead_)) {
            appendDecomposed(run_, ahead_);
            readAhead();
            pace_();
        }
        composeAndFold(run_, Folds);
        out = run_[taken_++];
        return true;
    }

private:
    void readAhead()
    {
        aheadAt_ = source_.p;
        haveAhead_ = source_.next(ahead_);
    }

    Source source_;
    std::u32string& run_;
    size_t taken_ = 0;
    char32_t ahead_ = 0; // the next character, not yet read in form C
    decltype(Source::p) aheadAt_ = nullptr;
    bool haveAhead_ = false;
    [[no_unique_address]] P pace_;
};

template <typename P = NoPace, bool Folds = true, typename Source>
void appendFolded(Source source, std::u32string& out, std::u32string& scratch)
{
    FoldedText<Source, P, Folds> text(source, scratch);
    char32_t c = 0;
    while (text.next(c))
        out.push_back(c);
}

// The folded form C of a text in UTF-16 units, as QString compares texts
// without case (folding never changes the first surrogate of a pair, so the
// units of the folded character are those QString compares).
template <typename Source, typename P>
class FoldedUnits {
public:
    FoldedUnits(Source source, std::u32string& scratch) : text_(source, scratch) {}

    bool next(char16_t& unit)
    {
        if (low_) {
            unit = low_;
            low_ = 0;
            return true;
        }
        char32_t c = 0;
        if (!text_.next(c))
            return false;
        if (c > 0xFFFF) {
            unit = QChar::highSurrogate(c);
            low_ = QChar::lowSurrogate(c);
        } else {
            unit = char16_t(c);
        }
        return true;
    }

private:
    FoldedText<Source, P> text_;
    char16_t low_ = 0;
};

template <typename P, typename Source>
int compareWith(Source a, Source b, std::u32string& scratchA, std::u32string& scratchB)
{
    FoldedUnits<Source, P> ua(a, scratchA), ub(b, scratchB);
    char16_t x = 0, y = 0;
    for (;;) {
        const bool hasX = ua.next(x);
        const bool hasY = ub.next(y);
        if (!hasX || !hasY)
            return hasX == hasY ? 0 : (hasX ? 1 : -1);
        if (x != y)
            return x < y ? -1 : 1;
    }
}

// -1, 0 or 1: the order of two texts' folded form C.
template <typename Source>
int compare(Source a, Source b)
{
    if (needsTurns(a.end - a.p) || needsTurns(b.end - b.p)) {
        // Scratch not kept: a long value's run of marks may take megabytes.
        std::u32string scratchA, scratchB;
        return compareWith<Pace>(a, b, scratchA, scratchB);
    }
    thread_local std::u32string scratchA, scratchB;
    return compareWith<NoPace>(a, b, scratchA, scratchB);
}

} // namespace tarnell::db::folded
