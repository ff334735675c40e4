#include "app/shared/typedlength.h"

#include <QLineEdit>

#include <algorithm>

qsizetype Globals::CharacterCount(QStringView text)
{
    qsizetype characters = 0;
    for (const QChar c : text) {
        if (!c.isLowSurrogate())
            ++characters;
    }
    return characters;
}

TypedLength::TypedLength(QLineEdit* edit, int limit) : QValidator(edit), edit_(edit), limit_(limit), shown_(edit->text())
{
    connect(edit, &QLineEdit::textChanged, this, [this](const QString& t) { shown_ = t; });
}

QValidator::State TypedLength::validate(QString& input, int& pos) const
{
    const qsizetype bound = std::max<qsizetype>(limit_, Globals::CharacterCount(shown_));
    const qsizetype characters = Globals::CharacterCount(input);
    if (characters <= bound)
        return Acceptable;
    // A text the program sets (the box is then not modified) stays whole.
    if (!edit_->isModified())
        return Acceptable;
    // What was typed or pasted ends at the cursor and begins no later than
    // where the text before the change and the new one part.
    if (pos < 0 || pos > input.size())
        return Invalid;
    const QString after = input.mid(pos);
    if (!shown_.endsWith(after))
        return Invalid;
    const qsizetype grown = std::max<qsizetype>(0, input.size() - shown_.size());
    qsizetype start = 0;
    while (start < pos - grown && start < shown_.size() && input[start] == shown_[start])
        ++start;
    while (start > 0 && input[start].isLowSurrogate())
        --start;
    // Room left beside the text kept before and after it, taken whole
    // characters at a time.
    qsizetype room = bound - Globals::CharacterCount(QStringView(input).left(start)) - Globals::CharacterCount(after);
    qsizetype end = start;
    while (end < pos && (input[end].isLowSurrogate() || room > 0)) {
        if (!input[end].isLowSurrogate())
            --room;
        ++end;
    }
    // Nothing fits: the change is refused, so the box keeps its text, its undo
    // and its modified mark, and tells no change.
    if (end == start && input.left(start) + after == shown_)
        return Invalid;
    input = input.left(end) + after;
    pos = int(end);
    return Acceptable;
}
