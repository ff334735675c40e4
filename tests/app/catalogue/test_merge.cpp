// Merging another catalogue: two fixture catalogues merged row for row, the
// byte-exact "import.log", the serial rules, passwords, versions, Cancel at
// the question and between disks, a failure in the middle, and the commands.

#include "tests/app/catalogue/catalogtest.h"
#include "tests/app/catalogue/oldcatalogue.h"

#include "app/catalogue/frmimportdata.h"
#include "app/catalogue/lifecycle.h"
#include "app/catalogue/merge.h"
#include "app/controls/filecopier.h"
#include "platform/core/programend.h"
#include "platform/db/catalogfile.h"
#include "tests/support/heapbytes.h"
#include "tests/support/recorders.h"
#include "tests/support/scripteddialogs.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <functional>

using namespace catalogtest;
using namespace tarnell::catalogue;
using tarnell::db::Connection;
using tarnell::db::Statement;
using tarnell::dialogs::Answer;
using tarnell::dialogs::Icon;
using tarnell::test::RecordingLauncher;
using tarnell::test::ScriptedDialogs;

namespace {

// The expected log and the refusal of older versions spell this version out as 1.0.0, so a change
// here has to be made in those texts too.
const QString kVersion = QStringLiteral("1.0.0");
// The counts are those of fillSource: six disks, three categories plus the Default one that a new
// catalogue already has, and two loaners. A row added to fillSource changes this text.
const QString kQuestion6 = QStringLiteral(
    "READY TO IMPORT:\n----------------------------------------\nMedias (discs):6\nCategories:4\nLoaners:2\n"
    "----------------------------------------\n\nDo you want to continue?");

// The clock is fixed so that the log can be compared byte for byte: 4 March 2025 gives its line
// "DATE: Tuesday, March 4, 2025".
MergeOptions options()
{
    MergeOptions o;
    o.programVersion = kVersion;
    o.now = [] { return QDateTime(QDate(2025, 3, 4), QTime(13, 14, 15)); };
    return o;
}

// Turns each row into one string, its columns joined by '|'. Null and empty text both come out as
// nothing between two bars, so a query that must tell them apart wraps the column in quote(),
// which yields NULL or ''.
QStringList rows(Connection& c, const QString& sql)
{
    QStringList out;
    Statement s = c.prepare(sql);
    while (s.step()) {
        QStringList fields;
        for (int i = 0; i < s.columnCount(); ++i)
            fields << s.text(i);
        out << fields.join(QLatin1Char('|'));
    }
    return out;
}

// Reads the first column of the first row without looking at what step() returned, so it fits only
// queries that are sure to give a row, such as SELECT count(*).
qint64 count(Connection& c, const QString& sql)
{
    Statement s = c.prepare(sql);
    s.step();
    return s.integer(0);
}

// A file that cannot be opened gives "<missing>" and not an empty array, because an empty log and
// no log are different results here: a refused version leaves an empty file.
QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Replaces whatever the file held. ASSERT_TRUE needs a function returning void and leaves only
// this helper when it fails; the calling test runs on.
void putFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A catalogue from the template with its properties row at that version.
QString newSource(const QTemporaryDir& dir, const QString& name, int version = 13)
{
    const QString path = newCatalogue(dir, name);
    Connection c;
    c.open(path, tarnell::db::Access::ReadWrite);
    // The merge reads the source's version from this row. 13 is merged, 12 is refused and 14 is
    // merged as a newer one; without the row the merge stops with "Unable to validate database
    // version!".
    c.prepare(QStringLiteral("INSERT INTO DBINFO (NAME, Created, Description, VERSION) VALUES ('Src', "
                             "'2020-01-01 00:00:00', '', ?)"))
        .bind(1, version)
        .run();
    return path;
}

// The open catalogue: categories Default, Music, Movies; loaners John Smith and
// Jane Roe; disks 40 and 41 (serials 11111 and 22222).
void fillTarget(Connection& c)
{
    // The highest disk number is 41, so merged disks are expected from 42. Serial 11111 is also
    // that of the source's Holiday, which forces a new serial there, and its single PATHS row
    // shows later whether the source's rows got mixed in with it.
    c.exec(QStringLiteral(
        "INSERT INTO CATEGORIES (CatID, CATEGORY) VALUES (2, 'Music'), (3, 'Movies');"
        "INSERT INTO ADDRESSES (LOANERID, FIRSTNAME, LASTNAME) VALUES (1, 'John', 'Smith'), (2, 'Jane', 'Roe');"
        "INSERT INTO CDS (nID, SerialNO, Title, CatID) VALUES (40, 11111, 'Old A', 1), (41, 22222, 'Old B', 1);"
        "INSERT INTO PATHS (SerialNO, Filename, Path, ISFolder, ParentID, RootID) VALUES (11111, '', '\\', -1, -1, 0);"));
}

// The source: six disks (inserted out of their number order), their folder
// and file rows, rows of a serial no disk has, categories and loaners.
void fillSource(Connection& c)
{
    // Each row sets up one rule. 'music' matches Music whatever its case, while 'M%' would match
    // it too if names were compared as patterns. John Doe shares only a first name with John
    // Smith; 'jane ROE' is Jane Roe. Disk 7 goes in first yet must be merged last, after disk 2
    // has taken their common serial 123456. Category 99 does not exist and becomes 1, and loaner
    // -1 ends as Null. Serial 99999 belongs to no disk, so orphan.txt must stay behind.
    c.exec(QStringLiteral(
        "INSERT INTO CATEGORIES (CatID, CATEGORY) VALUES (2, 'music'), (3, 'Children''s'), (4, 'M%');"
        "INSERT INTO ADDRESSES (LOANERID, FIRSTNAME, LASTNAME, PHONE, MOBILEPHONE, CITY) VALUES "
        "  (1, 'John', 'Doe', '', NULL, 'Bern'), (2, 'jane', 'ROE', '555', NULL, NULL);"
        "INSERT INTO CDS (nID, SerialNO, Title, CatID, LOANERID, Description) VALUES "
        "  (7, 123456, 'Backup copy', 1, NULL, 'copy');"
        "INSERT INTO CDS (nID, SerialNO, Title, Description, DiskType, CatID, TotalSize, ItemsCount, Added, LOANERID, "
        "  LOANDATE, RETURNDATE, FILE, FILENAME, LOANERNOTE) VALUES "
        "  (1, 11111, 'Holiday', '', 'CD-ROM', 2, 1000.5, 1, '2024-01-02 03:04:05', 1, '2024-02-03 00:00:00', "
        "   '2024-03-04 00:00:00', x'FFD8FF00E0', 'cover.jpg', 'take care');"
        "INSERT INTO CDS (nID, SerialNO, Title, CatID, LOANERID, FILE) VALUES "
        "  (2, 123456, 'Backup', 3, 2, NULL), (3, 1234, 'Virtual', 99, -1, NULL), (5, -1, 'NoSerial', 4, NULL, NULL),"
        "  (6, -1234, 'Negative', 1, NULL, NULL);"
        "INSERT INTO PATHS (SerialNO, Filename, Path, ISFolder, ParentID, RootID, HasChilds, Note, CreatedDate, "
        "  ModifiedDate, FileVersion, SIZE, TRACKINFO, Keywords, EXT) VALUES "
        "  (11111, '', '\\', -1, -1, 0, -1, NULL, NULL, NULL, NULL, 0, NULL, 'holiday', NULL),"
        "  (11111, '', '\\Pics\\', -1, 0, 1, 0, NULL, '2023-05-06 07:08:09', '2023-05-06 07:08:10', NULL, 0, NULL, "
        "   NULL, NULL),"
        "  (11111, 'beach.jpg', '\\Pics\\', 0, 0, 1, 0, 'A beach', '2023-05-06 07:08:09', '2023-05-06 07:08:11', "
        "   '1.2', 2048, NULL, 'sea', 'jpg'),"
        "  (123456, '', '\\', -1, -1, 0, 0, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL),"
        "  (99999, 'orphan.txt', '\\', 0, 0, 0, 0, NULL, NULL, NULL, NULL, 1, NULL, NULL, 'txt'),"
        "  (123456, 'db.bak', '\\', 0, 0, 0, 0, NULL, NULL, NULL, NULL, 77, NULL, NULL, 'bak'),"
        "  (123456, 'empty.txt', '\\', 0, 0, 0, 0, '', NULL, NULL, NULL, 0, NULL, '', 'txt'),"
        "  (1234, 'TRACK01.cda', '\\', 0, 0, 0, 0, NULL, NULL, NULL, NULL, NULL, '01 Intro - 1:00', NULL, NULL),"
        "  (-1234, '', '\\', -1, -1, 0, 0, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL),"
        "  (-1234, 'n.txt', '\\', 0, 0, 0, 0, 'note', NULL, NULL, NULL, 3, NULL, 'k', 'txt');"));
}

// Records what the merge asks of the main window.
struct Hooks {
    // Names in the order of the calls, with the argument in brackets for InitDrives, so one
    // comparison checks which calls were made, their order and the drive passed.
    QStringList calls;
    // The callbacks capture this object by address, so it must stay where it is for as long as
    // they are installed.
    Hooks()
    {
        Globals::MainWindow.LoadListOfDisks = [this] { calls << QStringLiteral("LoadListOfDisks"); };
        Globals::MainWindow.LoadDatabaseInfo = [this] { calls << QStringLiteral("LoadDatabaseInfo"); };
        Globals::MainWindow.InitDrives = [this](const QString& d) { calls << QStringLiteral("InitDrives(%1)").arg(d); };
    }
    // Clears the callbacks, which would otherwise point to a destroyed object when the next test
    // runs.
    ~Hooks() { Globals::MainWindow = {}; }
};

// The reload expected after a merge that got as far as its progress window, even when it was
// cancelled, refused or failed. "InitDrives()" stands for a call with an empty drive.
const QStringList kReloaded = {QStringLiteral("LoadListOfDisks"), QStringLiteral("LoadDatabaseInfo"),
                               QStringLiteral("InitDrives()")};

// MergeDatabase does not hand out its window and returns only when the merge is over, so timers
// look for it among the top-level widgets while the merge runs. Null means it is not up yet or
// already gone.
frmImportData* progressWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* f = qobject_cast<frmImportData*>(w))
            return f;
    }
    return nullptr;
}

