#pragma once

#include <QLabel>
#include <QTextDocument>

namespace tarnell::controls {

// A label that shows its text as it is: catalogue and medium texts are never markup.
inline QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    return l;
}

// A tool tip that shows its text as it is: Qt takes a tip that looks like
// markup ("<h1>x</h1>.txt") for rich text, so such a text is escaped.
inline QString plainToolTip(const QString& text)
{
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNoWrap) : text;
}

} // namespace tarnell::controls
