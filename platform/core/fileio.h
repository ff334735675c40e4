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

// A new content for a file, written to a file of its own beside it and put in
// its place only when complete, so that the file is never half-written or
// deleted: a link is followed and its target replaced; a folder is refused.
// Dropped before it is committed, it removes its own file and nothing else.
class Replacement {
public:
    explicit Replacement(const QString& path);
    ~Replacement();
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;

    // The file to write the new content to.
    const QString& ownPath() const { return own_; }
    // Gives the new file the mode of the one it replaces (a new one 0666 &
    // ~umask), flushes it to the disk and renames it over the file.
    void commit();

private:
    QString path_;   // as the caller named it, for error texts
    QString target_; // a link's target
    QString own_;
    bool existed_ = false;
    unsigned mode_ = 0;
    bool committed_ = false;
};

// Appends to the file, creating it when missing.
void append(const QString& path, const QByteArray& bytes);

// Creates a new empty file with a unique name "<folder>/<prefix>XXXXXX<suffix>"
// (mkstemp semantics: never an existing file, readable by the user only) and
// returns its path.
QString createUnique(const QString& folder, const QString& prefix, const QString& suffix);

} // namespace tarnell::fileio