// Each test gets a fresh target, opened as the shared catalogue that db() returns, and a fresh
// source file. The dialogs are scripted: a test queues its answers before the call that asks the
// questions. Members are destroyed in reverse order, so the hooks and dialogs go before the
// temporary folder.
struct Merge : ::testing::Test {
    QTemporaryDir dir;
    QString target;
    QString source;
    ScriptedDialogs dialogs;
    RecordingLauncher launcher;
    Hooks hooks;

    void SetUp() override
    {
        target = newCatalogue(dir);
        // The target has to be the shared catalogue before fillTarget can write through db(), and
        // it is the catalogue MergeDatabase merges into, as only the source's path is passed to
        // it.
        openShared(target);
        fillTarget(db());
        source = newSource(dir, QStringLiteral("source.kvr"));
        Connection c;
        c.open(source, tarnell::db::Access::ReadWrite);
        fillSource(c);
        // The log's path takes no part of this test's folder as an argument, so a log of an
        // earlier test could still be there and would spoil the checks that none was written.
        QFile::remove(MergeLogPath());
        // A global flag set by the Cancel button; left set by an earlier test, it could stop this
        // test's merge.
        Globals::MergeCancelled = false;
    }
    void TearDown() override
    {
        // An answer left over means that an expected question was not asked, so tests need not
        // count the questions themselves to notice a missing one.
        EXPECT_TRUE(dialogs.allAnswered());
        EXPECT_EQ(progressWindow(), nullptr) << "the progress window is gone";
        EXPECT_EQ(Globals::OpenDialogCount, 0);
        resetShared();
    }
    // When there is no log this returns "<missing>", so a failed text check prints that word and
    // shows why.
    QString log() const { return QString::fromUtf8(bytesOf(MergeLogPath())); }
    // Another source catalogue, with the rows the statements add.
    QString sourceWith(const QString& name, const QString& statements)
    {
        const QString path = newSource(dir, name);
        Connection c;
        c.open(path, tarnell::db::Access::ReadWrite);
        c.exec(statements);
        return path;
    }

    // A source of three disks (serials 100001 to 100003, two rows for the
    // first, one for each other) and a category of its own.
    QString threeDisks()
    {
        // The serials have six digits and no target disk has them, so they are kept, and tests
        // find the merged rows under the source's own serials. With nothing in the way the disks
        // become 42, 43 and 44.
        return sourceWith(QStringLiteral("three.kvr"),
                          QStringLiteral("INSERT INTO CATEGORIES (CATEGORY) VALUES ('Games');"
                                         "INSERT INTO CDS (nID, SerialNO, Title, CatID) VALUES (1, 100001, 'One', 1), "
                                         "(2, 100002, 'Two', 1), (3, 100003, 'Three', 1);"
                                         "INSERT INTO PATHS (SerialNO, Filename, Path) VALUES (100001, 'a', '\\'), "
                                         "(100001, 'b', '\\'), (100002, 'c', '\\'), (100003, 'd', '\\');"));
    }
    // Disks from number 42 with the count of the rows under their serial.
    static QStringList disksWithRowCounts(Connection& c)
    {
        // Takes the connection as an argument so that it can also show what another program sees
        // in the middle of a merge. Rows are counted by serial: if two disks shared one, both
        // would show the sum of their rows. Starting at 42 leaves out the target's own 40 and 41.
        return rows(c, QStringLiteral("SELECT nID, SerialNO, Title, (SELECT count(*) FROM PATHS WHERE PATHS.SerialNO "
                                      "= CDS.SerialNO) FROM CDS WHERE nID >= 42 ORDER BY nID"));
    }
    // Merges a source of three disks as a user does who presses Cancel while
    // the second disk's rows are being copied and then goes on; `meanwhile`
    // is another program, on a connection of its own, while "Cancel data
    // import?" waits.
    void mergeGoingOnAfterCancelAtDisk2(const QString& from, const std::function<void(Connection&)>& meanwhile)
    {
        // Runs the callback before the scripted answer is returned, which is just the time in
        // which a user would leave the question open. While this object is in scope the questions
        // come to it and not to the fixture's dialogs, so the answers are queued on it.
        struct WhileAsked : ScriptedDialogs {
            std::function<void()> onCancelQuestion;
            Answer message(const tarnell::dialogs::Message& m) override
            {
                // The question that starts the import passes through here as well; comparing the
                // text keeps the callback for the Cancel question.
                if (m.text == QStringLiteral("Cancel data import?") && onCancelQuestion)
                    onCancelQuestion();
                return ScriptedDialogs::message(m);
            }
        } boxes;
        // A connection of its own on the same file meets the locks of the merge as a separate
        // program would; writing through db() would not show whether the catalogue is held.
        boxes.onCancelQuestion = [&] {
            Connection other;
            other.open(target, tarnell::db::Access::ReadWrite);
            meanwhile(other);
        };
        // The row bar is drawn at a row of the second disk once the bars have
        // waited a while.
        QTimer press;
        // With interval 0 the timer fires whenever the merge lets events be processed, so it gets
        // a look at each such point.
        press.setInterval(0);
        int state = 0;
        QObject::connect(&press, &QTimer::timeout, [&] {
            frmImportData* w = progressWindow();
            // The title alone tells how far the merge is; before the window exists, and at other
            // disks, nothing is done.
            if (!w || w->lbTitle->text() != QStringLiteral("[FILES/PATHS/TRACKINFO] DISK 2 of 3..."))
                return;
            // Two visits are needed to land among the rows. The first one, at the title of disk 2,
            // only sleeps 60 ms so that the bar is due again; the next one comes from drawing that
            // bar while rows are copied, and presses Cancel there.
            if (state == 0) {
                QThread::msleep(60);
                state = 1;
            } else if (state == 1) {
                // Set before the click, because click() runs the question before it returns; a
                // timer event handled meanwhile then finds state 2 and does not press again.
                state = 2;
                w->Command1->click();
            }
        });
        press.start();
        // In "Cancel data import?" OK stops the import and Cancel lets it continue, so this second
        // answer means going on.
        boxes.answer(Answer::OK).answer(Answer::Cancel); // import, then go on
        MergeDatabase(from, nullptr, options());
        press.stop();
        // Guards against a run in which the button was not pressed: without it a merge that simply
        // went through could pass for one that was resumed.
        ASSERT_EQ(state, 2);
        EXPECT_EQ(boxes.messages().value(1), QStringLiteral("Cancel data import?"));
        EXPECT_TRUE(boxes.allAnswered());
    }
    QStringList openedFiles() const
    {
        QStringList out;
        for (const QUrl& u : launcher.opened)
            out << u.toLocalFile();
        return out;
    }
    // quote() is put round the columns where Null and empty text must be told apart, and shows the
    // attachment as hex, X'FFD8FF00E0'. The plain columns show both as nothing, which gives the
    // row of bars at the end of a disk without those values.
    QStringList disks(qint32 from = 42)
    {
        return rows(db(), QStringLiteral("SELECT nID, SerialNO, Title, quote(CatID), quote(LOANERID), quote(FILE), "
                                         "quote(FILENAME), quote(Description), TotalSize, ItemsCount, Added, LOANDATE, "
                                         "LOANERNOTE FROM CDS WHERE nID >= %1 ORDER BY nID")
                              .arg(from));
    }
    // Sorted by path and name, so the order in which the rows were written does not matter. SIZE
    // comes back as a real number: 2048 reads 2048.0, and a Null stays NULL and does not become
    // 0.0.
    QStringList pathsOf(qint64 serial)
    {
        return rows(db(), QStringLiteral("SELECT quote(Filename), Path, ISFolder, ParentID, RootID, HasChilds, "
                                         "quote(Note), CreatedDate, ModifiedDate, quote(FileVersion), quote(SIZE), "
                                         "quote(TRACKINFO), quote(Keywords), quote(EXT) FROM PATHS WHERE SerialNO = "
                                         "%1 ORDER BY Path, Filename")
                              .arg(serial));
    }
};

