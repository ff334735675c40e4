#pragma once

#include "app/shared/medium.h"

#include <QString>

// What the search results hand to the medium finder (app/shared/medium.h).
namespace ResultMedium {

// The serial text of a result row as a signed 32-bit number; tarnell::Error 13
// (not a number) or 6 (out of range) otherwise.
qint32 serialOf(const QString& text);

// The name a track of an audio CD is opened by, for a stored name that holds
// "track" (any case): the name up to and including that word, the track's
// number in two digits (the digits after the word; 1 when there are none)
// and ".cda".
QString trackFileName(const QString& storedName);

// A result row's item: its file (also in its track-file form when its path
// holds "track"), and on an audio disc the track its name or track
// description gives.
tarnell::medium::Item itemOf(const QString& storedFolder, const QString& name, const QString& trackInfo);

} // namespace ResultMedium
