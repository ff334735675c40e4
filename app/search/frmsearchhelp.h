#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

// The search help: the text file "searchhelp.txt" of the asset folder (AppPath),
// shown as it is. One window, not modal; counts as an open dialog.
class frmSearchHelp : public QDialog {
    Q_OBJECT
public:
    // Loads and shows the window, or brings the loaded one forward (without
    // reading the file again).
    static frmSearchHelp* showFor(QWidget* owner);
    static frmSearchHelp* instance();
    ~frmSearchHelp() override;

    QPlainTextEdit* Text1 = nullptr;
    QPushButton* Command1 = nullptr;

protected:
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void reject() override; // Esc does nothing here

private:
    explicit frmSearchHelp(QWidget* owner);
    void unload();

    bool unloaded_ = false;
};
