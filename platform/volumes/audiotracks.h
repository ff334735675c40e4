#pragma once

#include "platform/volumes/serial.h"

#include <QByteArray>
#include <QString>

// An audio disc has no file system, but the program has always seen one: its
// tracks as "TRACKnn.cda" files in the drive's root, 44 bytes each (the RIFF
// "CDDA" record Windows' CD file system shows: track number, disc serial, start
// and length in sectors and as minute/second/frame). The volumes layer writes
// such files into a private folder per optical drive and gives that folder as
// the drive's mountPoint while the disc is in, so the walk, the file tests and
// the track sizes read them like any other medium.
namespace tarnell::volumes::audiotracks {

// The bytes of a track's file; index 0 is the disc's first track.
QByteArray cdaFile(const serial::Toc& toc, int index, quint32 discSerial);
// "TRACK01.cda" for track 1.
QString fileName(int number);

// The folder of a drive's track files: "<runtime folder>/tarnell-audio-cd/<device name>".
QString folderFor(const QString& device);

// Makes the folder hold exactly the disc's track files (the folder is made
// private to the user, and so is its parent when that is the program's own
// "tarnell-audio-cd" folder; files are replaced atomically, track files of an
// earlier disc removed).
// False when it cannot be written.
bool present(const QString& folder, const serial::Toc& toc);
// Removes the track files (the disc went); nothing when there is no folder.
void withdraw(const QString& folder);

} // namespace tarnell::volumes::audiotracks
