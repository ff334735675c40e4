#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

// The search help: the text file "searchhelp.txt" of the asset folder (AppPath),
// shown as it is. One window, not modal; counts as an open dialog while it is
// loaded. Esc does nothing here.
class frmSearchHelp : public QDialog {
    Q_OBJECT
public:
    // Loads and shows the window, or brings the loaded one forward (without
    // reading the file again).
    static frmSearchHelp* showFor(QWidget* owner);
    static frmSearchHelp* instance();

    QPlainTextEdit* Text1 = nullptr;
    QPushButton* Command1 = nullptr;

private:
    explicit frmSearchHelp(QWidget* owner);
};
