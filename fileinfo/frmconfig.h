#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace fileinfo {

// The description window of a file-information plug-in: its version, a note
// about the plug-in, and Close.
class frmConfig : public QDialog {
    Q_OBJECT

public:
    frmConfig(const QString& caption, const QString& version, QWidget* parent = nullptr);

    QLabel* Label1;
    QLabel* Label2;
    QPushButton* Command1;
};

} // namespace fileinfo
