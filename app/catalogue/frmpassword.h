#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// "Enter Password:" — asks for a catalogue's password. Protocol: the caller
// sets Globals::EnteredPassword empty and Globals::DialogAccepted false, shows
// it with showModal() and reads both afterwards. Counted as an open dialog
// while it is loaded; centred on the screen.
class frmPassword : public QDialog {
    Q_OBJECT
public:
    explicit frmPassword(QWidget* owner = nullptr);

    static void showModal(QWidget* owner = nullptr);

    QLabel* Label1;
    QLineEdit* Text1;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;

private:
    void accept() override;
};

// "Change database password" — the new password twice. Protocol: shown with
// showModal(); afterwards Globals::NewPasswordCancelled and, when that is false,
// Globals::NewPassword. Counted as an open dialog while it is loaded.
class frmNewPassword : public QDialog {
    Q_OBJECT
public:
    explicit frmNewPassword(QWidget* owner = nullptr);

    static void showModal(QWidget* owner = nullptr);

    static constexpr int kMaxLength = 16;

    QLineEdit* Text1[2]; // 0: the new password, 1: its confirmation
    QPushButton* cmdOK;
    QPushButton* cmdCancel;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void accept() override;
};
