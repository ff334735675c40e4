#pragma once

#include "platform/db/database.h"

#include <QDialog>

#include <memory>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// "Database Properties": the catalogue's title, creation date and description.
// Works on the shared connection, or, while Globals::NewCatalogMode is set, on
// a connection of its own to Globals::CurrentCatalogPath. A catalogue without
// its DBINFO row gets one as soon as the window loads, also when it is then
// cancelled. On a write-protected catalogue the boxes are locked and OK only
// closes. Counted as an open dialog while it is loaded.
class frmDatabase : public QDialog {
    Q_OBJECT
public:
    explicit frmDatabase(QWidget* owner = nullptr);

    static void showModal(QWidget* owner = nullptr);

    QLabel* Label1;
    QLineEdit* Text1; // title
    QLabel* Label2;
    QLineEdit* Text2; // created
    QPushButton* Command1; // "<< Now"
    QLabel* Label3;
    QPlainTextEdit* Text3; // description
    QPushButton* Command2; // "&OK"
    QPushButton* Command3; // "&Cancel"

protected:
    // Enter presses no button.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Form_Load();
    void Command1_Click();
    void Command2_Click();
    tarnell::db::Connection* connection() const;

    bool readOnly_ = false;
    bool newMode_ = false;
    std::unique_ptr<tarnell::db::Connection> own_; // new mode only
};
