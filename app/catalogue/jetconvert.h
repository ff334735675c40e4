#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace tarnell::jet {
class Reader;
}

// The conversion of a catalogue made by the Windows version (a Jet 4 file)
// into a catalogue of this version, as the conversion child process runs it.
// The program never reads a Jet file in its own process: libmdb is not made for
// hostile files. The parent side (jetcatalogue.h) starts the program's own
// executable with kChildArgument and reads its report.
//
// The child's command line (internal; nothing else may rely on it):
//   tarnell --convert-jet-catalogue inspect <cpu seconds> <memory MiB> <jet file>
//   tarnell --convert-jet-catalogue convert <cpu seconds> <memory MiB> <jet file> <new file> [<table> ...]
// "convert" copies the tables named (all when none are), and reads the new
// file's encryption key as one line on its standard
// input (an empty line: a plain file), so it never shows in a process list.
// The child limits its own processor time and address space, writes no core
// file, and reports one JSON object a line on its standard output:
//   {"event":"inspected","version":n,"name":"...","rows":n}  (the catalogue's version,
//                                                  its DBINFO name, all rows to copy)
//   {"event":"table","table":"PATHS","rows":n}
//   {"event":"progress","table":"PATHS","done":n}
//   {"event":"adjusted","note":"..."}   (a value not kept as stored; the first kMostNotes)
//   {"event":"done","adjusted":n}       (n: all such values)
//   {"event":"error","message":"..."}
// Exit status 0 after "done" (or "inspected" for inspect), 1 after "error".
namespace tarnell::catalogue::jetconvert {

inline constexpr char kChildArgument[] = "--convert-jet-catalogue";
// The most values not kept as stored that the child names one by one.
inline constexpr int kMostNotes = 1000;

// What the structure check found.
struct Inspection {
    qint32 version = 0; // DBINFO.VERSION of the first row; 0 without one
    QString name;       // DBINFO.NAME of the first row
    qint64 rows = 0;    // the rows of every table to copy, as their definitions count them
};

// Checks that the file's tables are a catalogue's at its version (the tables
// and columns the upgrade would not add are there) and reads its version and
// name. A file that is no catalogue is refused by name (tarnell::Error). The
// rows counted are those of the tables named (matched without regard to
// case), or of all when none are.
Inspection inspect(jet::Reader& reader, const QStringList& tables = {});

// Called now and then while rows are copied.
using Progress = std::function<void(const QString& table, qint64 done, qint64 total)>;
// Told of every value that could not be kept as it was stored ("Row 2 of
// table CDS, column Added: ..."), for the conversion's log.
using Adjusted = std::function<void(const QString& note)>;

// Copies every table and every row into a new catalogue file at the path
// (encrypted with the key; empty: plain). Columns the catalogue knows take the
// schema's types (Yes/No as -1/0, dates as "YYYY-MM-DD HH:MM:SS", long texts,
// OLE values as blobs, identities with their numbers and their counters);
// other columns and tables are kept with the types closest to theirs. A date
// outside the years 100 to 9999 is moved to the nearest of them and told. The
// new file is at the catalogue's own version: the upgrade brings an older one
// up. Only the tables named are copied when some are (without indexes: a
// catalogue of some tables only is for reading them). Throws tarnell::Error
// (a value that cannot be read names its table and row); the file is then
// left half-written for the caller to remove.
Inspection convert(jet::Reader& reader, const QString& newFile, const QString& key, const Progress& progress = {},
                   const Adjusted& adjusted = {}, const QStringList& tables = {});

// The child process's entry (main() hands over when argv[1] is kChildArgument).
int childMain(int argc, char** argv);

} // namespace tarnell::catalogue::jetconvert