// The full log for fillSource merged into fillTarget. The texts are compared letter for letter,
// spelling included, so an edit to the program's wording has to be repeated here.
QString expectedLog(const QString& target, const QString& source)
{
    const QString d57(57, QLatin1Char('-'));
    // Disks stand in the order of their source numbers 1, 2, 3, 5, 6, 7 and take 42 to 47. Four of
    // them change serial: 11111 is in the target, 1234 and -1 have fewer than five characters, and
    // the second 123456 was taken by Backup just before. Only added categories and loaners are
    // named, so music and jane ROE are absent.
    const QStringList lines = {
        QStringLiteral("Tarnell Version 1.0.0"),
        d57,
        QStringLiteral("DATA IMPORT MODULE"),
        QStringLiteral("STATUS REPORT"),
        QStringLiteral("DATE: Tuesday, March 4, 2025"),
        d57,
        QStringLiteral("Trying to merge \"%1\" with \"%2\"").arg(target, source),
        QStringLiteral("Checking source database password...OK!"),
        QStringLiteral("Checking source database version...OK!"),
        QStringLiteral("Starting import-engine...."),
        QString(),
        QString(),
        QStringLiteral("IMPORTED CATEGORIES:"),
        d57,
        QStringLiteral("Children's"),
        QStringLiteral("M%"),
        QString(),
        QString(),
        QStringLiteral("IMPORTED LOANERS:"),
        d57,
        QStringLiteral("John Doe"),
        QString(),
        QString(),
        QStringLiteral("IMPORTED DISKS:"),
        d57,
        QStringLiteral("Holiday - From ID:1 to ID:42 - From SERIAL:11111 to SERIAL:42"),
        QStringLiteral("Backup - From ID:2 to ID:43 - From SERIAL:123456 to SERIAL:123456"),
        QStringLiteral("Virtual - From ID:3 to ID:44 - From SERIAL:1234 to SERIAL:44"),
        QStringLiteral("NoSerial - From ID:5 to ID:45 - From SERIAL:-1 to SERIAL:45"),
        QStringLiteral("Negative - From ID:6 to ID:46 - From SERIAL:-1234 to SERIAL:-1234"),
        QStringLiteral("Backup copy - From ID:7 to ID:47 - From SERIAL:123456 to SERIAL:47"),
        QString(),
        QString(),
        QStringLiteral("IMPORTED PATHS/TRACKINFO:"),
        d57,
        QStringLiteral("DISK SERIAL : 42, 3 files/paths/trackinfo(s)."),
        QStringLiteral("DISK SERIAL : 123456, 3 files/paths/trackinfo(s)."),
        QStringLiteral("DISK SERIAL : 44, 1 files/paths/trackinfo(s)."),
        QStringLiteral("DISK SERIAL : 45, 0 files/paths/trackinfo(s)."),
        QStringLiteral("DISK SERIAL : -1234, 2 files/paths/trackinfo(s)."),
        QStringLiteral("DISK SERIAL : 47, 3 files/paths/trackinfo(s)."),
        QString(),
        QString(),
        QStringLiteral("Data Import Engine terminated after successfull import..."),
        QStringLiteral("\"%1\" successfully merged with \"%2\"").arg(target, source),
        QString(),
        QStringLiteral("4 disc's had dublicate serial numbers, and has been translated to virtual serial numbers."),
        QStringLiteral("The following disc's has been asigned a new serial number:"),
        QString(58, QLatin1Char('-')),
        QStringLiteral("FROM SN:11111 - TO SN:42 (Holiday) ID:42"),
        QStringLiteral("FROM SN:1234 - TO SN:44 (Virtual) ID:44"),
        QStringLiteral("FROM SN:-1 - TO SN:45 (NoSerial) ID:45"),
        QStringLiteral("FROM SN:123456 - TO SN:47 (Backup copy) ID:47"),
    };
    // join() puts the line ends between the lines only, so the last one is added by hand: the log
    // ends with CR LF.
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

} // namespace

TEST_F(Merge, TwoCataloguesMergeRowForRowWithTheirLog)
{
    // The only answer needed is the one to the import question; a second question would have no
    // answer queued.
    dialogs.answer(Answer::OK);
    MergeDatabase(source, nullptr, options());

    ASSERT_EQ(dialogs.messages(), QStringList{kQuestion6});
    EXPECT_EQ(dialogs.shown().value(0).icon, Icon::Question);
    EXPECT_EQ(hooks.calls, kReloaded);

    // Categories and loaners: equal names without regard to case are reused,
    // "M%" is a name of its own, and a loaner is known by both names.
    EXPECT_EQ(rows(db(), QStringLiteral("SELECT CatID, CATEGORY FROM CATEGORIES ORDER BY CatID")),
              (QStringList{QStringLiteral("1|Default"), QStringLiteral("2|Music"), QStringLiteral("3|Movies"),
                           QStringLiteral("4|Children's"), QStringLiteral("5|M%")}));
    // A loaner that is matched is not updated: the source gives jane ROE the phone 555, and Jane
    // Roe keeps her Null. John Doe is added as number 3 with his empty phone and Null mobile phone
    // as they were.
    EXPECT_EQ(rows(db(), QStringLiteral("SELECT LOANERID, FIRSTNAME, LASTNAME, quote(PHONE), quote(MOBILEPHONE), "
                                        "quote(CITY) FROM ADDRESSES ORDER BY LOANERID")),
              (QStringList{QStringLiteral("1|John|Smith|NULL|NULL|NULL"), QStringLiteral("2|Jane|Roe|NULL|NULL|NULL"),
                           QStringLiteral("3|John|Doe|''|NULL|'Bern'")}));

    // Disks: numbers from 42 in the order of the source numbers, serials by the
    // rules, categories and loans through the maps (a category the source does
    // not have becomes the default one), the attachment copied, Null and the
    // empty text kept apart.
    EXPECT_EQ(disks(),
              (QStringList{
                  QStringLiteral("42|42|Holiday|2|3|X'FFD8FF00E0'|'cover.jpg'|''|1000.5|1|2024-01-02 03:04:05|"
                                 "2024-02-03 00:00:00|take care"),
                  QStringLiteral("43|123456|Backup|4|2|NULL|NULL|NULL|||||"),
                  QStringLiteral("44|44|Virtual|1|NULL|NULL|NULL|NULL|||||"),
                  QStringLiteral("45|45|NoSerial|5|NULL|NULL|NULL|NULL|||||"),
                  QStringLiteral("46|-1234|Negative|1|NULL|NULL|NULL|NULL|||||"),
                  QStringLiteral("47|47|Backup copy|1|NULL|NULL|NULL|'copy'|||||"),
              }));
    // The target's two disks and the six merged ones, so the merge neither removed a disk nor
    // added one below 42.
    EXPECT_EQ(count(db(), QStringLiteral("SELECT count(*) FROM CDS")), 8);

    // Folder and file rows under the new serials; both disks of 123456 have them.
    EXPECT_EQ(pathsOf(42), (QStringList{
                               QStringLiteral("''|\\|-1|-1|0|-1|NULL|||NULL|0.0|NULL|'holiday'|NULL"),
                               QStringLiteral("''|\\Pics\\|-1|0|1|0|NULL|2023-05-06 07:08:09|2023-05-06 07:08:10|NULL|"
                                              "0.0|NULL|NULL|NULL"),
                               QStringLiteral("'beach.jpg'|\\Pics\\|0|0|1|0|'A beach'|2023-05-06 07:08:09|2023-05-06 "
                                              "07:08:11|'1.2'|2048.0|NULL|'sea'|'jpg'"),
                           }));
    // In the source both disks of serial 123456 point to the same three rows. Once Backup copy has
    // moved to serial 47 it needs a set of its own, so the rows are expected twice.
    const QStringList backup = {
        QStringLiteral("''|\\|-1|-1|0|0|NULL|||NULL|0.0|NULL|NULL|NULL"),
        QStringLiteral("'db.bak'|\\|0|0|0|0|NULL|||NULL|77.0|NULL|NULL|'bak'"),
        QStringLiteral("'empty.txt'|\\|0|0|0|0|''|||NULL|0.0|NULL|''|'txt'"),
    };
    EXPECT_EQ(pathsOf(123456), backup);
    EXPECT_EQ(pathsOf(47), backup);
    EXPECT_EQ(pathsOf(44), QStringList{QStringLiteral("'TRACK01.cda'|\\|0|0|0|0|NULL|||NULL|NULL|'01 Intro - 1:00'|NULL|"
                                                      "NULL")});
    EXPECT_EQ(pathsOf(-1234).size(), 2);
    // NoSerial has serial -1, under which the source holds no rows, so 45 stays empty; 99999 is
    // the serial no source disk has.
    EXPECT_EQ(count(db(), QStringLiteral("SELECT count(*) FROM PATHS WHERE SerialNO IN (45, 99999)")), 0);
    EXPECT_EQ(pathsOf(11111).size(), 1) << "the target's own disk keeps its rows alone";

    EXPECT_EQ(log(), expectedLog(target, source));
    EXPECT_EQ(openedFiles(), QStringList{MergeLogPath()});
    EXPECT_TRUE(QLTModule::FileExists(source)) << "the source is only read";
}

TEST_F(Merge, TheSameSourceTwiceAddsEveryDiskAgainUnderNewNumbers)
{
    dialogs.answer(Answer::OK).answer(Answer::OK);
    MergeDatabase(source, nullptr, options());
    MergeDatabase(source, nullptr, options());

    EXPECT_EQ(count(db(), QStringLiteral("SELECT count(*) FROM CATEGORIES")), 5) << "reused, not added again";
    EXPECT_EQ(count(db(), QStringLiteral("SELECT count(*) FROM ADDRESSES")), 3);
    // In the second run no serial can be kept. 123456 and -1234 were taken by the first run, 11111
    // was there before it, and 1234 and -1 are too short, so all six disks get their number, 48 to
    // 53, as serial.
    EXPECT_EQ(rows(db(), QStringLiteral("SELECT nID, SerialNO FROM CDS WHERE nID >= 48 ORDER BY nID")),
              (QStringList{QStringLiteral("48|48"), QStringLiteral("49|49"), QStringLiteral("50|50"),
                           QStringLiteral("51|51"), QStringLiteral("52|52"), QStringLiteral("53|53")}));
    // 49 is Backup and 53 is Backup copy; each has its own copy of the three rows again.
    EXPECT_EQ(pathsOf(49).size(), 3);
    EXPECT_EQ(pathsOf(53).size(), 3);
    const QString second = log();
    // A heading followed at once by the two blank lines means an empty list: everything was found
    // in the target, so nothing is named as imported.
    EXPECT_TRUE(second.contains(QStringLiteral("IMPORTED CATEGORIES:\r\n") + QString(57, QLatin1Char('-'))
                                + QStringLiteral("\r\n\r\n\r\nIMPORTED LOANERS:\r\n") + QString(57, QLatin1Char('-'))
                                + QStringLiteral("\r\n\r\n\r\nIMPORTED DISKS:")))
        << qPrintable(second);
    // The line end in front of the 6 pins the whole number; without it a count of 16 would match
    // as well.
    EXPECT_TRUE(second.contains(QStringLiteral("\r\n6 disc's had dublicate serial numbers")));
    EXPECT_TRUE(second.endsWith(QStringLiteral("FROM SN:123456 - TO SN:53 (Backup copy) ID:53\r\n")));
}

