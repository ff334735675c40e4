#pragma once

#include "app/scanning/diskwriter.h"
#include "app/scanning/fileinfoplugins.h"
#include "app/scanning/scanlogs.h"

#include <QDateTime>
#include <QDialog>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class ScanAnimation;
class ProgressDisplay;
class line3d;

namespace QLXFolderScanner {
class FolderScanner;
}
namespace tarnell::components {
class Registry;
}
namespace tarnell::windows {
class WindowRules;
}

// "Adding ... to database...": adds one medium to the open catalogue. The main
// window sets the scan values (Globals::ScanDrivePath, VirtualMediaMode,
// UseVirtualSerial, RescanDisk, RescanDiskID) and shows it with exec(); 50 ms
// later the run decides the disk's number and serial (offering a deleted
// number for reuse), writes the disk row and walks the drive into folder and
// file rows. It hands back Globals::DialogAccepted, CurrentDiskSerial and
// LastAddedSerial, counts itself in OpenDialogCount while it is loaded and
// clears UseVirtualSerial when it closes. When the walk met errors it stays
// open with its error list until the user presses "Close".
class frmDriveScanner : public QDialog {
    Q_OBJECT
public:
    // driveCaption: the text of the drive box's selected item ("E: [MOVIES]");
    // plugins: where the file-information plug-ins come from (none: the
    // program's own plug-in folders).
    frmDriveScanner(const QString& driveCaption, QWidget* parent, tarnell::components::Registry* plugins = nullptr);
    ~frmDriveScanner() override;

    QWidget* picTop;
    ScanAnimation* ccrpAnimation1;
    QLabel* Label1;
    line3d* line3d2;
    line3d* line3d1;
    ProgressDisplay* PicDisp;
    QLabel* Label2;
    QPlainTextEdit* Text1;
    QPushButton* Command1;
    QTimer Timer1;

    // True while the walk runs (inside ScanFolder).
    bool isWalking() const { return walking_; }
    int errorCount() const { return errorCount_; }
    // False when loading failed: the window then does nothing but close.
    bool loaded() const { return loaded_; }

    void Command1_Click();
    // What Cancel does once it is confirmed: the walk stops, the rows stored so far stay.
    void cancelWalk();

Q_SIGNALS:
    // The walk is about to start with this scanner (its events are connected).
    void walkStarting(QLXFolderScanner::FolderScanner* scanner);

protected:
    // The start timer runs from the first time the window is shown.
    void showEvent(QShowEvent* e) override;

public Q_SLOTS:
    // The close box: Cancel while the walk goes on.
    void reject() override;
    // Refused while the run goes on.
    void done(int result) override;

private:
    void Form_Load(const QString& driveCaption, tarnell::components::Registry& plugins);
    void Timer1_Timer();
    void ScanDriveNow();
    void PlayAvi();
    bool offerReuse();

    void DriveScanner_NewFolder(const QString& ePath, const QDateTime& eCreated, const QDateTime& eModified,
                                qint32 eParent, qint32 eRoot, bool HasChilds, qint32 Attributes);
    void DriveScanner_NewFile(const QString& ePath, const QString& eName, const QString& eExtension, double eSize,
                              const QDateTime& eCreated, const QDateTime& eModified, qint32 eRoot,
                              const QString& eFileVersion, qint32 Attributes);
    void DriveScanner_Error(const QString& ePath, const QString& ErrorDescription, qint32 ErrorCode);
    std::function<void(tarnell::scanning::PathRow&)> pluginStep(const QString& mountPoint);
    void rowFailed(const tarnell::Error& e);
    void runFailed(const tarnell::Error& e);

    void UpdateDisp(const QString& path, const QString& name);
    void ShowErrorLog(bool show);
    void LogError(const QString& line);
    void layoutControls();

    int tw(double twips) const;
    int th(double twips) const;

    bool loaded_ = false;
    bool running_ = false;
    bool walking_ = false;
    bool draining_ = false; // after the walk, while its last rows are stored
    bool startPending_ = false;
    bool rowsFailed_ = false;
    bool errorLogShown_ = false;
    int errorCount_ = 0;
    QString rowFolder_; // the folder of the last file row, and its stored path
    QString rowPath_;
    tarnell::scanning::FileInfoPlugins plugins_;
    tarnell::scanning::ScanLogs logs_;
    std::unique_ptr<tarnell::scanning::DiskWriter> writer_;
    std::unique_ptr<QLXFolderScanner::FolderScanner> DriveScanner;
    tarnell::windows::WindowRules* rules_ = nullptr;
};
