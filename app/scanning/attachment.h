#pragma once

// A disk's attached file: its bare name in CDS.FILENAME and its bytes in
// CDS.FILE, always written together. The rules the disk windows apply to it
// (which names are pictures or programs, where the preview draws, the save
// filter) and its road between files and the catalogue, in chunks, so that no
// step holds the whole file in memory.

#include <QByteArray>
#include <QIcon>
#include <QRect>
#include <QSize>
#include <QString>

namespace tarnell::db {
class Connection;
}

namespace tarnell::scanning::attachment {

// The largest file a disk can carry. Far beyond a cover scan or a booklet, and
// well inside what the catalogue can hold in one value.
inline constexpr qint64 kMaxBytes = qint64(128) * 1024 * 1024;
// The pieces files and values are read and written in.
inline constexpr int kChunkBytes = 1024 * 1024;
// The largest picture the preview decodes (pixels).
inline constexpr qint64 kMaxPreviewPixels = 40'000'000;

// --- names ---------------------------------------------------------------------

enum class Kind { Picture, Executable, Other };
// The lower-case extension with its dot; a name without a dot is its own
// extension (".readme").
QString extensionOf(const QString& name);
// By extension: ".jpg", ".gif", ".bmp", ".wmf" are pictures; ".exe", ".com",
// ".bat", ".js", ".vbs", ".reg" programs; anything else other.
Kind kindOf(const QString& name);
// True when opening the file may run it: the program extensions above, a
// Linux program or script (ELF, "#!"), a desktop entry, or any name and first
// bytes the MIME database takes for an executable, a script or an installer.
bool mayRun(const QString& name, const QByteArray& head);
// The stored name as a plain file name: the part after the last "/" or "\",
// without control characters; "attachment" for an empty name, "." or "..".
QString plainName(const QString& name);
// The save dialog's filter: "jpg file (*.jpg)|*.jpg" for cover.jpg.
QString saveFilter(const QString& name);
// The icon of the name's file type from the MIME database; null when the
// desktop has none.
QIcon iconFor(const QString& name);

// Where a picture of that size is drawn in the box: scaled (up or down) to
// the box keeping its proportions, centred, halves rounded to the even
// neighbour.
QRect previewRect(QSize picture, QSize box);

// --- the catalogue -----------------------------------------------------------------

struct Stored {
    bool diskFound = false;
    qint64 row = 0;
    bool named = false; // FILENAME is not Null
    QString name;
    bool hasBytes = false; // FILE is not Null
    qint64 size = 0;
};
// The attachment of the first disk row with that serial. Throws tarnell::Error.
Stored read(db::Connection& c, qint32 serial);

// The stored bytes of that disk row; empty when they are Null or larger than
// maxBytes. Throws tarnell::Error.
QByteArray readBytes(db::Connection& c, qint64 row, qint64 maxBytes);

// Stores the file at sourcePath under name on the first disk row with that
// serial, both columns in one transaction; false (nothing written) when there
// is no such row. A file that cannot be read, that changes while it is read or
// that is larger than kMaxBytes throws tarnell::Error and leaves the former
// attachment as it was.
bool store(db::Connection& c, qint32 serial, const QString& name, const QString& sourcePath);
// Sets both columns to Null; false when there is no such disk. Throws tarnell::Error.
bool clear(db::Connection& c, qint32 serial);

// Writes the stored bytes of the disk to path, replacing a file there
// atomically; false (nothing written) when there is no such disk or no bytes.
// Throws tarnell::Error when the file cannot be written.
bool saveTo(db::Connection& c, qint32 serial, const QString& path);

// --- copies to open ------------------------------------------------------------------

// The program's private folder for copies (readable by the user only), with a
// trailing "/"; made on first use and removed with everything in it when the
// program ends. Empty when it cannot be made.
QString privateFolder();
// A new copy of the disk's stored file in the private folder, named after a
// new unique file "kvrXXXXXX.tmp" there, "_" and the plain name (shortened,
// extension kept, where the file system's name limit asks). Empty when no copy
// was made (no folder, no disk, no bytes). Throws tarnell::Error when writing fails.
QString makeCopy(db::Connection& c, qint32 serial, const QString& name);

} // namespace tarnell::scanning::attachment
