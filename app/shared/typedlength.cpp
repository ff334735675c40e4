#include "app/shared/typedlength.h"

#include "app/catalogue/globals.h"

#include <QLineEdit>

TypedLength::TypedLength(QLineEdit* edit, int limit)
    : QValidator(edit), limit_(limit), shown_(Globals::CharacterCount(edit->text()))
{
    connect(edit, &QLineEdit::textChanged, this, [this](const QString& t) { shown_ = Globals::CharacterCount(t); });
}

QValidator::State TypedLength::validate(QString& input, int&) const
{
    const qsizetype characters = Globals::CharacterCount(input);
    return characters > limit_ && characters > shown_ ? Invalid : Acceptable;
}
