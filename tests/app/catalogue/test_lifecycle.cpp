// Opening, creating, compacting, protecting and closing catalogues, walked
// through their scripted boxes and the real dialogs, with the main window's
// hooks recorded.

#include "tests/app/catalogue/catalogtest.h"
#include "tests/app/catalogue/oldcatalogue.h"

#include "app/catalogue/dbinfo.h"
#include "app/catalogue/frmdatabase.h"
#include "app/catalogue/frmpassword.h"
#include "app/catalogue/lifecycle.h"
#include "app/catalogue/upgrade.h"
#include "app/catalogue/schema.h"
#include "platform/core/storedpath.h"
#include "platform/db/catalogfile.h"
#include "tests/support/scripteddialogs.h"
#include "tests/support/stockshell.h"
#include "tests/support/stoppedwriter.h"
#include "tests/support/tempdir.h"
#include "tests/support/unreadablefile.h"

#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <optional>

#include <sys/stat.h>

using namespace catalogtest;
using namespace tarnell::catalogue;
using tarnell::db::Connection;
using tarnell::db::Statement;
using tarnell::dialogs::Answer;
using tarnell::dialogs::Icon;
using tarnell::test::ScriptedDialogs;

namespace {

// Records what the commands ask of the main window.
struct HookLog {
    // Filled in the order the hooks run, with arguments written into the text. Tests compare whole
    // lists, so a changed order or a repeated call fails them as much as a lost one.
    QStringList calls;
    // What the SelectedDiskRow hook answers. It stays -1 until a test sets it, as the compaction
    // test does with 2 to see the same row come back in SelectDiskRow(2).
    int selectedRow = -1;
    // The hooks are global and their lambdas capture this, so one log can be in place at a time,
    // and it must stay at its address until the destructor takes the hooks out again.
    HookLog()
    {
        auto& h = Globals::MainWindow;
        h.LoadListOfDisks = [this] { calls << QStringLiteral("LoadListOfDisks"); };
        h.LoadDatabaseInfo = [this] { calls << QStringLiteral("LoadDatabaseInfo"); };
        h.InitDrives = [this](const QString& drive) { calls << QStringLiteral("InitDrives(%1)").arg(drive); };
        h.AddRecentFile = [this](const QString& path) { calls << QStringLiteral("AddRecentFile ") + path; };
        // The bool goes through arg() as a number, so false is logged as "UnloadAllForms(0)".
        h.UnloadAllForms = [this](bool spc) { calls << QStringLiteral("UnloadAllForms(%1)").arg(spc); };
        // The question is logged as well as answered, so a test can see that the row was read
        // before the forms were unloaded.
        h.SelectedDiskRow = [this] {
            calls << QStringLiteral("SelectedDiskRow");
            return selectedRow;
        };
        h.SelectDiskRow = [this](int row) { calls << QStringLiteral("SelectDiskRow(%1)").arg(row); };
    }
    // Assigning an empty value drops the lambdas, which would otherwise go on pointing at a
    // destroyed log.
    ~HookLog() { Globals::MainWindow = {}; }
    // Hands the list over and leaves an empty one, so the next check sees just the calls made
    // since. Tests also call it to throw away the calls of their preparation.
    QStringList take() { return std::exchange(calls, {}); }
    // What a successful open asks for, in order.
    static QStringList opened(const QString& path)
    {
        // An open without a drive passes an empty string, hence "InitDrives()". New, compact and
        // password tests build their longer lists around these five calls.
        return {QStringLiteral("UnloadAllForms(0)"), QStringLiteral("LoadListOfDisks"),
                QStringLiteral("LoadDatabaseInfo"), QStringLiteral("InitDrives()"),
                QStringLiteral("AddRecentFile ") + path};
    }
};

// Records the default button of every message box before the script answers it.
class DefaultButtons : public tarnell::dialogs::Service {
public:
    // Takes the place of the scripted service and puts it back when destroyed. It therefore has to
    // be declared after the ScriptedDialogs it wraps, in the same or an inner scope, so that it
    // goes first.
    explicit DefaultButtons(ScriptedDialogs& inner) : inner_(inner) { tarnell::dialogs::install(this); }
    ~DefaultButtons() override { tarnell::dialogs::install(&inner_); }
    // Button positions counted from 0, one entry for each message box: 1 in an OK/Cancel box is
    // Cancel.
    QList<int> defaults;
    // The inner service still gives the answer, so messages() and shown() of the script stay
    // complete while this wrapper is installed.
    Answer message(const tarnell::dialogs::Message& m) override
    {
        defaults << m.defaultButton;
        return inner_.message(m);
    }
    std::optional<QString> input(const tarnell::dialogs::Input& in) override { return inner_.input(in); }
    tarnell::dialogs::FileResult file(const tarnell::dialogs::FileRequest& r) override { return inner_.file(r); }
    QString folder(const tarnell::dialogs::FolderRequest& r) override { return inner_.folder(r); }
    bool print(QPrinter& p, QWidget* o) override { return inner_.print(p, o); }

private:
    ScriptedDialogs& inner_;
};

// Whole file contents, for comparing before and after. This is stricter than comparing rows: a
// write that leaves the rows alike but touches a page or the header still shows.
QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// The ASSERT ends this helper alone, so a failed chmod marks the test as failed but the caller
// runs on.
void setMode(const QString& path, mode_t mode) { ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0); }

// Meant for aggregates such as count(*) and max(), which yield one row even from an empty table;
// for this reason the result of step() is not looked at.
qint64 count(Connection& c, const QString& sql)
{
    Statement s = c.prepare(sql);
    s.step();
    return s.integer(0);
}

// The action runs later, when the modal window is up, so the text is captured by value. Another
// kind of dialog in its place fails the test and names its window title.
ModalScript::Action typePassword(const QString& text)
{
    return [text](QDialog* d) {
        auto* f = qobject_cast<frmPassword*>(d);
        ASSERT_NE(f, nullptr) << d->windowTitle().toStdString();
        f->Text1->setText(text);
        f->cmdOK->click();
    };
}

// Types the same text into both fields, so the two entries agree. An empty text is how a test
// takes the password away.
ModalScript::Action typeNewPassword(const QString& text)
{
    return [text](QDialog* d) {
        auto* f = qobject_cast<frmNewPassword*>(d);
        ASSERT_NE(f, nullptr) << d->windowTitle().toStdString();
        f->Text1[0]->setText(text);
        f->Text1[1]->setText(text);
        f->cmdOK->click();
    };
}