TEST_F(Merge, ASourceWithAUserPasswordIsAskedForUntilItFits)
{
    tarnell::db::changeCatalogPassword(source, QString(), QStringLiteral("s3cret"));
    // The answers in the order they are used: a wrong password, OK to "Not a valid password!", the
    // right password, then OK to the import.
    dialogs.answerInput(QStringLiteral("wrong")).answer(Answer::OK).answerInput(QStringLiteral("s3cret")).answer(Answer::OK);
    MergeDatabase(source, nullptr, options());

    const auto& shown = dialogs.shown();
    ASSERT_EQ(shown.size(), 4);
    // Password boxes and messages share one list. Entries 0 and 2 are the two password boxes, and
    // the second must start empty again instead of offering the wrong password.
    for (int i : {0, 2}) {
        EXPECT_EQ(shown[i].kind, ScriptedDialogs::Kind::Input);
        EXPECT_EQ(shown[i].text, QStringLiteral("Enter database password:"));
        EXPECT_EQ(shown[i].title, QStringLiteral("Password"));
        EXPECT_TRUE(shown[i].masked);
        EXPECT_EQ(shown[i].maskChar, QLatin1Char('*'));
        EXPECT_EQ(shown[i].defaultText, QString());
    }
    EXPECT_EQ(shown[1].text, QStringLiteral("Not a valid password!"));
    EXPECT_EQ(shown[1].icon, Icon::Exclamation);
    EXPECT_EQ(shown[3].text, kQuestion6);
    EXPECT_EQ(disks().size(), 6);
    // The source's password must stay out of this global option, which belongs to the catalogue
    // that is open.
    EXPECT_TRUE(Globals::PasswordOption.isEmpty()) << "the open catalogue's password is not touched";
}

TEST_F(Merge, GivingUpAtThePasswordOrAFileThatCannotBeOpenedChangesNothing)
{
    tarnell::db::changeCatalogPassword(source, QString(), QStringLiteral("s3cret"));
    // Leaving the password box ends the merge silently: no message follows, which the count of one
    // shown dialog confirms.
    dialogs.cancelInput();
    MergeDatabase(source, nullptr, options());
    EXPECT_EQ(dialogs.shown().size(), 1);
    EXPECT_TRUE(hooks.calls.isEmpty()) << "no progress window, nothing reloaded";

    // Not a wrong password: told once, and no password box.
    putFile(dir.filePath(QStringLiteral("text.kvr")), "just some text");
    dialogs.answer(Answer::OK).answer(Answer::OK);
    MergeDatabase(dir.filePath(QStringLiteral("missing.kvr")), nullptr, options());
    MergeDatabase(dir.filePath(QStringLiteral("text.kvr")), nullptr, options());
    const QStringList texts = dialogs.messages();
    // messages() leaves out the password box shown earlier, so there are two texts, while shown()
    // still has the box at index 0 and the first error at index 1.
    ASSERT_EQ(texts.size(), 2);
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("Could not find file"))) << qPrintable(texts[0]);
    EXPECT_TRUE(texts[0].contains(QStringLiteral("\nCode ")));
    EXPECT_TRUE(texts[1].startsWith(QStringLiteral("Unrecognized database format"))) << qPrintable(texts[1]);
    EXPECT_EQ(dialogs.shown().value(1).icon, Icon::Critical);
    EXPECT_TRUE(disks().isEmpty());
    // SetUp removed the log, so a file here would mean that a source which could not be opened had
    // still started one.
    EXPECT_FALSE(QFile::exists(MergeLogPath()));
}

TEST_F(Merge, TheOpenCatalogueIsRefusedAsItsOwnSourceHoweverItIsNamed)
{
    // A link has another name and path but leads to the same file, so comparing path texts would
    // let it through.
    ASSERT_TRUE(QFile::link(target, dir.filePath(QStringLiteral("alias.kvr"))));
    // A roundabout spelling of the same path: for /tmp/x/discs.kvr it is /tmp/x/./../x/discs.kvr.
    const QString other = QFileInfo(target).absolutePath() + QStringLiteral("/./../") +
                          QFileInfo(QFileInfo(target).absolutePath()).fileName() + QStringLiteral("/discs.kvr");
    dialogs.answer(Answer::OK).answer(Answer::OK).answer(Answer::OK);
    for (const QString& path : {target, dir.filePath(QStringLiteral("alias.kvr")), other})
        MergeDatabase(path, nullptr, options());
    // Every dialog of the three attempts must be this refusal; an import question or a password
    // box among them would fail here.
    for (const auto& s : dialogs.shown()) {
        EXPECT_EQ(s.text, QStringLiteral("You cannot merge a database with it self!"));
        EXPECT_EQ(s.icon, Icon::Critical);
    }
    EXPECT_TRUE(hooks.calls.isEmpty());
    EXPECT_TRUE(disks().isEmpty());

    // Another file whose name differs only in its letters' case is another catalogue.
    EXPECT_FALSE(IsSameCatalogueFile(target, dir.filePath(QStringLiteral("DISCS.kvr"))));
    EXPECT_FALSE(IsSameCatalogueFile(target, source));
}

TEST_F(Merge, OlderOrUnreadableVersionsAreRefusedWithAnEmptyLog)
{
    const QString v12 = dir.filePath(QStringLiteral("v12.kvr"));
    OldCatalogue o;
    o.version = 12;
    writeOldCatalogue(v12, o);
    // An older log is put there first, so the later check proves that the refusal emptied the file
    // and not merely that nothing was in it.
    putFile(MergeLogPath(), "the last merge");
    dialogs.answer(Answer::OK);
    MergeDatabase(v12, nullptr, options());
    EXPECT_EQ(dialogs.messages(),
              QStringList{QStringLiteral("The database you are trying to import from has an invalid version. Please "
                                         "open it with Tarnell 1.0.0 and answer YES to upgrade it!")});
    EXPECT_EQ(dialogs.shown().value(0).icon, Icon::Exclamation);
    // Empty but present: bytesOf would return "<missing>" if the log had been deleted.
    EXPECT_EQ(bytesOf(MergeLogPath()), QByteArray());
    EXPECT_EQ(openedFiles(), QStringList{MergeLogPath()});
    EXPECT_EQ(hooks.calls, kReloaded);
    // Two disks and, below, three categories are what fillTarget left, so the refusal came before
    // anything was written to the catalogue.
    EXPECT_EQ(count(db(), QStringLiteral("SELECT count(*) FROM CDS")), 2);
    EXPECT_EQ(count(db(), QStringLiteral("SELECT count(*) FROM CATEGORIES")), 3);

    // No properties row at all.
    const QString noRow = newCatalogue(dir, QStringLiteral("norow.kvr"));
    dialogs.answer(Answer::OK);
    MergeDatabase(noRow, nullptr, options());
    // The recorder keeps the messages of both merges in this test, so the second refusal is at
    // index 1.
    EXPECT_EQ(dialogs.messages().value(1), QStringLiteral("Error!\nUnable to validate database version!"));
    EXPECT_EQ(count(db(), QStringLiteral("SELECT count(*) FROM CDS")), 2);
}

TEST_F(Merge, ANewerSourceIsMergedWithTheColumnsThisCatalogueKnows)
{
    const QString v14 = newSource(dir, QStringLiteral("v14.kvr"), 14);
    {
        Connection c;
        c.open(v14, tarnell::db::Access::ReadWrite);
        // Rating and Checksum do not exist in the target. The copy therefore has to name the
        // columns both sides have; taking all of the source's columns would fail on these two.
        c.exec(QStringLiteral("ALTER TABLE CDS ADD Rating INTEGER; ALTER TABLE PATHS ADD Checksum TEXT;"
                              "INSERT INTO CDS (nID, SerialNO, Title, CatID, Rating) VALUES (1, 777777, 'New', 1, 5);"
                              "INSERT INTO PATHS (SerialNO, Filename, Path, Checksum) VALUES (777777, 'a', '\\', 'ab');"));
    }
    dialogs.answer(Answer::OK);
    MergeDatabase(v14, nullptr, options());
    EXPECT_EQ(rows(db(), QStringLiteral("SELECT nID, SerialNO, Title FROM CDS WHERE nID = 42")),
              QStringList{QStringLiteral("42|777777|New")});
    EXPECT_EQ(pathsOf(777777).size(), 1);
}

TEST_F(Merge, CancelAtTheQuestionWritesNothing)
{
    putFile(MergeLogPath(), "the last merge");
    dialogs.answer(Answer::Cancel);
    MergeDatabase(source, nullptr, options());
    EXPECT_EQ(dialogs.messages(), QStringList{kQuestion6});
    EXPECT_TRUE(disks().isEmpty());
    EXPECT_EQ(count(db(), QStringLiteral("SELECT count(*) FROM CATEGORIES")), 3);
    // The log is replaced only after the question is answered with OK. This differs from a refused
    // version, where the log is emptied although nothing was merged.
    EXPECT_EQ(bytesOf(MergeLogPath()), QByteArray("the last merge"));
    EXPECT_TRUE(launcher.opened.isEmpty());
    EXPECT_EQ(hooks.calls, kReloaded) << "the clean-up runs: the window closes, the lists reload";
}

