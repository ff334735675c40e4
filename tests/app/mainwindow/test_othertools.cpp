// A catalogue is a SQLite file other tools read and change too: an index one
// of them made over the catalogue's texts stays sound in every tool whatever
// the program then does to the file, and the program still compares names as
// the user sees them.

#include "app/catalogue/globals.h"
#include "app/catalogue/lifecycle.h"
#include "app/catalogue/merge.h"
#include "app/mainwindow/disklistmodel.h"
#include "app/mainwindow/frmmain.h"
#include "app/scanning/categories.h"
#include "app/scanning/diskinfo.h"
#include "app/scanning/frmdrivescanner.h"
#include "app/shared/appsettings.h"
#include "platform/db/jetfunctions.h"
#include "tests/app/catalogue/catalogtest.h"
#include "tests/app/scanning/scantest.h"
#include "tests/support/fakevolumes.h"
#include "tests/support/scripteddialogs.h"
#include "tests/support/stockshell.h"

#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <sqlite3.h>

using namespace catalogtest;
using tarnell::dialogs::Answer;
using tarnell::test::ScriptedDialogs;
namespace stockshell = tarnell::test::stockshell;
namespace diskinfo = tarnell::scanning::diskinfo;

namespace {

// Names as a Mac writes them (accents decomposed) and as Windows does, in
// several cases; each is looked up in both forms.
const QStringList kNames = {QStringLiteral(u"AAÉØ.txt"),       QStringLiteral(u"aaéø.txt"),
                            QStringLiteral(u"Cafe\u0301.txt"), QStringLiteral(u"CAFÉ.TXT"),
                            QStringLiteral(u"zoë.mp3"),        QStringLiteral(u"ZOE\u0308.MP3"),
                            QStringLiteral(u"Ärger.doc"),      QStringLiteral(u"plain.txt")};

QStringList bothForms(const QStringList& names)
{
    QStringList out;
    for (const QString& n : names) {
        for (const QString& form : {n.normalized(QString::NormalizationForm_C), n.normalized(QString::NormalizationForm_D),
                                    n.toUpper(), n.toLower()}) {
            if (!out.contains(form))
                out << form;
        }
    }
    return out;
}

QByteArray literal(const QString& text) { return '\'' + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")).toUtf8() + '\''; }

class OtherToolsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        appSettings() = AppSettings();
        MainState::AppName = QStringLiteral("Tarnell");
        path = catalogueWithInfo(dir, QStringLiteral("music.kvr"), QStringLiteral("Music"));
        w = std::make_unique<frmMain>();
        w->Form_Load(path);
        ASSERT_EQ(Globals::CurrentCatalogPath, path);
        scantest::resetScanValues();
    }
    void TearDown() override
    {
        if (w)
            w->close();
        w.reset();
        resetShared();
        scantest::resetScanValues();
    }

