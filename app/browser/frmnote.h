#pragma once

#include <QDialog>

#include <optional>

class QPlainTextEdit;
class QPushButton;
class StoredTextBox;

// "Item Note": the note of one folder or file row of a disk, the row
// Globals::TreeItemRow while it still is the item Globals::TreeItemPath and
// Globals::TreeItemName name on the disk. Opens for
// editing when Globals::DiskEditMode is set and the catalogue is writable;
// otherwise the note is shown locked with a single "&Close". OK and Delete
// write the note (an empty text as Null; the box's text as a description's:
// the stored note itself while unedited, else every character kept and each
// line break typed CR LF, see StoredTextBox) and set Globals::NotePresent; a
// write that fails is reported and the window stays open with the text.
// Counted as an open dialog while it is loaded.
class frmNote : public QDialog {
    Q_OBJECT
public:
    frmNote(QWidget* owner, qint32 serial, const QString& diskTitle);

    // Shows the window modally for the disk.
    static void showModal(QWidget* owner, qint32 serial, const QString& diskTitle);

    QPlainTextEdit* Text1;
    QPushButton* Command1; // "&OK" / "&Close"
    QPushButton* Command2; // "&Delete"
    QPushButton* Command3; // "&Cancel"

    bool Cancelled() const { return cancelled_; }

private:
    void Form_Load(const QString& diskTitle);
    void Command1_Click();
    void Command2_Click();
    // Writes the text unless nothing may be written; false after a failure.
    bool save(const QString& text);

    qint32 serial_;
    bool editMode_ = false;
    bool readOnly_ = false;
    bool cancelled_ = true;
    std::optional<qint64> row_;
    StoredTextBox* note_ = nullptr;
};