TEST_F(Merge, ASourceWithoutDisksMergesItsCategoriesAndLoanersWithoutAsking)
{
    Connection c;
    c.open(source, tarnell::db::Access::ReadWrite);
    // The categories and loaners stay, and so do the PATHS rows, which now belong to no disk.
    c.exec(QStringLiteral("DELETE FROM CDS"));
    c.close();
    MergeDatabase(source, nullptr, options());
    // The question is skipped when there are no disks, so no answer was queued; this also makes
    // sure that no other dialog came up.
    EXPECT_TRUE(dialogs.shown().isEmpty());
    EXPECT_EQ(count(db(), QStringLiteral("SELECT count(*) FROM CATEGORIES")), 5);
    EXPECT_EQ(count(db(), QStringLiteral("SELECT count(*) FROM ADDRESSES")), 3);
    const QString d57(57, QLatin1Char('-'));
    // The log ends right after the success line and one blank line. The part on new serials is
    // left out when no disk was renumbered.
    EXPECT_TRUE(log().endsWith(QStringLiteral("John Doe\r\n\r\n\r\nIMPORTED DISKS:\r\n") + d57
                               + QStringLiteral("\r\n\r\n\r\nIMPORTED PATHS/TRACKINFO:\r\n") + d57
                               + QStringLiteral("\r\n\r\n\r\nData Import Engine terminated after successfull import...\r\n\"")
                               + target + QStringLiteral("\" successfully merged with \"") + source
                               + QStringLiteral("\"\r\n\r\n")))
        << qPrintable(log());
}

TEST_F(Merge, CancelBetweenDisksKeepsTheDisksMergedWithAllTheirRows)
{
    const QString three = threeDisks();
    // The Cancel button, pressed while the window says the second disk is next.
    QTimer press;
    press.setInterval(0);
    bool pressed = false;
    QObject::connect(&press, &QTimer::timeout, [&] {
        frmImportData* w = progressWindow();
        // The flag is set before the click for the same reason as in the helper above: the click
        // runs the question, and the button must be pressed only once.
        if (!pressed && w && w->lbTitle->text() == QStringLiteral("[FILES/PATHS/TRACKINFO] DISK 2 of 3...")) {
            pressed = true;
            w->Command1->click();
        }
    });
    press.start();
    // The first OK starts the import, the second confirms the cancel.
    dialogs.answer(Answer::OK).answer(Answer::OK);
    MergeDatabase(three, nullptr, options());
    press.stop();

    ASSERT_TRUE(pressed);
    EXPECT_EQ(dialogs.messages().value(1), QStringLiteral("Cancel data import?"));
    EXPECT_EQ(dialogs.shown().value(1).icon, Icon::Exclamation);
    EXPECT_EQ(rows(db(), QStringLiteral("SELECT nID, SerialNO, Title FROM CDS WHERE nID >= 42")),
              QStringList{QStringLiteral("42|100001|One")});
    EXPECT_EQ(pathsOf(100001).size(), 2);
    EXPECT_EQ(count(db(), QStringLiteral("SELECT count(*) FROM PATHS WHERE SerialNO IN (100002, 100003)")), 0);
    // Categories are merged before the disks and are kept when the disks are cut short, so Games
    // is there although two disks are not.
    EXPECT_EQ(count(db(), QStringLiteral("SELECT count(*) FROM CATEGORIES WHERE CATEGORY = 'Games'")), 1);
    const QString d57(57, QLatin1Char('-'));
    // The log breaks off after the rows of the finished disk. The closing lines on success are
    // missing, which is how a reader tells a stopped merge from a complete one.
    EXPECT_TRUE(log().endsWith(QStringLiteral("IMPORTED DISKS:\r\n") + d57
                               + QStringLiteral("\r\nOne - From ID:1 to ID:42 - From SERIAL:100001 to SERIAL:100001"
                                                "\r\n\r\n\r\nIMPORTED PATHS/TRACKINFO:\r\n")
                               + d57 + QStringLiteral("\r\nDISK SERIAL : 100001, 2 files/paths/trackinfo(s).\r\n")))
        << qPrintable(log());
    EXPECT_EQ(openedFiles(), QStringList{MergeLogPath()});
}

TEST_F(Merge, WhileCancelIsAskedTheCatalogueIsFreeAndTheDiskInHandIsMergedAgain)
{
    const QString three = sourceWith(
        QStringLiteral("three.kvr"),
        QStringLiteral("INSERT INTO CDS (nID, SerialNO, Title, CatID) VALUES (1, 100001, 'One', 1), "
                       "(2, 100002, 'Two', 1), (3, 100003, 'Three', 1);"
                       "INSERT INTO PATHS (SerialNO, Filename, Path) VALUES (100001, 'a', '\\'), "
                       "(100001, 'b', '\\'), (100002, 'c', '\\'), (100002, 'd', '\\'), (100002, 'e', '\\'), "
                       "(100003, 'f', '\\');"));
    // Another program, while "Cancel data import?" waits: it writes into the
    // catalogue and sees the complete disks only.
    QString written, seen;
    mergeGoingOnAfterCancelAtDisk2(three, [&](Connection& other) {
        // A refused write is kept as text and not thrown through the merge, so the failing check
        // prints the reason, for example that the catalogue is locked.
        try {
            other.exec(QStringLiteral("INSERT INTO CATEGORIES (CATEGORY) VALUES ('Written meanwhile')"));
            written = QStringLiteral("written");
        } catch (const tarnell::Error& e) {
            written = e.description();
        }
        seen = disksWithRowCounts(other).join(QLatin1Char(' '));
    });

    EXPECT_EQ(written.toStdString(), "written") << "the catalogue is not held while the question waits";
    EXPECT_EQ(seen.toStdString(), "42|100001|One|2") << "the first disk complete, nothing of the second";
    // Two has exactly its three rows. If what was written before the question had stayed, the
    // restart from the disk's first row would have given it more.
    EXPECT_EQ(disksWithRowCounts(db()).join(QLatin1Char(' ')).toStdString(),
              "42|100001|One|2 43|100002|Two|3 44|100003|Three|1")
        << "the disk in hand was merged again from its start, once";
    EXPECT_EQ(count(db(), QStringLiteral("SELECT count(*) FROM CATEGORIES WHERE CATEGORY = 'Written meanwhile'")), 1);
    EXPECT_TRUE(log().contains(QStringLiteral("DISK SERIAL : 100002, 3 files/paths/trackinfo(s).\r\n"
                                              "DISK SERIAL : 100003, 1 files/paths/trackinfo(s).")))
        << qPrintable(log());
    EXPECT_TRUE(log().contains(QStringLiteral("Data Import Engine terminated after successfull import...")));
}

// Another program adds a disk while the question waits, under the next number
// and the serial of the merge's disk in hand (the same medium): the merge
// takes each disk's number and serial as it writes it, so no two disks share
// a number or a serial, each keeps its own rows, and the log says where each
// merged disk went.
TEST_F(Merge, ADiskAnotherProgramAddsMeanwhileKeepsItsNumberSerialAndRows)
{
    const QString three = threeDisks();
    QString seen;
    mergeGoingOnAfterCancelAtDisk2(three, [&](Connection& other) {
        other.exec(QStringLiteral("INSERT INTO CDS (nID, SerialNO, Title, CatID) VALUES (43, 100002, 'Theirs', 1);"
                                  "INSERT INTO PATHS (SerialNO, Filename, Path) VALUES (100002, 'theirs.txt', '\\');"));
        seen = disksWithRowCounts(other).join(QLatin1Char(' '));
    });

    // Shows that the other disk really went in while the question waited and took 43, the number
    // the merge would have used next; the checks below mean nothing otherwise.
    ASSERT_EQ(seen.toStdString(), "42|100001|One|2 43|100002|Theirs|1");
    // Two finds number 43 in use and gets 44, and as serial 100002 is now in use as well, it takes
    // 44 for that too. Three follows as 45 and keeps 100003, which is still free.
    EXPECT_EQ(disksWithRowCounts(db()).join(QLatin1Char(' ')).toStdString(),
              "42|100001|One|2 43|100002|Theirs|1 44|44|Two|1 45|100003|Three|1");
    // Sorted by serial, 44 comes first: 'c' is the row of Two, and 'theirs.txt' is alone under
    // 100002, so neither disk got the other's row.
    EXPECT_EQ(rows(db(), QStringLiteral("SELECT Filename FROM PATHS WHERE SerialNO IN (100002, 44) ORDER BY SerialNO")),
              (QStringList{QStringLiteral("c"), QStringLiteral("theirs.txt")}));
    const QString text = log();
    EXPECT_TRUE(text.contains(QStringLiteral("\r\nOne - From ID:1 to ID:42 - From SERIAL:100001 to SERIAL:100001\r\n"
                                             "Two - From ID:2 to ID:44 - From SERIAL:100002 to SERIAL:44\r\n"
                                             "Three - From ID:3 to ID:45 - From SERIAL:100003 to SERIAL:100003\r\n")))
        << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("DISK SERIAL : 100001, 2 files/paths/trackinfo(s).\r\n"
                                             "DISK SERIAL : 44, 1 files/paths/trackinfo(s).\r\n"
                                             "DISK SERIAL : 100003, 1 files/paths/trackinfo(s).\r\n")))
        << qPrintable(text);
    EXPECT_TRUE(text.endsWith(QStringLiteral("1 disc's had dublicate serial numbers, and has been translated to virtual "
                                             "serial numbers.\r\nThe following disc's has been asigned a new serial "
                                             "number:\r\n")
                              + QString(58, QLatin1Char('-')) + QStringLiteral("\r\nFROM SN:100002 - TO SN:44 (Two) ID:44\r\n")))
        << qPrintable(text);
}

