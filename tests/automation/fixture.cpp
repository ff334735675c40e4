/*
 * Writes the catalogue files that the automation tests read, with rows chosen for their awkward
 * cases: a shared serial, empty fields, rows out of order. writeCatalogue replaces the file and
 * has to come first; addDisk, addWalkDisks and exec each open the existing file, change it and
 * close it again. The contents of the walk disks come from small functions of serial, folder and
 * file number, so the same functions that fill a row can also give its expected value.
 */
#include "tests/automation/fixture.h"

#include "app/catalogue/schema.h"
#include "platform/db/catalogfile.h"
#include "platform/db/database.h"

#include <QFile>

namespace tarnell::test::automation {

using db::Access;
using db::Connection;
using db::Statement;

// The length is given because the bytes contain zeros. Without it the array would end at the first
// one, after four bytes.
QByteArray coverBytes() { return QByteArray("\xFF\xD8\xFF\xE0\0\x10JFIF\0cover", 16); }
QByteArray otherBytes() { return QByteArray("other disk's file, not the cover"); }
QByteArray notesBytes() { return QByteArray("hello\r\n"); }

namespace {

// The values must come in the order of the columns below, all fifteen of them. Parameters are
// numbered from 1, hence i + 1, and an empty QVariant leaves its column without a value.
void insertDisk(Connection& c, const QVariantList& values)
{
    Statement s = c.prepare(QStringLiteral(
        "INSERT INTO CDS (nID, SerialNO, Title, Description, DiskType, CatID, TotalSize, ItemsCount, Added, "
        "LOANERID, LOANDATE, RETURNDATE, FILENAME, FILE, ISAUDIODISC) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
    for (int i = 0; i < values.size(); ++i)
        s.bind(i + 1, values[i]);
    s.run();
}

// A folder row has ISFolder -1, its own number in RootID, its parent's number in ParentID and an
// empty Filename. The top folder is number 0 with parent -1.
void insertFolder(Connection& c, int serial, int root, int parent, const QString& path)
{
    c.prepare(QStringLiteral("INSERT INTO PATHS (SerialNO, ISFolder, RootID, ParentID, Path, Filename) "
                             "VALUES (?, -1, ?, ?, ?, '')"))
        .bindAll(serial, root, parent, path)
        .run();
}

// A file row has ISFolder 0 and uses RootID for the folder it lies in. ParentID is always 0, and
// Path holds the folder's path without the file name.
void insertFile(Connection& c, int serial, int folder, const QString& path, const QString& name, const QVariant& size,
                const QVariant& created, const QVariant& modified, const QVariant& version, const QVariant& note,
                const QVariant& track, const QVariant& keywords)
{
    c.prepare(QStringLiteral("INSERT INTO PATHS (SerialNO, ISFolder, RootID, ParentID, Path, Filename, SIZE, "
                             "CreatedDate, ModifiedDate, FileVersion, Note, TRACKINFO, Keywords) "
                             "VALUES (?, 0, ?, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?)"))
        .bindAll(serial, folder, path, name, size, created, modified, version, note, track, keywords)
        .run();
}

} // namespace

void writeCatalogue(const QString& path, const QString& password)
{
    // An older file would bring its rows and password along, so every call starts from a new
    // template.
    QFile::remove(path);
    catalogue::schema::writeTemplate(path);
    {
        // The connection has a block of its own so that it is closed before the password change
        // below, which works on the file by its path.
        Connection c;
        db::openCatalog(c, path, QString(), Access::ReadWrite);
        db::Transaction t(c);
        // Disk 3 below gets category 99, which is neither of these two.
        c.exec(QStringLiteral("INSERT INTO CATEGORIES (CatID, CATEGORY) VALUES (2, 'Music'), (3, 'Photos')"));
        const QVariant null;
        // Disk 3 first: of the two disks of serial 1111 its row is the first.
        insertDisk(c, {3, 1111, QStringLiteral("Shared Serial"), null, QStringLiteral("CD-ROM"), 99, 10.0, 0,
                       QStringLiteral("2019-01-01 00:00:00"), null, null, null, QStringLiteral("other.bin"),
                       otherBytes(), null});
        insertDisk(c, {1, 1111, QStringLiteral("Blue Train"), QStringLiteral("<movie>x</movie>"),
                       QStringLiteral("CD-ROM"), 2, 1536.0, 3, QStringLiteral("2020-05-06 07:08:09"), null, null, null,
                       QStringLiteral("cover.jpg"), coverBytes(), null});
        // The one disk with a complete loan and the audio flag. Its size of 3.0e9 does not fit a
        // signed 32-bit number, whose limit is 2147483647.
        insertDisk(c, {2, 2222, QStringLiteral("Holiday Ünïcødé ✓"), null, QStringLiteral("audiodisc"), 3, 3.0e9, 1,
                       QStringLiteral("2021-02-03 12:00:00"), 4, QStringLiteral("2021-03-01 18:00:00"),
                       QStringLiteral("2021-04-01 00:00:00"), QStringLiteral("notes.txt"), notesBytes(), 1});
        // A file name without any file bytes, and -1 as the loaner.
        insertDisk(c, {5, 5555, QStringLiteral("Empty"), null, null, 1, 0.0, 0, QStringLiteral("2022-01-01 00:00:00"),
                       -1, null, null, QStringLiteral("gone.png"), null, null});

        insertFolder(c, 1111, 0, -1, QStringLiteral("\\"));
        // Folder 2 is written before its parent, folder 1, so a reader cannot count on meeting
        // parents first.
        insertFolder(c, 1111, 2, 1, QStringLiteral("\\Jazz\\Coltrane\\"));
        insertFolder(c, 1111, 1, 0, QStringLiteral("\\Jazz\\"));
        insertFile(c, 1111, 0, QStringLiteral("\\"), QStringLiteral("readme.txt"), 12.0,
                   QStringLiteral("2020-01-01 10:00:00"), QStringLiteral("2020-01-02 11:30:00"), QStringLiteral("1.2.3"),
                   QStringLiteral("a note"), null, QStringLiteral("docs"));
        // Neither in alphabetical order nor in one case, so the order of the rows differs from any
        // sorted order.
        for (const char* name : {"b.mp3", "a.mp3", "C.mp3"})
            insertFile(c, 1111, 1, QStringLiteral("\\Jazz\\"), QString::fromLatin1(name), 1000.0,
                       QStringLiteral("2020-01-01 00:00:00"), QStringLiteral("2020-01-01 00:00:00"), null, null, null,
                       null);
        // A size of -1 and no dates: the track text is the only detail this file has.
        insertFile(c, 1111, 2, QStringLiteral("\\Jazz\\Coltrane\\"), QStringLiteral("track.flac"), -1.0, null, null,
                   null, null, QStringLiteral("Track 1 - Blue Train"), null);

        insertFolder(c, 2222, 0, -1, QStringLiteral("\\"));
        insertFolder(c, 2222, 1, 0, QStringLiteral("\\Pics\\"));
        insertFile(c, 2222, 1, QStringLiteral("\\Pics\\"), QStringLiteral("beach.jpg"), 2048.0,
                   QStringLiteral("2021-02-03 12:00:00"), QStringLiteral("2021-02-03 12:00:00"), null, null, null,
                   null);
        t.commit();
    }
    if (!db::isDefaultPassword(password))
        db::changeCatalogPassword(path, QString(), password);
}

// The password must be the one the file has now. The disk gets no rows in PATHS, so it has neither
// folders nor files.
void addDisk(const QString& path, int number, int serial, const QString& title, const QString& password)
{
    Connection c;
    db::openCatalog(c, path, password, Access::ReadWrite);
    c.prepare(QStringLiteral("INSERT INTO CDS (nID, SerialNO, Title, CatID, TotalSize, ItemsCount, Added) "
                             "VALUES (?, ?, ?, 1, 0, 0, '2023-01-01 00:00:00')"))
        .bindAll(number, serial, title)
        .run();
}

int walkFileCount(int serial, int root)
{
    if (serial == 7002)
        return 3;
    // Folders 20 and 40 are the large ones; the rest hold 0 to 10 files. Folder 3 has 21 % 11 =
    // 10, while folders 0 and 11 come out empty.
    return root == 20 ? 45 : root == 40 ? 100 : root * 7 % 11;
}

// Odd numbers start with a capital, and file 1 of every fifth folder ends in a non-ASCII letter:
// folder 5 gives "Track 001 ü.dat" and "track 002.dat".
QString walkFileName(int root, int k)
{
    return QStringLiteral("%1 %2%3.dat")
        .arg(k % 2 ? QStringLiteral("Track") : QStringLiteral("track"))
        .arg(k, 3, 10, QLatin1Char('0'))
        .arg(root % 5 == 0 && k == 1 ? QStringLiteral(" \u00fc") : QString());
}

QString walkFolderPath(int root) { return root == 0 ? QStringLiteral("\\") : QStringLiteral("\\F%1\\").arg(root); }

// Every third file has a note, starting with file 0; the others get a null string.
QString walkNote(int root, int k) { return k % 3 == 0 ? QStringLiteral("note f\u00fcr %1/%2").arg(root).arg(k) : QString(); }

void addWalkDisks(const QString& path)
{
    Connection c;
    db::openCatalog(c, path, QString(), Access::ReadWrite);
    db::Transaction t(c);
    // The remainders of k decide which fields are filled, so rows with different gaps lie side by
    // side. File 5 of folder 20 has size 20005 and version "1.5", but no creation date and no
    // keyword.
    const auto file = [&](int serial, int root, int k) {
        insertFile(c, serial, root, walkFolderPath(root), walkFileName(root, k), double(root * 1000 + k),
                   k % 2 ? QVariant() : QVariant(QStringLiteral("2020-01-02 03:04:05")), QVariant(),
                   k % 5 ? QVariant() : QVariant(QStringLiteral("1.%1").arg(k)), walkNote(root, k), QVariant(),
                   k % 4 ? QVariant() : QVariant(QStringLiteral("kw")));
    };
    // Disk 7001 gets 70 folders and disk 7002 gets 30, all lying directly below the top folder.
    const int folders[] = {70, 30};
    for (int d = 0; d < 2; ++d) {
        const int serial = 7001 + d;
        c.prepare(QStringLiteral("INSERT INTO CDS (nID, SerialNO, Title, CatID, TotalSize, ItemsCount, Added) "
                                 "VALUES (?, ?, 'Walk', 1, 0, 0, '2023-01-01 00:00:00')"))
            .bindAll(10 + d, serial)
            .run();
        for (int root = 0; root < folders[d]; ++root) {
            insertFolder(c, serial, root, root == 0 ? -1 : 0, walkFolderPath(root));
            // Files are written from the highest number down, so the row order is the reverse of
            // the numbering. The odd files of folder 40 on disk 7001 are held back here.
            for (int k = walkFileCount(serial, root) - 1; k >= 0; --k)
                if (!(serial == 7001 && root == 40 && k % 2))
                    file(serial, root, k);
        }
    }
    // Written after both disks, so the 100 files of folder 40 lie in two separate runs of 50 rows.
    // A reader that takes a folder's rows to be adjacent would lose the second run.
    for (int k = 1; k < walkFileCount(7001, 40); k += 2)
        file(7001, 40, k);
    t.commit();
}

// Runs the SQL on a connection of its own, which is closed on return, so the change is in the file
// before the caller goes on.
void exec(const QString& path, const QString& sql, const QString& password)
{
    Connection c;
    db::openCatalog(c, path, password, Access::ReadWrite);
    c.exec(sql);
}

} // namespace tarnell::test::automation