// PATHS as earlier builds defined it: names held to 255 characters by a
// length() of their own, which counted a byte kept with its tag once.
const QString kEarlierPaths = QStringLiteral(
    "CREATE TABLE PATHS (SerialNO INTEGER, Filename VARCHAR(255) COLLATE NOCASE CONSTRAINT \"Filename\" CHECK "
    "(length(\"Filename\") <= 255), Path VARCHAR(255) COLLATE NOCASE CONSTRAINT \"Path\" CHECK (length(\"Path\") <= "
    "255), ISFolder INTEGER NOT NULL DEFAULT 0, ParentID INTEGER DEFAULT 0, RootID INTEGER DEFAULT 0, HasChilds "
    "INTEGER NOT NULL DEFAULT 0, Note TEXT COLLATE NOCASE, CreatedDate DATETIME, ModifiedDate DATETIME, FileVersion "
    "VARCHAR(255) COLLATE NOCASE CONSTRAINT \"FileVersion\" CHECK (length(\"FileVersion\") <= 255), SIZE REAL, "
    "TRACKINFO VARCHAR(255) COLLATE NOCASE CONSTRAINT \"TRACKINFO\" CHECK (length(\"TRACKINFO\") <= 255), Keywords "
    "VARCHAR(255) COLLATE NOCASE CONSTRAINT \"Keywords\" CHECK (length(\"Keywords\") <= 255), EXT VARCHAR(255) "
    "COLLATE NOCASE CONSTRAINT \"EXT\" CHECK (length(\"EXT\") <= 255))");

// Reads the CREATE statement SQLite stored for the table, through a read-only connection of its
// own, so that looking cannot widen the definition or touch the shared connection. A name that is
// not in the file gives a null string.
QString tableDefinition(const QString& path, const QString& table)
{
    Connection c;
    c.open(path, tarnell::db::Access::ReadOnly);
    Statement s = c.prepare(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = ?"));
    s.bind(1, table);
    return s.step() ? s.text(0) : QString();
}

// The hooks are in place before SetUp runs. TearDown resets the shared state while the log and the
// directory still exist; after it the members go in reverse order, the log first and the directory
// last.
struct Lifecycle : ::testing::Test {
    QTemporaryDir dir;
    HookLog hooks;
    // A known starting folder, so that the first Open dialog can be checked for it.
    void SetUp() override { Globals::LastDir = QStringLiteral("/start/"); }
    void TearDown() override
    {
        resetShared();
        Globals::LastDir.clear();
    }

    // A current catalogue with its properties written.
    QString catalogue(const QString& name, qint32 version = 13)
    {
        const QString path = newCatalogue(dir, name);
        auto c = ConnectCatalog(path, QString());
        // The row has to be there before VERSION is set: the UPDATE below would change nothing in
        // an empty DBINFO and report no error.
        dbinfo::AddRowIfMissing(*c, path);
        c->prepare(QStringLiteral("UPDATE DBINFO SET VERSION = ?")).bind(1, version).run();
        return path;
    }
    QString old(const QString& name, int version = 9, const QStringList& extraSql = {})
    {
        // Version and extra SQL are set here and the other members keep their defaults. The extra
        // SQL is part of the file from the start, so a trigger given there is in place when the
        // upgrade runs.
        OldCatalogue o;
        o.version = version;
        o.extraSql = extraSql;
        const QString path = dir.filePath(name);
        writeOldCatalogue(path, o);
        return path;
    }
    // A catalogue an earlier build wrote: PATHS defined as it did, with a folder
    // and files whose names are no UTF-8 (its own length() let them in).
    QString earlier(const QString& name)
    {
        const QString path = catalogue(name);
        auto c = ConnectCatalog(path, QString());
        // Dropping PATHS takes its indexes with it, so they are created again once the table has
        // its earlier definition.
        c->exec(QStringLiteral("DROP TABLE PATHS"));
        c->exec(kEarlierPaths);
        tarnell::catalogue::schema::createIndexes(*c);
        c->exec(QStringLiteral("PRAGMA ignore_check_constraints = ON"));
        // A name made of one byte repeated. 0xE8, 0xE9 and 0xE4 begin a longer UTF-8 sequence, and
        // followed by themselves they are not valid UTF-8, so each one is kept in the
        // two-character form.
        const auto kept = [](int bytes, char byte) { return tarnell::storedpath::nameFromNative(QByteArray(bytes, byte)); };
        // 200 bytes become 400 characters, 402 with the two backslashes. Counted one for each byte
        // it is 202, which is within the earlier rule.
        const QString folder = QStringLiteral("\\") + kept(200, '\xE8') + QStringLiteral("\\");
        Statement add = c->prepare(QStringLiteral(
            "INSERT INTO PATHS (SerialNO, Filename, Path, ISFolder, ParentID, RootID, EXT) VALUES (1, ?, ?, ?, ?, ?, ?)"));
        // The root folder of disk 1, with ParentID -1 and RootID 0. The next row is the folder
        // below it, with ParentID 0 and RootID 1.
        add.bindAll(QString(), QStringLiteral("\\"), true, -1, 0, nullptr).run();
        // SQLite takes new values only on a statement that has been reset since its last run, so a
        // reset stands between two inserts.
        add.reset();
        add.bindAll(QString(), folder, true, 0, 1, nullptr).run();
        add.reset();
        // 196 bytes and ".jpg" are 200 by the earlier count and 396 by SQLite's own, so Filename
        // breaks the rule while EXT keeps it.
        add.bindAll(kept(196, '\xE9') + QStringLiteral(".jpg"), QStringLiteral("\\"), false, 0, 0, QStringLiteral("jpg")).run();
        add.reset();
        // Here Path and EXT are over the limit as well: 130 kept bytes are 260 characters, and the
        // file name with "a." has 262. This makes four rows in the table.
        add.bindAll(QStringLiteral("a.") + kept(130, '\xE4'), folder, false, 0, 1, kept(130, '\xE4')).run();
        return path;
    }
    // Opens the catalogue as the program does and forgets the hooks it ran.
    void open(const QString& path)
    {
        // The empty password means that a protected catalogue asks for its own, so such a test
        // needs a ModalScript around this call. If the check fails, the helper returns early and
        // the calls stay in the log.
        OpenDatabase(path, QString());
        ASSERT_TRUE(isOpen(path));
        hooks.take();
    }
    static bool isOpen(const QString& path)
    {
        // The remembered path, the live connection and that connection's file must all agree. The
        // pointer is tested before it is used, so this can be asked when no catalogue is open.
        return Globals::CurrentCatalogPath == path && Globals::CatalogConnection && Globals::CatalogConnection->isOpen()
            && Globals::CatalogConnection->path() == QFileInfo(path).absoluteFilePath();
    }
};

} // namespace

