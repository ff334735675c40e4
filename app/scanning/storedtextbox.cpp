/*
 * Puts text into a plain text box and reads it back through text_, which is told at each fill what
 * the document made of that text.
 */
#include "app/scanning/storedtextbox.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextDocument>

StoredTextBox::StoredTextBox(QPlainTextEdit* box) : QObject(box), box_(box)
{
    box->installEventFilter(this);
}

void StoredTextBox::setText(const QString& text)
{
    box_->setPlainText(text);
    // Taken after setPlainText(), because the document holds line breaks in its own form.
    text_.fill(text, box_->document()->toRawText());
}

QString StoredTextBox::text() const { return text_.text(box_->document()->toRawText()); }

bool StoredTextBox::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == box_ && e->type() == QEvent::KeyPress) {
        const auto* k = static_cast<QKeyEvent*>(e);
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && (k->modifiers() & Qt::ShiftModifier)) {
            // The copy has no Shift, so it passes this filter and reaches the box.
            QKeyEvent plain(QEvent::KeyPress, k->key(), k->modifiers() & ~Qt::ShiftModifier, k->text(),
                            k->isAutoRepeat(), k->count());
            QCoreApplication::sendEvent(box_, &plain);
            return true;
        }
    }
    return QObject::eventFilter(watched, e);
}
