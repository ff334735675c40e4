#pragma once

#include <QString>

// Values the windows of the program hand each other, set just before a window
// is shown and read by it (the catalogue's own shared state is in
// app/catalogue/globals.h). One user-interface thread: nothing is locked.

// The main window's start-up.
namespace MainState {
// The application's full name, "Tarnell"; set once by the program's entry.
inline QString AppName;
// The address of the update description (setting "UpdateURL").
inline QString UpdateAddress;
// True when the setting "Debug" was "1" at start.
inline bool DebugMode = false;
// True while the main window loads.
inline bool MainLoading = false;
// True when the splash window may fade in.
inline bool SplashFade = false;
// Set by the About command before it shows the splash window as the About box;
// never reset.
inline bool AboutMode = false;
// True while the splash window is loaded, in either use.
inline bool AboutShowing = false;
// The catalogue path given on the command line.
inline QString StartCatalogPath;
// The catalogue name read by the last LoadDatabaseInfo that found one.
inline QString CatalogTitle;
// The disk whose index window "Open disk index" opens.
inline qint32 TreeDiskSerial = 0;
inline QString TreeDiskTitle;
inline qint32 TreeDiskNumber = 0;
} // namespace MainState

// A scan handed from the main window to the scanning and disk details windows.
namespace Globals {
// The drive root to walk; empty for a virtual medium.
inline QString ScanDrivePath;
inline bool VirtualMediaMode = false;
// Store the disk number as the serial (cleared when the scanning window unloads).
inline bool UseVirtualSerial = false;
inline bool RescanDisk = false;
// The disk number to scan again, or the deleted number to reuse; -1 for none.
inline qint32 RescanDiskID = -1;
// The serial number (SerialNO) of the disk the disk windows show.
inline qint32 CurrentDiskSerial = 0;
// The disk details window opens editable.
inline bool DiskEditMode = false;
// True while the disk details window follows a scan.
inline bool AfterScanMode = false;
// The serial of the disk the last scan wrote; -1 after a scan cancelled at the
// question about reusing a deleted number; 0 at start.
inline qint32 LastAddedSerial = 0;

// The disk numbers the lend dialog works on, joined by "," ("3,10").
inline QString SelectedDiskIDs;

// The CDS column the printed disk lists order by, "Title" or "ID"; set by the
// Reports menu's disk-list commands.
inline QString ReportSortField;

// Where a newly opened disk index window goes: the folder path on the disk
// ("\folder\") and the text of the file-list row to select there.
inline QString PendingTreePath;
inline QString PendingTreeItem;

// True when the drive holds an audio CD, or when every CD is to be taken for
// one (setting sForceAudioCD); never for a virtual medium.
bool IsAudioCD(const QString& drive);
} // namespace Globals
