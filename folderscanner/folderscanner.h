#pragma once

#include "folderscanner/export.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <memory>

class QWidget;

// QLXFolderScanner: walks a medium folder by folder and announces every folder,
// every file and every failure as a signal, with the folder numbers that the
// catalogue's tree keeps.
//
// Paths are in stored form: a drive letter, a colon and "\" between folders
// ("E:\Photos\2001\"); the drive letter stands for the volume's mount point. A
// "\" inside a name of this system arrives as tarnell::storedpath's stand-in.
namespace QLXFolderScanner {

class FileSystem;

// What a walk announces.
enum ScanModes : qint32 {
    eScanAll = 0,     // folders and files
    eScanFolders = 1, // folders only
    eScanfiles = 2,   // files only
};

// Volume information of a drive (GetDiskInfo).
struct volInfo {
    QString sVolumeName;   // the volume label
    qint32 sSerialNo = -1; // the volume serial number; -1 when the system gives 0 or none
    qint32 sMaxFileLen = 0;
    qint32 sFlags = 0;
    QString sFileSysType;
};

// One object serves one walk at a time; its folder counter lives as long as the
// object, so a second walk numbers on (use a fresh object for a walk that must
// start at 0).
//
// Signals are raised synchronously inside ScanFolder, on the caller's thread, in
// the order of the walk: the folder, its files, then its sub-folders, depth
// first, each folder's entries by name. Between items pending window messages are
// processed (at most every few milliseconds), so a window stays alive and may
// call Cancel. Do not delete the object from a handler during a walk (use
// deleteLater()); should it happen all the same, the walk stops at once.
//
// Dates are local time; a date that was not read, or could not be, is the zero
// date 1899-12-30 00:00.
class QLXFOLDERSCANNER_EXPORT FolderScanner : public QObject {
    Q_OBJECT
public:
    explicit FolderScanner(QObject* parent = nullptr);
    ~FolderScanner() override;

    // True while ScanFolder runs.
    bool IsScanning() const;

    // Walks StrPath ("E" or "E:" for a drive root, "E:\folder"), normalized in the
    // caller's variable (a trailing "\" added). False when the object is busy,
    // when the start folder cannot be opened (folders announced) or when the
    // walk was cancelled among the start folder's files; otherwise True.
    bool ScanFolder(QString& StrPath, bool Recursive = false, const QString& FileMask = {},
                    ScanModes ScanMode = eScanAll, bool ThrowScanPath = true);
    bool ScanFolder(const QString& StrPath, bool Recursive = false, const QString& FileMask = {},
                    ScanModes ScanMode = eScanAll, bool ThrowScanPath = true);

    // Stops the walk at its next test; outside a walk it is kept until the next
    // ScanFolder (LastCanceled).
    void Cancel();
    // From a NewFolder handler: the folder just announced is not walked, so
    // neither its files nor its sub-folders are read or announced; the walk
    // goes on with the folders after it. Anywhere else it does nothing.
    void SkipFolder();
    bool LastCanceled() const;

    // Facts of the drive of the last ScanFolder.
    qint32 DriveSerialnumber() const; // -1 until known
    QString DriveName() const;        // the share name of a network drive, else the volume label
    QString ScannedDrive() const;     // the drive letter in upper case

    // --- utilities (they leave the object's state alone) ---------------------

    // The text after the last "." of the last path component ("" when it has
    // none); a text without "\" and "." is taken to be an extension itself.
    QString GetFileExtention(const QString& StrPath, bool IncludeDot = false) const;
    // The text up to and including the last "\"; unchanged without one.
    QString GetPath(QString FilePath) const;
    // StrPath ending with "\" ("" gives "\").
    QString CorrectPath(const QString& StrPath) const;
    // The name of the last folder of a path, with or without its trailing "\";
    // "" for a drive root.
    QString GetLastFolder(const QString& StrPath) const;
    // The byte count as the desktop writes sizes ("1023 bytes", "1.50 KB").
    // Throws tarnell::Error 6 (overflow) outside the signed 32-bit range.
    QString FormatSize(double Amount) const;
    // Volume information of the drive of DriveRoot ("E:\"); empty texts, 0 and
    // serial -1 when the drive has no readable medium.
    volInfo GetDiskInfo(const QString& DriveRoot) const;
    // True when the folder has a sub-folder. When the folder cannot be read:
    // raises Error and gives False.
    bool FolderHasChilds(const QString& StrPath);
    bool FileExists(const QString& FileName) const;
    bool FolderExist(const QString& Folder) const;
    // Suspends drawing of one window until called with nullptr (one window at a time).
    void LockWndUpdate(QWidget* wHwnd);

    // The file system the walk reads (not owned); nullptr restores the real one.
    // Tests use it to make calls fail.
    void setFileSystem(FileSystem* fs);

signals:
    void Error(const QString& ePath, const QString& ErrorDescription, qint32 ErrorCode);
    // ePath ends with "\"; eRoot is the folder's number, eParent its parent's.
    void NewFolder(const QString& ePath, const QDateTime& eCreated, const QDateTime& eModified, qint32 eParent,
                   qint32 eRoot, bool HasChilds, qint32 Attributes);
    // ePath is the file's folder ending with "\"; eRoot is that folder's number;
    // eExtension has no dot; eFileVersion is "a.b.c.d" for Windows programs and
    // libraries that carry one, else "".
    void NewFile(const QString& ePath, const QString& eName, const QString& eExtension, double eSize,
                 const QDateTime& eCreated, const QDateTime& eModified, qint32 eRoot, const QString& eFileVersion,
                 qint32 Attributes);
    void ScanningFolder(const QString& ePath);
    void ProcessYeld();
    // A file listed in its folder that could not be read when the walk came to
    // it (gone, or its facts unreadable): it is not announced and raises no
    // Error; this says which it was, for a trace.
    void FileSkipped(const QString& ePath, const QString& ErrorDescription, qint32 ErrorCode);

public:
    struct Private;

private:
    std::shared_ptr<Private> d;
};

namespace shFileVersion {

// The file version "a.b.c.d" of a program or library file (".exe", ".dll",
// ".ocx", ".cpl", ".msi", ".sys", in any case) that carries a version resource;
// "" otherwise. The path is a stored path ("E:\setup.exe") or one of this system.
QLXFOLDERSCANNER_EXPORT QString GetFileVersion(const QString& path);

} // namespace shFileVersion

} // namespace QLXFolderScanner
