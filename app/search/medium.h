#pragma once

#include <QString>

#include <optional>

// Finding a found item on its medium: the drive whose volume serial number is
// the disk's, and the item's path on the file system mounted there.
namespace ResultMedium {

// The serial text of a result row as a signed 32-bit number; tarnell::Error 13
// (not a number) or 6 (out of range) otherwise.
qint32 serialOf(const QString& text);

// The text of the "Insert disk" box.
QString insertDiskText(const QString& diskNumberText, const QString& title, const QString& serialText);

// The name a track of an audio CD is opened by, for a stored name that holds
// "track" (any case): the name up to and including that word, the track's
// number in two digits (the digits after the word; 1 when there are none)
// and ".cda".
QString trackFileName(const QString& storedName);

enum class Target { File, Folder };

// The first drive, in drive order, that is not a removable drive, holds the
// medium with the serial and has the target (a file: the stored folder path
// followed by the name, also its track-file form; a folder: the stored folder
// path): its path on this system. nullopt when no drive has it. The stored
// path never leads out of the medium.
std::optional<QString> find(qint32 serial, const QString& storedFolder, const QString& name, Target target);

} // namespace ResultMedium
