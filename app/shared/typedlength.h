#pragma once

#include <QStringView>
#include <QValidator>

class QLineEdit;

namespace Globals {
// The characters of a text as the catalogue counts a column's length: Unicode
// characters, not UTF-16 units (an emoji is one).
qsizetype CharacterCount(QStringView text);
} // namespace Globals

// A box that takes at most `limit` characters as the catalogue counts them
// (Globals::CharacterCount: an emoji is one, where QLineEdit's own limit counts
// UTF-16 units). Typing or pasting may not make the text longer than that: what
// is typed or pasted is cut to fit, as QLineEdit's own limit cuts it. A longer
// text the program sets stays whole and may still be shortened. Installed once
// the stored text is shown.
class TypedLength : public QValidator {
public:
    TypedLength(QLineEdit* edit, int limit);
    State validate(QString& input, int& pos) const override;

private:
    QLineEdit* edit_;
    int limit_;
    QString shown_; // the box's text before the change
};