TEST_F(Lifecycle, OpenTakesOnlyKvrAndMdbFilesAndRemembersTheFolder)
{
    {
        ScriptedDialogs boxes;
        // The three answers cover both clicks below: a file with a wrong suffix, OK for the
        // refusal, and an empty name, which is Cancel in the second Open dialog.
        boxes.answerFile(dir.filePath(QStringLiteral("notes.txt"))).answer(Answer::OK).answerFile(QString());
        mnuOpenDatabase_Click();
        // shown() holds files and messages in one sequence: 0 is the first Open dialog, 1 the
        // refusal and 2 the second Open dialog.
        const auto request = boxes.shown().at(0).file;
        EXPECT_EQ(request.title, QStringLiteral("Open database"));
        EXPECT_EQ(request.filter, QStringLiteral("Tarnell Database (*.kvr)|*.kvr"));
        EXPECT_EQ(request.initialDir, QStringLiteral("/start/"));
        EXPECT_EQ(request.flags, 0);
        EXPECT_FALSE(request.save);
        EXPECT_EQ(request.filterIndex, 1);
        EXPECT_EQ(boxes.messages(), QStringList{QStringLiteral("Invalid database format!")});
        EXPECT_EQ(boxes.shown().at(1).icon, Icon::Critical);

        // The next Open dialog starts where the refused file was; Cancel changes nothing.
        mnuOpenDatabase_Click();
        // The folder is remembered with its closing slash, even though the file in it was refused.
        EXPECT_EQ(boxes.shown().at(2).file.initialDir, dir.path() + QLatin1Char('/'));
    }
    EXPECT_EQ(Globals::LastDir, dir.path() + QLatin1Char('/'));
    EXPECT_TRUE(hooks.take().isEmpty());
    EXPECT_FALSE(Globals::CatalogConnection);

    // The suffix is compared without regard to case and as a whole: "x.Kvr" opens, while "x.kvr2"
    // is refused although it begins the same way and is a sound catalogue inside.
    const struct {
        const char* name;
        bool opens;
    } names[] = {{"CATALOG.MDB", true}, {"x.Kvr", true}, {"x.kvr2", false}};
    for (const auto& n : names) {
        const QString path = catalogue(QString::fromUtf8(n.name));
        ScriptedDialogs boxes;
        // An answer is queued just for the name that is refused, because the two that open show no
        // box.
        if (!n.opens)
            boxes.answer(Answer::OK);
        OpenDatabase(path, QString());
        EXPECT_EQ(isOpen(path), n.opens) << n.name;
        EXPECT_EQ(hooks.take(), n.opens ? HookLog::opened(path) : QStringList()) << n.name;
    }
    // The last name was refused, so this still describes "x.Kvr", opened before it with no
    // password of its own.
    EXPECT_EQ(Globals::PasswordOption, tarnell::db::defaultCatalogPassword());
    EXPECT_FALSE(Globals::CatalogConnection->isReadOnly());

    // A write-protected catalogue opens for reading only.
    const QString locked = catalogue(QStringLiteral("locked.kvr"));
    setMode(locked, 0444);
    OpenDatabase(locked, QString());
    EXPECT_TRUE(isOpen(locked));
    EXPECT_TRUE(Globals::CatalogConnection->isReadOnly());
}

// A catalogue made before the index by serial, folder number and kind gets it
// when it is opened writable, in place of the older one by serial and folder
// number; a write-protected one opens as it is, and one that has it is not
// written at all.
TEST_F(Lifecycle, OpeningACatalogueGivesItTheIndexesItLacks)
{
    // Looks through a separate read-only connection, so the check itself cannot add an index. The
    // inner query sorts the names, which gives group_concat a fixed order to compare.
    const auto indexes = [](const QString& path) {
        Connection c;
        c.open(path, tarnell::db::Access::ReadOnly);
        Statement s = c.prepare(QStringLiteral(
            "SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master WHERE type = 'index' "
            "AND tbl_name = 'PATHS' ORDER BY name)"));
        s.step();
        return s.text(0).toStdString();
    };
    // Takes a current catalogue back to the earlier set: PATHS_FolderKind goes and PATHS_Folder
    // comes, while PATHS_Parent stays.
    const auto older = [&](const QString& name) {
        const QString path = catalogue(name);
        auto c = ConnectCatalog(path, QString());
        c->exec(QStringLiteral("DROP INDEX PATHS_FolderKind; CREATE INDEX PATHS_Folder ON PATHS (SerialNO, RootID)"));
        return path;
    };
    const QString writable = older(QStringLiteral("older.kvr"));
    const QString locked = older(QStringLiteral("locked.kvr"));
    const QString current = catalogue(QStringLiteral("current.kvr"));
    // Protected after its index was exchanged, since that needed writing, and before the bytes are
    // taken for comparison.
    setMode(locked, 0444);
    const QByteArray lockedBytes = bytesOf(locked);
    const QByteArray currentBytes = bytesOf(current);
    ASSERT_EQ(indexes(writable), "PATHS_Folder PATHS_Parent");

    // Resetting after each open keeps one catalogue from being shared into the next round and lets
    // the files be examined with no catalogue open in the program.
    for (const QString& path : {writable, locked, current}) {
        open(path);
        resetShared();
    }
    EXPECT_EQ(indexes(writable), "PATHS_FolderKind PATHS_Parent");
    EXPECT_EQ(indexes(locked), "PATHS_Folder PATHS_Parent");
    EXPECT_EQ(bytesOf(locked), lockedBytes);
    EXPECT_EQ(indexes(current), "PATHS_FolderKind PATHS_Parent");
    EXPECT_EQ(bytesOf(current), currentBytes);
}

