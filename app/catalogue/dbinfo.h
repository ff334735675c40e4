#pragma once

#include "app/shared/displaytext.h"

#include <QString>

namespace tarnell::db {
class Connection;
}

// The catalogue's own description, the first row of DBINFO: its title, its
// creation date, a free description and the schema version.
namespace tarnell::catalogue::dbinfo {

// The first letter of every word upper case, the other letters lower case
// ("my CDS backup" -> "My Cds Backup"). Words are separated by white space.
QString ProperCase(const QString& text);
// The title a new catalogue gets: its file name without folder and extension,
// in proper case.
QString TitleFromPath(const QString& path);

// Adds the row when DBINFO has none: the title from the path, created now, an
// empty description and the current schema version. True when it added one.
// Throws tarnell::Error.
bool AddRowIfMissing(db::Connection& connection, const QString& catalogPath);

// What the properties window shows: the title, the creation date as the
// windows show dates (DisplayText::generalDate; a stored text that is no date
// as it is; the present date and time when it has none) and the description.
struct Texts {
    QString title;
    QString created;
    QString description;
};
// The first row's texts; empty texts (created: now) when there is no row.
// Throws tarnell::Error.
Texts Read(db::Connection& connection);
// Writes the texts into the first row (adding one when there is none) and
// stamps the current schema version. The creation date text is read by the
// program's one reader of dates (DisplayText::readDate: every form the windows
// show, or the stored form) and stored as the wall-clock time it names; one
// that is no date is refused before anything is written; an empty one stores
// no date; a creation date the user typed reads as a day where it could also
// be a time (DisplayText::Prefer::Day). Throws tarnell::Error.
void Save(db::Connection& connection, const QString& title, const QString& created, const QString& description,
          DisplayText::Prefer createdAs = DisplayText::Prefer::Shown);

// The present date and time as the windows show dates.
QString NowText();

} // namespace tarnell::catalogue::dbinfo
