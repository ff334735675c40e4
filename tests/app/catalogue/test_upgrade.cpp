// Reading the schema version and upgrading older catalogues: every older
// version reaches the template's schema with its data kept, a failure in the
// middle leaves the file as it was, and the progress window shows the fill.

#include "tests/app/catalogue/catalogtest.h"
#include "tests/app/catalogue/oldcatalogue.h"

#include "app/catalogue/frmprogress.h"
#include "app/catalogue/schema.h"
#include "app/catalogue/upgrade.h"
#include "platform/db/catalogfile.h"
#include "tests/support/scripteddialogs.h"
#include "tests/support/stoppedwriter.h"
#include "tests/support/tempdir.h"

#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>
#include <QLabel>
#include <QMap>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>

using namespace catalogtest;
using namespace tarnell::catalogue;
using tarnell::db::Connection;
using tarnell::db::Statement;
using tarnell::dialogs::Answer;
using tarnell::test::ScriptedDialogs;

namespace {

// First line of the box shown after a successful upgrade. Tests match it with startsWith, because
// the same message goes on to name the copy that was kept.
const QString kSuccess = QStringLiteral("The database was successfully updated to the new version (13)");

// Whole content of a file, so that before and after can be compared byte for byte. A file that
// does not open reads as empty.
QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Each table's columns by their name without case: declared type, not Null,
// default, key, collation.
using Schema = QMap<QString, QMap<QString, QString>>;

Schema schemaOf(const QString& path)
{
    Connection c;
    c.open(path, tarnell::db::Access::ReadOnly);
    Schema out;
    // Names beginning with "sqlite" are SQLite's own tables, such as sqlite_sequence, which
    // appears once a table uses AUTOINCREMENT. They are not part of the catalogue's schema.
    Statement tables = c.prepare(
        QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%'"));
    while (tables.step()) {
        const QString table = tables.text(0);
        Statement info = c.prepare(QStringLiteral("PRAGMA table_info(\"%1\")").arg(table));
        QMap<QString, QString> columns;
        while (info.step()) {
            const QString name = info.text(QStringLiteral("name"));
            const char* type = nullptr;
            const char* collation = nullptr;
            int notNull = 0, key = 0, autoinc = 0;
            sqlite3_table_column_metadata(c.handle(), "main", table.toUtf8().constData(), name.toUtf8().constData(),
                                          &type, &collation, &notNull, &key, &autoinc);
            // For example, ID INTEGER PRIMARY KEY AUTOINCREMENT becomes "INTEGER|0||1|1|BINARY":
            // type, not Null, no default, key, autoincrement, collation. A change in one of them
            // makes the strings differ.
            columns.insert(name.toLower(), QStringList{info.text(QStringLiteral("type")), QString::number(notNull),
                                                       info.text(QStringLiteral("dflt_value")), QString::number(key),
                                                       QString::number(autoinc), QString::fromUtf8(collation)}
                                               .join(QLatin1Char('|')));
        }
        // Tables go in upper case and columns in lower case, so two files that spell a name
        // differently still compare equal, as they do for SQLite itself.
        out.insert(table.toUpper(), columns);
    }
    // Indexes SQLite makes by itself for PRIMARY KEY and UNIQUE have no SQL text and are left out
    // here. The others are entered by name and table. The lower-case "index " in front keeps them
    // apart from the tables, whose keys are all upper case.
    Statement indexes = c.prepare(QStringLiteral("SELECT name, tbl_name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL"));
    while (indexes.step())
        out[QStringLiteral("index ") + indexes.text(0)].insert(indexes.text(1).toUpper(), QString());
    return out;
}

// Column names in the order the table declares them, which schemaOf does not keep.
QStringList columnOrder(const QString& path, const QString& table)
{
    Connection c;
    c.open(path, tarnell::db::Access::ReadOnly);
    Statement info = c.prepare(QStringLiteral("PRAGMA table_info(%1)").arg(table));
    QStringList out;
    while (info.step())
        out << info.text(QStringLiteral("name"));
    return out;
}

// Fixture for upgrades in a temporary folder. GetDBVersion takes no path and goes by
// Globals::CurrentCatalogPath, so a test has to set the globals before it asks for a version;
// TearDown calls resetShared because those globals outlive the test.
struct Upgrading : ::testing::Test {
    QTemporaryDir dir;
    void TearDown() override { resetShared(); }

    // Writes an old catalogue into the temporary folder and makes it the current one with the
    // default password. A test that makes several files must pass different names, as they all
    // share one folder.
    QString old(const OldCatalogue& o, const QString& name = QStringLiteral("old.kvr"))
    {
        const QString path = dir.filePath(name);
        writeOldCatalogue(path, o);
        Globals::CurrentCatalogPath = path;
        Globals::PasswordOption = tarnell::db::defaultCatalogPassword();
        return path;
    }
    // Made at the first call and kept, so that further comparisons in the same test use the same
    // file. An empty template_ means it has not been made yet.
    QString templatePath()
    {
        if (template_.isEmpty())
            template_ = newCatalogue(dir, QStringLiteral("template.kvr"));
        return template_;
    }

private:
    QString template_;
};

// The parameter is the version the old catalogue starts from.
struct EveryVersion : Upgrading, ::testing::WithParamInterface<int> {};

} // namespace

TEST_P(EveryVersion, ReachesTheTemplatesSchemaWithItsDataKept)
{
    const int v = GetParam();
    OldCatalogue o;
    o.version = v;
    // "kept" is not what the extension rule would give for a.tar.gz, so finding it after the
    // upgrade shows that the step from 12 to 13 leaves an EXT that already has a value alone.
    if (v == 12)
        o.extraSql << QStringLiteral("UPDATE PATHS SET EXT = 'kept' WHERE Filename = 'a.tar.gz'");
    const QString path = old(o);
    // Must be read before UpdateDB runs, since the upgrade changes the file in place under the
    // same path. The backup is compared with it below.
    const QByteArray before = bytesOf(path);
    EXPECT_EQ(GetDBVersion(), v);

    {
        // The answer is queued first because UpdateDB shows its box before it returns. Exactly one
        // message also means that no error box came up on the way.
        ScriptedDialogs boxes;
        boxes.answer(Answer::OK);
        ASSERT_TRUE(UpdateDB(path));
        ASSERT_EQ(boxes.messages().size(), 1);
        EXPECT_TRUE(boxes.messages().at(0).startsWith(kSuccess + QStringLiteral("\n"))) << boxes.messages().at(0).toStdString();
        EXPECT_TRUE(boxes.messages().at(0).endsWith(path + QStringLiteral(".bak")));
        EXPECT_EQ(boxes.shown().at(0).icon, tarnell::dialogs::Icon::Information);
    }
    EXPECT_EQ(frmProgress::loaded(), nullptr);
    EXPECT_EQ(bytesOf(path + QStringLiteral(".bak")), before) << "the copy from before the upgrade is kept";
    // SQLite plays a leftover journal back at the next open, which could undo part of the upgrade.
    EXPECT_FALSE(QFile::exists(path + QStringLiteral("-journal")));
    EXPECT_EQ(GetDBVersion(), 13);
    EXPECT_EQ(schemaOf(path), schemaOf(templatePath()));

    Connection c;
    // Opened for writing because a disk is inserted further down to test the identity counter.
    c.open(path, tarnell::db::Access::ReadWrite);
    // Disks: renamed counts, numbers from the identities (kept from version 4 on).
    Statement disks = c.prepare(QStringLiteral("SELECT ID, SerialNO, Title, ItemsCount, nID, TotalSize, Added FROM CDS ORDER BY ID"));
    int i = 0;
    while (disks.step()) {
        // The rows come sorted by ID, so they pair up with kDiskIds by position. For an ID of 5
        // the test expects SerialNO 1005 and ItemsCount 50; nID is 5 when the file came from
        // version 3, but 105 from version 4 on, where the old file already had numbers of its own.
        const qint64 id = kDiskIds[i++];
        EXPECT_EQ(disks.integer(0), id);
        EXPECT_EQ(disks.integer(1), 1000 + id);
        EXPECT_EQ(disks.text(2), QStringLiteral("Disk %1").arg(id));
        EXPECT_EQ(disks.integer(3), 10 * id);
        EXPECT_EQ(disks.integer(4), v < 4 ? id : id + 100);
        EXPECT_EQ(disks.real(5), 1.5);
        EXPECT_EQ(disks.text(6), QStringLiteral("2004-05-06 07:08:09"));
    }
    // The loop checks nothing when the table is empty, so the number of rows is checked as well.
    EXPECT_EQ(i, 3);
    // The new ID has to follow the identity counter stored in the old file, not the highest ID
    // still in the table. An upgrade that copied the rows but lost the counter would fail here.
    c.exec(QStringLiteral("INSERT INTO CDS (Title) VALUES ('new')"));
    EXPECT_EQ(c.lastInsertRowId(), kIdentityCounter + 1) << "identities of deleted disks are not given again";

    // Files: sizes as doubles, extensions by the extension rule, in their order.
    Statement files = c.prepare(QStringLiteral("SELECT Filename, Path, ISFolder, SIZE, typeof(SIZE), EXT FROM PATHS ORDER BY rowid"));
    // Reading by rowid also checks that rebuilding the table kept the rows in the order they were
    // written.
    for (const PathRow& r : kPathRows) {
        ASSERT_TRUE(files.step());
        // A Null name also reads as empty text, so isNull is needed to tell Null from an empty
        // string. The same goes for EXT below.
        EXPECT_EQ(files.isNull(0), r.filename == nullptr);
        EXPECT_EQ(files.text(0), QString::fromUtf8(r.filename ? r.filename : ""));
        EXPECT_EQ(files.text(1), QString::fromUtf8(r.path));
        EXPECT_EQ(files.boolean(2), r.folder);
        EXPECT_EQ(files.real(3), double(r.size));
        // real() would turn a stored integer into a double without notice; typeof shows that the
        // value itself is stored as floating point.
        EXPECT_EQ(files.text(4), QStringLiteral("real"));
        // The value planted above is expected at version 12 and for that one file; all other cases
        // follow the rule's result in r.ext, where a null pointer stands for a Null column.
        const char* ext = v == 12 && r.filename && QByteArray(r.filename) == "a.tar.gz" ? "kept" : r.ext;
        EXPECT_EQ(files.isNull(5), ext == nullptr) << r.path;
        EXPECT_EQ(files.text(5), QString::fromUtf8(ext ? ext : "")) << (r.filename ? r.filename : "<null>");
    }
    // One more row follows those of kPathRows. Its EXT has to be the first 255 characters of
    // longName(); SQLite does not enforce the length in VARCHAR(255), so the upgrade has to cut
    // the text itself.
    ASSERT_TRUE(files.step());
    EXPECT_EQ(files.text(5), longName().left(255));
    EXPECT_FALSE(files.step());

    // The subquery counts the rows of DBINFO, so a second properties row added by mistake would
    // show even though one row is read.
    Statement info = c.prepare(QStringLiteral("SELECT NAME, Description, VERSION, (SELECT count(*) FROM DBINFO) FROM DBINFO"));
    ASSERT_TRUE(info.step());
    EXPECT_EQ(info.text(0), QStringLiteral("Old Discs"));
    EXPECT_EQ(info.text(1), QStringLiteral("kept"));
    EXPECT_EQ(info.integer(2), 13);
    EXPECT_EQ(info.integer(3), 1);
    // Pages freed by rebuilding a table stay in the file until it is compacted. None left means
    // that a compaction ran after the rebuilds.
    Statement free = c.prepare(QStringLiteral("PRAGMA freelist_count"));
    free.step();
    EXPECT_EQ(free.integer(0), 0) << "compacted at the end";
    c.close();

    // Starting from version 0 the file passes through all the steps. The schema comparison above
    // ignores the order of columns, so the order is checked here.
    if (v == 0) {
        // Columns the upgrade adds come after the others, in the order of the steps.
        EXPECT_EQ(columnOrder(path, QStringLiteral("PATHS")),
                  (QStringList{"SerialNO", "Filename", "Path", "ISFolder", "ParentID", "RootID", "HasChilds", "Note",
                               "CreatedDate", "ModifiedDate", "FileVersion", "TRACKINFO", "Keywords", "SIZE", "EXT"}));
        EXPECT_EQ(columnOrder(path, QStringLiteral("CDS")), columnOrder(templatePath(), QStringLiteral("CDS")));
    }
}

// Range leaves out its end, so this runs versions 0 to 12; 13 is the version they are all brought
// to.
INSTANTIATE_TEST_SUITE_P(Versions, EveryVersion, ::testing::Range(0, 13));

TEST_F(Upgrading, AFailureInTheMiddleLeavesTheFileByteForByte)
{
    // A trigger makes a chosen statement fail; free pages make the first
    // compaction change the file, so only putting the copy back restores it.
    const QString junk = QStringLiteral("CREATE TABLE junk AS SELECT zeroblob(20000) AS b FROM PATHS; DROP TABLE junk");
    // The cases stop the upgrade at different places: while EXT is filled from version 10 and from
    // version 12, while disks get their nID from version 3, and while SIZE is rebuilt from version
    // 9. In the last one a view already has the name the rebuild uses for its working table, and
    // SQLite refuses to drop a view as a table.
    const struct {
        int version;
        const char* failing;
        const char* message;
    } cases[] = {
        {10,
         "CREATE TRIGGER boom BEFORE UPDATE ON PATHS WHEN NEW.Filename = 'file40.dat' BEGIN SELECT RAISE(ABORT, 'injected failure'); END",
         "Updating CDS (STEP 11/2 (File error)) : injected failure"},
        {12,
         "CREATE TRIGGER boom BEFORE UPDATE ON PATHS WHEN NEW.Filename = 'file40.dat' BEGIN SELECT RAISE(ABORT, 'injected failure'); END",
         "Updating CDS (STEP 13/2 (File error)) : injected failure"},
        {3,
         "CREATE TRIGGER boom BEFORE UPDATE ON CDS BEGIN SELECT RAISE(ABORT, 'injected failure'); END",
         "Updating CDS (nID) : injected failure"},
        {9, "CREATE VIEW tarnell_rebuild AS SELECT 1",
         "Modifying Column (SIZE) from LONG to DOUBLE(): use DROP VIEW to delete view tarnell_rebuild Code -2147217900"},
    };
    int n = 0;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.message);
        OldCatalogue o;
        o.version = k.version;
        // Enough files for one to be named file40.dat, which the triggers on PATHS wait for.
        o.extraFiles = 80;
        o.extraSql << junk << QString::fromUtf8(k.failing);
        // All cases run in one temporary folder, so each gets its own name, old1.kvr to old4.kvr.
        // What one case leaves behind then cannot be taken for a leftover of the next.
        const QString path = old(o, QStringLiteral("old%1.kvr").arg(++n));
        const QByteArray before = bytesOf(path);
        ScriptedDialogs boxes;
        boxes.answer(Answer::OK);
        EXPECT_FALSE(UpdateDB(path));
        EXPECT_EQ(boxes.messages(), QStringList{QString::fromUtf8(k.message)
                                                + QStringLiteral("\n\nThe database was left as it was before the update.")});
        EXPECT_EQ(boxes.shown().at(0).icon, tarnell::dialogs::Icon::Exclamation);
        EXPECT_EQ(bytesOf(path), before);
        // The pattern also matches names that continue after .kvr, such as old1.kvr.bak or
        // old1.kvr-journal, so the catalogue has to be the one file found.
        EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("old%1.kvr*").arg(n)}, QDir::Files),
                  QStringList{QStringLiteral("old%1.kvr").arg(n)})
            << "no copy and no journal left behind";
        EXPECT_EQ(frmProgress::loaded(), nullptr);
        EXPECT_EQ(GetDBVersion(), k.version);
    }
}

