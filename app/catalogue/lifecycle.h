#pragma once

#include <QString>

class QWidget;

// Opening, creating, compacting, protecting and closing catalogues: every road
// by which the shared connection changes. The main window's parts they need
// are reached through Globals::MainWindow. None of them throws: failures are
// shown to the user.
namespace tarnell::catalogue {

// Opens the catalogue at the path, or asks for one when the path is empty.
// The password is tried first (empty: the default). The catalogue open before
// stays open until the new one has passed the password, version and upgrade
// checks; a refused file leaves everything as it was.
void OpenDatabase(const QString& path, const QString& password, QWidget* owner = nullptr);
// Unloads the other windows, then closes and releases the shared connection.
// The current path and password stay.
void CloseDB();
// True when both paths name one file, as the file system tells them apart
// (names that differ only in case are two files): the same device and inode,
// or (when either cannot be examined, a missing file) the same absolute path.
bool IsSameCatalogueFile(const QString& a, const QString& b);
// True when the path names the current catalogue's file (IsSameCatalogueFile).
bool IsCurrentCatalogue(const QString& path);

// File > Open Database... (toolbar "tbOpen").
void mnuOpenDatabase_Click(QWidget* owner = nullptr);
// File > New Database... (toolbar "tbNew").
void mnuNew_Click(QWidget* owner = nullptr);
// Advanced > Compact Database... (toolbar "tbCompact").
void mnuCompactDB_Click(QWidget* owner = nullptr);
// Advanced > Set Database Password...
void mnuSetPassword_Click(QWidget* owner = nullptr);
// Advanced > Database Properties... (toolbar "tbDBEdit").
void mnuEditDatabase_Click(QWidget* owner = nullptr);

} // namespace tarnell::catalogue