// A catalogue an earlier build wrote with names that are no UTF-8 breaks the
// rules of its own PATHS definition in any other SQLite tool. The first open
// for writing widens them, at once and in place; from then on the stock shell
// finds the file sound, dumps it and reads the dump back whole, and changes
// those rows, and the program writes the longest such names. Opened again,
// the file is not written; a write-protected one, or one another program is
// writing to, is opened as it is.
TEST_F(Lifecycle, ACatalogueOfAnEarlierBuildGetsRulesEverySqliteToolKeeps)
{
    using namespace tarnell::test;
    const QString path = earlier(QStringLiteral("earlier.kvr"));
    const QString locked = earlier(QStringLiteral("locked.kvr"));
    setMode(locked, 0444);
    const QByteArray lockedBytes = bytesOf(locked);
    // Shows that the prepared file really breaks its rules for the stock shell; without this the
    // "ok" further down would prove nothing.
    EXPECT_TRUE(stockshell::integrityCheck(path).contains(QStringLiteral("CHECK constraint failed in PATHS")))
        << stockshell::integrityCheck(path).toStdString();
    {
        auto other = ConnectCatalog(path, QString());
        // BEGIN IMMEDIATE takes the write lock at once. Other connections can still read, so the
        // open succeeds, but the definition cannot be changed while the lock is held.
        other->exec(QStringLiteral("BEGIN IMMEDIATE; INSERT INTO CATEGORIES (CATEGORY) VALUES ('busy')"));
        const QByteArray before = bytesOf(path);
        open(path);
        resetShared();
        EXPECT_EQ(bytesOf(path), before);
        // Gives the lock back and drops the inserted category, so that the next open finds the
        // catalogue free to be widened.
        other->exec(QStringLiteral("ROLLBACK"));
    }
    EXPECT_EQ(tableDefinition(path, QStringLiteral("PATHS")), kEarlierPaths);

    open(path);
    // Compared with a catalogue made on the spot and not with a fixed text, so this holds when the
    // definition of PATHS changes for new files.
    EXPECT_EQ(tableDefinition(path, QStringLiteral("PATHS")),
              tableDefinition(catalogue(QStringLiteral("new.kvr")), QStringLiteral("PATHS")));
    // A name of 255 bytes, the longest that common Linux file systems allow. Each byte is kept as
    // two characters, which is why the longest Filename has 510.
    db().prepare(QStringLiteral("INSERT INTO PATHS (SerialNO, Filename, Path, EXT) VALUES (1, ?, ?, ?)"))
        .bindAll(tarnell::storedpath::nameFromNative(QByteArray(255, '\xFC')), QStringLiteral("\\"),
                 tarnell::storedpath::nameFromNative(QByteArray(255, '\xFC')))
        .run();
    EXPECT_EQ(count(db(), QStringLiteral("SELECT max(length(Filename)) FROM PATHS")), 510);
    resetShared();
    EXPECT_EQ(stockshell::integrityCheck(path), QStringLiteral("ok"));
    const QString reloaded = dir.filePath(QStringLiteral("reloaded.kvr"));
    EXPECT_EQ(stockshell::reload(path, reloaded), QString());
    const QByteArray dumped = stockshell::dump(path);
    // The four rows written by earlier() and the long one added above.
    EXPECT_EQ(dumped.count("INSERT INTO PATHS VALUES"), 5);
    EXPECT_EQ(stockshell::dump(reloaded), dumped);
    EXPECT_EQ(stockshell::run(path, "UPDATE PATHS SET Note = 'changed elsewhere';\n"), QString());

    // Taken after the shell's own change, so the comparison below covers the second open and
    // nothing else.
    const QByteArray widened = bytesOf(path);
    open(path);
    EXPECT_EQ(count(db(), QStringLiteral("SELECT count(*) FROM PATHS WHERE Note = 'changed elsewhere'")), 5);
    resetShared();
    EXPECT_EQ(bytesOf(path), widened) << "widened once";

    open(locked);
    EXPECT_TRUE(db().isReadOnly());
    resetShared();
    EXPECT_EQ(bytesOf(locked), lockedBytes);
}

TEST_F(Lifecycle, AnOlderCatalogueIsUpgradedOnlyWhenTheUserAgrees)
{
    const QString current = catalogue(QStringLiteral("current.kvr"));
    open(current);
    // A marker row. Finding it after the refusal shows that the same catalogue is still in use,
    // not an empty one at the same path.
    Globals::CatalogConnection->exec(QStringLiteral("INSERT INTO CATEGORIES (CATEGORY) VALUES ('mine')"));
    const QString older = old(QStringLiteral("older.kvr"));
    const QByteArray before = bytesOf(older);

    {
        ScriptedDialogs boxes;
        // Declared after the script it wraps, so it is destroyed first and hands the dialogs back
        // while the script still exists.
        DefaultButtons defaults(boxes);
        boxes.answer(Answer::Cancel);
        OpenDatabase(older, QString());
        EXPECT_EQ(boxes.messages(),
                  QStringList{QLatin1Char('"') + older
                              + QStringLiteral("\"\n(Old Discs)\n\nNeeds to be upgraded to Version 13\nIt is strongly "
                                               "recomended that you backup the database before you upgrade.\n\nDo you "
                                               "want to upgrade it now?")});
        EXPECT_EQ(boxes.shown().at(0).icon, Icon::Exclamation);
        EXPECT_EQ(boxes.shown().at(0).buttons, tarnell::dialogs::Buttons::OKCancel);
        EXPECT_EQ(defaults.defaults, QList<int>{1}) << "Cancel is the default";
    }
    EXPECT_TRUE(isOpen(current)) << "the previous catalogue stays open and current";
    EXPECT_EQ(count(*Globals::CatalogConnection, QStringLiteral("SELECT count(*) FROM CATEGORIES WHERE CATEGORY = 'mine'")), 1);
    EXPECT_EQ(Globals::PasswordOption, tarnell::db::defaultCatalogPassword());
    EXPECT_TRUE(hooks.take().isEmpty());
    // Cancel has to leave the older file byte for byte as it was; asking the question must not
    // begin the upgrade.
    EXPECT_EQ(bytesOf(older), before);

    {
        ScriptedDialogs boxes;
        // The first OK agrees to the upgrade, the second closes the message that it went well,
        // which is therefore message 1.
        boxes.answer(Answer::OK).answer(Answer::OK);
        OpenDatabase(older, QString());
        EXPECT_TRUE(boxes.messages().at(1).startsWith(QStringLiteral("The database was successfully updated")));
    }
    EXPECT_TRUE(isOpen(older));
    // The usual five calls, once: the upgrade in between asks nothing more of the main window.
    EXPECT_EQ(hooks.take(), HookLog::opened(older));
    EXPECT_EQ(GetDBVersion(), 13);

    // A newer catalogue opens without a question.
    const QString newer = catalogue(QStringLiteral("newer.kvr"), 14);
    // Version 14 is above the 13 this program writes. No box is scripted, in line with an open
    // that asks nothing.
    OpenDatabase(newer, QString());
    EXPECT_TRUE(isOpen(newer));
}

