#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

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

// --- work of the program's own -------------------------------------------------------------
//
// What the program writes before it has its place (a new content, a backup
// being copied, a catalogue being converted, a print job) is work of its own,
// and work that is cut off (the program killed, the power gone) leaves
// nothing that needs cleaning. A work file has no name at all where the file
// system allows it (O_TMPFILE): it is gone with the process. Elsewhere, and
// for a work folder (the engine needs a named file and its journal), the name
// is the program's own ".tarnell-work-XXXXXX" and a lock held while the work
// lives tells it from the leftover of a process that was cut off; the next
// work in that folder removes such leftovers (sweep).

// Removes what work of this program left in the folder when it was cut off:
// entries of the work name that no live process holds (of any user; those of
// others it may not change stay). Never fails; a folder that cannot be read or
// changed is left as it is. Where the file system keeps locks to one machine,
// a live work of another machine may be taken for a leftover: its own end
// then fails and says so, and nothing of the user's is lost.
void sweep(const QString& folder);

// A new empty file of the program's work in the folder (swept first), open
// for reading and writing, readable by the user only. Dropped before it is
// given a place, it is gone.
class WorkFile {
public:
    // Throws tarnell::Error (the folder named) when no file can be made there.
    explicit WorkFile(const QString& folder);
    ~WorkFile();
    WorkFile(const WorkFile&) = delete;
    WorkFile& operator=(const WorkFile&) = delete;

    int fd() const { return fd_; }
    // A path to open it by, for writers that need one (a printer engine):
    // "/proc/self/fd/<n>" while it has no name.
    const QString& path() const { return path_; }
    const QString& folder() const { return folder_; }

    // Flushes it to the disk and gives it the name, in its folder, when that
    // name is free: false (nothing changed) when it is taken. It is then the
    // file of that name, no longer work. Throws tarnell::Error.
    bool linkAs(const QString& name);
    // Flushes it to the disk and renames it over the file, in its folder. It
    // is then that file. Throws tarnell::Error.
    void renameOver(const QString& target);

private:
    friend class Replacement;
    // As above, but a folder that refuses gives fd() -1 and the reason in error.
    WorkFile(const QString& folder, int* error);

    QString folder_;
    QString path_;
    int fd_ = -1;
    bool unnamed_ = false;
    bool placed_ = false;
};

// A new folder of the program's work in the folder (swept first), for files
// that need names of their own (a database and its journal). Dropped, it goes
// with everything in it.
class WorkFolder {
public:
    // Throws tarnell::Error (the folder named) when none can be made there.
    explicit WorkFolder(const QString& parent);
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    const QString& path() const { return path_; }
    QString filePath(const QString& name) const { return path_ + QLatin1Char('/') + name; }

private:
    QString path_;
    int lock_ = -1;
};

// While it lives, work files have names, as on a file system without unnamed
// files (tests of that road).
class ScopedNamedWorkFiles {
public:
    ScopedNamedWorkFiles();
    ~ScopedNamedWorkFiles();
    ScopedNamedWorkFiles(const ScopedNamedWorkFiles&) = delete;
    ScopedNamedWorkFiles& operator=(const ScopedNamedWorkFiles&) = delete;

private:
    bool previous_;
};

// A new content for a file, written to a work file of its own and put in its
// place only when complete, so that the file is never half-written or deleted
// by a job that fails, is cancelled or cut off: a link is followed and its
// target replaced; a folder is refused.
class Replacement {
public:
    // How the new content takes the file's place.
    enum class Keep {
        // Renamed over it: a new file under its name with its mode.
        Name,
        // The file stays the file it was, its links, owner and mode: the new
        // content is renamed over it where nothing of that is lost (one link,
        // the user's own file, a group the user may give it, a folder that
        // allows a new file), else written into it in place once complete
        // (room for it taken first, so a full disk stops it before anything
        // is written; a failure or a kill while the bytes go in leaves it
        // part written). A file the user may not write, or a new file in a
        // folder that allows none, is refused with the one that refuses named.
        File,
    };
    explicit Replacement(const QString& path, Keep keep = Keep::Name);
    ~Replacement();
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;

    // The file to write the new content to (see WorkFile::path).
    const QString& ownPath() const { return work_->path(); }
    // Appends to the new content.
    void write(const QByteArray& bytes);
    // Puts the new content in the file's place: a new file gets 0666 & ~umask,
    // an existing one keeps its mode (and with Keep::File all it was).
    void commit();

private:
    void writeInPlace();

    QString path_;   // as the caller named it, for error texts
    QString target_; // a link's target
    Keep keep_;
    bool existed_ = false;
    unsigned mode_ = 0;
    std::unique_ptr<WorkFile> work_;
    bool beside_ = true; // the work file lies in the target's folder
};

// Copies the bytes of an open file, from its start, to another from where it
// stands, telling progress how many were copied before each MiB. Errors name
// the path.
void copyFile(int from, int to, const QString& path, const std::function<void(qint64 done)>& progress = {});

// Flushes the folder that holds the path, so that a new name in it lasts.
void syncFolderOf(const QString& path);

// Appends to the file, creating it when missing.
void append(const QString& path, const QByteArray& bytes);

// Creates a new empty file with a unique name "<folder>/<prefix>XXXXXX<suffix>"
// (mkstemp semantics: never an existing file, readable by the user only) and
// returns its path.
QString createUnique(const QString& folder, const QString& prefix, const QString& suffix);

} // namespace tarnell::fileio
