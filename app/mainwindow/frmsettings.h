#pragma once

#include <QDialog>
#include <QStringList>

#include <memory>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QTabWidget;
namespace tarnell::components {
class Registry;
}

// The options dialog: the main window's settings and the two file-information
// plug-ins' switch lists. It edits the setting values in memory only; the main
// window saves them after it closes.
class frmSettings : public QDialog {
    Q_OBJECT
public:
    // Creates both plug-ins (from the program's plug-in folders unless another
    // registry is given); throws tarnell::Error when one cannot be created or
    // read, leaving the open-dialog count as it was.
    explicit frmSettings(QWidget* parent = nullptr);
    frmSettings(QWidget* parent, tarnell::components::Registry& registry);

    // The file filter "Example..." offers for a plug-in's entries.
    static QString exampleFilter(const QStringList& entries);
    // The first entry that contains the extension (with its dot) without
    // regard to case; -1 when none.
    static int entryFor(const QStringList& entries, const QString& extension);

    QCheckBox* box(const QString& name) const;
    QLineEdit* field(const QString& name) const;
    QListWidget* notesList() const { return List1; }
    QListWidget* keywordsList() const { return List2; }

    void Command1_Click(); // OK
    void Command5_Click(); // "Example..." of the notes plug-in
    void Command8_Click(); // "Example..." of the keywords plug-in
    void Command6_Click(); // "..." for the local FreeDB folder

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void example(QObject& plugin, const QStringList& entries, const QString& heading);

    std::unique_ptr<QObject> notes_;
    std::unique_ptr<QObject> keywords_;
    QStringList notesEntries_;
    QStringList keywordEntries_;
    QTabWidget* SSTab1;
    QListWidget* List1;
    QListWidget* List2;
    QLineEdit* Text1;
    QLineEdit* Text2;
    QLineEdit* Text3;
    QLineEdit* txtLocalDB;
    QLineEdit* txtUpdateURL;
};