    // A medium in drive `letter` holding the names, scanned as the program scans.
    void scan(QChar letter, qint32 serial, const QStringList& names)
    {
        const QString root = volumes.addDrive(letter, tarnell::volumes::TypeFixed, QStringLiteral("NAMES"), serial);
        ASSERT_TRUE(QDir(root).mkpath(QStringLiteral(u"Ünïcode")));
        for (const QString& n : names) {
            QFile f(root + QLatin1Char('/') + n);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << qPrintable(n);
            f.write("x");
        }
        QFile inFolder(root + QStringLiteral(u"/Ünïcode/Ärger.doc"));
        ASSERT_TRUE(inFolder.open(QIODevice::WriteOnly));
        Globals::ScanDrivePath = QString(letter) + QStringLiteral(":\\");
        ScriptedDialogs boxes;
        frmDriveScanner window(QString(letter) + QStringLiteral(": [NAMES]"), w.get());
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, &window, [&] {
            if (window.Command1->text() == QLatin1String("Close"))
                window.Command1->click();
        });
        poll.start();
        window.exec();
        EXPECT_TRUE(boxes.shown().isEmpty()) << qPrintable(boxes.messages().join(QLatin1Char('|')));
        w->LoadListOfDisks();
    }

    qint64 count(const QString& sql, const QString& value)
    {
        tarnell::db::Statement s = db().prepare(sql);
        s.bind(1, value);
        return s.step() ? s.integer(0) : -1;
    }
    qint64 scalar(const char* sql)
    {
        tarnell::db::Statement s = db().prepare(QString::fromLatin1(sql));
        return s.step() ? s.integer(0) : -1;
    }

    // The stock shell finds the file sound, and it and the program find each
    // name through the other tool's indexes exactly as without them.
    void expectSoundEverywhere(const char* step)
    {
        SCOPED_TRACE(step);
        EXPECT_EQ(stockshell::integrityCheck(path), QStringLiteral("ok"));
        const struct {
            const char* table;
            const char* column;
            const char* index;
            QStringList values;
        } lookups[] = {
            {"PATHS", "Filename", "ByName", bothForms(kNames)},
            {"CDS", "Title", "ByTitle", bothForms({QStringLiteral(u"NAMES"), QStringLiteral(u"Été à Zoë")})},
            {"CATEGORIES", "CATEGORY", "ByCategory",
             bothForms({QStringLiteral(u"Éclair"), QStringLiteral(u"Default"), QStringLiteral(u"Chansons")})},
        };
        QByteArray commands;
        for (const auto& l : lookups) {
            if (count(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = ?"), QLatin1String(l.index)) != 1)
                continue;
            for (const QString& v : l.values) {
                for (const char* how : {" INDEXED BY ", " NOT INDEXED "}) {
                    const QString sql = QStringLiteral("SELECT count(*) FROM %1%2%3 WHERE %4 = ?")
                                            .arg(QLatin1String(l.table), QLatin1String(how),
                                                 QLatin1String(strcmp(how, " NOT INDEXED ") == 0 ? "" : l.index),
                                                 QLatin1String(l.column));
                    commands += QString(sql).replace(QLatin1Char('?'), QString::fromUtf8(literal(v))).toUtf8() + ";\n";
                    const qint64 inProgram = count(sql, v);
                    if (strcmp(how, " INDEXED BY ") == 0) {
                        const QString without = QString(sql).replace(
                            QStringLiteral(" INDEXED BY ") + QLatin1String(l.index), QStringLiteral(" NOT INDEXED"));
                        EXPECT_EQ(inProgram, count(without, v)) << l.index << " " << qPrintable(v) << " in the program";
                    }
                }
            }
        }
        QByteArray out;
        ASSERT_EQ(stockshell::run(path, commands, &out), QString());
        const QList<QByteArray> counts = out.split('\n');
        const QList<QByteArray> asked = commands.split('\n');
        ASSERT_EQ(counts.size(), asked.size()) << "a count for every lookup";
        for (qsizetype i = 0; i + 1 < asked.size() - 1; i += 2)
            EXPECT_EQ(counts.value(i), counts.value(i + 1)) << asked[i].constData();
    }

    // Another tool's indexes that hold what LIKE computes (a partial one over
    // the categories whose name begins with "é", one over whether a title
    // holds "é"): the stock shell and the program find the file sound, and
    // each finds through them what it finds reading the table.
    void expectLikeIndexesSound(const char* step)
    {
        SCOPED_TRACE(step);
        EXPECT_EQ(stockshell::integrityCheck(path), QStringLiteral("ok"));
        {
            tarnell::db::Statement check = db().prepare(QStringLiteral("PRAGMA integrity_check"));
            ASSERT_TRUE(check.step());
            EXPECT_EQ(check.text(0), QStringLiteral("ok"));
        }
        const struct {
            const char* sql; // "<index>" stands for INDEXED BY it or NOT INDEXED
            const char* index;
        } lookups[] = {
            {"SELECT group_concat(CatID) FROM (SELECT CatID FROM CATEGORIES <index> WHERE CATEGORY LIKE 'é%' ORDER BY "
             "CatID)",
             "ByCategoryLike"},
            {"SELECT group_concat(ID) FROM (SELECT ID FROM CDS <index> WHERE (Title LIKE '%é%') = 1 ORDER BY ID)",
             "ByTitleLike"},
            {"SELECT group_concat(ID) FROM (SELECT ID FROM CDS <index> WHERE (Title LIKE '%é%') = 0 ORDER BY ID)",
             "ByTitleLike"},
        };
        QByteArray commands;
        QStringList inProgram;
        for (const auto& lookup : lookups) {
            for (const bool indexed : {true, false}) {
                const QString sql = QString::fromUtf8(lookup.sql)
                                        .replace(QStringLiteral("<index>"),
                                                 indexed ? QStringLiteral("INDEXED BY ") + QLatin1String(lookup.index)
                                                         : QStringLiteral("NOT INDEXED"));
                commands += sql.toUtf8() + ";\n";
                tarnell::db::Statement s = db().prepare(sql);
                ASSERT_TRUE(s.step());
                inProgram << s.text(0);
            }
        }
        QByteArray out;
        ASSERT_EQ(stockshell::run(path, commands, &out), QString());
        const QStringList inShell = QString::fromUtf8(out).split(QLatin1Char('\n'));
        for (qsizetype i = 0; i + 1 < inProgram.size(); i += 2) {
            EXPECT_EQ(inProgram[i], inProgram[i + 1]) << "the program, lookup " << i / 2;
            EXPECT_EQ(inShell.value(i), inShell.value(i + 1)) << "the shell, lookup " << i / 2;
            EXPECT_EQ(inProgram[i], inShell.value(i)) << "lookup " << i / 2;
        }
    }

    // The program finds each name in every form, as the user sees it.
    void expectNamesFoundInEveryForm()
    {
        QStringList stored;
        tarnell::db::Statement all = db().prepare(QStringLiteral("SELECT Filename FROM PATHS"));
        while (all.step())
            stored << all.text(0);
        for (const QString& v : bothForms(kNames)) {
            const auto equal = std::count_if(stored.begin(), stored.end(), [&](const QString& s) {
                return tarnell::db::jet::compareNoCase(s, v) == 0;
            });
            ASSERT_GT(equal, 0) << qPrintable(v);
            tarnell::db::Statement s = userQueries().prepareUserQuery(QStringLiteral("SELECT count(*) FROM PATHS WHERE Filename = ")
                                                             + QString::fromUtf8(literal(v)));
            ASSERT_TRUE(s.step());
            EXPECT_EQ(s.integer(0), equal) << qPrintable(v);
        }
    }

    QTemporaryDir dir;
    QString path;
    tarnell::test::FakeVolumes volumes;
    std::unique_ptr<frmMain> w;
};

} // namespace

