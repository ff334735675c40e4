#pragma once

#include <QString>

// Finding a catalogued item on its medium: the drives are searched in letter
// order for one whose medium has the disk's serial number (removable drives
// are skipped, as they always were), and the item must exist there. Nothing is
// opened here.
namespace tarnell::browser::medium {

struct Item {
    QString folderPath;   // stored form: "\A\B\", "\" for the root
    QString fileName;     // the stored file name
    bool isTrack = false; // an audio-CD track row (it has a track description)
    int trackNumber = 0;  // its track number; 0 when it has none
};

// The track number of a row: from a stored name "TRACKnn.cda", else from the
// leading number of its track description; 0 when neither gives one.
int trackNumberOf(const QString& fileName, const QString& trackInfo);
// The file a track is stored as on a disc's file system: "track03.cda".
QString trackFile(int number);

// What to open for a file: a path of this system, or for a track on an audio
// disc (which has no files) the desktop's address of that track. A track row
// is its track; another row is its file, or, when that is missing and its name
// is a track's, the track. Empty when no drive holds it.
QString runTarget(qint32 serial, const Item& item);
// The folder (stored form) on the medium; for an audio disc, the disc's address
// when the folder is the root. Empty when no drive holds it.
QString folderTarget(qint32 serial, const QString& folderPath);

// The question asked while the medium is missing.
QString insertDiskText(const QString& number, const QString& title, const QString& serial);

} // namespace tarnell::browser::medium
