#pragma once

#include <QDialog>
#include <QTimer>

class QLabel;
class QLineEdit;
class QPushButton;

// "Edit Keyword for:": edits Globals::KeywordsText; OK accepts it
// (Globals::DialogAccepted), Clear empties the box. At most 250 characters can
// be typed; a longer stored text is shown whole. Counted as an open dialog
// while it is loaded.
class frmKeywords : public QDialog {
    Q_OBJECT
public:
    explicit frmKeywords(QWidget* owner = nullptr);

    static void showModal(QWidget* owner);

    QLabel* Label1;
    QLabel* Label2;
    QLineEdit* Text1;
    QPushButton* Command3; // "Clear"
    QPushButton* Command2; // "OK"
    QPushButton* Command1; // "Cancel"
    QTimer Timer1;

    static constexpr int kMaxTyped = 250;
};