// The stock shell makes indexes over names, titles and categories; the program
// then opens the file, scans, merges, edits titles and categories and deletes
// a disk, and after each step every tool finds the file sound and each name
// through the indexes as without them.
TEST_F(OtherToolsTest, AnIndexAnotherToolMadeOverTextsStaysSoundWhateverTheProgramDoes)
{
    scan(QLatin1Char('E'), 0x1111, kNames);
    const QString source = dir.filePath(QStringLiteral("source.kvr"));
    resetShared();
    ASSERT_TRUE(QFile::copy(path, source));
    ASSERT_EQ(stockshell::run(path, "CREATE INDEX ByName ON PATHS (Filename);"
                                    "CREATE INDEX ByTitle ON CDS (Title);"
                                    "CREATE UNIQUE INDEX ByCategory ON CATEGORIES (CATEGORY);\n"),
              QString());
    QByteArray found;
    ASSERT_EQ(stockshell::run(path, "SELECT count(*) FROM PATHS WHERE Filename = 'AAÉØ.txt';\n", &found), QString());
    ASSERT_EQ(found, "1\n");

    {
        ScriptedDialogs boxes;
        tarnell::catalogue::OpenDatabase(path, QString(), w.get());
        EXPECT_TRUE(boxes.shown().isEmpty()) << qPrintable(boxes.messages().join(QLatin1Char('|')));
    }
    ASSERT_EQ(Globals::CurrentCatalogPath, path);
    expectSoundEverywhere("opened for writing");

    scan(QLatin1Char('F'), 0x2222, {QStringLiteral(u"aae\u0301ø.TXT"), QStringLiteral(u"café.txt"), QStringLiteral(u"ZOË.mp3")});
    expectSoundEverywhere("scanned");

    {
        ScriptedDialogs boxes;
        boxes.answer(Answer::OK); // READY TO IMPORT
        tarnell::catalogue::MergeDatabase(source, w.get(), {QStringLiteral("1.0.0"), {}});
    }
    EXPECT_EQ(scalar("SELECT count(*) FROM CDS"), 3);
    expectSoundEverywhere("merged");

    const qint32 eclair = diskinfo::addCategory(db(), QStringLiteral(u"Éclair"));
    ASSERT_TRUE(diskinfo::saveDisk(db(), 0x2222, QStringLiteral(u"Été à Zoë"), QStringLiteral("notes"), eclair));
    ASSERT_TRUE(tarnell::scanning::categories::rename(db(), eclair, QStringLiteral(u"E\u0301CLAIR")));
    ASSERT_TRUE(diskinfo::findCategory(db(), QStringLiteral(u"éclair")).has_value());
    ASSERT_NE(diskinfo::addCategory(db(), QStringLiteral(u"Chansons")), 0);
    expectSoundEverywhere("titles and categories edited");

    {
        // Compacted after the delete, as the program offers.
        appSettings().AutoCompact = true;
        ScriptedDialogs boxes;
        boxes.answer(Answer::OK);
        w->diskList()->setCurrentIndex(w->diskModel()->index(0, 0));
        w->mnuDeleteRecord_Click();
        EXPECT_EQ(boxes.shown().size(), 1);
    }
    EXPECT_EQ(scalar("SELECT count(*) FROM CDS"), 2);
    expectSoundEverywhere("a disk deleted");
    expectNamesFoundInEveryForm();
}

