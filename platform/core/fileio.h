#pragma once

#include <QByteArray>
#include <QString>

namespace tarnell::fileio {

// Whole-file input and output with the project's error numbers (tarnell::Error).

// Reads the whole file. Refuses anything but a regular file, so a FIFO or a
// device never blocks the caller.
QByteArray readAll(const QString& path);

// Replaces the file's content atomically: a temporary file beside it is written,
// flushed and renamed over the old one, so a failure never leaves the file
// half-written or deleted. A new file gets the usual 0666 & ~umask mode, an
// existing one keeps its mode; a link is followed and its target replaced.
void replaceAtomically(const QString& path, const QByteArray& bytes);

// Appends to the file, creating it when missing.
void append(const QString& path, const QByteArray& bytes);

// Creates a new empty file with a unique name "<folder>/<prefix>XXXXXX<suffix>"
// (mkstemp semantics: never an existing file, readable by the user only) and
// returns its path.
QString createUnique(const QString& folder, const QString& prefix, const QString& suffix);

} // namespace tarnell::fileio
