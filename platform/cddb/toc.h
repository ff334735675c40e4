#pragma once

#include "platform/volumes/serial.h"

#include <QString>
#include <QStringList>

#include <optional>

// An audio disc's table of contents as the CDDB protocol uses it: the disc id,
// the query arguments and the length of each track.
namespace tarnell::cddb {

// The start of every track and of the lead-out, in sectors after the lead-in.
using Toc = volumes::serial::Toc;

// 1 to 99 tracks starting in ascending order within the addressable range,
// the lead-out behind the last.
bool isValid(const Toc& toc);

// The CDDB disc id: the digit sums of the tracks' start seconds (lead-in
// included) modulo 255, the disc's playing time in seconds and the track count.
quint32 discId(const Toc& toc);
// The disc id as CDDB writes it: eight lower-case hexadecimal digits.
QString discIdText(quint32 id);

// A track's length in whole seconds (index 0 is the first track).
int trackSeconds(const Toc& toc, int index);

// The arguments of "cddb query": the disc id, the track count, each track's
// start in frames (lead-in included) and the disc's length in seconds.
QStringList queryArguments(const Toc& toc);

// The table of contents as one line of text ("<disc id> <count> <starts...>
// <lead-out>", sectors after the lead-in), and back; nullopt for a text that
// is not one.
QString tocText(const Toc& toc);
std::optional<Toc> parseTocText(const QString& text);

// The table of contents of the disc in an optical drive ("/dev/sr0") or of a
// disc image (".cue", ".toc", ".nrg"), read through libcdio; nullopt when
// there is no readable one.
std::optional<Toc> readToc(const QString& source);

} // namespace tarnell::cddb
