#include "app/loans/loanwindow.h"

#include "app/catalogue/globals.h"
#include "app/controls/twips.h"
#include "platform/core/error.h"
#include "platform/dialogs/dialogs.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include <cmath>

namespace Loans {

LoanWindow::LoanWindow(QWidget* owner, bool helpOnF1, bool cancelOnEsc) : QDialog(owner), cancelOnEsc_(cancelOnEsc)
{
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPointSizeF(8.25);
    setFont(tahoma);
    QWidget* top = owner ? owner->window() : nullptr;
    setWindowIcon(top ? top->windowIcon() : QApplication::windowIcon());
    ++Globals::OpenDialogCount;
    if (helpOnF1) {
        // Seen before the controls, wherever the focus is.
        auto* help = new QAction(this);
        help->setShortcut(QKeySequence(Qt::Key_F1));
        help->setShortcutContext(Qt::WindowShortcut);
        connect(help, &QAction::triggered, this, [] {
            if (Globals::ShowHelp)
                Globals::ShowHelp();
        });
        addAction(help);
    }
}

LoanWindow::~LoanWindow() { --Globals::OpenDialogCount; }

int LoanWindow::pixelsX(double twips) const
{
    return int(std::lround(twips / tarnell::controls::twipsPerPixelX(this)));
}

int LoanWindow::pixelsY(double twips) const
{
    return int(std::lround(twips / tarnell::controls::twipsPerPixelY(this)));
}

void LoanWindow::place(QWidget* w, double left, double top, double width, double height) const
{
    int pw = pixelsX(width);
    if (qobject_cast<QLabel*>(w)) {
        pw = std::max(pw, w->sizeHint().width());
    } else if (auto* b = qobject_cast<QPushButton*>(w)) {
        // Room for the caption, not for the style's preferred button width.
        const QString caption = b->text().remove(QLatin1Char('&'));
        pw = std::max(pw, b->fontMetrics().horizontalAdvance(caption) + 16);
    }
    w->setGeometry(pixelsX(left), pixelsY(top), pw, pixelsY(height));
}

void LoanWindow::setClientSize(double width, double height)
{
    setFixedSize(pixelsX(width), pixelsY(height));
    if (QWidget* top = parentWidget() ? parentWidget()->window() : nullptr)
        move(top->geometry().center() - rect().center());
}

QLabel* LoanWindow::label(const QString& text, QWidget* parent, bool bold) const
{
    auto* l = new QLabel(text, parent);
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
    b->setAutoDefault(false);
    return b;
}

bool LoanWindow::guarded(const std::function<void()>& command)
{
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

void LoanWindow::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        if (cancelOnEsc_)
            cancelPressed();
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

} // namespace Loans
