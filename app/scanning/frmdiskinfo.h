#pragma once

#include "app/scanning/audiocd.h"
#include "app/scanning/diskinfo.h"
#include "app/scanning/storedtextbox.h"
#include "app/pluginhost/descriptionplugins.h"

#include <QDialog>
#include <QList>
#include <QTimer>

#include <optional>

class QAction;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;
class AttachmentView;

namespace tarnell::db {
class Connection;
}
namespace tarnell::cddb {
class FreeDB;
}
namespace tarnell::windows {
class WindowRules;
}

// "Tarnell - Disk information": one disk's title, keywords, category and
// description. Takes Globals::CurrentDiskSerial and DiskEditMode when it is
// made and keeps them while it lives (several read-only windows may be open at
// once). In edit mode OK stores the boxes, adding a typed category that does
// not exist yet when the user agrees, and refills the main window's disk list
// and drive bar; read-only (also on a write-protected catalogue) OK only
// closes. The attachment box stores an inserted or removed file at once, but
// only in edit mode; the "Description plugins" menu lets a plug-in replace the
// description box. Counted as an open dialog until it closes.
//
// After a scan of an audio CD (frmdiskinfo_audio.cpp) the window looks the
// disc up on FreeDB or in a local FreeDB copy, fills title, category and
// description, and OK then replaces the disk's scanned rows by its tracks.
class frmDiskInfo : public QDialog {
    Q_OBJECT
public:
    // Placed on `placeOn` when one is given, else on the parent's window.
    explicit frmDiskInfo(QWidget* parent, QWidget* placeOn = nullptr);
    ~frmDiskInfo() override;

    // The boxes, named after their places in the window's control array.
    QGroupBox* FrameAutomatic;
    QLineEdit* Text1_3; // "Disk ID:"
    QLineEdit* Text1_1; // "DiskType:"
    QGroupBox* FrameAttachment;
    AttachmentView* Picture1;
    QGroupBox* FrameCustom;
    QLineEdit* Text1_0; // "Media Name:"
    QLineEdit* Text1_4; // "Keywords:"
    QLineEdit* Text2;   // "Category:"
    QComboBox* Combo1;  // "Existing categories:"
    QPlainTextEdit* Text1_2; // "Description:"
    QPushButton* Command1; // "&Ok"
    QPushButton* Command2; // "&Cancel"
    QPushButton* Command3; // "Re-Query Audio-CD info from FreeDB..."
    QMenuBar* MenuBar;
    QMenu* mnuFile;
    QMenu* mnuDescriptionPlugins; // "Description plugins"
    QList<QAction*> mnuPluginS;   // its items, one per plug-in
    QList<PluginHost::DescriptionPlugin> DescriptionPlugins;
    QAction* mnuClose;
    QTimer StartTimer;
    // The audio-CD lookup: the overlay shown while it runs, and the lookup.
    QFrame* Picture3;
    QLabel* lbQuery;   // "Query Disc Information..."
    QLabel* lbLocalDB; // where the lookup asks
    QLabel* lbSource;
    QPushButton* cmdStopQuery; // stops the lookup
    tarnell::cddb::FreeDB* FREEDB;

    qint32 diskSerial() const { return serial_; }
    bool editMode() const { return EditMode; }

    void Command1_Click();
    // The FreeDB lookup of the audio CD in Globals::ScanDrivePath's drive.
    void GetFreeDB();
    // "Re-Query Audio-CD info from FreeDB...": how to look a CD up again.
    void Command3_Click();
    bool audioLookupDone() const { return AudioLookupDone; }
    // Lets description plug-in Index edit the text of the description box.
    void mnuPluginS_Click(int Index);

public Q_SLOTS:
    // Waits for a running lookup to stop first.
    void done(int result) override;

protected:
    // The start timer runs from the first time the window is shown.
    void showEvent(QShowEvent* e) override;

private:
    void Form_Load(QWidget* placeOn);
    void LoadData();
    // Stores the boxes with the category; throws Globals::DiskNotInCatalogue
    // when the disk is no longer in the catalogue.
    void SaveData(qint32 catId);
    void Combo1_Click();
    // The description box: filled with a text, and its text as it is stored.
    void setDescription(const QString& text);
    QString description() const;
    // frmdiskinfo_attachment.cpp: the attachment box and the plug-in menu.
    void buildAttachmentBox();
    void LoadAttachment();
    void LoadPluginList();
    void StartTimer_Timer();
    // frmdiskinfo_audio.cpp
    void createAudioParts();
    void showQueryOverlay(bool local);
    void hideQueryOverlay();
    void FREEDB_QueryFailed(qint32 number, const QString& description);
    // A close asked for while the lookup runs stops the lookup and waits for it.
    bool deferCloseDuringLookup(int result);
    // OK of a looked-up disc: the track sizes are read from the disc before
    // anything is stored, then the rows are replaced in OK's transaction.
    void readTrackSizesBeforeSave();
    void SaveAudioData();
    tarnell::db::Connection& connection() const;

    qint32 serial_ = 0;
    bool EditMode = false;
    bool AudioLookupDone = false;
    tarnell::windows::WindowRules* rules_ = nullptr;
    bool startPending_ = false;
    std::optional<int> closeAfterLookup_;
    QChar lookupDrive_; // the drive of the disc the lookup read
    QList<QPair<QWidget*, bool>> heldDuringLookup_;
    tarnell::scanning::audiocd::TrackSizes trackSizes_;
    StoredTextBox* description_ = nullptr;
};