TEST_F(Lifecycle, RefusedCataloguesLeaveThePreviousOneOpen)
{
    const QString current = catalogue(QStringLiteral("current.kvr"));
    open(current);

    // An older catalogue that is write-protected: refused before any question.
    const QString readOnly = old(QStringLiteral("readonly.kvr"));
    setMode(readOnly, 0444);
    // A failing upgrade (a trigger makes the file-extension fill fail).
    const QString broken = old(QStringLiteral("broken.kvr"), 10,
                               {QStringLiteral("CREATE TRIGGER boom BEFORE UPDATE ON PATHS BEGIN "
                                               "SELECT RAISE(ABORT, 'injected failure'); END")});
    // A catalogue of the Windows program's first versions (Jet 3: format byte 0);
    // Jet 4 catalogues are converted (test_jet.cpp).
    const QString jet = dir.filePath(QStringLiteral("windows.mdb"));
    {
        // A page of zeros with the signature at offsets 4 to 18. The 15 characters replace 15
        // bytes, so the size stays 4096 and the format byte stays 0, which is what marks Jet 3.
        QByteArray bytes(4096, '\0');
        bytes.replace(4, 15, "Standard Jet DB");
        QFile f(jet);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // Each case lists as many answers as boxes it shows. The failing upgrade has three, the
    // question and two more, and the last message is the one compared.
    const struct {
        QString path;
        QList<Answer> answers;
        QString lastMessage;
    } cases[] = {
        {readOnly, {Answer::OK}, kWriteProtected},
        {broken,
         {Answer::OK, Answer::OK, Answer::OK},
         QStringLiteral("Upgrade failed!\n\nDatabase is not compatible with this version of Tarnell and cannot be opened!")},
        {jet, {Answer::OK},
         QLatin1Char('"') + jet
             + QStringLiteral("\"\n\nThe catalogue is in the Jet 3 format of the first Windows versions, which this "
                              "version cannot read. Only catalogues in the Jet 4 format can be converted.")},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.path.toStdString());
        const QByteArray before = bytesOf(k.path);
        ScriptedDialogs boxes;
        for (Answer a : k.answers)
            boxes.answer(a);
        OpenDatabase(k.path, QString());
        // Stops here when no box was shown, because last() on an empty list is not allowed.
        ASSERT_FALSE(boxes.messages().isEmpty());
        EXPECT_EQ(boxes.messages().last(), k.lastMessage);
        EXPECT_EQ(boxes.shown().last().icon, Icon::Exclamation);
        EXPECT_TRUE(isOpen(current));
        EXPECT_EQ(Globals::PasswordOption, tarnell::db::defaultCatalogPassword());
        EXPECT_TRUE(hooks.take().isEmpty());
        // Holds for the failing upgrade too: whatever it had done before the trigger fired must be
        // gone from the file.
        EXPECT_EQ(bytesOf(k.path), before);
    }
    // A backup made for the upgrade must not stay beside the catalogue once the upgrade has
    // failed.
    EXPECT_FALSE(QFile::exists(broken + QStringLiteral(".bak")));
}

TEST_F(Lifecycle, NewMakesAKvrFileTitledFromItsNameAndOpensIt)
{
    const QString path = dir.filePath(QStringLiteral("discs.kvr"));
    {
        ScriptedDialogs boxes;
        // Chosen without a suffix; the file expected above is "discs.kvr", so the command has to
        // add it.
        boxes.answerFile(dir.filePath(QStringLiteral("discs")));
        ModalScript script;
        // Runs while the properties window is up, which is the one moment when NewCatalogMode can
        // be seen set. The title offered is the file name with a capital: "discs" becomes "Discs".
        script.then([](QDialog* d) {
            auto* f = qobject_cast<frmDatabase*>(d);
            ASSERT_NE(f, nullptr);
            EXPECT_TRUE(Globals::NewCatalogMode);
            EXPECT_FALSE(Globals::CatalogConnection) << "the shared connection is closed meanwhile";
            EXPECT_EQ(f->Text1->text(), QStringLiteral("Discs"));
            f->Text3->setPlainText(QStringLiteral("my discs"));
            f->Command2->click();
        });
        mnuNew_Click();
        const auto request = boxes.shown().at(0).file;
        EXPECT_EQ(request.title, QStringLiteral("Save new database"));
        EXPECT_EQ(request.filter, QStringLiteral("Tarnell Database (*.kvr)|*.kvr"));
        // The New dialog starts without a folder, although LastDir holds "/start/" at this point.
        EXPECT_EQ(request.initialDir, QString());
        EXPECT_EQ(request.flags, 2);
        EXPECT_TRUE(request.save);
    }
    EXPECT_FALSE(Globals::NewCatalogMode);
    EXPECT_TRUE(isOpen(path));
    // The properties window is followed by a second refill. With the UnloadAllForms of the closing
    // and the five calls of the open this makes ten calls in a fixed order.
    const QStringList refilled{QStringLiteral("LoadListOfDisks"), QStringLiteral("LoadDatabaseInfo"),
                               QStringLiteral("InitDrives()"), QStringLiteral("AddRecentFile ") + path};
    EXPECT_EQ(hooks.take(), QStringList{QStringLiteral("UnloadAllForms(0)")} + HookLog::opened(path) + refilled);
    // Read back through the shared connection, so this shows that what was typed in the window
    // reached the file that is now open.
    Statement row = Globals::CatalogConnection->prepare(QStringLiteral("SELECT NAME, Description, VERSION FROM DBINFO"));
    ASSERT_TRUE(row.step());
    EXPECT_EQ(row.text(0), QStringLiteral("Discs"));
    EXPECT_EQ(row.text(1), QStringLiteral("my discs"));
    EXPECT_EQ(row.integer(2), 13);

    // ".KVR" is kept as it is; a cancelled properties window still opens the catalogue.
    const QString upper = dir.filePath(QStringLiteral("Jazz.KVR"));
    {
        ScriptedDialogs boxes;
        // The suffix is recognised without regard to case; otherwise the file would become
        // "Jazz.KVR.kvr", which the last check of this test rules out.
        boxes.answerFile(upper);
        ModalScript script;
        script.then([](QDialog* d) { d->reject(); });
        mnuNew_Click();
    }
    EXPECT_TRUE(isOpen(upper));
    EXPECT_FALSE(QFile::exists(upper + QStringLiteral(".kvr")));
}

