#pragma once

#include <QString>
#include <QStringList>

// The list of recently opened catalogues, kept only in an INI file: section
// "RecentFiles", keys rFile0 (newest) to rFile9. A path the profile rules would
// change (one that ends in a blank) is written in the settings store's escaped
// form, so every path comes back exactly. Every failure is ignored.
namespace RecentFiles {

// Puts the path at the front, dropping an entry that names the same file
// (catalogue::IsSameCatalogueFile) and keeping at most ten entries.
void AddRecentFile(const QString& iniFile, const QString& section, const QString& path);
// The entries from rFile0 up to the first missing or empty key (at most ten).
QStringList entries(const QString& iniFile, const QString& section);
// Deletes the file; a missing file is no failure.
void ClearRecentFiles(const QString& iniFile);

// The program's own list file and section.
QString listFile();
inline QString section() { return QStringLiteral("RecentFiles"); }

} // namespace RecentFiles