// A disk that takes its new number as its serial takes a serial no disk has:
// the number when it is free, else the next free one above it. A disk of the
// target may hold that number as a real serial of few digits, or another
// program may add one with it meanwhile; two disks of one serial would each
// show the other's rows.
TEST_F(Merge, ARenumberedDiskTakesASerialNoDiskHas)
{
    // Hides the fixture's source of the same name. Serial 7 has fewer than five characters, so
    // Three is renumbered in both cases.
    const QString source = sourceWith(
        QStringLiteral("small.kvr"),
        QStringLiteral("INSERT INTO CDS (nID, SerialNO, Title, CatID) VALUES (1, 100001, 'One', 1), "
                       "(2, 100002, 'Two', 1), (3, 7, 'Three', 1);"
                       "INSERT INTO PATHS (SerialNO, Filename, Path) VALUES (100001, 'a', '\\'), "
                       "(100002, 'b', '\\'), (7, 'c', '\\');"));
    // Writes the disks first and then one row, named after its title, for each of these disks
    // whose serial has no rows yet. The rows are built by reading the disks back, so the order of
    // the two statements matters.
    const auto add = [](Connection& c, const char* disks) {
        c.exec(QStringLiteral("INSERT INTO CDS (nID, SerialNO, Title, CatID) VALUES %1;").arg(QLatin1String(disks)));
        c.exec(QStringLiteral("INSERT INTO PATHS (SerialNO, Filename, Path) SELECT SerialNO, Title || '.txt', '\\' "
                              "FROM CDS WHERE Title LIKE 'Theirs%' AND SerialNO NOT IN (SELECT SerialNO FROM PATHS)"));
    };
    // In the first case Three gets number 44, but serials 44 and 45 are in use, so it takes 46. In
    // the second, number 43 is gone: Two becomes 44, finds 100002 and 44 in use and takes 45;
    // Three becomes 45, finds that serial just given to Two and takes 46.
    const struct {
        const char* what;
        const char* before;    // disks of the target from the start
        const char* meanwhile; // disks another program adds while the question waits
        const char* merged;    // nID|SerialNO|Title of the merged disks
        QStringList renumbered; // the log's lines of them
    } cases[] = {
        {"small real serials of the target", "(10, 44, 'Theirs 44', 1), (11, 45, 'Theirs 45', 1)", nullptr,
         "42|100001|One 43|100002|Two 44|46|Three", {"FROM SN:7 - TO SN:46 (Three) ID:44"}},
        {"added meanwhile", nullptr, "(43, 100002, 'Theirs', 1), (12, 44, 'Theirs 44', 1)",
         "42|100001|One 44|45|Two 45|46|Three",
         {"FROM SN:100002 - TO SN:45 (Two) ID:44", "FROM SN:7 - TO SN:46 (Three) ID:45"}},
    };
    const auto listed = [this](const char* sql) {
        return rows(db(), QString::fromLatin1(sql)).join(QLatin1Char(' ')).toStdString();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // AND binds tighter than OR, so this removes numbers 10 to 39 and those from 42 up, and
        // keeps the target's 40 and 41. All rows go, which also empties those two disks.
        db().exec(QStringLiteral("DELETE FROM CDS WHERE nID >= 10 AND nID < 40 OR nID >= 42; DELETE FROM PATHS"));
        QFile::remove(MergeLogPath());
        if (c.before)
            add(db(), c.before);
        if (c.meanwhile) {
            // The helper queues its own answers for the import and the Cancel question; only the
            // plain merge in the other branch uses the fixture's dialogs.
            mergeGoingOnAfterCancelAtDisk2(source, [&](Connection& other) { add(other, c.meanwhile); });
        } else {
            dialogs.answer(Answer::OK);
            MergeDatabase(source, nullptr, options());
        }
        EXPECT_EQ(listed("SELECT nID, SerialNO, Title FROM CDS WHERE nID >= 42 AND Title NOT LIKE 'Theirs%' "
                         "ORDER BY nID"),
                  c.merged);
        // Covers the whole catalogue, the target's and the other program's disks included, since a
        // clash may be with any of them.
        EXPECT_EQ(listed("SELECT SerialNO FROM CDS GROUP BY SerialNO HAVING count(*) > 1"), "") << "a shared serial";
        EXPECT_EQ(listed("SELECT nID FROM CDS GROUP BY nID HAVING count(*) > 1"), "") << "a shared number";
        // Each disk has its own rows: one each.
        EXPECT_EQ(listed("SELECT Title FROM CDS WHERE (SELECT count(*) FROM PATHS WHERE PATHS.SerialNO = "
                         "CDS.SerialNO) <> 1 AND (nID >= 42 OR Title LIKE 'Theirs%')"),
                  "");
        const QString text = log();
        for (const QString& line : c.renumbered)
            EXPECT_TRUE(text.contains(QStringLiteral("\r\n") + line + QStringLiteral("\r\n"))) << qPrintable(text);
    }
}

// Rows no disk owns (a scan whose disk another program deleted, a tool that
// deleted a disk's row alone) may carry the serial a merged disk keeps or the
// number a renumbered one takes as its serial: they go before the disk is
// written, so each disk shows its own rows and counts what it shows. Rows of
// a serial no merged disk takes are not looked at.
TEST_F(Merge, ADiskTakesItsSerialWithoutTheRowsNoDiskOwned)
{
    const QString from = sourceWith(
        QStringLiteral("strays.kvr"),
        QStringLiteral("INSERT INTO CDS (nID, SerialNO, Title, CatID) VALUES (1, 100001, 'One', 1), (2, 7, 'Small', 1);"
                       "INSERT INTO PATHS (SerialNO, Filename, Path) VALUES (100001, 'a', '\\'), (7, 'b', '\\');"));
    // One stray for each possibility: 100001 is a serial that is kept, 43 is the number Small will
    // get and then use as its serial, and 55555 is taken by no merged disk and must survive.
    db().exec(QStringLiteral("INSERT INTO PATHS (SerialNO, Filename, Path) VALUES (100001, 'stray.txt', '\\'), "
                             "(43, 'stray too.txt', '\\'), (55555, 'elsewhere.txt', '\\')"));
    dialogs.answer(Answer::OK);
    MergeDatabase(from, nullptr, options());
    const auto listed = [](const QStringList& rows) { return rows.join(QLatin1Char(' ')).toStdString(); };
    // A count of 2 for either disk would mean that its stray row was still there and shown as one
    // of its own.
    EXPECT_EQ(listed(disksWithRowCounts(db())), "42|100001|One|1 43|43|Small|1");
    // Leaves out 11111, the row of the target's own disk. The merged files 'a' and 'b' have
    // replaced the strays under their serials, and elsewhere.txt is untouched.
    EXPECT_EQ(listed(rows(db(), QStringLiteral("SELECT SerialNO, Filename FROM PATHS WHERE SerialNO <> 11111 ORDER BY "
                                               "SerialNO"))),
              "43|b 55555|elsewhere.txt 100001|a");
    EXPECT_TRUE(log().contains(QStringLiteral("DISK SERIAL : 100001, 1 files/paths/trackinfo(s).\r\n"
                                              "DISK SERIAL : 43, 1 files/paths/trackinfo(s).\r\n")))
        << qPrintable(log());
}

