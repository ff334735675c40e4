#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;
class QWidget;

// The SQL editor: shows the statement the free-text search built
// (SearchCriteria::CurrentSearchSQL) and leaves there the statement to run, or
// an empty text for no search. Shown modally; counts as an open dialog while
// it is loaded. Esc does nothing here.
class frmSQL : public QDialog {
    Q_OBJECT
public:
    explicit frmSQL(QWidget* owner);

    void Command1_Click(); // "Search"
    void Command2_Click(); // "Cancel"
    void Command3_Click(); // "Reset SQL"

    QPlainTextEdit* Text1 = nullptr;
    QWidget* Picture1 = nullptr; // the button strip
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;
    QPushButton* Command3 = nullptr;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void Form_Resize();
};
