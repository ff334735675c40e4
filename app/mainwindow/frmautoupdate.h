#pragma once

#include "platform/update/version.h"

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The offered update, as the update component announced it; filled by the main
// window just before it shows frmAutoUpdate.
struct UpdateOffer {
    QString fileURL;
    QString FileSize;
    QString fileDate;
    qint32 fileMajor = 0;
    qint32 fileMinor = 0;
    qint32 fileRevision = 0;
    QString fileDescription;
};

namespace MainState {
inline UpdateOffer UpdateInfo;
}

// The version of the running program, from the build.
tarnell::update::Version programVersion();

// The offer of a newer version: the running and the offered version, the file's
// size and address, and what is new. "Download now..." hands the address to the
// browser (the program itself neither downloads nor runs anything); it and
// "Ignore" remember the version as dismissed, the close box does not.
class frmAutoUpdate : public QDialog {
    Q_OBJECT
public:
    explicit frmAutoUpdate(QWidget* parent = nullptr);

    void Command1_Click(); // Download now...
    void Command2_Click(); // Ignore

    QLabel* currentVersion() const { return lbCurrentVersion; }
    QLabel* newVersion() const { return lbNewVersion; }
    QLabel* fileSize() const { return lbFileSize; }
    QLineEdit* fileAddress() const { return lbFileURL; }
    QPlainTextEdit* whatsNew() const { return Text1; }
    QPushButton* downloadButton() const { return Command1; }
    QPushButton* ignoreButton() const { return Command2; }

private:
    // Remembers the offered version in "VersionString" of section "Update".
    void storeVersion();

    QLabel* lbCurrentVersion;
    QLabel* lbNewVersion;
    QLabel* lbFileSize;
    QLineEdit* lbFileURL;
    QPlainTextEdit* Text1;
    QPushButton* Command1;
    QPushButton* Command2;
};