TEST_F(Upgrading, EveryStepSkipsWhatIsThereAndAMissingRowIsAdded)
{
    // A copy of the template whose properties were never written: no DBINFO
    // row reads as version 0; every step finds its table or column and the
    // row is added.
    const QString path = newCatalogue(dir, QStringLiteral("my cds.kvr"));
    // Set by hand because this catalogue does not come from old(), which does it for the other
    // tests.
    Globals::CurrentCatalogPath = path;
    Globals::PasswordOption = tarnell::db::defaultCatalogPassword();
    EXPECT_EQ(GetDBVersion(), 0);
    // One second early, so that a time stored in whole seconds cannot seem to lie before the
    // start.
    const QDateTime start = QDateTime::currentDateTime().addSecs(-1);
    {
        ScriptedDialogs boxes;
        boxes.answer(Answer::OK);
        EXPECT_TRUE(UpdateDB(path));
        EXPECT_TRUE(boxes.messages().at(0).startsWith(kSuccess));
    }
    EXPECT_EQ(schemaOf(path), schemaOf(templatePath()));
    Connection c;
    c.open(path, tarnell::db::Access::ReadOnly);
    Statement row = c.prepare(QStringLiteral("SELECT NAME, Created, Description, VERSION FROM DBINFO"));
    ASSERT_TRUE(row.step());
    // The missing name is made from the file's name: "my cds.kvr" gives "My Cds", without the
    // ending and with each word capitalised.
    EXPECT_EQ(row.text(0), QStringLiteral("My Cds"));
    // Wall-clock times, compared in their stored form.
    EXPECT_GE(tarnell::db::formatDateTime(row.dateTime(1)), tarnell::db::formatDateTime(start));
    // The stored form puts the year first and pads with zeros, as in "2004-05-06 07:08:09", so
    // comparing the texts compares the times.
    EXPECT_LE(tarnell::db::formatDateTime(row.dateTime(1)), tarnell::db::formatDateTime(QDateTime::currentDateTime()));
    EXPECT_EQ(row.text(2), QString());
    EXPECT_EQ(row.integer(3), 13);
    EXPECT_FALSE(row.step());
    EXPECT_EQ(GetDBVersion(), 13);

    // Run again from a low version: nothing is there to do but the version.
    c.close();
    {
        Connection w;
        // This connection closes at the end of the block. Left open, it could keep the upgrade
        // below from having the file to itself.
        w.open(path, tarnell::db::Access::ReadWrite);
        w.exec(QStringLiteral("UPDATE DBINFO SET VERSION = 3"));
    }
    ScriptedDialogs boxes;
    boxes.answer(Answer::OK);
    EXPECT_TRUE(UpdateDB(path));
    EXPECT_EQ(schemaOf(path), schemaOf(templatePath()));
    EXPECT_EQ(GetDBVersion(), 13);
    // The first upgrade in this test left "my cds.kvr.bak", so the second one has to number its
    // copy.
    EXPECT_TRUE(QFile::exists(path + QStringLiteral(".2.bak"))) << "an earlier copy is not overwritten";
}

