#pragma once

#include "app/pluginhost/descriptionplugins.h"

#include <QDialog>
#include <QList>

class AttachmentView;
class QAction;
class QGroupBox;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;

// "Description": one disk shown read-only, its title as the caption of the
// outer frame, with its attachment (open and save only) and a "Plugins" menu
// whose description plug-ins show the description in their own windows. Takes
// Globals::CurrentDiskSerial when it is made and keeps it; writes nothing to
// the catalogue. Counted as an open dialog until it closes.
class frmShowDescription : public QDialog {
    Q_OBJECT
public:
    explicit frmShowDescription(QWidget* parent);

    QGroupBox* FrameOuter; // caption: the disk's title
    QGroupBox* FrameIndex; // "Index Data"
    QLineEdit* Text1_1;    // "Disk ID:"
    QLineEdit* Text1_2;    // "DiskType:"
    QGroupBox* FrameAttachment;
    AttachmentView* Picture1;
    QGroupBox* FrameCustom; // "Custom Data"
    QLineEdit* Text2;        // "Keywords:"
    QPlainTextEdit* Text1_0; // "Description:"
    QPushButton* Command1;   // "&Close"
    QMenuBar* MenuBar;
    QMenu* mnuFile;
    QMenu* mnuPluginsSub; // "Plugins"
    QList<QAction*> mnuPlugins;
    QAction* mnuClose;
    QList<PluginHost::DescriptionPlugin> DescriptionPlugins;

    qint32 diskSerial() const { return serial_; }
    // Lets description plug-in Index show the description.
    void mnuPlugins_Click(int Index);

private:
    void Form_Load();
    void LoadData();
    void LoadPluginList();

    qint32 serial_ = 0;
    QString description_; // as it is stored: the box shows it in a form of its own
};
