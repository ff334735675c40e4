#pragma once

#include <QLabel>

namespace tarnell::controls {

// A label that shows its text as it is: catalogue and medium texts are never markup.
inline QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    return l;
}

} // namespace tarnell::controls