// Starts from version 9, where SIZE still has to be rebuilt but EXT has been added by hand. The
// upgrade must reach 13 all the same, leave EXT Null in all rows and skip the last compaction.
TEST_F(Upgrading, AnExtColumnAlreadyThereIsNeitherFilledNorCompacted)
{
    OldCatalogue o;
    o.version = 9;
    // Gives PATHS enough pages for its rebuild to leave free ones behind, which the check further
    // down relies on.
    o.extraFiles = 3000;
    // Written in lower case on purpose: the upgrade has to find the column whatever the case of
    // its name.
    o.extraSql << QStringLiteral("ALTER TABLE PATHS ADD ext VARCHAR(255) COLLATE NOCASE");
    const QString path = old(o);
    ScriptedDialogs boxes;
    boxes.answer(Answer::OK);
    ASSERT_TRUE(UpdateDB(path));
    EXPECT_EQ(GetDBVersion(), 13);
    Connection c;
    c.open(path, tarnell::db::Access::ReadOnly);
    Statement s = c.prepare(QStringLiteral("SELECT count(*) FROM PATHS WHERE EXT IS NOT NULL"));
    s.step();
    EXPECT_EQ(s.integer(0), 0);
    Statement free = c.prepare(QStringLiteral("PRAGMA freelist_count"));
    free.step();
    EXPECT_GT(free.integer(0), 0) << "the table rebuilt for SIZE left free pages: no compaction at the end";
    Statement size = c.prepare(QStringLiteral("SELECT typeof(SIZE) FROM PATHS LIMIT 1"));
    size.step();
    EXPECT_EQ(size.text(0), QStringLiteral("real"));
}

