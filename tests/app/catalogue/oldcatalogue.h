/*
 * Builds a catalogue file in the shape it had at a chosen schema version, as a known starting
 * point for upgrades. writeOldCatalogue takes that version from an OldCatalogue and, within one
 * transaction, creates the base tables, applies the additions up to that version, inserts the
 * fixed rows and runs the caller's extra statements. The constants, kPathRows and longName() are
 * both the source of those rows and the values a test can compare with after an upgrade, so a
 * change to them changes both sides.
 */
#pragma once

// Catalogues as older versions of the schema left them, written with the DDL
// each version's upgrade step ran (in this engine's words), and filled with a
// few disks, folders and files.

#include "platform/db/database.h"

#include <QString>
#include <QStringList>

namespace catalogtest {

// With its defaults it describes version 0: base tables only, with a DBINFO row but no VERSION
// column.
struct OldCatalogue {
    int version = 0;
    bool dbinfoRow = true; // false: DBINFO without its row
    int extraFiles = 0;    // further file rows ("file<n>.dat") after the fixed ones
    QStringList extraSql;  // run last (triggers that make a step fail ...)
};

// The fixed disks: IDs 1, 2 and 5 (the identity counter at 7), each with
// ItemsCount (NumberOfItems before version 8) 10 * ID; from version 4 on a disk
// number nID = ID + 100.
inline constexpr qint64 kDiskIds[] = {1, 2, 5};
// Higher than the largest ID on purpose. An upgrade that rebuilt CDS by copying rows alone would
// leave the counter at 5 and number the next disk 6 instead of 8.
inline constexpr qint64 kIdentityCounter = 7;

// The fixed PATHS rows of disk serial 1001: the root folder, a folder and the
// files below; then extraFiles further files.
struct PathRow {
    // Null and the empty string are different cases here: the folders have an empty name, the last
    // fixed row has none.
    const char* filename; // nullptr: Null
    const char* path;
    bool folder;
    qint64 size;
    // The empty string is a result too: "ends." has a dot with nothing after it, so its extension
    // is empty and not Null.
    const char* ext; // the extension the upgrade gives it; nullptr: stays Null
};
// The extension is the text after the last dot (a.tar.gz gives gz) or, without a dot, the whole
// name (README). Folders and the nameless file keep Null. The size 2147483647 is the largest
// signed 32-bit value.
inline const PathRow kPathRows[] = {
    {"", "\\", true, 0, nullptr},
    {"", "\\Music\\", true, 0, nullptr},
    {"a.tar.gz", "\\", false, 1234, "gz"},
    {"README", "\\", false, 7, "README"},
    {"ends.", "\\", false, 0, ""},
    {"So What.MP3", "\\Music\\", false, 2147483647, "MP3"},
    {nullptr, "\\Music\\", false, 5, nullptr},
};

// A name of 300 characters without a dot: its extension is its first 255.
inline QString longName() { return QString(300, QLatin1Char('n')); }

// Versions 7, 11 and 13 have no branch of their own, so their tables equal those of 6, 10 and 12,
// and only the VERSION stored in DBINFO differs.
inline void writeOldCatalogue(const QString& path, const OldCatalogue& o)
{
    using tarnell::db::Connection;
    const int v = o.version;
    Connection c;
    c.create(path);
    // Without a transaction SQLite would commit each insert separately, which is slow when
    // extraFiles is large.
    c.exec(QStringLiteral("BEGIN"));
    // The base tables.
    c.exec(QStringLiteral("CREATE TABLE CDS (ID INTEGER PRIMARY KEY AUTOINCREMENT, SerialNO INTEGER, "
                          "Title VARCHAR(255) COLLATE NOCASE, Description TEXT COLLATE NOCASE, "
                          "DiskType VARCHAR(255) COLLATE NOCASE, CatID INTEGER, TotalSize REAL, %1 INTEGER, "
                          "Added DATETIME)")
               .arg(v < 8 ? QStringLiteral("NumberOfItems") : QStringLiteral("ItemsCount")));
    // SIZE is part of the base table only below version 10. From 10 on it is left out here and
    // added further down as REAL, since a table cannot have two columns of one name.
    c.exec(QStringLiteral("CREATE TABLE PATHS (SerialNO INTEGER, Filename VARCHAR(255) COLLATE NOCASE, "
                          "Path VARCHAR(255) COLLATE NOCASE, ISFolder INTEGER NOT NULL DEFAULT 0, "
                          "ParentID INTEGER DEFAULT 0, RootID INTEGER DEFAULT 0, HasChilds INTEGER NOT NULL DEFAULT 0, "
                          "Note TEXT COLLATE NOCASE, CreatedDate DATETIME, ModifiedDate DATETIME, "
                          "FileVersion VARCHAR(255) COLLATE NOCASE%1)")
               .arg(v < 10 ? QStringLiteral(", SIZE INTEGER") : QString()));
    c.exec(QStringLiteral("CREATE TABLE CATEGORIES (CatID INTEGER PRIMARY KEY AUTOINCREMENT, "
                          "CATEGORY VARCHAR(255) COLLATE NOCASE)"));
    c.exec(QStringLiteral("CREATE TABLE DBINFO (NAME VARCHAR(255) COLLATE NOCASE, Created DATETIME, "
                          "Description TEXT COLLATE NOCASE%1)")
               .arg(v >= 1 ? QStringLiteral(", VERSION INTEGER") : QString()));
    // What each version added.
    if (v >= 1) {
        c.exec(QStringLiteral(
            "CREATE TABLE ADDRESSES (LOANERID INTEGER CONSTRAINT PKey PRIMARY KEY AUTOINCREMENT, "
            "FIRSTNAME VARCHAR(50) COLLATE NOCASE NOT NULL, LASTNAME VARCHAR(50) COLLATE NOCASE, "
            "PHONE VARCHAR(50) COLLATE NOCASE, MOBILEPHONE VARCHAR(50) COLLATE NOCASE, "
            "ADDRESS1 VARCHAR(50) COLLATE NOCASE, ADDRESS2 VARCHAR(50) COLLATE NOCASE, ZIP VARCHAR(50) COLLATE NOCASE, "
            "CITY VARCHAR(50) COLLATE NOCASE, COUNTRY VARCHAR(50) COLLATE NOCASE, EMAIL VARCHAR(50) COLLATE NOCASE, "
            "WEBSITE VARCHAR(50) COLLATE NOCASE);"
            "ALTER TABLE CDS ADD LOANERID INTEGER; ALTER TABLE CDS ADD LOANDATE DATETIME;"
            "ALTER TABLE CDS ADD RETURNDATE DATETIME;"));
    }
    // These steps have to run in ascending order, because the order of the ALTER statements
    // decides the order of the columns.
    if (v >= 2)
        c.exec(QStringLiteral("ALTER TABLE CDS ADD FILE BLOB; ALTER TABLE CDS ADD FILENAME VARCHAR(255) COLLATE NOCASE;"));
    if (v >= 3) {
        c.exec(QStringLiteral("ALTER TABLE CDS ADD ISAUDIODISC INTEGER;"
                              "ALTER TABLE PATHS ADD TRACKINFO VARCHAR(255) COLLATE NOCASE;"));
    }
    if (v >= 4)
        c.exec(QStringLiteral("ALTER TABLE CDS ADD nID INTEGER"));
    if (v >= 5) {
        c.exec(QStringLiteral("CREATE TABLE CustomProperties (SerialNO INTEGER, PropName VARCHAR(50) COLLATE NOCASE, "
                              "eValue VARCHAR(255) COLLATE NOCASE)"));
    }
    if (v >= 6)
        c.exec(QStringLiteral("ALTER TABLE CDS ADD LOANERNOTE TEXT COLLATE NOCASE"));
    if (v >= 8)
        c.exec(QStringLiteral("ALTER TABLE PATHS ADD Keywords VARCHAR(255) COLLATE NOCASE"));
    if (v >= 9) {
        c.exec(QStringLiteral(
            "CREATE TABLE LoanerHistory (ID INTEGER CONSTRAINT PKey PRIMARY KEY AUTOINCREMENT, "
            "LOANERNAME VARCHAR(255) COLLATE NOCASE, LOANEDDATE DATETIME, RETURNDATE DATETIME, "
            "COMMENTS TEXT COLLATE NOCASE, SERIALNO INTEGER, ACTUALRETURNDATE DATETIME, LOANERID INTEGER)"));
    }
    if (v >= 10)
        c.exec(QStringLiteral("ALTER TABLE PATHS ADD SIZE REAL"));
    // The insert into PATHS below does not name EXT, so the column is Null in all rows even at
    // version 12 and later.
    if (v >= 12)
        c.exec(QStringLiteral("ALTER TABLE PATHS ADD EXT VARCHAR(255) COLLATE NOCASE"));

    // The rows.
    c.exec(QStringLiteral("INSERT INTO CATEGORIES (CATEGORY) VALUES ('Default'), ('Jazz')"));
    for (qint64 id : kDiskIds) {
        // Disk 5, for example, gets serial 1005, the title "Disk 5" and an item count of 50.
        c.prepare(QStringLiteral("INSERT INTO CDS (ID, SerialNO, Title, Description, DiskType, CatID, TotalSize, %1, Added) "
                                 "VALUES (?, ?, ?, 'd', 'CD-ROM', 1, 1.5, ?, '2004-05-06 07:08:09')")
                      .arg(v < 8 ? QStringLiteral("NumberOfItems") : QStringLiteral("ItemsCount")))
            .bindAll(id, qint64(1000 + id), QStringLiteral("Disk %1").arg(id), id * 10)
            .run();
    }
    // AUTOINCREMENT remembers the highest ID ever used, so inserting row 7 and deleting it leaves
    // the counter at 7 with no such disk.
    c.exec(QStringLiteral("INSERT INTO CDS (ID, Title) VALUES (%1, 'gone'); DELETE FROM CDS WHERE ID = %1")
               .arg(kIdentityCounter));
    // Gives the numbers 101, 102 and 105, so a mix-up of nID and ID shows.
    if (v >= 4)
        c.exec(QStringLiteral("UPDATE CDS SET nID = ID + 100"));
    tarnell::db::Statement add = c.prepare(
        QStringLiteral("INSERT INTO PATHS (SerialNO, Filename, Path, ISFolder, SIZE) VALUES (1001, ?, ?, ?, ?)"));
    for (const PathRow& r : kPathRows) {
        // An invalid QVariant is stored as Null, whereas fromUtf8("") would be stored as an empty
        // text.
        add.bindAll(r.filename ? QVariant(QString::fromUtf8(r.filename)) : QVariant(), QString::fromUtf8(r.path),
                    r.folder, r.size)
            .run();
        // A statement that has run must be reset before SQLite accepts new values for it.
        add.reset();
    }
    add.bindAll(longName(), QStringLiteral("\\"), false, qint64(1)).run();
    add.reset();
    // Numbering starts at 0: extraFiles = 3 adds file0.dat to file2.dat with the sizes 0, 1 and 2.
    for (int i = 0; i < o.extraFiles; ++i) {
        add.bindAll(QStringLiteral("file%1.dat").arg(i), QStringLiteral("\\"), false, qint64(i)).run();
        add.reset();
    }
    if (o.dbinfoRow) {
        // Version 0 has no VERSION column, so the insert must not name it.
        if (v >= 1)
            c.prepare(QStringLiteral("INSERT INTO DBINFO (NAME, Created, Description, VERSION) VALUES ('Old Discs', "
                                     "'2003-01-02 03:04:05', 'kept', ?)"))
                .bind(1, v)
                .run();
        else
            c.exec(QStringLiteral("INSERT INTO DBINFO (NAME, Created, Description) VALUES ('Old Discs', "
                                  "'2003-01-02 03:04:05', 'kept')"));
    }
    // Run after the rows are in, so a trigger made here does not act on the inserts above, and
    // before the commit, so it is stored together with them.
    for (const QString& sql : o.extraSql)
        c.exec(sql);
    c.exec(QStringLiteral("COMMIT"));
}

} // namespace catalogtest