// Another tool's index that allows each category once holds two names that
// differ only in how an accent is typed. The program opens the file without a
// word, finds either name in every form, and once the user renames one of
// them, every tool finds the file sound and each name through the index.
TEST_F(OtherToolsTest, AUniqueIndexHoldingTwoCanonicallyEqualNamesIsNoTrouble)
{
    resetShared();
    ASSERT_EQ(stockshell::run(path, QStringLiteral(u"CREATE UNIQUE INDEX ByCategory ON CATEGORIES (CATEGORY);"
                                                   "INSERT INTO CATEGORIES (CATEGORY) VALUES ('Éclair'), ('E\u0301clair');\n")
                                        .toUtf8()),
              QString());
    {
        ScriptedDialogs boxes;
        tarnell::catalogue::OpenDatabase(path, QString(), w.get());
        EXPECT_TRUE(boxes.shown().isEmpty()) << qPrintable(boxes.messages().join(QLatin1Char('|')));
    }
    ASSERT_EQ(Globals::CurrentCatalogPath, path);
    for (const QString& form : bothForms({QStringLiteral(u"Éclair")})) {
        EXPECT_TRUE(Globals::CategoryExists(db(), form)) << qPrintable(form);
        EXPECT_TRUE(diskinfo::findCategory(db(), form).has_value()) << qPrintable(form);
    }

    const qint32 decomposed = qint32(count(QStringLiteral("SELECT CatID FROM CATEGORIES WHERE CATEGORY = ? COLLATE BINARY"),
                                           QStringLiteral(u"E\u0301clair")));
    ASSERT_GT(decomposed, 0);
    ASSERT_TRUE(tarnell::scanning::categories::rename(db(), decomposed, QStringLiteral(u"Chansons")));
    for (const char* name : {"ÉCLAIR", "chansons"})
        EXPECT_TRUE(Globals::CategoryExists(db(), QString::fromUtf8(name))) << name;
    expectSoundEverywhere("one of the two renamed");
}

// An earlier version put another tool's index over names in its own order and
// marked the file so. The first open for writing puts it back in SQLite's
// order, once; a write-protected copy is opened as it is.
TEST_F(OtherToolsTest, AnIndexAnEarlierVersionOrderedItsOwnWayIsRebuiltAtTheFirstWritableOpen)
{
    scan(QLatin1Char('E'), 0x1111, kNames);
    resetShared();
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_create_collation_v2(
        raw, "NOCASE", SQLITE_UTF8, nullptr,
        [](void*, int na, const void* a, int nb, const void* b) {
            return tarnell::db::jet::compareNoCaseUtf8(static_cast<const char*>(a), na, static_cast<const char*>(b), nb);
        },
        nullptr);
    EXPECT_EQ(sqlite3_exec(raw,
                           "CREATE INDEX ByName ON PATHS (Filename);"
                           "CREATE INDEX ByCafe ON PATHS (SerialNO) WHERE Filename = 'café.txt'; PRAGMA user_version = 1",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);
    ASSERT_NE(stockshell::integrityCheck(path), QStringLiteral("ok"));
    const QString locked = dir.filePath(QStringLiteral("locked.kvr"));
    ASSERT_TRUE(QFile::copy(path, locked));
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::ReadOwner));
    QFile lockedFile(locked);
    ASSERT_TRUE(lockedFile.open(QIODevice::ReadOnly));
    const QByteArray lockedBytes = lockedFile.readAll();
    lockedFile.close();

    {
        ScriptedDialogs boxes;
        tarnell::catalogue::OpenDatabase(path, QString(), w.get());
        EXPECT_TRUE(boxes.shown().isEmpty()) << qPrintable(boxes.messages().join(QLatin1Char('|')));
    }
    ASSERT_EQ(Globals::CurrentCatalogPath, path);
    EXPECT_EQ(scalar("PRAGMA user_version"), 0);
    expectSoundEverywhere("first opened for writing");
    expectNamesFoundInEveryForm();
    // The index over a number whose WHERE clause compares a name holds what
    // SQLite's NOCASE gives, in the shell and in the program.
    QByteArray cafe;
    ASSERT_EQ(stockshell::run(path, "SELECT count(*) FROM PATHS INDEXED BY ByCafe WHERE Filename = 'café.txt';\n"
                                    "SELECT count(*) FROM PATHS NOT INDEXED WHERE Filename = 'café.txt';\n",
                              &cafe),
              QString());
    EXPECT_EQ(cafe, "0\n0\n");
    EXPECT_EQ(scalar("SELECT count(*) FROM PATHS INDEXED BY ByCafe WHERE Filename = 'café.txt'"), 0);

    tarnell::catalogue::OpenDatabase(locked, QString(), w.get());
    ASSERT_EQ(Globals::CurrentCatalogPath, locked);
    EXPECT_TRUE(db().isReadOnly());
    resetShared();
    ASSERT_TRUE(lockedFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(lockedFile.readAll(), lockedBytes);
}

