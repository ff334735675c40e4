#include "platform/db/foldedtext.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tarnell::db::folded {

namespace {

// Hangul syllables decompose into letters and compose from them by arithmetic.
constexpr char32_t kSBase = 0xAC00, kLBase = 0x1100, kVBase = 0x1161, kTBase = 0x11A7;
constexpr char32_t kLCount = 19, kVCount = 21, kTCount = 28, kNCount = kVCount * kTCount, kSCount = kLCount * kNCount;

// What form C needs, taken once from Qt's own Unicode data, so it agrees with
// QString::normalized.
struct FormC {
    static constexpr char32_t kEnd = 0x30000; // no decompositions beyond

    // May change under form C or join the character before: combining marks,
    // characters form C replaces, characters that join a letter before them
    // (Hangul letters among them).
    std::vector<bool> mayChange = std::vector<bool>(kEnd);
    std::vector<bool> decomposes = std::vector<bool>(kEnd);
    std::vector<bool> mayYieldAscii = std::vector<bool>(kEnd);
    std::unordered_map<char32_t, std::u32string> decompositions; // full, Hangul syllables aside
    std::unordered_map<std::uint64_t, char32_t> compositions;    // first << 32 | second
    std::unordered_map<char32_t, std::u32string> foldedFrom;     // the others that fold to it
    std::unordered_map<char32_t, std::u32string> partOf;         // whose full decomposition holds it

    FormC()
    {
        for (char32_t c = 0x80; c < kEnd; ++c) {
            if (c >= 0x300 && (QChar::combiningClass(c) != 0 || (c >= 0x1100 && c <= 0x11FF)))
                mayChange[c] = true;
            if ((c >= kSBase && c < kSBase + kSCount) || QChar::decompositionTag(c) != QChar::Canonical)
                continue; // a Hangul syllable only takes a letter after it, which is marked
            const std::u32string parts = QChar::decomposition(c).toStdU32String();
            for (size_t k = 1; k < parts.size(); ++k) {
                if (parts[k] < kEnd)
                    mayChange[parts[k]] = true;
            }
            const QString alone = QString::fromUcs4(&c, 1);
            if (alone.normalized(QString::NormalizationForm_C) != alone)
                mayChange[c] = true;
            else if (parts.size() == 2) // a composite form C makes (the others are excluded)
                compositions.emplace(std::uint64_t(parts[0]) << 32 | parts[1], c);
            decomposes[c] = true;
            const std::u32string full = alone.normalized(QString::NormalizationForm_D).toStdU32String();
            for (const char32_t part : full) {
                std::u32string& holders = partOf[part];
                if (holders.empty() || holders.back() != c)
                    holders.push_back(c);
            }
            decompositions.emplace(c, full);
        }
        for (char32_t c = 0x80; c < kEnd; ++c) {
            if (const char32_t f = QChar::toCaseFolded(c); f != c)
                foldedFrom[f].push_back(c);
        }
        // A mark that decomposes into no ASCII only joins or follows a letter;
        // composing never makes ASCII.
        for (char32_t c = 0x80; c < kEnd; ++c) {
            bool ascii = QChar::toCaseFolded(c) < 0x80;
            if (mayChange[c] && !ascii) {
                ascii = QChar::combiningClass(c) == 0;
                const auto it = decompositions.find(c);
                for (size_t k = 0; !ascii && it != decompositions.end() && k < it->second.size(); ++k)
                    ascii = QChar::toCaseFolded(it->second[k]) < 0x80;
            }
            mayYieldAscii[c] = ascii;
        }
    }
};

const FormC& formC()
{
    static const FormC data;
    return data;
}

thread_local const std::function<void()>* tTake = nullptr;

// Puts the marks run[from, to) in order of their classes, stably: a counting
// sort over the classes low to high they hold, so that it costs the run's
// length whatever order the classes come in.
template <typename P>
void sortByClass(std::u32string& run, size_t from, size_t to, P& pace)
{
    int low = 255, high = 0;
    for (size_t k = from; k < to; ++k, pace()) {
        const int cc = QChar::combiningClass(run[k]);
        low = std::min(low, cc);
        high = std::max(high, cc);
    }
    std::array<size_t, 256> at; // only low to high is used
    std::fill(at.begin() + low, at.begin() + high + 1, size_t(0));
    for (size_t k = from; k < to; ++k, pace())
        ++at[QChar::combiningClass(run[k])];
    size_t place = 0;
    for (int c = low; c <= high; ++c)
        place += std::exchange(at[size_t(c)], place);
    // Sorted behind the run's end, then moved back.
    const size_t end = run.size();
    run.resize(end + (to - from));
    for (size_t k = from; k < to; ++k, pace())
        run[end + at[QChar::combiningClass(run[k])]++] = run[k];
    std::copy(run.begin() + std::ptrdiff_t(end), run.end(), run.begin() + std::ptrdiff_t(from));
    run.resize(end);
}

char32_t composite(char32_t first, char32_t second)
{
    if (first >= kLBase && first < kLBase + kLCount && second >= kVBase && second < kVBase + kVCount)
        return kSBase + ((first - kLBase) * kVCount + (second - kVBase)) * kTCount;
    if (first >= kSBase && first < kSBase + kSCount && (first - kSBase) % kTCount == 0 && second > kTBase
        && second < kTBase + kTCount)
        return first + (second - kTBase);
    const auto& map = formC().compositions;
    const auto it = map.find(std::uint64_t(first) << 32 | second);
    return it == map.end() ? 0 : it->second;
}

} // namespace

