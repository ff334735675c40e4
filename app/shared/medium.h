#pragma once

#include <QString>

// Finding a catalogued item on its medium, for every window that opens one
// (the disk browser, the search results): the drives are searched in letter
// order for one whose medium has the disk's serial number (removable drives are
// skipped, as they always were), and the item must be there. An audio disc's
// tracks are the desktop's addresses of the tracks ("cdda://sr0/Track 3.wav"),
// its root the disc's address. The drives are read afresh at every call, so a
// medium inserted meanwhile is found. Nothing is opened here.
namespace tarnell::medium {

struct Item {
    QString folderPath;  // stored form: "\A\B\", "\" for the root
    QString fileName;    // the stored file name; empty for the folder itself
    bool trackOnly = false; // the item is a track: its file is not looked for under its own name
    int trackNumber = 0;    // the track an audio disc plays for it; 0 none
    QString trackFile;      // on a mounted medium, the stored path of the track file tried when the
                            // item is not there ("\track03.cda"); empty: none
};

enum class Target { File, Folder };

// The item's target on the first drive that has it: a path of this system or
// an address (isAddress). Empty when no drive has it. Stored paths never
// lead off the medium.
QString locate(qint32 serial, const Item& item, Target target);
// The target is an address for the desktop, not a path of this system.
bool isAddress(const QString& target);

// The track number of a row: from a stored name "TRACKnn.cda" (any case),
// else from the leading number of its track description; 0 when neither gives one.
int trackNumberOf(const QString& fileName, const QString& trackInfo);
// The track file the disk browser knows: "track03.cda".
QString trackFile(int number);

// The question asked while the medium is missing; the disk number is shown
// without leading zeros.
QString insertDiskText(const QString& number, const QString& title, const QString& serial);

} // namespace tarnell::medium
