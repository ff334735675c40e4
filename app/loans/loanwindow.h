#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;
namespace tarnell::windows {
class WindowRules;
}

namespace Loans {

// What every loan window has in common: a fixed-size modal dialog without
// minimise and maximise buttons, not in the task bar, centred on its owner, in
// Tahoma 8.25 with the main window's icon, counted as an open dialog while it
// is loaded. F1 opens the help only where the window handles it, and such a
// window sees F1 before its controls; Esc closes it only where it has a cancel
// button (cancelOnEsc), as that button does.
class LoanWindow : public QDialog {
    Q_OBJECT
public:
    LoanWindow(QWidget* owner, bool helpOnF1, bool cancelOnEsc);

protected:
    // Places a control at its design place, in twips relative to its parent; a
    // label or button whose caption needs more room in this font grows to the right.
    void place(QWidget* w, double left, double top, double width, double height) const;
    // The client area's design size in twips.
    void setClientSize(double width, double height);
    int pixelsX(double twips) const;
    int pixelsY(double twips) const;

    QLabel* label(const QString& text, QWidget* parent, bool bold = false) const;
    QPushButton* button(const QString& text, QWidget* parent) const;

    // Runs a command; a failure is shown in the standard error box (whatever
    // was typed stays). False when it failed.
    bool guarded(const std::function<void()>& command);

    tarnell::windows::WindowRules* rules() const { return rules_; }

private:
    tarnell::windows::WindowRules* rules_;
};

} // namespace Loans
