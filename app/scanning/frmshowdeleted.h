#pragma once

#include <QDialog>
#include <QList>

class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace tarnell::db {
class Connection;
}

namespace tarnell::scanning {

// The disk numbers from 1 to the highest one that no disk has, in increasing
// order; at most `limit` of them (a catalogue with one huge number would
// otherwise list billions). Throws tarnell::Error.
QList<qint32> freeDiskNumbers(db::Connection& c, int limit);

} // namespace tarnell::scanning

// "Select existing disk number to reuse:": lists the numbers of deleted disks.
// Sets Globals::RescanDiskID to -1 when it loads and to the chosen number on
// OK. Counted as an open dialog while it is loaded.
class frmShowDeleted : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxListed = 10000;

    explicit frmShowDeleted(QWidget* owner);

    QGroupBox* Frame1;
    QLabel* Label1;
    QListWidget* List1;
    QPushButton* Command1;
    QPushButton* Command2;

private:
    void Command1_Click();
};