// Disks whose category the target does not have take the default category 1,
// which the merge adds (with its usual name) when the target lacks it, from
// the start or because another program deleted it while the question waited.
// The log says so; every disk is then listed.
TEST_F(Merge, TheDefaultCategoryIsAddedWhenTheTargetLacksIt)
{
    // Three ways to end up in category 1: the source says 1, it says Null, or it names a category
    // 99 that it does not have.
    const QString source = sourceWith(
        QStringLiteral("uncategorised.kvr"),
        QStringLiteral("INSERT INTO CDS (nID, SerialNO, Title, CatID) VALUES (1, 100001, 'Default one', 1), "
                       "(2, 100002, 'None', NULL), (3, 100003, 'Unknown', 99);"
                       "INSERT INTO PATHS (SerialNO, Filename, Path) VALUES (100001, 'a', '\\'), "
                       "(100001, 'b', '\\'), (100002, 'c', '\\'), (100003, 'd', '\\');"));
    const QString line = QStringLiteral("\r\nDefault - ID:1, the default category this catalogue lacked\r\n");
    const struct {
        const char* what;
        bool lacksItFromTheStart;
    } cases[] = {{"lacking it from the start", true}, {"deleted while the question waited", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Reassigns the fixture's target, because the helper opens its second connection on that
        // path; a file for each case keeps the first case's changes out of the second.
        target = newCatalogue(dir, QString::fromLatin1(c.what) + QStringLiteral(".kvr"));
        openShared(target);
        fillTarget(db());
        if (c.lacksItFromTheStart)
            db().exec(QStringLiteral("DELETE FROM CATEGORIES WHERE CatID = 1"));
        // In the first case this does nothing and the question merely interrupts the merge. In the
        // second the category disappears after disk 42 was already written with it, so it has to
        // be looked for again when the merge goes on.
        mergeGoingOnAfterCancelAtDisk2(source, [&](Connection& other) {
            if (!c.lacksItFromTheStart)
                other.exec(QStringLiteral("DELETE FROM CATEGORIES WHERE CatID = 1"));
        });

        // The condition finds number 1 or the name Default, so a second Default under another
        // number would show up as an extra row.
        EXPECT_EQ(rows(db(), QStringLiteral("SELECT CatID, CATEGORY FROM CATEGORIES WHERE CatID = 1 OR CATEGORY = "
                                            "'Default'")),
                  QStringList{QStringLiteral("1|Default")});
        EXPECT_EQ(rows(db(), QStringLiteral("SELECT CDS.nID, CATEGORIES.CatID FROM CDS JOIN CATEGORIES USING (CatID) "
                                            "WHERE nID >= 42 ORDER BY nID")),
                  (QStringList{QStringLiteral("42|1"), QStringLiteral("43|1"), QStringLiteral("44|1")}));
        // The join drops disks whose category does not exist. Five are the target's own two, which
        // are in category 1 as well, and the three merged ones.
        EXPECT_EQ(count(db(), QStringLiteral("SELECT count(*) FROM CDS JOIN CATEGORIES USING (CatID)")), 5)
            << "the target's own disks are listed again too";
        const QString text = log();
        // Exactly one line, although three disks need the category.
        EXPECT_EQ(text.count(line), 1) << qPrintable(text);
        EXPECT_TRUE(text.contains(QStringLiteral("Data Import Engine terminated after successfull import...")));
        resetShared();
    }
}

// The program asked to end (logout, a signal) while the second disk is next:
// the merge stops as Cancel stops it, without asking, keeps the first disk
// with its rows, writes its log and opens nothing.
TEST_F(Merge, TheProgramsEndStopsTheMergeAsCancelDoes)
{
    const QString three = threeDisks();
    QTimer end;
    end.setInterval(0);
    QObject::connect(&end, &QTimer::timeout, [&] {
        frmImportData* w = progressWindow();
        // Asking only while no request is pending keeps the timer from repeating it each time it
        // fires during the rest of the merge.
        if (!tarnell::programend::requested() && w
            && w->lbTitle->text() == QStringLiteral("[FILES/PATHS/TRACKINFO] DISK 2 of 3..."))
            tarnell::programend::request();
    });
    end.start();
    dialogs.answer(Answer::OK);
    MergeDatabase(three, nullptr, options());
    end.stop();
    // Read before the reset, which clears it. The reset comes before the first ASSERT, because a
    // failed one leaves the test and the request would then still stand for the tests that follow.
    const bool ended = tarnell::programend::requested();
    tarnell::programend::resetForTests();

    ASSERT_TRUE(ended);
    EXPECT_EQ(dialogs.shown().size(), 1) << "no Cancel question";
    EXPECT_EQ(rows(db(), QStringLiteral("SELECT nID, SerialNO, Title FROM CDS WHERE nID >= 42")),
              QStringList{QStringLiteral("42|100001|One")});
    EXPECT_EQ(pathsOf(100001).size(), 2);
    EXPECT_EQ(count(db(), QStringLiteral("SELECT count(*) FROM PATHS WHERE SerialNO IN (100002, 100003)")), 0);
    EXPECT_TRUE(log().endsWith(QStringLiteral("DISK SERIAL : 100001, 2 files/paths/trackinfo(s).\r\n"))) << qPrintable(log());
    EXPECT_TRUE(launcher.opened.isEmpty()) << "nobody is there to read the log";
    // SQLite's own check of the file: "ok" as the single row means that stopping midway left no
    // damaged page or index.
    EXPECT_EQ(rows(db(), QStringLiteral("PRAGMA integrity_check")), QStringList{QStringLiteral("ok")});
}

TEST_F(Merge, AFailureKeepsTheCompleteDisksAndNeverADiskWithoutItsRows)
{
    // The second row of the disk that keeps serial 123456 cannot be written.
    db().exec(QStringLiteral("CREATE TEMP TRIGGER refuse BEFORE INSERT ON PATHS WHEN NEW.SerialNO = 123456 AND "
                             "NEW.Filename = 'db.bak' BEGIN SELECT RAISE(ABORT, 'no room for db.bak'); END"));
    // One OK for the import and one for the error message.
    dialogs.answer(Answer::OK).answer(Answer::OK);
    MergeDatabase(source, nullptr, options());

    const QStringList texts = dialogs.messages();
    ASSERT_EQ(texts.size(), 2);
    EXPECT_TRUE(texts[1].startsWith(QStringLiteral("no room for db.bak\nCode "))) << qPrintable(texts[1]);
    EXPECT_EQ(dialogs.shown().value(1).icon, Icon::Critical);
    // Disks are worked in the order of their numbers: Holiday came before
    // Backup (serial 123456), which is not there at all, nor any disk after it.
    EXPECT_EQ(rows(db(), QStringLiteral("SELECT nID FROM CDS WHERE nID >= 42 ORDER BY nID")),
              QStringList{QStringLiteral("42")});
    // The root folder row of 123456 comes before db.bak in the source, so a merge that kept what
    // it had written so far would leave it here.
    EXPECT_EQ(pathsOf(123456), QStringList());
    EXPECT_EQ(pathsOf(42).size(), 3);
    const QString text = log();
    // The log names only disks that are in the catalogue. Backup was in hand when the write
    // failed, and neither it nor a later disk may be listed.
    EXPECT_TRUE(text.contains(QStringLiteral("IMPORTED DISKS:\r\n") + QString(57, QLatin1Char('-'))
                              + QStringLiteral("\r\nHoliday - From ID:1 to ID:42 - From SERIAL:11111 to SERIAL:42\r\n"
                                               "\r\n\r\nIMPORTED PATHS/TRACKINFO:")))
        << qPrintable(text);
    EXPECT_FALSE(text.contains(QStringLiteral("Backup"))) << qPrintable(text);
    EXPECT_FALSE(text.contains(QStringLiteral("Virtual"))) << qPrintable(text);
    EXPECT_FALSE(text.contains(QStringLiteral("terminated")));
    EXPECT_EQ(hooks.calls, kReloaded);
}

// A disk is merged with all its rows or not at all, and what that costs in
// memory does not grow with the disk: 300,000 rows are merged within a few
// megabytes, however many rows the disk holds.
TEST_F(Merge, OneDiskOfManyRowsIsMergedInLittleMemory)
{
    constexpr int kRows = 300000;
    // The recursive query counts from 1 to kRows inside SQLite, so the test builds the source
    // without holding its rows in memory.
    const QString big = sourceWith(
        QStringLiteral("big.kvr"),
        QStringLiteral("INSERT INTO CDS (nID, SerialNO, Title, CatID) VALUES (1, 555555, 'Big', 1);"
                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                       "INSERT INTO PATHS (SerialNO, Filename, Path, ISFolder, ParentID, RootID, SIZE, CreatedDate) "
                       "SELECT 555555, 'track ' || i || '.mp3', '\\Folder ' || (i % 100) || '\\', 0, 0, 1 + i % 100, "
                       "i * 7, '2024-01-02 03:04:05' FROM n;")
            .arg(kRows));
    dialogs.answer(Answer::OK);
    // Measuring starts here, after the source was built, and stops before the checks, so the peak
    // is that of the merge alone.
    testsupport::HeapPeak peak;
    MergeDatabase(big, nullptr, options());
    const std::size_t bytes = peak.stop();

    EXPECT_EQ(count(db(), QStringLiteral("SELECT count(*) FROM PATHS WHERE SerialNO = 555555")), kRows);
    EXPECT_TRUE(log().contains(QStringLiteral("DISK SERIAL : 555555, 300000 files/paths/trackinfo(s).")));
    // 24 MB is about 84 bytes for each of the 300,000 rows, so a merge that gathered all rows with
    // their names, paths and dates before writing would go over it.
    EXPECT_LT(bytes, std::size_t(24) << 20) << "peak heap " << (bytes >> 20) << " MB for " << kRows << " rows";
}

// A row the catalogue refuses half-way through one of the statements that
// write a disk's rows many at a time: the rows that statement wrote before it
// go with the rest of the disk, which is not there at all.
TEST_F(Merge, ARowTheCatalogueRefusesTakesItsWholeDiskWithIt)
{
    const QString refused = newSource(dir, QStringLiteral("refused.kvr"));
    {
        Connection c;
        c.open(refused, tarnell::db::Access::ReadWrite);
        // Another tool's catalogue, whose rules let a name run past this one's.
        c.exec(QStringLiteral(
            "PRAGMA ignore_check_constraints = 1;"
            "INSERT INTO CDS (nID, SerialNO, Title, CatID) VALUES (1, 600001, 'Kept', 1), (2, 600002, 'Refused', 1);"
            "INSERT INTO PATHS (SerialNO, Filename, Path) VALUES (600001, 'a', '\\');"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100) "
            "INSERT INTO PATHS (SerialNO, Filename, Path) SELECT 600002, CASE WHEN i = 70 THEN printf('%.600c', 'x') "
            "ELSE 'f' || i END, '\\' FROM n"));
    }
    dialogs.answer(Answer::OK).answer(Answer::OK);
    MergeDatabase(refused, nullptr, options());
    // The import question and one error; the disk that failed is not tried a second time.
    ASSERT_EQ(dialogs.messages().size(), 2);
    EXPECT_TRUE(dialogs.messages()[1].startsWith(QStringLiteral("The value is too long for the field")))
        << qPrintable(dialogs.messages()[1]);
    EXPECT_EQ(disksWithRowCounts(db()), QStringList{QStringLiteral("42|600001|Kept|1")});
    // The names f1 to f69 stand before the long one at 70. Looking for them under any serial also
    // catches rows left behind under a new one.
    EXPECT_EQ(count(db(), QStringLiteral("SELECT count(*) FROM PATHS WHERE Filename GLOB 'f*' OR SerialNO = 600002")), 0);
}

