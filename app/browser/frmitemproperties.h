#pragma once

#include <QDialog>
#include <QPixmap>

class QLabel;
class QMenu;
class QPushButton;
class line3d;

// What the disk index window hands a new property window.
struct ItemPropValues {
    QString Path;     // the node's full path followed by "\"
    QString Name;
    QString Size;     // "" for a folder
    QString Version;  // "N/A" when none
    QString Created;
    QString Modified;
    QPixmap Picture;  // the file's 32-pixel icon; null for a folder
    // The disk, as the opening window shows it.
    QString DiskName;
    QString SerialNo;
    QString DiskNumber;
};

// "Properties": what the catalogue knows of one file or folder. Not modal and
// not counted as a dialog; the disk index window of the same disk closes it
// when it closes. The name and the path can be copied to the clipboard from
// their right-click menus. Esc does nothing. Never wider than the screen: a
// long name or path is cut at its edge (its tooltip shows it whole).
class frmItemProperties : public QDialog {
    Q_OBJECT
public:
    frmItemProperties(QWidget* owner, const ItemPropValues& values);

    // The serial of the disk whose window opened it.
    QString OpenerSerial;

    QLabel* Picture1;
    QLabel* lbName;
    QLabel* lbPath;
    QLabel* lbSize;
    QLabel* lbVersion;
    QLabel* lbCreated;
    QLabel* lbModified;
    QLabel* lbDiskName;
    QLabel* lbSerial;
    QLabel* lbDiskNumber;
    line3d* line3d1;
    line3d* line3d2;
    line3d* line3d3;
    line3d* line3d4;
    QPushButton* Command1; // "&Close"
    QMenu* mnuName;
    QMenu* mnuPath;

    void mnuCopyName_Click();
    void mnuCopyPath_Click();
};