TEST_F(Lifecycle, NewOverTheOpenFileClosesItAndReplacesIt)
{
    const QString path = catalogue(QStringLiteral("discs.kvr"));
    open(path);
    // A row that exists only in the old file. A count of 0 afterwards shows that the file was
    // replaced and not merely opened again.
    Globals::CatalogConnection->exec(QStringLiteral("INSERT INTO CDS (Title) VALUES ('old disk')"));
    {
        ScriptedDialogs boxes;
        boxes.answerFile(path);
        ModalScript script;
        script.then([](QDialog* d) { d->reject(); });
        mnuNew_Click();
    }
    EXPECT_TRUE(isOpen(path));
    // Once for closing the old catalogue and once for opening the new one. The rest of the
    // sequence is left to the test before this one.
    EXPECT_EQ(hooks.take().mid(0, 2), (QStringList{QStringLiteral("UnloadAllForms(0)"), QStringLiteral("UnloadAllForms(0)")}));
    EXPECT_EQ(count(*Globals::CatalogConnection, QStringLiteral("SELECT count(*) FROM CDS")), 0);

    // A write-protected file chosen for a new catalogue becomes a writable one.
    const QString locked = catalogue(QStringLiteral("locked.kvr"));
    setMode(locked, 0444);
    {
        ScriptedDialogs boxes;
        boxes.answerFile(locked);
        ModalScript script;
        script.then([](QDialog* d) {
            // An editable title shows that the write protection of the replaced file was not
            // carried over to the new one.
            EXPECT_FALSE(static_cast<frmDatabase*>(d)->Text1->isReadOnly());
            d->reject();
        });
        mnuNew_Click();
    }
    EXPECT_TRUE(isOpen(locked));
    EXPECT_FALSE(Globals::IsDatabaseReadOnly());
}

TEST_F(Lifecycle, NewThatCannotBeWrittenLeavesTheOpenCatalogue)
{
    const QString path = catalogue(QStringLiteral("discs.kvr"));
    open(path);
    ScriptedDialogs boxes;
    // The folder does not exist, so the file cannot be created. No ModalScript is set up, because
    // the command stops before its properties window.
    boxes.answerFile(dir.filePath(QStringLiteral("no such folder/new"))).answer(Answer::OK);
    mnuNew_Click();
    ASSERT_EQ(boxes.messages().size(), 1);
    EXPECT_TRUE(boxes.messages().at(0).startsWith(QStringLiteral("The new database could not be created.\n")));
    EXPECT_TRUE(isOpen(path));
    // Not even UnloadAllForms was asked for, so the failure comes before the open catalogue and
    // its windows are touched.
    EXPECT_TRUE(hooks.take().isEmpty());
}

TEST_F(Lifecycle, CompactAsksCompactsAndReopens)
{
    {
        ScriptedDialogs boxes;
        boxes.answer(Answer::OK);
        mnuCompactDB_Click();
        EXPECT_EQ(boxes.messages(), QStringList{QStringLiteral(
                                        "No database is currently open!\nPlease open/create a databse from the file menu.")});
    }
    const QString path = catalogue(QStringLiteral("discs.kvr"));
    open(path);

    // Write-protected: nothing happens and nothing is shown.
    setMode(path, 0444);
    // The catalogue was opened while it was writable, so the command has to go by the file's
    // permissions at this moment and not by how the connection was opened.
    mnuCompactDB_Click();
    EXPECT_TRUE(hooks.take().isEmpty());
    setMode(path, 0644);

    {
        ScriptedDialogs boxes;
        boxes.answer(Answer::Cancel);
        mnuCompactDB_Click();
        EXPECT_EQ(boxes.shown().at(0).icon, Icon::Question);
    }
    EXPECT_TRUE(hooks.take().isEmpty());

    // Set before the command runs; the row must return in SelectDiskRow(2) after the list has been
    // filled again.
    hooks.selectedRow = 2;
    {
        ScriptedDialogs boxes;
        boxes.answer(Answer::OK).answer(Answer::OK);
        mnuCompactDB_Click();
        EXPECT_EQ(boxes.messages(), (QStringList{QStringLiteral("Compact database now?"),
                                                 QStringLiteral("Database compacted successfully")}));
        EXPECT_EQ(boxes.shown().at(1).icon, Icon::Information);
    }
    EXPECT_TRUE(isOpen(path));
    // The selected row is read first, because unloading and refilling the list would lose it. It
    // is selected again after the reopen, when the list has its rows.
    const QStringList before{QStringLiteral("SelectedDiskRow"), QStringLiteral("UnloadAllForms(0)")};
    const QStringList after{QStringLiteral("InitDrives()"), QStringLiteral("SelectDiskRow(2)"),
                            QStringLiteral("LoadDatabaseInfo")};
    EXPECT_EQ(hooks.take(), before + HookLog::opened(path) + after);

    // Another program writing: the compaction fails, both boxes, and the catalogue is open again.
    auto other = ConnectCatalog(path, QString());
    // The lock of this second connection keeps the compaction from getting the file to itself,
    // while reading stays possible, so the catalogue can be opened again afterwards.
    other->exec(QStringLiteral("BEGIN IMMEDIATE; INSERT INTO CATEGORIES (CATEGORY) VALUES ('busy')"));
    {
        ScriptedDialogs boxes;
        // One answer for the question, one for the error with its reason and one for the closing
        // message.
        boxes.answer(Answer::OK).answer(Answer::OK).answer(Answer::OK);
        mnuCompactDB_Click();
        ASSERT_EQ(boxes.messages().size(), 3);
        EXPECT_TRUE(boxes.messages().at(1).startsWith(QStringLiteral("Error compacting database.\n")));
        EXPECT_EQ(boxes.messages().at(2), QStringLiteral("Errors occured when Tarnell was trying to compact the database!"));
        EXPECT_EQ(boxes.shown().at(2).icon, Icon::Critical);
    }
    other->exec(QStringLiteral("ROLLBACK"));
    EXPECT_TRUE(isOpen(path));
}