TEST_F(Upgrading, VersionIsZeroWhenUnreadableAndMinusOneWhenTheFileDoesNotOpen)
{
    const QString path = dir.filePath(QStringLiteral("v.kvr"));
    // In order: no row, no VERSION column, a Null version, no DBINFO table, a version newer than
    // 13, which is returned as it is, and one too large for the 32-bit result (the limit is
    // 2,147,483,647), which reads as 0.
    const struct {
        const char* sql;
        qint32 version;
    } cases[] = {
        {"CREATE TABLE DBINFO (NAME TEXT, VERSION INTEGER)", 0},
        {"CREATE TABLE DBINFO (NAME TEXT); INSERT INTO DBINFO VALUES ('x')", 0},
        {"CREATE TABLE DBINFO (NAME TEXT, VERSION INTEGER); INSERT INTO DBINFO VALUES ('x', NULL)", 0},
        {"CREATE TABLE OTHER (x)", 0},
        {"CREATE TABLE DBINFO (NAME TEXT, VERSION INTEGER); INSERT INTO DBINFO VALUES ('x', 14)", 14},
        {"CREATE TABLE DBINFO (NAME TEXT, VERSION INTEGER); INSERT INTO DBINFO VALUES ('x', 99999999999)", 0},
    };
    Globals::CurrentCatalogPath = path;
    for (const auto& k : cases) {
        // All cases use the same path, so the file of the case before has to go first.
        QFile::remove(path);
        {
            // The block closes the connection, so the file is complete and free when GetDBVersion
            // opens it.
            Connection c;
            c.create(path);
            c.exec(QString::fromUtf8(k.sql));
        }
        EXPECT_EQ(GetDBVersion(), k.version) << k.sql;
    }

    // A file that does not open: its reason in an error box.
    Globals::PasswordOption = QStringLiteral("not the key");
    {
        ScriptedDialogs boxes;
        boxes.answer(Answer::OK);
        // -1 keeps a file that cannot be opened apart from 0, which stands for a file that opens
        // but has no usable version.
        EXPECT_EQ(GetDBVersion(), -1);
        EXPECT_EQ(boxes.messages(), QStringList{QStringLiteral("Not a valid password.")});
        EXPECT_EQ(boxes.shown().at(0).icon, tarnell::dialogs::Icon::Critical);
    }
    // And the upgrade of such a file fails at its first step, changing nothing.
    const QByteArray before = bytesOf(path);
    ScriptedDialogs boxes;
    // Two boxes are expected, so two answers are queued: the first box gives the reason the
    // compaction failed, the second says that the update stops.
    boxes.answer(Answer::OK).answer(Answer::OK);
    EXPECT_FALSE(UpdateDB(path));
    ASSERT_EQ(boxes.messages().size(), 2);
    EXPECT_TRUE(boxes.messages().at(0).startsWith(QStringLiteral("Error compacting database.\n")));
    EXPECT_EQ(boxes.messages().at(1), QStringLiteral("Error compacting database, unable to continue database-update.\n\n"
                                                     "The database was left as it was before the update."));
    EXPECT_EQ(bytesOf(path), before);
}