// The stock shell makes indexes whose WHERE clause or key uses LIKE over texts
// with accents; the program then imports, renames and deletes categories,
// edits titles and merges another catalogue's disks and categories, all with
// accents, and after each step every tool finds the file sound and each index
// gives what reading the table gives: the program's LIKE never computes what
// such an index holds.
TEST_F(OtherToolsTest, AnIndexAnotherToolMadeWithLikeStaysSoundWhateverTheProgramWrites)
{
    scan(QLatin1Char('E'), 0x1111, kNames);
    const QString source = catalogueWithInfo(dir, QStringLiteral("source.kvr"), QStringLiteral("Source"));
    {
        auto c = tarnell::catalogue::ConnectCatalog(source, QString());
        c->exec(QStringLiteral(u"INSERT INTO CATEGORIES (CATEGORY) VALUES ('Épopées'), ('e\u0301tudes');"
                               "INSERT INTO CDS (nID, SerialNO, Title, DiskType, CatID, Added) VALUES"
                               " (1, 0x7777, 'Été indien', 'CD-ROM', 2, '2024-01-01 00:00:00'),"
                               " (2, 0x7778, 'E\u0301LAN', 'CD-ROM', 3, '2024-01-01 00:00:00');"));
    }
    resetShared();
    ASSERT_EQ(stockshell::run(path, "CREATE INDEX ByCategoryLike ON CATEGORIES (CatID) WHERE CATEGORY LIKE 'é%';"
                                    "CREATE INDEX ByTitleLike ON CDS ((Title LIKE '%é%'));\n"),
              QString());
    {
        ScriptedDialogs boxes;
        tarnell::catalogue::OpenDatabase(path, QString(), w.get());
        EXPECT_TRUE(boxes.shown().isEmpty()) << qPrintable(boxes.messages().join(QLatin1Char('|')));
    }
    ASSERT_EQ(Globals::CurrentCatalogPath, path);
    expectLikeIndexesSound("opened for writing");

    tarnell::scanning::categories::ImportCounts counts;
    tarnell::scanning::categories::importNames(
        db(), {QStringLiteral(u"éclair"), QStringLiteral(u"Écrans"), QStringLiteral(u"e\u0301te\u0301"), QStringLiteral("Rock")},
        counts);
    EXPECT_EQ(counts.imported, 4);
    expectLikeIndexesSound("categories imported");

    const auto category = [&](const QString& name) { return diskinfo::findCategory(db(), name).value_or(0); };
    ASSERT_TRUE(tarnell::scanning::categories::rename(db(), category(QStringLiteral("Rock")), QStringLiteral(u"Électro")));
    ASSERT_TRUE(tarnell::scanning::categories::rename(db(), category(QStringLiteral(u"Écrans")), QStringLiteral("Screens")));
    expectLikeIndexesSound("categories renamed");

    tarnell::scanning::categories::remove(db(), category(QStringLiteral(u"ÉCLAIR")));
    tarnell::scanning::categories::remove(db(), category(QStringLiteral(u"électro")));
    expectLikeIndexesSound("categories deleted");

    ASSERT_TRUE(diskinfo::saveDisk(db(), 0x1111, QStringLiteral(u"Été à Zoë"), QStringLiteral("notes"), 1));
    expectLikeIndexesSound("a title edited");
    ASSERT_TRUE(diskinfo::saveDisk(db(), 0x1111, QStringLiteral("Plain"), QStringLiteral("notes"), 1));
    expectLikeIndexesSound("the title edited again");

    {
        ScriptedDialogs boxes;
        boxes.answer(Answer::OK); // READY TO IMPORT
        tarnell::catalogue::MergeDatabase(source, w.get(), {QStringLiteral("1.0.0"), {}});
    }
    EXPECT_EQ(scalar("SELECT count(*) FROM CDS"), 3);
    expectLikeIndexesSound("merged");
}
