/*
 * Turns a wildcard pattern into a list of items once, then tests texts against that list. compile
 * makes one item of each plain character, wildcard or bracketed list, or gives nothing for a
 * pattern it cannot read. matches walks text and items side by side and asks itemMatches about
 * single characters; runs it handles itself.
 */
#include "app/mainwindow/likepattern.h"

std::optional<LikePattern> LikePattern::compile(const QString& pattern)
{
    LikePattern p;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        Item item;
        item.kind = Item::Literal;
        item.ch = c;
        if (c == QLatin1Char('*')) {
            item.kind = Item::Run;
        } else if (c == QLatin1Char('?')) {
            item.kind = Item::AnyOne;
        } else if (c == QLatin1Char('#')) {
            item.kind = Item::Digit;
        } else if (c == QLatin1Char('[')) {
            // The first "]" closes the list, so "]" cannot be a member. "[]" has no ranges and
            // matches no character, "[!]" matches any one.
            const qsizetype close = pattern.indexOf(QLatin1Char(']'), i + 1);
            if (close < 0)
                return std::nullopt;
            QString body = pattern.mid(i + 1, close - i - 1);
            item.kind = Item::Set;
            if (body.startsWith(QLatin1Char('!'))) {
                item.negated = true;
                body.remove(0, 1);
            }
            for (qsizetype j = 0; j < body.size(); ++j) {
                // A "-" makes a range only between two characters: "a-cx" gives a to c and x,
                // while "-a" and "a-" keep it as itself.
                if (j + 2 < body.size() && body[j + 1] == QLatin1Char('-')) {
                    if (body[j] > body[j + 2])
                        return std::nullopt; // a range must run upwards
                    item.ranges.append({body[j], body[j + 2]});
                    j += 2;
                } else {
                    item.ranges.append({body[j], body[j]});
                }
            }
            i = close;
        }
        p.items_ << item;
    }
    return p;
}

bool LikePattern::itemMatches(const Item& item, QChar c) const
{
    switch (item.kind) {
    case Item::Literal: return item.ch == c;
    case Item::AnyOne: return true;
    case Item::Digit: return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    case Item::Set: {
        bool in = false;
        for (const auto& r : item.ranges)
            in = in || (c >= r.first && c <= r.second);
        return in != item.negated;
    }
    case Item::Run: break;
    }
    return false;
}

// Greedy with one back-track point per "*": linear in practice, never exponential.
bool LikePattern::matches(const QString& text) const
{
    qsizetype ti = 0, pi = 0, starP = -1, starT = 0;
    const qsizetype pn = items_.size();
    while (ti < text.size()) {
        if (pi < pn && items_[pi].kind == Item::Run) {
            starP = pi++;
            starT = ti;
        } else if (pi < pn && itemMatches(items_[pi], text[ti])) {
            ++pi;
            ++ti;
        } else if (starP >= 0) {
            // The latest run takes one more character and the items after it start anew: for "*ab"
            // on "aab", "b" fails at index 1, so the run takes the first "a" and the rest matches.
            pi = starP + 1;
            ti = ++starT;
        } else {
            return false;
        }
    }
    // Runs left over once the text is used up match nothing, so "a*" fits "a".
    while (pi < pn && items_[pi].kind == Item::Run)
        ++pi;
    return pi == pn;
}