TEST_F(Upgrading, ProgressWindowShowsTheFill)
{
    OldCatalogue o;
    o.version = 12;
    o.extraFiles = 1234 - 5; // with the fixed rows: 1234 rows to fill
    const QString path = old(o);

    QStringList bars, captions, explanations;
    QTimer watch;
    // With an interval of 0 the timer fires whenever events are processed. UpdateDB blocks the
    // test, so this lambda sees the window during the upgrade only if the upgrade itself lets
    // events through.
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (frmProgress* w = frmProgress::loaded()) {
            if (!w->PicProgress->text().startsWith(QStringLiteral("Updating File")))
                return; // the copy made before
            // The timer can fire many times between two changes, so a text is recorded only when
            // it differs from the last.
            if (bars.isEmpty() || bars.last() != w->PicProgress->text())
                bars << w->PicProgress->text();
            if (captions.isEmpty())
                captions << w->windowTitle() << (w->isVisible() ? "visible" : "hidden");
            explanations << w->LB1->text();
        }
    });
    // A second watcher for LB2. Unlike the first it does not wait for "Updating File", so it also
    // catches texts shown before the fill begins, such as "Opening data...".
    QStringList shownFiles;
    QTimer files;
    files.setInterval(0);
    QObject::connect(&files, &QTimer::timeout, [&] {
        if (frmProgress* w = frmProgress::loaded(); w && (shownFiles.isEmpty() || shownFiles.last() != w->LB2->text()))
            shownFiles << w->LB2->text();
    });
    watch.start();
    files.start();
    ScriptedDialogs boxes;
    boxes.answer(Answer::OK);
    ASSERT_TRUE(UpdateDB(path));
    watch.stop();
    files.stop();

    ASSERT_FALSE(bars.isEmpty());
    // The first row of 1,234 is 100 / 1234 = 0.081 percent, shown with two decimals. Seeing it at
    // all means that events are processed after the very first row.
    EXPECT_EQ(bars.first(), QStringLiteral("Updating File 001 of 1,234 (0.08% done)"));
    EXPECT_EQ(captions, (QStringList{QStringLiteral("Tarnell - Updating database, please wait..."), QStringLiteral("visible")}));
    EXPECT_TRUE(shownFiles.contains(QStringLiteral("Opening data..."))) << shownFiles.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(explanations.first(),
              QStringLiteral("Updating database \"") + path
                  + QStringLiteral("\". This could take several minutes depending on the amount of files in the "
                                   "database. Please wait until the process has finished."));
    EXPECT_EQ(frmProgress::loaded(), nullptr);
}