Turns::Turns(std::function<void()> take) : take_(std::move(take)), outer_(tTake)
{
    tTake = &take_;
}

Turns::~Turns() { tTake = outer_; }

void giveTurn()
{
    const std::function<void()>* take = tTake;
    if (!take)
        return;
    tTake = nullptr;
    struct Restore {
        const std::function<void()>* take;
        ~Restore() { tTake = take; }
    } restore {take};
    (*take)();
}

bool mayChangeAbove0300(char32_t cp)
{
    return cp < FormC::kEnd ? bool(formC().mayChange[cp]) : QChar::combiningClass(cp) != 0;
}

bool mayYieldAscii(char32_t cp)
{
    return cp < FormC::kEnd ? bool(formC().mayYieldAscii[cp]) : QChar::toCaseFolded(cp) < 0x80;
}

std::u32string sourcesOf(char32_t c)
{
    const FormC& f = formC();
    std::u32string cases(1, c);
    if (const auto it = f.foldedFrom.find(c); it != f.foldedFrom.end())
        cases += it->second;
    std::u32string out;
    for (const char32_t x : cases) {
        char32_t last = x;
        if (x >= kSBase && x < kSBase + kSCount) {
            const char32_t s = x - kSBase;
            last = s % kTCount ? kTBase + s % kTCount : kVBase + (s % kNCount) / kTCount;
        } else if (x < FormC::kEnd && f.decomposes[x]) {
            last = f.decompositions.at(x).back();
        }
        out.push_back(last);
        if (const auto it = f.partOf.find(last); it != f.partOf.end())
            out += it->second;
        if (last >= kLBase && last < kTBase + kTCount) { // a Hangul letter: the syllables made with it
            for (char32_t s = 0; s < kSCount; ++s) {
                const char32_t l = kLBase + s / kNCount, v = kVBase + s % kNCount / kTCount, t = kTBase + s % kTCount;
                if (last == l || last == v || (t != kTBase && last == t))
                    out.push_back(kSBase + s);
            }
        }
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

void appendDecomposed(std::u32string& run, char32_t cp)
{
    if (cp >= kSBase && cp < kSBase + kSCount) {
        const char32_t s = cp - kSBase;
        run.push_back(kLBase + s / kNCount);
        run.push_back(kVBase + (s % kNCount) / kTCount);
        if (s % kTCount != 0)
            run.push_back(kTBase + s % kTCount);
        return;
    }
    const FormC& f = formC();
    if (cp < FormC::kEnd && f.decomposes[cp])
        run += f.decompositions.at(cp);
    else
        run.push_back(cp);
}

namespace {

template <typename P>
void composeAndFoldWith(std::u32string& run, bool folds)
{
    P pace;
    // Canonical order: each run of marks (characters of a class above 0)
    // sorted by class, stably; a run already in order, as nearly all are, is
    // only looked at.
    const size_t n = run.size();
    for (size_t i = 0; i < n;) {
        const size_t from = i;
        int last = 0;
        bool ordered = true;
        for (; i < n; ++i, pace()) {
            const int cc = QChar::combiningClass(run[i]);
            if (cc == 0)
                break;
            ordered = ordered && cc >= last;
            last = cc;
        }
        if (!ordered)
            sortByClass(run, from, i, pace);
        if (i == from)
            ++i;
    }

    // Composition: a character joins the last starter when nothing between
    // them blocks it (a character of its class or higher, or any starter).
    size_t out = 0;
    size_t starter = n; // none yet
    int lastClass = 0;
    for (size_t i = 0; i < n; ++i, pace()) {
        const char32_t c = run[i];
        const int cc = QChar::combiningClass(c);
        if (starter < n && (out == starter + 1 || cc > lastClass)) {
            if (const char32_t joined = composite(run[starter], c)) {
                run[starter] = joined;
                continue;
            }
        }
        if (cc == 0)
            starter = out;
        lastClass = cc;
        run[out++] = c;
    }
    run.resize(out);
    if (folds) {
        for (char32_t& c : run)
            c = fold(c);
    }
}

} // namespace

void composeAndFold(std::u32string& run, bool folds)
{
    // A letter and one mark, as nearly every run of decomposed text is: what
    // the composition below makes of it, without the passes.
    if (run.size() == 2 && QChar::combiningClass(run[1]) != 0 && QChar::combiningClass(run[0]) == 0) {
        if (const char32_t joined = composite(run[0], run[1]))
            run.assign(1, joined);
        if (folds) {
            for (char32_t& c : run)
                c = fold(c);
        }
        return;
    }
    if (needsTurns(std::ptrdiff_t(run.size())))
        composeAndFoldWith<Pace>(run, folds);
    else
        composeAndFoldWith<NoPace>(run, folds);
}

} // namespace tarnell::db::folded
