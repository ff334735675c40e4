#pragma once

// The film lists: one row per disk whose description holds a movie block,
// kept in memory (a report table), and the four printed lists made of it.

#include "platform/report/report.h"

#include <QString>

#include <optional>

namespace TarnellDataObjects {
class _kvrDataObjects;
}

namespace QLXMovieDescriptor {

inline constexpr int kReportsCount = 4;

// The columns of a film row: ID (the disk number), CATEGORY, then the fields
// DESCRIPTION (whole), TITLE, LANGUAGE, LENGTH, ACTOR, DIRECTOR, YEAR, COLOR,
// MEDIA, REGION, SOUNDTYPE and NOTE (each its first 250 characters), all with
// the block's escaping undone.
QStringList FilmListColumns();

// The films of the disks in the collection's order: a row per disk whose
// description holds the opening marker (case ignored). Throws tarnell::Error
// when the collection fails to give a disk.
tarnell::report::Table CreateFilmList(const TarnellDataObjects::_kvrDataObjects& disks);

// The title of film list index (0 to 3); nothing for any other index.
std::optional<QString> FilmListTitle(int index);

enum class SortField { Title, ID };
// Index 0 and 2 sort by title, 1 and 3 by disk number.
SortField FilmListSortField(int index);

// The rows in that order: titles in the display order (case ignored), disk
// numbers as numbers; equal keys keep the collection's order.
tarnell::report::Table SortedFilmList(const tarnell::report::Table& films, SortField sort);

// The designed layouts: full (every field and the plot) and compact.
tarnell::report::Layout ListOfMovies1();
tarnell::report::Layout ListOfMovies2();

// Film list index (0 to 3) of these films: its layout with the catalogue title
// in the page header, its rows in its order, titled with its title.
// Throws tarnell::Error 9 "Index not found!" for any other index.
tarnell::report::Report FilmListReport(int index, const tarnell::report::Table& films, const QString& catalogTitle);

} // namespace QLXMovieDescriptor