TEST(MergeRules, SerialNumbersAreKeptOrReplacedByTheNewDiskNumber)
{
    struct Case {
        std::optional<qint64> serial;
        bool taken; // a target disk has it (one merged before it too)
        qint64 expected;
        // Tells whether the number was used as the serial, not whether the value changed: a short
        // serial 16 on disk 16 counts as renumbered though it stays 16.
        bool renumbered;
        const char* why;
    };
    // Disks get 10, 11, 12 ...
    const std::vector<Case> cases = {
        {123456, false, 123456, false, "a volume's serial nobody has"},
        {55555, true, 11, true, "a target disk has it"},
        {1234, false, 12, true, "four characters: a disk number"},
        {-1, false, 13, true, "no serial"},
        {-1234, false, -1234, false, "five characters with the sign"},
        {std::nullopt, false, 15, true, "Null"},
        {16, false, 16, true, "a short serial equal to its new number"},
        {2147483647, false, 2147483647, false, "the largest"},
        {-2147483647 - 1, false, -2147483647 - 1, false, "the smallest"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SourceDisk d;
        d.rowid = qint64(i);
        d.serial = cases[i].serial;
        const PlannedDisk p = PlanDisk(d, qint64(10 + i), cases[i].taken);
        EXPECT_EQ(p.newNID, qint32(10 + i)) << cases[i].why;
        EXPECT_EQ(p.newSerial, cases[i].expected) << cases[i].why;
        EXPECT_EQ(p.renumbered, cases[i].renumbered) << cases[i].why;
    }
    // 2147483648 is one more than a signed 32-bit number can hold. Such a disk number is refused
    // with an error and not cut down to a wrong one.
    EXPECT_THROW(PlanDisk(SourceDisk{}, qint64(2147483647) + 1, false), tarnell::Error) << "numbers past the 32-bit range";
}

TEST(MergeRules, TheSummaryCountsChangedSerialsAndListsEveryRenumberedDisk)
{
    MergeReport r;
    r.programVersion = kVersion;
    r.date = QDate(2025, 3, 4);
    r.targetPath = QStringLiteral("/t.kvr");
    r.sourcePath = QStringLiteral("/s.kvr");
    r.stage = MergeReport::Stage::Done;
    const auto disk = [](int position, const char* title, qint64 oldSerial, qint32 nid, qint64 newSerial) {
        MergeReport::Disk d;
        d.position = position;
        d.title = QString::fromLatin1(title);
        d.sourceNID = position + 1;
        d.sourceSerial = oldSerial;
        d.newNID = nid;
        d.newSerial = newSerial;
        // Stands in for the rule of PlanDisk with values picked to fit: 98765 on disk 16 is kept,
        // while 17 on 17 and 18 on 18 are renumbered.
        d.renumbered = newSerial == nid;
        return d;
    };
    // Entered in the order they were worked; the log keeps the source's order.
    r.disks = {disk(1, "Same", 17, 17, 17), disk(0, "Kept", 98765, 16, 98765), disk(2, "Moved", 9, 18, 18)};
    const QString log = BuildMergeLog(r);
    EXPECT_TRUE(log.contains(QStringLiteral("Kept - From ID:1 to ID:16 - From SERIAL:98765 to SERIAL:98765\r\n"
                                            "Same - From ID:2 to ID:17")));
    // The count and the list differ on purpose: only 9 to 18 changed its value, so the count is 1,
    // but Same took its number as serial too and is listed with 17 to 17.
    EXPECT_TRUE(log.endsWith(QStringLiteral("\r\n1 disc's had dublicate serial numbers, and has been translated to "
                                            "virtual serial numbers.\r\nThe following disc's has been asigned a new "
                                            "serial number:\r\n")
                             + QString(58, QLatin1Char('-'))
                             + QStringLiteral("\r\nFROM SN:17 - TO SN:17 (Same) ID:17\r\nFROM SN:9 - TO SN:18 (Moved) "
                                              "ID:18\r\n")))
        << qPrintable(log);

    // A disk whose new number equals its old serial alone: listed nowhere.
    r.disks = {disk(0, "Same", 17, 17, 17)};
    // With no serial changed the count is 0, and the whole part is dropped, including the line
    // that Same had above.
    EXPECT_TRUE(BuildMergeLog(r).endsWith(QStringLiteral(" successfully merged with \"/s.kvr\"\r\n\r\n")));
    r.stage = MergeReport::Stage::None;
    // A report that reached no stage gives an empty text, without even the heading.
    EXPECT_EQ(BuildMergeLog(r), QString());
}

TEST(MergeRules, BarsShowWholePercentsRoundedHalfToEven)
{
    const auto steps = [](qint64 total) {
        QList<int> out;
        for (qint64 k = 1; k <= total; ++k)
            out << MergePercent(k, total);
        return out;
    };
    EXPECT_EQ(steps(3), (QList<int>{33, 67, 100}));
    // Eighths hit the halves: 12.5 goes to 12 and 62.5 to 62, but 37.5 goes to 38 and 87.5 to 88,
    // each to the even neighbour.
    EXPECT_EQ(steps(8), (QList<int>{12, 25, 38, 50, 62, 75, 88, 100}));
    // A total of 0 gives 0 instead of a division by zero, and a position past the total stays at
    // 100.
    EXPECT_EQ(MergePercent(1, 0), 0);
    EXPECT_EQ(MergePercent(5, 4), 100);
}

// --- the commands and the window -----------------------------------------------------------

TEST_F(Merge, TheMenuCommandWarnsAsksForTheFileAndRemembersItsFolder)
{
    Globals::LastDir = QStringLiteral("/somewhere/");
    // Two ways out before a source is chosen: Cancel at the warning, then OK at the warning and an
    // empty file name, which is what a cancelled file dialog returns.
    dialogs.answer(Answer::Cancel);
    mnuMerge_Click(nullptr, options());
    dialogs.answer(Answer::OK).answerFile(QString());
    mnuMerge_Click(nullptr, options());
    EXPECT_TRUE(hooks.calls.isEmpty());
    // Leaving the file dialog without a file must not change the remembered folder; the third run
    // still starts in it.
    EXPECT_EQ(Globals::LastDir, QStringLiteral("/somewhere/"));

    dialogs.answer(Answer::OK).answerFile(source).answer(Answer::OK);
    mnuMerge_Click(nullptr, options());
    const auto& shown = dialogs.shown();
    // One dialog from the first run, two from the second and three from the third. Index 2 is
    // therefore the file dialog that was cancelled, and index 5 the import question.
    ASSERT_EQ(shown.size(), 6);
    EXPECT_EQ(shown[0].text, QStringLiteral("WARNING!\nImporting data could corrupt your database.\nYou should always "
                                            "make a backup of your database, before importing data to it!\n\nDo you "
                                            "want to continue?"));
    EXPECT_EQ(shown[0].icon, Icon::Exclamation);
    EXPECT_EQ(shown[0].buttons, tarnell::dialogs::Buttons::OKCancel);
    EXPECT_EQ(shown[2].kind, ScriptedDialogs::Kind::File);
    EXPECT_EQ(shown[2].file.filter, QStringLiteral("Tarnell Database (.kvr)|*.kvr"));
    EXPECT_EQ(shown[2].file.title, QStringLiteral("Open database to merge with:"));
    EXPECT_EQ(shown[2].file.initialDir, QStringLiteral("/somewhere/"));
    EXPECT_FALSE(shown[2].file.save);
    EXPECT_EQ(shown[5].text, kQuestion6);
    // The remembered folder is that of the chosen file, with a slash at its end.
    EXPECT_EQ(Globals::LastDir, dir.path() + QLatin1Char('/'));
    EXPECT_EQ(disks().size(), 6);
    // The fixture does not restore this global, so the test clears it for those that follow.
    Globals::LastDir.clear();
}

TEST_F(Merge, ShowingTheLastLogOpensItOrSaysThereIsNone)
{
    dialogs.answer(Answer::OK);
    mnuShowMergeLog_Click(nullptr);
    EXPECT_EQ(dialogs.messages(), QStringList{QStringLiteral("There is no import log.")});
    EXPECT_EQ(dialogs.shown().value(0).icon, Icon::Exclamation);
    putFile(MergeLogPath(), "x");
    // No answer is queued for this call, as the log now exists and is opened without a message.
    mnuShowMergeLog_Click(nullptr);
    EXPECT_EQ(openedFiles(), QStringList{MergeLogPath()});
}

TEST_F(Merge, TheProgressWindowAsksBeforeItCancelsAndKeepsOutOfTheWay)
{
    // Used on its own, without a merge. It lives on the stack, so it is gone before TearDown
    // checks that no progress window is left.
    frmImportData w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Import Data"));
    EXPECT_EQ(w.Label1->text(), QStringLiteral("Importing"));
    EXPECT_EQ(w.lbTitle->text(), QStringLiteral("[CATEGORIES]..."));
    EXPECT_EQ(w.Label2->text(), QStringLiteral("Over all progress:"));
    EXPECT_EQ(w.Command1->text(), QStringLiteral("&Cancel"));
    EXPECT_GT(w.lbTitle->x(), w.Label1->geometry().right());
    EXPECT_EQ(w.FileCopier1[0]->width(), w.FileCopier1[1]->width());
    EXPECT_LT(w.FileCopier1[0]->y(), w.Label2->y());
    EXPECT_LT(w.Label2->y(), w.FileCopier1[1]->y());
    w.show();

    // The answers for two presses and one closing: go on, cancel, go on. Only the OK in the middle
    // may set the flag.
    dialogs.answer(Answer::Cancel).answer(Answer::OK).answer(Answer::Cancel);
    w.Command1->click();
    EXPECT_FALSE(Globals::MergeCancelled);
    w.Command1->click();
    EXPECT_TRUE(Globals::MergeCancelled);
    // Reset by hand, so that the check after closing the window speaks about the closing and not
    // about the press before it.
    Globals::MergeCancelled = false;
    // Closing through the title bar asks the same, and the window stays.
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(Globals::MergeCancelled);
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&w, &esc);
    EXPECT_TRUE(w.isVisible()) << "Esc does nothing";
    // Three questions for two presses and one closing, so Esc asked nothing.
    EXPECT_EQ(dialogs.messages(), (QStringList(3, QStringLiteral("Cancel data import?"))));

    w.rowBar(40);
    // At 40 percent the left end of the row bar is filled and the right end is still blank. The
    // pixels lie one step inside the image so that its outermost line is not what gets tested.
    EXPECT_EQ(w.FileCopier1[0]->image().pixelColor(1, 1), QColor(0, 0, 0x80));
    EXPECT_EQ(w.FileCopier1[0]->image().pixelColor(w.FileCopier1[0]->width() - 2, 1), QColor(Qt::white));
}