TEST_F(Upgrading, TheCopyAndTheTableRebuildsShowProgressAndKeepTheWindowPainting)
{
    OldCatalogue o;
    o.version = 9; // SIZE is rebuilt as a floating-point column
    o.extraFiles = 25000;
    const QString path = old(o);
    // The extra files, the fixed rows and the one row with the long name: all the rows the rebuild
    // has to copy.
    const qint64 rows = 25000 + qint64(std::size(kPathRows)) + 1;

    // Seen only when window messages are processed while the work goes on.
    QStringList bars;
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (frmProgress* w = frmProgress::loaded()) {
            // The label and the bar's text are joined, so one search can check that they were on
            // show together.
            const QString bar = w->LB2->text() + QStringLiteral(" | ") + w->PicProgress->text();
            if (w->isVisible() && (bars.isEmpty() || bars.last() != bar))
                bars << bar;
        }
    });
    watch.start();
    ScriptedDialogs boxes;
    boxes.answer(Answer::OK);
    ASSERT_TRUE(UpdateDB(path));
    watch.stop();

    // Compares beginnings, because the bar adds the percentage after the text, as in "x (0.08%
    // done)".
    const auto seen = [&](const QString& start) {
        return std::any_of(bars.begin(), bars.end(), [&](const QString& b) { return b.startsWith(start); });
    };
    // Measured on the backup, which has the size the catalogue had when it was copied. The
    // catalogue itself has been rebuilt since and may have another size.
    const qint64 copied = QFileInfo(path + QStringLiteral(".bak")).size();
    EXPECT_TRUE(seen(QStringLiteral("Making a copy: ") + path + QStringLiteral(".bak | ") + copyProgressText(0, copied)))
        << bars.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(seen(QStringLiteral("Rebuilding table PATHS | ") + rebuildProgressText(0, rows)))
        << bars.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(rebuildProgressText(20000, 25008), QStringLiteral("Copying row 20,000 of 25,008"));
    EXPECT_EQ(GetDBVersion(), 13);
}

