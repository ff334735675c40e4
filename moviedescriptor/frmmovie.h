#pragma once

// The movie description dialog: one box per field of the movie block, read
// from the description it is given; OK writes the whole block anew. A field
// the user left as it was goes back exactly as it was stored (its length
// limit binds typing only); a changed one is escaped and written.

#include "moviedescriptor/movieblock.h"

#include <QDialog>
#include <QString>

#include <array>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace QLXMovieDescriptor {

class frmMovie final : public QDialog {
    Q_OBJECT

public:
    // viewOnly: the boxes are locked, OK is hidden and Cancel reads "&Close".
    frmMovie(const QString& editText, bool viewOnly, QWidget* parent = nullptr);

    // After OK: the new block. Before, or after Cancel: the text it was given.
    const QString& EditText() const { return editText_; }
    bool EditCancelled() const { return editCancelled_; }

    // The box of field index (0 to 11, block order); the description's is a
    // QPlainTextEdit, the others QLineEdits.
    QWidget* box(int index) const { return boxes_[static_cast<size_t>(index)]; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }

    // The block the boxes hold now, as OK writes it.
    QString BuildBlock() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Command2_Click(); // OK
    void Command1_Click(); // Cancel or Close
    QString boxText(int index) const;

    QString editText_;
    bool editCancelled_ = false;
    bool closing_ = false;
    StoredFields stored_;                  // every value as read, still escaped
    std::array<QString, kFieldCount> shown_{}; // the boxes' texts right after loading
    std::array<QWidget*, kFieldCount> boxes_{};
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

// The dialog's value for a field: the stored text when the box still shows
// what was loaded, else the box's text escaped.
QString FieldToStore(const QString& stored, const QString& shown, const QString& current);

// Runs the dialog modally on text. Edit mode: the new block, or nothing when
// the user cancelled. View-only mode: always nothing. Any failure inside is
// thrown as a tarnell::Error.
std::optional<QString> RunMovieDialog(const QString& text, bool viewOnly);

} // namespace QLXMovieDescriptor