TEST_F(Lifecycle, SetPasswordAsksForTheOldOneAndReopensWithTheNewOne)
{
    const QString path = catalogue(QStringLiteral("discs.kvr"));
    open(path);

    // Protected after the open, as in the compaction test, but here the command says why it
    // refuses.
    setMode(path, 0444);
    {
        ScriptedDialogs boxes;
        boxes.answer(Answer::OK);
        mnuSetPassword_Click();
        EXPECT_EQ(boxes.messages(), QStringList{kWriteProtected});
        EXPECT_EQ(boxes.shown().at(0).icon, Icon::Exclamation);
    }
    EXPECT_TRUE(isOpen(path));
    setMode(path, 0644);

    // No password yet: only the new one is asked for.
    {
        ScriptedDialogs boxes;
        boxes.answer(Answer::OK);
        ModalScript script;
        // One window is scripted: asking for an old password first would meet the wrong action and
        // fail in its cast.
        script.then(typeNewPassword(QStringLiteral("S3cret")));
        mnuSetPassword_Click();
        EXPECT_EQ(boxes.messages(), QStringList{QStringLiteral("Password successfully changed")});
    }
    EXPECT_TRUE(isOpen(path)) << "opened with the new password without a question";
    EXPECT_EQ(Globals::PasswordOption, QStringLiteral("S3cret"));
    EXPECT_TRUE(DBHasPassword(path));
    // The catalogue is closed for the change and opened again, so UnloadAllForms comes twice
    // before the list is filled.
    EXPECT_EQ(hooks.take(), QStringList{QStringLiteral("UnloadAllForms(0)")} + HookLog::opened(path));

    // With a password: the old one until it fits, then an empty new one takes it away.
    {
        ScriptedDialogs boxes;
        boxes.answer(Answer::OK).answer(Answer::OK);
        ModalScript script;
        // Passwords differ by case: "s3cret" is refused with a message and the window comes again,
        // then "S3cret" fits. The two OK answers are for that message and for the final one.
        script.then(typePassword(QStringLiteral("s3cret")))
            .then(typePassword(QStringLiteral("S3cret")))
            .then(typeNewPassword(QString()));
        mnuSetPassword_Click();
        EXPECT_EQ(boxes.messages(), (QStringList{kNotValid, QStringLiteral("Password successfully changed")}));
    }
    EXPECT_EQ(Globals::OldPassword, QStringLiteral("S3cret"));
    EXPECT_TRUE(isOpen(path));
    EXPECT_FALSE(DBHasPassword(path));

    // A change that fails shows the hint, and the password that still holds is asked for.
    auto other = ConnectCatalog(path, QString());
    other->exec(QStringLiteral("BEGIN IMMEDIATE; INSERT INTO CATEGORIES (CATEGORY) VALUES ('busy')"));
    {
        ScriptedDialogs boxes;
        boxes.answer(Answer::OK);
        ModalScript script;
        // The change to "next" fails on the lock, so the reopen with "next" does not fit and asks.
        // The empty password typed then is the one still in force.
        script.then(typeNewPassword(QStringLiteral("next"))).then(typePassword(QString()));
        mnuSetPassword_Click();
        ASSERT_EQ(boxes.messages().size(), 1);
        // Only the end is compared, because the text before the hint is the reason of the failure.
        EXPECT_TRUE(boxes.messages().at(0).endsWith(
            QStringLiteral("\n\nIf it's the first time you try to set a password\non this database, and the database is "
                           "created with\nTarnell v1.x, you must compact the database before\nyou attempt to set a "
                           "password for the first time on this\ndatabase.")))
            << boxes.messages().at(0).toStdString();
        EXPECT_EQ(boxes.shown().at(0).icon, Icon::Exclamation);
    }
    other->exec(QStringLiteral("ROLLBACK"));
    EXPECT_TRUE(isOpen(path));
    EXPECT_FALSE(DBHasPassword(path));
    EXPECT_TRUE(tarnell::db::isDefaultPassword(Globals::PasswordOption));
}

// The engine writes its journal beside the catalogue, so a catalogue whose
// folder may not be written cannot be changed even when its file may: it is
// write-protected from the open, as a file without write permission is. Both
// open for reading without a word; the commands that change the catalogue
// refuse with the same message (or silently where they do for a protected
// file); an older one is refused before the upgrade is offered; the file is
// never written.
TEST_F(Lifecycle, ACatalogueInAFolderThatMayNotBeWrittenIsWriteProtected)
{
    const QString folder = dir.filePath(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // The same checks run for both kinds of protection, first the file and then the folder, so the
    // two cannot drift apart in what the user sees.
    for (const bool protectedFolder : {false, true}) {
        SCOPED_TRACE(protectedFolder ? "a folder that may not be written" : "a file without write permission");
        const QString current = catalogue(QStringLiteral("folder/current.kvr"));
        const QString older = old(QStringLiteral("folder/older.kvr"));
        // Optional, so that the folder can be locked after the files are written and released
        // before they are removed. If an ASSERT leaves the test early, the destructor still ends
        // the lock.
        std::optional<tarnell::test::ReadOnlyFolder> locked;
        if (protectedFolder) {
            locked.emplace(folder);
            ASSERT_TRUE(locked->active());
        } else {
            setMode(current, 0444);
            setMode(older, 0444);
        }
        const QByteArray before = bytesOf(current);
        const QByteArray olderBefore = bytesOf(older);
        // Any window a command opens instead of refusing fails the test.
        ModalScript noWindow;
        {
            ScriptedDialogs boxes;
            open(current);
        }
        EXPECT_TRUE(db().isReadOnly());
        EXPECT_TRUE(Globals::IsDatabaseReadOnly());
        {
            ScriptedDialogs boxes;
            boxes.answer(Answer::OK);
            mnuSetPassword_Click();
            // Joined into one text, so a failure prints all messages at once and an extra box
            // shows up as a difference.
            EXPECT_EQ(boxes.messages().join(QLatin1Char('|')).toStdString(), kWriteProtected.toStdString());
        }
        {
            ScriptedDialogs boxes;
            // No answer is queued: compaction refuses silently, with neither its question nor a
            // message.
            mnuCompactDB_Click();
        }
        {
            ScriptedDialogs boxes;
            boxes.answer(Answer::OK);
            OpenDatabase(older, QString());
            EXPECT_EQ(boxes.messages().join(QLatin1Char('|')).toStdString(), kWriteProtected.toStdString());
            // value(0) gives an empty entry if no box was shown, so the check fails without
            // reading past the end.
            EXPECT_EQ(boxes.shown().value(0).icon, Icon::Exclamation);
        }
        EXPECT_TRUE(isOpen(current));
        EXPECT_TRUE(hooks.take().isEmpty());
        resetShared();
        // Has to come before the removal at the end of the round, since deleting a file needs
        // write permission on its folder.
        locked.reset();
        EXPECT_EQ(bytesOf(current), before);
        EXPECT_EQ(bytesOf(older), olderBefore);
        // Hidden files are listed too, so a journal, backup or copy left beside the catalogues
        // would show up here.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).join(QLatin1Char(' ')).toStdString(),
                  "current.kvr older.kvr");
        // Clears both names, so the next round can write its own files there with ordinary
        // permissions.
        QFile::remove(current);
        QFile::remove(older);
    }
}

TEST_F(Lifecycle, PropertiesCommandShowsTheWindowAndRefillsTheMainWindow)
{
    {
        ScriptedDialogs boxes;
        boxes.answer(Answer::OK);
        // With no catalogue open one message appears and no properties window, which is why no
        // ModalScript is set up yet.
        mnuEditDatabase_Click();
        EXPECT_EQ(boxes.messages().size(), 1);
    }
    const QString path = catalogue(QStringLiteral("discs.kvr"));
    open(path);
    ModalScript script;
    script.then([](QDialog* d) {
        auto* f = qobject_cast<frmDatabase*>(d);
        ASSERT_NE(f, nullptr);
        f->Text1->setText(QStringLiteral("Renamed"));
        f->Command2->click();
    });
    mnuEditDatabase_Click();
    // Just these two: changing the properties neither closes the catalogue nor fills the list of
    // disks again.
    EXPECT_EQ(hooks.take(), (QStringList{QStringLiteral("LoadDatabaseInfo"), QStringLiteral("InitDrives()")}));
    EXPECT_EQ(Globals::GetDatabaseName(), QStringLiteral("Renamed"));
}