TEST_F(Upgrading, AnUpgradeKilledWhileItCopiesLeavesNoBrokenCopyUnderTheBackupsName)
{
    // A program killed after the first MiB of its copy: no file under the
    // backup's name, and the catalogue as it was; the next upgrade keeps the
    // whole copy as "<file>.bak", and nothing else is beside the catalogue.
    OldCatalogue o;
    o.version = 9;
    // The filler makes the catalogue about 4 MB, so that stopping after 1,048,576 bytes falls well
    // inside the copy.
    o.extraSql << QStringLiteral("CREATE TABLE Filler (Bytes BLOB)")
               << QStringLiteral("INSERT INTO Filler VALUES (randomblob(4000000))");
    const QString path = old(o);
    const QByteArray before = bytesOf(path);
    const auto beside = [&] { return tarnell::test::entriesOf(dir.path()); };
    QString failure;
    // The upgrade runs in a separate process, since it has to be killed in the middle with no
    // chance to clean up after itself.
    ASSERT_TRUE(tarnell::test::killWorkerHalfWay({QStringLiteral("upgrade"), path, QStringLiteral("1048576")}, &failure))
        << failure.toStdString();
    // Holds only if the unfinished copy is written under another name and gets the backup's name
    // once it is complete.
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".bak")));
    EXPECT_EQ(bytesOf(path), before);

    ScriptedDialogs boxes;
    boxes.answer(Answer::OK);
    ASSERT_TRUE(UpdateDB(path));
    EXPECT_TRUE(boxes.messages().at(0).endsWith(QStringLiteral("kept as:\n") + path + QStringLiteral(".bak")));
    EXPECT_EQ(bytesOf(path + QStringLiteral(".bak")), before);
    // The whole folder is listed, so this also shows that the next upgrade removes whatever the
    // killed one left half done.
    EXPECT_EQ(beside(), (QStringList{QStringLiteral("old.kvr"), QStringLiteral("old.kvr.bak")}));
}

// Another program writing the catalogue when the upgrade starts: the upgrade
// cannot have the file, says so and changes nothing, and what the other
// program writes is kept.
TEST_F(Upgrading, ABusyFileIsLeftToItsWriter)
{
    OldCatalogue o;
    o.version = 12;
    const QString path = old(o);
    Connection other;
    other.open(path, tarnell::db::Access::ReadWrite);
    // BEGIN IMMEDIATE takes the write lock at once, and the transaction stays open during the
    // upgrade, which therefore meets a file that is locked with an uncommitted row in it.
    other.exec(QStringLiteral("BEGIN IMMEDIATE; INSERT INTO CDS (Title) VALUES ('written meanwhile')"));
    {
        ScriptedDialogs boxes;
        boxes.answer(Answer::OK).answer(Answer::OK);
        EXPECT_FALSE(UpdateDB(path));
        ASSERT_EQ(boxes.messages().size(), 2);
        EXPECT_EQ(boxes.messages().at(0),
                  QStringLiteral("Error compacting database.\nThe catalogue is in use by another program. Try again later."));
        EXPECT_EQ(boxes.messages().at(1), QStringLiteral("Error compacting database, unable to continue database-update."
                                                         "\n\nThe database was left as it was before the update."));
    }
    // The commit comes after the failed upgrade. Had the upgrade put another file in place of this
    // one, the row would be missing from the count below.
    other.exec(QStringLiteral("COMMIT"));
    other.close();
    Connection c;
    c.open(path, tarnell::db::Access::ReadOnly);
    Statement s = c.prepare(QStringLiteral("SELECT count(*) FROM CDS WHERE Title = 'written meanwhile'"));
    ASSERT_TRUE(s.step());
    EXPECT_EQ(s.integer(0), 1) << "the other program's work is kept";
    EXPECT_EQ(GetDBVersion(), 12);
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("old.kvr*")}, QDir::Files), QStringList{QStringLiteral("old.kvr")});
}

