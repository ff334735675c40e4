#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace fileinfo {

// The description window of a file-information plug-in: its version, a note
// about the plug-in, and Close. Without a parent it belongs to the host's
// window in use (off the task bar, over that window); it grows with the
// desktop's font so that the whole note shows.
class frmConfig : public QDialog {
    Q_OBJECT

public:
    frmConfig(const QString& caption, const QString& version, QWidget* parent = nullptr);

    QLabel* Label1;
    QLabel* Label2;
    QPushButton* Command1;
};

} // namespace fileinfo
