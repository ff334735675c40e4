#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

// The wildcard patterns titles have always been searched with: "*" any run of
// characters (none too), "?" any one character, "#" any one digit, "[abc]" or
// "[a-z]" one character of the list, "[!abc]" one character not in it; every
// other character stands for itself. Matching is exact as to case (callers
// compare upper-cased texts).
class LikePattern {
public:
    // nullopt when the pattern is not valid (an unclosed "[" ...).
    static std::optional<LikePattern> compile(const QString& pattern);
    bool matches(const QString& text) const;

private:
    struct Item {
        enum Kind { Literal, AnyOne, Digit, Run, Set } kind = Literal;
        QChar ch;
        bool negated = false;
        QList<QPair<QChar, QChar>> ranges;
    };
    QList<Item> items_;
    bool itemMatches(const Item& item, QChar c) const;
};
