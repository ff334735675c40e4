#pragma once

#include <QString>

#include <functional>

class QWidget;

// Reading a catalogue's schema version and bringing an older catalogue to the
// current one. Both work on Globals::CurrentCatalogPath with
// Globals::PasswordOption, and need the file to themselves: the caller opens
// the shared connection only afterwards.
namespace tarnell::catalogue {

// The catalogue's schema version; 0 when it has none that can be read (no
// DBINFO row, no VERSION column, Null); -1 when the file cannot be opened or
// read (another program holds it, say), after an error box with the reason.
qint32 GetDBVersion(QWidget* owner = nullptr);

// Upgrades the catalogue to the current version. The file is copied beside
// itself first ("<file>.bak", or "<file>.<n>.bak" when that name is taken; the
// copy has that name only once it is whole and flushed), and
// every step runs in one transaction, each testing whether its table or column
// is already there, so an upgrade can be run again. On any failure the copy is
// put back (the file is byte for byte as before), the reason is shown, and the
// result is false. On success the copy is kept and named in the success box.
// The path argument is the current catalogue path.
bool UpdateDB(const QString& path, QWidget* owner = nullptr);

// The name of the n-th copy kept beside a file: "<file>.bak", then
// "<file>.2.bak", "<file>.3.bak" ...
QString BackupName(const QString& target, int n);

// The error number of an upgrade the user cancelled (nothing to show).
inline constexpr qint32 kUpgradeCancelled = 18;

// Brings a catalogue that nobody else knows of yet (a conversion's new file,
// see jetcatalogue.h) from the version given to the current one: the steps of
// UpdateDB in one transaction, without its copy, its compactions and its
// boxes. The progress window names shownPath (the file the user knows), and a
// catalogue without its DBINFO row takes its name from it. cancelled is asked
// while the work goes on. Throws tarnell::Error with the failed step's message,
// kUpgradeCancelled after a cancel; the file is then to be thrown away.
void UpgradeConverted(const QString& path, const QString& password, qint32 version, const QString& shownPath,
                      const std::function<bool()>& cancelled, QWidget* owner = nullptr);

// The work a catalogue of this version gets once, when the program first opens
// it for writing: the rules of its columns that hold names widened where an
// earlier version wrote them narrower (schema::widenedNameRules), and its
// indexes over texts put back in SQLite's own order where an earlier version
// put them in its own (db::restoreTextIndexes). Each is atomic; what cannot be
// done now (another program writing) is left for the next open, and a file
// that needs nothing is not written. Every such open also removes what work
// of the program that was cut off left in the catalogue's folder
// (fileio::sweep). It works on a connection of its own, so
// open the shared one afterwards: that one then reads the new definitions.
void UpdateOnOpen(const QString& path, const QString& password);

} // namespace tarnell::catalogue
