#pragma once

#include "app/browser/treequeries.h"
#include "platform/core/error.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>

#include <functional>

namespace tarnell::db {
class Connection;
}

// Exporting a folder of a disk, with every folder below it and their files,
// to text: the subtree is collected from the catalogue into memory first
// (Folders of Folder, each with its Files of File), then written in one pass.
namespace tarnell::browser::folderexport {

class File {
public:
    QString Filename;
    QString Path;
    QString FileVersion; // "" when none
    double Size = 0;
    DateValue CreatedDate;  // day zero (30 December 1899, 00:00) when Null
    DateValue ModifiedDate;
    QString Note;
    QString TrackInfo; // "" for ordinary files
};

class Files {
public:
    void Add(const QString& filename, const QString& path, const QString& fileVersion, double size,
             const DateValue& createdDate, const DateValue& modifiedDate, const QString& note,
             const QString& trackInfo);
    const File& file(int index) const { return items_.at(index); } // 0-based
    void setFile(int index, const File& f) { items_[index] = f; }
    int Count() const { return int(items_.size()); }
    void Clear() { items_.clear(); }

private:
    QList<File> items_;
};

class Folder {
public:
    qint32 SerialNO = 0;
    QString Path;      // "\A\B\", "\" for the root folder
    qint32 RootID = 0; // the folder's own number
    qint32 ParentID = 0;
    Files files;
    QVariant ExtraData; // the depth below the exported folder
};

class Folders {
public:
    void Add(qint32 serialNo, const QString& path, qint32 rootId, qint32 parentId, Files files,
             const QVariant& extraData);
    const Folder& folder(int index) const { return items_.at(index); } // 0-based
    int Count() const { return int(items_.size()); }
    void Clear() { items_.clear(); }

private:
    QList<Folder> items_;
};

// The proposed file name with what file systems refuse replaced (the colon stays).
QString makeFat32Legal(QString name);

// Called before each folder while the export collects and writes it (the
// window keeps painting); it may throw to stop the export.
using Busy = std::function<void()>;

// The folder rootID (orWhereParentID below 0) or the children of
// orWhereParentID, each followed at once by its whole subtree, in folder-number
// then path order, appended to out. A folder without HasChilds contributes no
// sub-folders; a folder met a second time (a cycle in a damaged catalogue) is
// passed over. The walk keeps its own stack, so depth costs no call stack.
// Throws tarnell::Error, or FilesReadError when a folder's files cannot be read.
void GetListOfFolders(db::Connection& c, qint32 serial, qint32 rootID, qint32 orWhereParentID, int depth,
                      Folders& out, const Busy& busy = {});
// A failure reading a folder's files, told apart from one reading the folders
// themselves since both reach the caller through GetListOfFolders.
class FilesReadError : public Error {
public:
    explicit FilesReadError(const Error& e) : Error(e) {}
};

// The files of one folder by name (Null name and size read as "" and 0).
// Throws FilesReadError.
Files GetListOfFiles(db::Connection& c, qint32 serial, qint32 rootID);

struct Header {
    QString title;
    qint32 serial = 0;
    qint32 number = 0;
    QString generated; // the date and time text
};

// The two layouts, each line ended by CR LF.
QString MakeTextTree(const Folders& folders, const Header& header, const Busy& busy = {});
QString MakeDosDirText(const Folders& folders, const Header& header, const Busy& busy = {});

} // namespace tarnell::browser::folderexport
