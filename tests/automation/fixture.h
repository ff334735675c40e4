#pragma once

// Catalogues for the automation library's tests, made with the program's own
// schema and written through the database layer.

#include <QByteArray>
#include <QString>

namespace tarnell::test::automation {

// The attachment bytes of the fixture's disks (binary, with NUL bytes).
QByteArray coverBytes();  // disk 1, "cover.jpg", serial 1111
QByteArray otherBytes();  // disk 3, "other.bin", serial 1111 too, added before disk 1
QByteArray notesBytes();  // disk 2, "notes.txt", serial 2222

// Writes the fixture catalogue (empty password: protected by the default one):
//   categories 1 "Default", 2 "Music", 3 "Photos"
//   nID 3  serial 1111  "Shared Serial"  category 99 (no such row)  other.bin
//   nID 1  serial 1111  "Blue Train"     Music   cover.jpg, 3 files, 1536 bytes
//   nID 2  serial 2222  "Holiday Ünïcødé ✓"  Photos  notes.txt, lent (loaner 4), audio disc
//   nID 5  serial 5555  "Empty"          Default  FILENAME "gone.png" without bytes, no folder rows
// Folders of 1111: "\" (0, parent -1), "\Jazz\" (1, 0), "\Jazz\Coltrane\" (2, 1);
// files: "\" readme.txt; "\Jazz\" b.mp3, a.mp3, C.mp3 (inserted in that order);
// "\Jazz\Coltrane\" track.flac (Size -1, no dates, track info).
// Folders of 2222: "\" and "\Pics\" (1, 0), with beach.jpg.
void writeCatalogue(const QString& path, const QString& password = {});

// Adds one more disk (for the count cache tests), through a writable connection.
void addDisk(const QString& path, int number, int serial, const QString& title, const QString& password = {});

// Two more disks with many folders, for walks over a disk's folders:
//   nID 10, serial 7001: folders 0 to 69 ("\" and "\F<n>\"), folder n holding walkFileCount(7001, n) files
//   (none in some, 45 in folder 20, 100 in folder 40);
//   nID 11, serial 7002: folders 0 to 29 with 3 files each.
// File k of folder n is walkFileName(n, k) (name order is k's order, whatever the case), sized n * 1000 + k,
// with walkNote(n, k). Each folder's files are written last to first, and the odd ones of folder 40 after all
// other rows of both disks.
void addWalkDisks(const QString& path);
int walkFileCount(int serial, int root);
QString walkFileName(int root, int k);
QString walkFolderPath(int root);
QString walkNote(int root, int k); // null for most files

// Runs one statement on a writable connection.
void exec(const QString& path, const QString& sql, const QString& password = {});

} // namespace tarnell::test::automation