TEST_F(Lifecycle, ACatalogueLeftHalfWrittenOpensAsItWasBeforeThatWrite)
{
    // A program (another copy of this one, the automation library) was killed
    // while it added disks: their pages are partly in the file already.
    const QString path = catalogue(QStringLiteral("discs.kvr"));
    {
        auto c = ConnectCatalog(path, QString());
        // Committed before the interrupted write, so this row has to survive the recovery.
        c->exec(QStringLiteral("INSERT INTO CDS (Title, SerialNO, nID) VALUES ('kept', 7, 1)"));
    }
    QString why;
    // 3000 notes of 2000 characters each, about 6 MB in one transaction. That is well above
    // SQLite's default page cache of some 2 MB, so pages reach the file before the commit, and the
    // kill leaves them there with their journal.
    ASSERT_TRUE(tarnell::test::killWriterMidTransaction(
        path,
        QStringLiteral("INSERT INTO PATHS (SerialNO, Filename, Path, Note) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                       "SELECT i + 1 FROM n WHERE i < 3000) SELECT 8, 'f' || i, '\\', hex(randomblob(1000)) FROM n; "
                       "INSERT INTO CDS (Title, SerialNO, nID) VALUES ('half', 8, 2)"),
        QString(), &why))
        << why.toStdString();

    // SQLite finds the journal that was left and plays it back before the first read, which
    // restores the old pages. This needs write access to the file.
    OpenDatabase(path, QString());
    EXPECT_TRUE(isOpen(path));
    EXPECT_EQ(hooks.take(), HookLog::opened(path));
    EXPECT_FALSE(Globals::IsDatabaseReadOnly());
    EXPECT_FALSE(QFile::exists(path + QStringLiteral("-journal")));
    // Only 'kept' remains. The interrupted transaction also held the CDS row 'half' and the rows
    // of disk 8, and both must be gone together.
    EXPECT_EQ(count(db(), QStringLiteral("SELECT count(*) FROM CDS")), 1);
    EXPECT_EQ(count(db(), QStringLiteral("SELECT count(*) FROM PATHS WHERE SerialNO = 8")), 0);
    EXPECT_FALSE(DBHasPassword(path));
}

TEST_F(Lifecycle, OpeningACatalogueRemovesWhatWorkCutOffLeftBesideIt)
{
    // A program killed while it changed the catalogue's password left its
    // copy beside it; the next open for writing removes it.
    const QString path = catalogue(QStringLiteral("discs.kvr"));
    {
        auto c = ConnectCatalog(path, QString());
        // Three million random bytes make the file large enough for the worker to be stopped while
        // its work on it is still going on.
        c->exec(QStringLiteral("CREATE TABLE Filler (Bytes BLOB); INSERT INTO Filler VALUES (randomblob(3000000))"));
    }
    // Listed before the worker starts, so equal lists at the end mean that its leftover is gone
    // and the open added nothing of its own.
    const QStringList before = tarnell::test::entriesOf(dir.path());
    QString why;
    ASSERT_TRUE(tarnell::test::killWorkerHalfWay({QStringLiteral("password"), path, QStringLiteral("262144")}, &why))
        << why.toStdString();
    OpenDatabase(path, QString());
    EXPECT_TRUE(isOpen(path));
    EXPECT_EQ(tarnell::test::entriesOf(dir.path()), before);
}

TEST_F(Lifecycle, AReopenCancelledAtThePasswordLeavesNoDiskListed)
{
    const QString path = catalogue(QStringLiteral("discs.kvr"));
    // An empty result means success; otherwise the text is the reason. The catalogue goes from no
    // password to "s3cret".
    ASSERT_EQ(ChangeDBPassword(path, QString(), QStringLiteral("s3cret")), QString());
    {
        ModalScript script;
        // open() passes an empty password, so the window comes up and the script has to type the
        // right one.
        script.then(typePassword(QStringLiteral("s3cret")));
        open(path);
    }

    // Compact, then Cancel where the reopen asks for the password.
    {
        ScriptedDialogs boxes;
        boxes.answer(Answer::OK).answer(Answer::OK);
        ModalScript script;
        script.then([](QDialog* d) { d->reject(); });
        mnuCompactDB_Click();
    }
    // Closed for the work and not opened again, so after the cancelled reopen no catalogue is left
    // current.
    EXPECT_FALSE(Data::IsDatabaseOpen(false));
    QStringList calls = hooks.take();
    EXPECT_TRUE(calls.contains(QStringLiteral("LoadListOfDisks"))) << calls.join(QLatin1Char(',')).toStdString();
    // Compares the first unload with the last refill: a list filled before the closing alone would
    // still show the disks of a catalogue that is no longer open.
    EXPECT_LT(calls.indexOf(QStringLiteral("UnloadAllForms(0)")), calls.lastIndexOf(QStringLiteral("LoadListOfDisks")))
        << "the list is refilled after the catalogue was closed";

    // The same after a password change that fails (another program is
    // writing), when its reopen with the new password is cancelled.
    {
        ModalScript script;
        script.then(typePassword(QStringLiteral("s3cret")));
        open(path);
    }
    // The second connection needs the password as well, and then holds the write lock so that the
    // change fails.
    auto other = ConnectCatalog(path, QStringLiteral("s3cret"));
    other->exec(QStringLiteral("BEGIN IMMEDIATE; INSERT INTO CATEGORIES (CATEGORY) VALUES ('busy')"));
    {
        ScriptedDialogs boxes;
        boxes.answer(Answer::OK);
        ModalScript script;
        // Three windows in order: the old password, which fits, the new one, whose change fails,
        // and the password window of the reopen, which is cancelled. The single message is the one
        // about the failure.
        script.then(typePassword(QStringLiteral("s3cret")))
            .then(typeNewPassword(QStringLiteral("n3w")))
            .then([](QDialog* d) { d->reject(); });
        mnuSetPassword_Click();
        EXPECT_EQ(boxes.messages().size(), 1);
    }
    other->exec(QStringLiteral("ROLLBACK"));
    calls = hooks.take();
    EXPECT_FALSE(Data::IsDatabaseOpen(false));
    // The refill must be the very last call, so that nothing after it can put the closed
    // catalogue's disks back into the list.
    EXPECT_EQ(calls.last(), QStringLiteral("LoadListOfDisks")) << calls.join(QLatin1Char(',')).toStdString();
}
