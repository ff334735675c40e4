#pragma once

// The way JET_NOCASE and LIKE compare texts, done the slow way, text by text: the
// whole text decoded into a QString, put in normalization form C by Qt,
// folded, and a LIKE pattern matched by a table over both texts. The engine's
// comparisons must agree with it on every input.

#include <QString>
#include <QStringDecoder>

#include <string>
#include <utility>
#include <vector>

namespace textreference {

// UTF-8 with one U+FFFD per broken byte; a leading byte order mark is a
// character like any other.
inline QString decode(QByteArrayView bytes)
{
    QStringDecoder d(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return d.decode(bytes);
}

inline std::u32string folded(const QString& text)
{
    std::u32string out;
    for (char32_t c : text.normalized(QString::NormalizationForm_C).toStdU32String())
        out.push_back(QChar::toCaseFolded(c));
    return out;
}

inline int compare(const QString& a, const QString& b)
{
    const int c = a.normalized(QString::NormalizationForm_C).compare(b.normalized(QString::NormalizationForm_C),
                                                                     Qt::CaseInsensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// The engine's LIKE over folded texts: "%" any run, "_" any one character,
// "[list]", "[!list]" and ranges (a "[" without its "]" is itself, "[]"
// nothing), the escape character making the next one ordinary.
inline bool like(const std::u32string& value, const std::u32string& pattern, char32_t escape = 0)
{
    struct Item {
        enum Kind { Literal, One, Any, Set } kind;
        char32_t ch = 0;
        Item(Kind k, char32_t c = 0) : kind(k), ch(c) {}
        bool negated = false;
        std::vector<std::pair<char32_t, char32_t>> ranges;
        bool takes(char32_t c) const
        {
            if (kind == One)
                return true;
            if (kind == Literal)
                return c == ch;
            bool in = false;
            for (const auto& r : ranges)
                in = in || (c >= r.first && c <= r.second);
            return in != negated;
        }
    };
    std::vector<Item> items;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char32_t c = pattern[i];
        const size_t close = c == U'[' ? pattern.find(U']', i + 1) : std::u32string::npos;
        if (escape && c == escape && i + 1 < pattern.size()) {
            items.emplace_back(Item::Literal, pattern[++i]);
        } else if (c == U'%') {
            items.emplace_back(Item::Any);
        } else if (c == U'_') {
            items.emplace_back(Item::One);
        } else if (close != std::u32string::npos) {
            std::u32string list = pattern.substr(i + 1, close - i - 1);
            i = close;
            if (list.empty())
                continue;
            Item set(Item::Set);
            if (list.size() > 1 && list[0] == U'!') {
                set.negated = true;
                list.erase(0, 1);
            }
            for (size_t k = 0; k < list.size(); ++k) {
                if (k + 2 < list.size() && list[k + 1] == U'-') {
                    set.ranges.emplace_back(std::min(list[k], list[k + 2]), std::max(list[k], list[k + 2]));
                    k += 2;
                } else {
                    set.ranges.emplace_back(list[k], list[k]);
                }
            }
            items.push_back(std::move(set));
        } else {
            items.emplace_back(Item::Literal, c);
        }
    }
    // at[i]: the items so far match the first i characters.
    std::vector<bool> at(value.size() + 1);
    at[0] = true;
    for (const Item& item : items) {
        std::vector<bool> next(value.size() + 1);
        for (size_t i = 0; i <= value.size(); ++i) {
            if (item.kind == Item::Any)
                next[i] = at[i] || (i > 0 && next[i - 1]);
            else
                next[i] = i > 0 && at[i - 1] && item.takes(value[i - 1]);
        }
        at = std::move(next);
    }
    return at[value.size()];
}

} // namespace textreference
