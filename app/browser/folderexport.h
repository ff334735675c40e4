#pragma once

#include "app/browser/treequeries.h"
#include "platform/core/error.h"

#include <QString>
#include <QVariant>

#include <functional>

namespace tarnell::db {
class Connection;
}

// Exporting a folder of a disk, with every folder below it and their files,
// to text, written as it is read: the walk holds only the folders on its way
// down and one folder's statement, never the subtree, so memory does not grow
// with the disk.
namespace tarnell::browser::folderexport {

// A file of a folder, as the export reads it.
class File {
public:
    QString Filename;
    QString Path;
    QString FileVersion; // "" when none
    double Size = 0;
    DateValue CreatedDate;  // day zero (30 December 1899, 00:00) when Null
    DateValue ModifiedDate;
    QString Note;      // the export leaves it empty
    QString TrackInfo; // "" for ordinary files
};

// A folder of the walk.
class Folder {
public:
    qint32 SerialNO = 0;
    QString Path;      // "\A\B\", "\" for the root folder
    qint32 RootID = 0; // the folder's own number
    qint32 ParentID = 0;
    QVariant ExtraData; // the depth below the exported folder
};

// The proposed file name with what file systems refuse replaced (the colon stays).
QString makeFat32Legal(QString name);

// Called before each folder and now and then among a folder's files while the
// export reads and writes (the window keeps painting), with the number of
// folder and file rows done so far; it may throw to stop the export.
using Busy = std::function<void(qint64 done)>;
// Where the text goes, a piece at a time.
using Sink = std::function<void(const QString&)>;

// The folder rootID (orWhereParentID below 0) or the children of
// orWhereParentID, each followed at once by its whole subtree, in folder-number
// then path order, handed to visit one after the other. A folder without
// HasChilds contributes no sub-folders; a folder met a second time (a cycle in
// a damaged catalogue) is passed over. The walk keeps its own stack, so depth
// costs no call stack. Throws tarnell::Error, or FilesReadError when a
// folder's files cannot be read.
void GetListOfFolders(db::Connection& c, qint32 serial, qint32 rootID, qint32 orWhereParentID, int depth,
                      const std::function<void(const Folder&)>& visit, const Busy& busy = {});
// A failure reading a folder's files, told apart from one reading the folders
// themselves since both reach the caller through the walk.
class FilesReadError : public Error {
public:
    explicit FilesReadError(const Error& e) : Error(e) {}
};
// A failure of the sink (writing the text), told apart from the reading.
class WriteError : public Error {
public:
    explicit WriteError(const Error& e) : Error(e) {}
};

// The files of one folder by name, one at a time (Null name and size read as
// "" and 0). Throws FilesReadError.
void GetListOfFiles(db::Connection& c, qint32 serial, qint32 rootID, const std::function<void(const File&)>& visit,
                    const Busy& busy = {});

struct Header {
    QString title;
    qint32 serial = 0;
    qint32 number = 0;
    QString generated; // the date and time text
};

// The two layouts of the folder rootID and all below it, each line ended by
// CR LF, handed to out as they are made. Throws as GetListOfFolders does, and
// WriteError for a failure of out.
void MakeTextTree(db::Connection& c, qint32 serial, qint32 rootID, const Header& header, const Sink& out,
                  const Busy& busy = {});
void MakeDosDirText(db::Connection& c, qint32 serial, qint32 rootID, const Header& header, const Sink& out,
                    const Busy& busy = {});

// Exports the folder in either layout (detailed: MakeDosDirText) to the file
// at path as the text is made: into a file of its own beside it, put in place
// only when complete, so that a failure or a stop (busy throwing) leaves the
// file that was there as it was. beforeCommit runs once the text is whole and
// may throw to keep the file from being put in place. Throws as the layouts
// do; WriteError for the file.
void ExportToFile(db::Connection& c, qint32 serial, qint32 rootID, bool detailed, const Header& header,
                  const QString& path, const Busy& busy, const std::function<void()>& beforeCommit = {});

// How many folder and file rows the export of the folder takes at most (those
// whose path lies below the folder's): what its progress counts towards.
qint64 RowsBelow(db::Connection& c, qint32 serial, const QString& folderPath);

} // namespace tarnell::browser::folderexport
