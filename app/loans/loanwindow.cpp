/*
 * Gives the loan windows their frame, font, key rules, layout in twips and error handling. Design
 * measures pass through pixelsX or pixelsY before they reach a widget. Commands run through
 * guarded, which turns a thrown failure into an error box and a false result.
 */
#include "app/loans/loanwindow.h"

#include "app/controls/twips.h"
#include "app/windows/windowrules.h"
#include "platform/core/error.h"
#include "platform/dialogs/dialogs.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include <cmath>

namespace Loans {

LoanWindow::LoanWindow(QWidget* owner, bool helpOnF1, bool cancelOnEsc) : QDialog(owner)
{
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPointSizeF(8.25);
    setFont(tahoma);
    using tarnell::windows::Esc;
    // The cancel callback calls the virtual reject(), so a derived window that overrides it takes
    // part in the closing.
    rules_ = new tarnell::windows::WindowRules(this, {.help = helpOnF1,
                                                      .esc = cancelOnEsc ? Esc::Closes : Esc::Unbound,
                                                      .keyPreview = helpOnF1,
                                                      .cancel = [this] { reject(); }});
}

int LoanWindow::pixelsX(double twips) const
{
    // Rounds to the nearest pixel: at 15 twips per pixel, 100 twips give 6.67 and so 7, where a
    // plain cast would give 6.
    return int(std::lround(twips / tarnell::controls::twipsPerPixelX(this)));
}

int LoanWindow::pixelsY(double twips) const
{
    return int(std::lround(twips / tarnell::controls::twipsPerPixelY(this)));
}

void LoanWindow::place(QWidget* w, double left, double top, double width, double height) const
{
    // The caption is measured now, so text and font must be set before the control is placed.
    int pw = pixelsX(width);
    if (qobject_cast<QLabel*>(w)) {
        pw = std::max(pw, w->sizeHint().width());
    } else if (auto* b = qobject_cast<QPushButton*>(w)) {
        // Room for the caption, not for the style's preferred button width.
        const QString caption = b->text().remove(QLatin1Char('&'));
        // A caption 50 pixels wide asks for 66: a design width of 60 grows to 66, one of 80 stays.
        pw = std::max(pw, b->fontMetrics().horizontalAdvance(caption) + 16);
    }
    w->setGeometry(pixelsX(left), pixelsY(top), pw, pixelsY(height));
}

void LoanWindow::setClientSize(double width, double height)
{
    setFixedSize(pixelsX(width), pixelsY(height));
}

QLabel* LoanWindow::label(const QString& text, QWidget* parent, bool bold) const
{
    auto* l = new QLabel(text, parent);
    // Otherwise QLabel would guess the format, and a text containing tags could be shown as rich
    // text.
    l->setTextFormat(Qt::PlainText);
    if (bold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    return l;
}

QPushButton* LoanWindow::button(const QString& text, QWidget* parent) const
{
    auto* b = new QPushButton(text, parent);
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter could then press one
    // of them.
    b->setAutoDefault(false);
    return b;
}

bool LoanWindow::guarded(const std::function<void()>& command)
{
    // Exceptions that are neither tarnell::Error nor std::exception pass through to the caller.
    try {
        command();
        return true;
    } catch (const tarnell::Error& e) {
        tarnell::dialogs::errorBox(e.boxText(), QString(), this);
    } catch (const std::exception& e) {
        tarnell::dialogs::errorBox(QString::fromLocal8Bit(e.what()), QString(), this);
    }
    return false;
}

} // namespace Loans