// While the upgrade runs, the program takes no input and no second open of the
// same catalogue gets at the half-upgraded file; the upgrade is not undone.
TEST_F(Upgrading, NothingElseGetsAtTheCatalogueMeanwhile)
{
    OldCatalogue o;
    o.version = 12;
    // Keeps the fill going long enough for the timer to fire while "Updating File" is on show.
    o.extraFiles = 3000;
    const QString path = old(o);

    QWidget other;
    auto* button = new QPushButton(QStringLiteral("Open"), &other);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    other.show();

    int dialogsDuring = 0;
    QString secondOpen;
    bool tried = false;
    QTimer meanwhile;
    meanwhile.setInterval(0);
    QObject::connect(&meanwhile, &QTimer::timeout, [&] {
        frmProgress* w = frmProgress::loaded();
        if (tried || !w || !w->PicProgress->text().startsWith(QStringLiteral("Updating File")))
            return;
        // Set before the clicks and the open, which may let events through, so that the timer
        // cannot start the attempt a second time.
        tried = true;
        dialogsDuring = Globals::OpenDialogCount;
        // Mouse and keyboard are both tried, since either one would press the button if input
        // still reached it.
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::keyClick(button, Qt::Key_Space);
        Connection c;
        // The error is caught here because an exception must not pass through Qt's event handling.
        // Its text is kept and compared after the upgrade.
        try {
            c.open(path, tarnell::db::Access::ReadOnly);
            Statement s = c.prepare(QStringLiteral("SELECT VERSION FROM DBINFO"));
            s.step();
            secondOpen = QStringLiteral("opened at version ") + s.text(0);
        } catch (const tarnell::Error& e) {
            secondOpen = e.description();
        }
    });
    meanwhile.start();
    const int dialogsBefore = Globals::OpenDialogCount;
    ScriptedDialogs boxes;
    boxes.answer(Answer::OK);
    ASSERT_TRUE(UpdateDB(path));
    meanwhile.stop();

    // Without this the checks below could pass although the timer never met the fill.
    ASSERT_TRUE(tried);
    EXPECT_EQ(clicks, 0) << "no input reached another window";
    EXPECT_GT(dialogsDuring, dialogsBefore) << "counts as an open dialog: no scan starts";
    EXPECT_EQ(Globals::OpenDialogCount, dialogsBefore);
    EXPECT_EQ(secondOpen, QStringLiteral("The catalogue is in use by another program. Try again later."));
    EXPECT_EQ(GetDBVersion(), 13);
    // The same click now counts, which proves that the button works and that the 0 above came from
    // blocked input.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1) << "input flows again";
}

TEST(ProgressTexts, CountWithThreeDigitsAndTheLocalesGrouping)
{
    EXPECT_EQ(fillProgressText(1, 1234), QStringLiteral("Updating File 001 of 1,234"));
    // The number is padded with zeros to three digits, and one beyond the total is shown as it is
    // rather than cut down.
    EXPECT_EQ(fillProgressText(12, 5), QStringLiteral("Updating File 012 of 005"));
    EXPECT_EQ(fillProgressText(1000, 1000000), QStringLiteral("Updating File 1,000 of 1,000,000"));
    EXPECT_EQ(progressBarText(100.0f / 1234.0f, QStringLiteral("x")), QStringLiteral("x (0.08% done)"));
    EXPECT_EQ(progressBarText(100.0f, QStringLiteral("x")), QStringLiteral("x (100.00% done)"));
    // Holds the default locale in force before the switch to German, so that the last line can put
    // it back for the tests that follow.
    const QLocale english;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(fillProgressText(7, 1234), QStringLiteral("Updating File 007 of 1.234"));
    EXPECT_EQ(progressBarText(12.5f, QStringLiteral("x")), QStringLiteral("x (12,50% done)"));
    QLocale::setDefault(english);
}

// Draws the bar at 50 percent with a text long enough to cross the middle, then looks for
// near-black pixels on both sides: there must be some beside the bar and none under it.
TEST(ProgressTexts, TheBarTurnsTheTextWhiteWhereItCoversIt)
{
    frmProgress* w = frmProgress::load();
    w->show();
    w->ShowProgress(50.0f, QStringLiteral("Updating File 500 of 1,000 and a few more words to cover the middle"));
    const QImage image = w->PicProgress->image();
    ASSERT_FALSE(image.isNull());
    const int half = image.width() / 2;
    bool darkLeft = false, darkRight = false;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // All three channels have to be below 64, so the grey edges of smoothed letters are
            // not taken for black text.
            const bool dark = c.red() < 64 && c.green() < 64 && c.blue() < 64;
            // The three columns around the middle are left out, as rounding may put the edge of
            // the bar one pixel to either side. At a width of 200 these are columns 99 to 101.
            if (x < half - 1)
                darkLeft = darkLeft || dark;
            else if (x > half + 1)
                darkRight = darkRight || dark;
        }
    }
    EXPECT_FALSE(darkLeft) << "text under the bar is not black";
    EXPECT_TRUE(darkRight) << "text beside the bar is black";
    // The corner pixels lie outside the centred text, so they show the plain fill on the left and
    // the plain background on the right.
    EXPECT_EQ(image.pixelColor(0, 0), ProgressPicture::fillColor());
    EXPECT_EQ(image.pixelColor(image.width() - 1, 0), QColor(Qt::white));
    EXPECT_TRUE(w->PicProgress->text().endsWith(QStringLiteral(" (50.00% done)")));
    // The window is shared through static functions and would otherwise still be loaded when the
    // next test asks for it.
    frmProgress::unload();
    EXPECT_FALSE(frmProgress::ProgressShown());
}
