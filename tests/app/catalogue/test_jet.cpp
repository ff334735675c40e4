// Catalogues made by the Windows version: the Jet 4 header, the reader, the
// conversion (every fixture against the JSON it was written from), and opening
// them through the conversion child with its questions, passwords, Cancel,
// killed and misbehaving children, and damaged files.

#include "tests/app/catalogue/catalogtest.h"
#include "tests/app/catalogue/jetfixtures.h"

#include "app/catalogue/frmconvert.h"
#include "app/catalogue/frmpassword.h"
#include "app/catalogue/jetcatalogue.h"
#include "app/catalogue/jetconvert.h"
#include "app/catalogue/lifecycle.h"
#include "app/catalogue/merge.h"
#include "app/catalogue/schema.h"
#include "app/loans/frmimportloaners.h"
#include "app/scanning/frmaddcatfromdb.h"
#include "platform/db/catalogfile.h"
#include "platform/jet/jetheader.h"
#include "platform/jet/jetreader.h"
#include "tests/support/recorders.h"
#include "tests/support/scripteddialogs.h"
#include "tests/support/stoppedwriter.h"
#include "tests/support/unreadablefile.h"

#include <QDir>
#include <QDirIterator>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <csignal>
#include <functional>
#include <limits>
#include <optional>

#include <sys/stat.h>

using namespace catalogtest;
using namespace jetfixtures;
using namespace tarnell::catalogue;
using tarnell::Error;
using tarnell::db::Connection;
using tarnell::db::Statement;
using tarnell::dialogs::Answer;
using tarnell::dialogs::Icon;
using tarnell::test::ScriptedDialogs;

namespace {

// Gives -1 when the query yields no row, which a count can never be, so a missing row is not
// mistaken for a count of 0.
qint64 scalar(Connection& c, const QString& sql)
{
    Statement s = c.prepare(sql);
    return s.step() ? s.integer(0) : -1;
}

// Hidden and system entries are listed as well, so a work folder or lock file left beside a
// catalogue shows up. The result is sorted by name, and expected lists have to follow that order.
QStringList entries(const QTemporaryDir& dir)
{
    return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                      QDir::Name);
}

// Truncate matters where a path is written again with shorter content, as no tail of the old bytes
// may stay. A failed open ends this function but not the calling test.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The window is made inside OpenDatabase, out of reach of the tests, so it is looked up among the
// top-level widgets. A null result means that none exists, which some tests check after a
// conversion.
frmConvert* conversionWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* f = qobject_cast<frmConvert*>(w))
            return f;
    }
    return nullptr;
}

ModalScript::Action typePassword(const QString& text)
{
    // The text is captured by value because the action runs later, when the password dialog comes
    // up.
    return [text](QDialog* d) {
        auto* f = qobject_cast<frmPassword*>(d);
        ASSERT_NE(f, nullptr) << d->windowTitle().toStdString();
        f->Text1->setText(text);
        f->cmdOK->click();
    };
}

// Records what opening asks of the main window.
struct HookLog {
    // The constructor installs hooks that capture this object, so it has to stay in place while a
    // catalogue is opened. The destructor replaces the whole set of hooks with an empty one, so
    // none can reach the object after its end.
    QStringList calls;
    HookLog()
    {
        auto& h = Globals::MainWindow;
        h.LoadListOfDisks = [this] { calls << QStringLiteral("LoadListOfDisks"); };
        h.LoadDatabaseInfo = [this] { calls << QStringLiteral("LoadDatabaseInfo"); };
        h.InitDrives = [this](const QString& d) { calls << QStringLiteral("InitDrives(%1)").arg(d); };
        h.AddRecentFile = [this](const QString& p) { calls << QStringLiteral("AddRecentFile ") + p; };
        h.UnloadAllForms = [this](bool spc) { calls << QStringLiteral("UnloadAllForms(%1)").arg(spc); };
    }
    ~HookLog() { Globals::MainWindow = {}; }
};

class JetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Set again before every test of this fixture, since one test puts a shell script in place
        // of the converter.
        useProgramAsConverter();
    }
    void TearDown() override
    {
        // The watcher and the limits outlive a test, and the watchers capture locals of their test
        // by reference. They have to be cleared before the next conversion runs.
        SetJetChildWatcher({});
        SetJetLimits({});
        resetShared();
    }

    // A catalogue of this version, open as the previous one.
    QString openPrevious()
    {
        // Made in the second folder, so the listings of dir show just the file under test and what
        // its conversion leaves there.
        const QString previous = newCatalogue(other, QStringLiteral("previous.kvr"));
        openShared(previous);
        return previous;
    }
    // The previous catalogue is still the open one.
    void expectPreviousOpen(const QString& previous)
    {
        EXPECT_EQ(Globals::CurrentCatalogPath, previous);
        ASSERT_TRUE(Globals::CatalogConnection && Globals::CatalogConnection->isOpen());
        EXPECT_EQ(QFileInfo(Globals::CatalogConnection->path()).fileName(), QStringLiteral("previous.kvr"));
    }

    QTemporaryDir dir;
    QTemporaryDir other;
};

// --- the header -------------------------------------------------------------------

TEST(JetHeader, TellsTheFormatAndThePasswordStoredInIt)
{
    const QByteArray plain = bytesOf(fixture(QStringLiteral("catalogue13.kvr")));
    // The variants change as little as possible. Byte 0x14 alone turns the file into Jet 3 (0) or
    // a later format (2). The other engine name has the same 15 bytes as the one at offset 4, so
    // nothing behind it moves.
    QByteArray jet3 = plain;
    jet3[0x14] = 0;
    QByteArray ace = plain;
    ace.replace(4, 15, "Standard ACE DB");
    QByteArray accdb = plain;
    accdb[0x14] = 2;
    // The last entries must come out as no Jet file, with an empty password. One is a single byte
    // shorter than the header. The text contains the engine's name, but at offset 0 instead of 4.
    // The SQLite file is the program's own empty catalogue.
    const struct {
        const char* what;
        QByteArray bytes;
        tarnell::jet::Format format;
        QString password;
    } cases[] = {
        {"no password", plain, tarnell::jet::Format::Jet4, QString()},
        {"the user's password", bytesOf(fixture(QStringLiteral("password.kvr"))), tarnell::jet::Format::Jet4,
         QStringLiteral("Kennwort-Ärger 7")},
        {"the default password", bytesOf(fixture(QStringLiteral("defaultpassword.kvr"))), tarnell::jet::Format::Jet4,
         QStringLiteral("mqlav")},
        {"Jet 3", jet3, tarnell::jet::Format::Jet3, QString()},
        {"ACE by name", ace, tarnell::jet::Format::Later, QString()},
        {"ACE by version", accdb, tarnell::jet::Format::Later, QString()},
        {"cut inside the header", plain.left(tarnell::jet::kHeaderBytes - 1), tarnell::jet::Format::NotJet, QString()},
        {"a text", QByteArray("Standard Jet DB? no, a letter.").repeated(20), tarnell::jet::Format::NotJet, QString()},
        {"SQLite", bytesOf(QLTModule::AppPath() + QStringLiteral("ndb.dat")), tarnell::jet::Format::NotJet, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const tarnell::jet::Header h = tarnell::jet::readHeader(c.bytes);
        EXPECT_EQ(h.format, c.format);
        EXPECT_EQ(h.password, c.password);
    }
}

// The engine's header mask (RC4 under a fixed key), written out again here.
QByteArray rc4(const QByteArray& data)
{
    // RC4 combines the data with a key stream by XOR, so the same call both removes and applies
    // the mask. Writing it out here keeps the test independent of the reader's own code.
    const unsigned char key[4] = {0xC7, 0xDA, 0x39, 0x6B};
    unsigned char s[256];
    for (int i = 0; i < 256; ++i)
        s[i] = static_cast<unsigned char>(i);
    // The key schedule: the table starts as 0 to 255 and is shuffled under the key, whose four
    // bytes repeat through i % 4.
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + key[i % 4]) & 0xFF;
        std::swap(s[i], s[j]);
    }
    QByteArray out = data;
    // Each output byte takes the next byte of the key stream, while the table goes on being
    // shuffled. The loop starts from a fresh table in each call, so the same input always gives
    // the same output.
    for (int n = 0, x = 0, y = 0; n < out.size(); ++n) {
        x = (x + 1) & 0xFF;
        y = (y + s[x]) & 0xFF;
        std::swap(s[x], s[y]);
        out[n] = char(out[n] ^ s[(s[x] + s[y]) & 0xFF]);
    }
    return out;
}

// A Jet 4 header with that creation date and that password, masked with the
// given four bytes.
QByteArray headerWith(double created, const QString& password, quint32 mask)
{
    // Starts from the first page of a real catalogue, so everything but the date and the password
    // is genuine. The 128 bytes from 0x18 are unmasked, changed and masked again.
    QByteArray page = bytesOf(fixture(QStringLiteral("catalogue13.kvr"))).left(4096);
    QByteArray block = rc4(page.mid(0x18, 128));
    // Offsets in the block are file offsets less 0x18. The date takes bytes 90 to 97 and the
    // password bytes 42 to 81, so the two do not overlap.
    std::memcpy(block.data() + (0x72 - 0x18), &created, sizeof created);
    // The field holds 20 UTF-16 units, low byte first, and the rest stays zero. A password passed
    // in must not be longer than 20 characters, or the loop would write past these 40 bytes.
    QByteArray units(40, '\0');
    for (int i = 0; i < password.size(); ++i) {
        units[2 * i] = char(password.at(i).unicode() & 0xFF);
        units[2 * i + 1] = char(password.at(i).unicode() >> 8);
    }
    // The second mask repeats every four bytes, lowest byte first. For 38061, which is 0x94AD, the
    // bytes are AD 94 00 00, AD 94 00 00 and so on.
    for (int i = 0; i < 40; ++i)
        block[0x42 - 0x18 + i] = char(units[i] ^ char(mask >> (8 * (i % 4))));
    page.replace(0x18, 128, rc4(block));
    return page;
}

TEST(JetHeader, ThePasswordMaskFollowsTheCreationDate)
{
    // Exactly 20 characters, so the field is full and no zero marks the end of the password.
    const QString password = QStringLiteral("Zwanzig Zeichen lang");
    // The mask is the date cut to whole days. -12.75 becomes -12 and not -13, and enters the mask
    // as an unsigned 32-bit number. NaN and values far beyond that range have no day number, and
    // the mask is then 0.
    const struct {
        double created;
        quint32 mask;
    } cases[] = {
        {38061.75, 38061},               // the whole days
        {-12.75, quint32(-12)},          // toward zero before the epoch
        {0.5, 0},
        {2958465.9, 2958465},
        {std::nan(""), 0},               // no day count: no mask
        {1e300, 0},
        {-1e300, 0},
    };
    for (const auto& c : cases) {
        const tarnell::jet::Header h = tarnell::jet::readHeader(headerWith(c.created, password, c.mask));
        EXPECT_EQ(h.format, tarnell::jet::Format::Jet4);
        EXPECT_EQ(h.password, password) << c.created;
    }
    // Twenty characters at most: the field has no room for an end mark.
    EXPECT_EQ(tarnell::jet::readHeader(headerWith(1.0, QString(), 1)).password, QString());
}

// --- dates ------------------------------------------------------------------------

TEST(JetDates, TheEngineDaysAsStoredText)
{
    // The whole part counts days from 30 December 1899, and the fraction is the time of day. So
    // -1.25 is one day back, 29 December, and then a quarter of a day forward: 06:00. The whole
    // days from -657434 to 2958465 are the years 100 to 9999. A day outside them gives an empty
    // text, as do NaN and infinity.
    const struct {
        double days;
        const char* text;
    } cases[] = {
        {0.0, "1899-12-30 00:00:00"},
        {1.5, "1899-12-31 12:00:00"},
        {-1.25, "1899-12-29 06:00:00"}, // before the epoch the fraction is still the time of day
        {-0.5, "1899-12-30 12:00:00"},
        {38061.765335648, "2004-03-15 18:22:05"},
        {38061.0 + 66125.6 / 86400.0, "2004-03-15 18:22:06"}, // rounded to the second
        {1.0 - 0.1 / 86400.0, "1899-12-31 00:00:00"},           // rounding carries into the next day
        {-1.0 - (86400.0 - 0.1) / 86400.0, "1899-12-30 00:00:00"},
        {-657434.0, "0100-01-01 00:00:00"},
        {2958465.0 + 86399.0 / 86400.0, "9999-12-31 23:59:59"},
        {2958465.0 + 86399.6 / 86400.0, "9999-12-31 23:59:59"}, // the last day does not round past its end
        {-657435.0, ""},
        {2958466.0, ""},
        {std::nan(""), ""},
        {std::numeric_limits<double>::infinity(), ""},
        {1e300, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tarnell::jet::dateText(c.days), QString::fromLatin1(c.text)) << c.days;
}

// --- the conversion itself (in this process: the fixtures are ours) ---------------

TEST(JetConversion, EveryFixtureKeepsEveryRowAndEveryValue)
{
    const char* names[] = {"catalogue13", "version0", "version7", "version11", "password", "defaultpassword",
                           "longvalues", "longchains"};
    // The converted files go to a folder of their own under the fixtures' names, and it disappears
    // with the test.
    QTemporaryDir dir;
    for (const char* n : names) {
        const QString name = QString::fromLatin1(n);
        SCOPED_TRACE(n);
        tarnell::jet::Reader reader(fixture(name + QStringLiteral(".kvr")));
        const QString out = dir.filePath(name + QStringLiteral(".kvr"));
        // The empty third argument makes a catalogue without encryption, also for the fixture with
        // a password of its own. That is why it can be opened below without one.
        const jetconvert::Inspection found = jetconvert::convert(reader, out, QString());
        Connection c;
        c.open(out, tarnell::db::Access::ReadOnly);
        expectRowsOf(name, c);
        // The catalogue's columns take the catalogue's types.
        Statement type = c.prepare(QStringLiteral("PRAGMA table_info(PATHS)"));
        // Puts the declared type and the notnull flag together, so "INTEGER 1" checks both at
        // once. If the column were missing, the text would stay empty and the check would fail.
        QString isFolder;
        while (type.step()) {
            if (type.text(QStringLiteral("name")) == QLatin1String("ISFolder"))
                isFolder = type.text(QStringLiteral("type")) + QLatin1Char(' ') + type.text(QStringLiteral("notnull"));
        }
        EXPECT_EQ(isFolder, QStringLiteral("INTEGER 1"));
        EXPECT_EQ(scalar(c, QStringLiteral("SELECT count(*) FROM PATHS WHERE typeof(SIZE) NOT IN ('real', 'null')")), 0)
            << "SIZE is a floating-point number, also where the file had a Long";
        // The conversion creates the indexes only for a catalogue already at the current version.
        // Older ones get them from the upgrade that follows when they are opened, which does not
        // run here.
        if (found.version >= schema::kVersion) {
            EXPECT_EQ(scalar(c, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index'")),
                      schema::indexSql().size());
        }
    }
}

TEST(JetConversion, TheVersionAndNameComeFromDBInfo)
{
    const struct {
        const char* name;
        qint32 version;
        const char* title;
    } cases[] = {{"catalogue13", 13, "Mein Katalog"}, {"version0", 0, "Old Catalogue"}, {"version7", 7, "Sammlung"},
                 {"version11", 11, "Katalog elf"}};
    for (const auto& c : cases) {
        tarnell::jet::Reader reader(fixture(QString::fromLatin1(c.name) + QStringLiteral(".kvr")));
        // Reads the version and the title without converting, so no output file is needed. The
        // titles also have to come through with their letters intact.
        const jetconvert::Inspection found = jetconvert::inspect(reader);
        EXPECT_EQ(found.version, c.version) << c.name;
        EXPECT_EQ(found.name, QString::fromUtf8(c.title)) << c.name;
    }
}

TEST(JetConversion, FileThatIsNoCatalogueIsRefusedByNameBeforeAnythingIsWritten)
{
    const struct {
        const char* name;
        const char* why;
    } cases[] = {{"notcatalogue", "The file is not a catalogue: it has no table CDS."},
                 {"missingcolumn", "The file is not a catalogue: table PATHS has no column EXT."}};
    // Both cases write to the same name in this folder, which works because neither may leave a
    // file there.
    QTemporaryDir dir;
    for (const auto& c : cases) {
        tarnell::jet::Reader reader(fixture(QString::fromLatin1(c.name) + QStringLiteral(".kvr")));
        const QString out = dir.filePath(QStringLiteral("out.kvr"));
        // The error has to come before the output file is created, so the check after the block
        // expects no file. Without the failure in the try block, a conversion that went through
        // would be reported only by that check.
        try {
            jetconvert::convert(reader, out, QString());
            ADD_FAILURE() << c.name << " was converted";
        } catch (const Error& e) {
            EXPECT_EQ(e.description(), QString::fromLatin1(c.why));
        }
        EXPECT_FALSE(QFile::exists(out)) << c.name;
    }
}

TEST(JetConversion, DamagedTablesAreNotTakenOverHalf)
{
    QTemporaryDir dir;
    const QByteArray whole = bytesOf(fixture(QStringLiteral("catalogue13.kvr")));
    // Cut at a page boundary: the last table's data page is gone.
    const QString cut = dir.filePath(QStringLiteral("cut.kvr"));
    // 172032 bytes are exactly 42 pages of 4096 bytes, so the size looks right. The loss shows
    // only when the rows of the last table are counted against the number the table states.
    writeBytes(cut, whole.left(172032));
    try {
        tarnell::jet::Reader reader(cut);
        jetconvert::convert(reader, dir.filePath(QStringLiteral("out.kvr")), QString());
        ADD_FAILURE() << "a file without its last page was converted";
    } catch (const Error& e) {
        EXPECT_TRUE(e.description().contains(QStringLiteral("Table Notizen has 3 rows, but only 0 of them can be read")))
            << e.description().toStdString();
    }
    // Cut inside a page.
    writeBytes(cut, whole.left(100001));
    // 100001 bytes are 24 whole pages and 1697 bytes more. The reader refuses such a size in its
    // constructor, before a table is read.
    try {
        tarnell::jet::Reader reader(cut);
        ADD_FAILURE() << "a file cut inside a page was opened";
    } catch (const Error& e) {
        EXPECT_EQ(e.description(), QStringLiteral("The file is incomplete: it is damaged."));
    }
}

// --- opening through the conversion child -------------------------------------------

TEST_F(JetTest, EveryFixtureOpensConvertedInPlaceAndKeepsTheOriginalAsTheBackup)
{
    // Two of them hold a disk of category 99, which their categories lack.
    const struct {
        const char* name;
        bool upgraded;
        bool unknownCategory;
    } cases[] = {{"catalogue13", false, true}, {"version0", true, false},    {"version7", true, false},
                 {"version11", true, true},    {"longvalues", false, false}, {"defaultpassword", false, false}};
    // Each turn starts with a single fixture in an empty folder and ends by removing the catalogue
    // and its backup. Otherwise the listing in the next turn would contain them.
    for (const auto& c : cases) {
        const QString name = QString::fromLatin1(c.name);
        SCOPED_TRACE(c.name);
        // The space and the umlaut in the name check that the path reaches the conversion child
        // and comes back unchanged.
        const QString path = copyFixture(dir, name, name + QStringLiteral(" Katalog ä.kvr"));
        const QByteArray original = bytesOf(path);
        HookLog hooks;
        ScriptedDialogs boxes;
        // One OK starts the conversion and the other closes the message that tells where the
        // original was kept.
        boxes.answer(Answer::OK).answer(Answer::OK);
        OpenDatabase(path, QString());
        ASSERT_EQ(boxes.messages().size(), 2) << boxes.messages().join(QStringLiteral(" | ")).toStdString();
        const QString question = boxes.messages().at(0);
        EXPECT_TRUE(question.startsWith(QLatin1Char('"') + path + QStringLiteral("\"\n(")));
        EXPECT_TRUE(question.contains(QStringLiteral("made by the Windows version")));
        // The question mentions an upgrade just for the older versions. The comparison with the
        // flag also fails if a current catalogue is announced as upgraded.
        EXPECT_EQ(question.contains(QStringLiteral("upgraded to Version 13")), c.upgraded);
        EXPECT_TRUE(question.endsWith(QStringLiteral("Do you want to convert it now?")));
        EXPECT_EQ(boxes.shown().at(0).buttons, tarnell::dialogs::Buttons::OKCancel);
        const QString backup = path + QStringLiteral(".bak");
        const QString told = boxes.messages().at(1);
        // Without changed values the message ends with the backup's path. With the unknown
        // category it goes on with the count and the log's path, so exactly one of the two checks
        // finds its text.
        EXPECT_EQ(told.endsWith(QStringLiteral("was kept as:\n") + backup), !c.unknownCategory) << told.toStdString();
        EXPECT_EQ(told.contains(QStringLiteral("was kept as:\n") + backup
                                + QStringLiteral("\n\n1 value could not be kept as it was stored. The conversion log "
                                                 "lists them:\n")
                                + ConversionLogPath()),
                  c.unknownCategory)
            << told.toStdString();
        EXPECT_EQ(boxes.shown().at(1).icon, Icon::Information);

        // Converted, upgraded, opened, and the file as it was kept beside it.
        EXPECT_EQ(tarnell::db::probe(path), tarnell::db::FileKind::Plain);
        // The backup is the original byte for byte, while the catalogue's own name now belongs to
        // a SQLite file.
        EXPECT_EQ(bytesOf(backup), original);
        // Two entries and no more, so the work files of the conversion are gone.
        EXPECT_EQ(entries(dir), (QStringList{QFileInfo(path).fileName(), QFileInfo(backup).fileName()}));
        ASSERT_TRUE(Data::IsDatabaseOpen(false));
        EXPECT_EQ(Globals::CurrentCatalogPath, path);
        // The recent files entry comes last, after the main window's other calls, and names the
        // original path.
        EXPECT_EQ(hooks.calls.last(), QStringLiteral("AddRecentFile ") + path);
        EXPECT_EQ(scalar(db(), QStringLiteral("SELECT VERSION FROM DBINFO")), 13);
        EXPECT_EQ(scalar(db(), QStringLiteral("SELECT count(*) FROM CDS")), rowCount(name, QStringLiteral("CDS")));
        EXPECT_EQ(scalar(db(), QStringLiteral("SELECT count(*) FROM PATHS")), rowCount(name, QStringLiteral("PATHS")));
        // Every disk is in the lists: one of a category the catalogue lacks takes the default one.
        EXPECT_EQ(scalar(db(), QStringLiteral("SELECT count(*) FROM CDS JOIN CATEGORIES USING (CatID)")),
                  rowCount(name, QStringLiteral("CDS")));
        if (c.unknownCategory) {
            EXPECT_EQ(scalar(db(), QStringLiteral("SELECT CatID FROM CDS WHERE nID = 5")), 1);
            const QString log = QString::fromUtf8(bytesOf(ConversionLogPath()));
            // The pattern [^\n]* stays inside one line, so the disk, its title and its category
            // must stand together in a single log line.
            EXPECT_TRUE(log.contains(QRegularExpression(QStringLiteral(
                "\nDisk 5 \"[^\n]*\": its category \\(99\\) is not in the catalogue; given the default category.\n"))))
                << log.toStdString();
        }
        Statement ok = db().prepare(QStringLiteral("PRAGMA integrity_check"));
        ASSERT_TRUE(ok.step());
        EXPECT_EQ(ok.text(0), QStringLiteral("ok"));
        // SQLite does not fully close a connection while a prepared statement is left on it, so
        // the statement is released before CloseDB.
        ok = Statement();
        CloseDB();
        QFile::remove(path);
        QFile::remove(backup);
    }
}

// A catalogue without the default category (its categories are 2 and 3):
// the conversion adds it under its usual name, so the disk of category 1 and
// those given it are all listed, and the message and the log say so.
TEST_F(JetTest, ACatalogueWithoutTheDefaultCategoryGetsItAndEveryDiskIsListed)
{
    const QString path = copyFixture(dir, QStringLiteral("nodefault"));
    // Removed first, so the log read below comes from this conversion alone.
    QFile::remove(ConversionLogPath());
    ScriptedDialogs boxes;
    boxes.answer(Answer::OK).answer(Answer::OK);
    OpenDatabase(path, QString());
    ASSERT_TRUE(Data::IsDatabaseOpen(false));
    ASSERT_EQ(boxes.messages().size(), 2);
    // Two values are counted: disk 4 had no category and disk 5 had one that does not exist. Disk
    // 1 is not among them, because its category 1 exists once the default has been added.
    EXPECT_TRUE(boxes.messages().at(1).endsWith(
        QStringLiteral("\n\nThe default category \"Default\", which the catalogue lacked, was added. 2 values could "
                       "not be kept as they were stored. The conversion log lists them:\n")
        + ConversionLogPath()))
        << boxes.messages().at(1).toStdString();

    EXPECT_EQ(scalar(db(), QStringLiteral("SELECT count(*) FROM CATEGORIES WHERE CatID = 1 AND CATEGORY = 'Default'")), 1);
    // The two categories the file had and the added one.
    EXPECT_EQ(scalar(db(), QStringLiteral("SELECT count(*) FROM CATEGORIES")), 3);
    Statement listed = db().prepare(QStringLiteral("SELECT nID, CATEGORY FROM CDS JOIN CATEGORIES USING (CatID) ORDER BY nID"));
    QStringList got;
    while (listed.step())
        got << QStringLiteral("%1 %2").arg(listed.integer(0)).arg(listed.text(1));
    listed = Statement();
    // Disks 2 and 3 keep their categories. The join would drop a disk whose category is missing,
    // so five lines mean that no disk was lost.
    EXPECT_EQ(got, (QStringList{QStringLiteral("1 Default"), QStringLiteral("2 Audio"), QStringLiteral("3 Filme"),
                                QStringLiteral("4 Default"), QStringLiteral("5 Default")}));

    const QString log = QString::fromUtf8(bytesOf(ConversionLogPath()));
    EXPECT_TRUE(log.contains(QLatin1Char('"') + path
                             + QStringLiteral("\": the default category (1) was not in the catalogue; it was added as "
                                              "\"Default\".\n")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("\nDisk 4 \"Ohne\": its category (none) is not in the catalogue; given the "
                                            "default category.\nDisk 5 \"Fremd\": its category (99) is not in the "
                                            "catalogue; given the default category.\n")))
        << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Disk 1 "))) << "its category is there now";
    CloseDB();
}

TEST_F(JetTest, OlderCataloguesAreUpgradedAfterTheConversion)
{
    const QString path = copyFixture(dir, QStringLiteral("version0"));
    {
        ScriptedDialogs boxes;
        boxes.answer(Answer::OK).answer(Answer::OK);
        OpenDatabase(path, QString());
    }
    ASSERT_TRUE(Data::IsDatabaseOpen(false));
    // Disk numbers are the identities (2 was deleted), NumberOfItems is ItemsCount.
    Statement disks = db().prepare(QStringLiteral("SELECT ID, nID, ItemsCount, Title FROM CDS ORDER BY ID"));
    QStringList got;
    while (disks.step())
        got << QStringLiteral("%1 %2 %3 %4").arg(disks.integer(0)).arg(disks.integer(1)).arg(disks.integer(2)).arg(disks.text(3));
    // The second number is the disk's nID and follows its ID, also across the gap: the second disk
    // has 3 in both places, not 2.
    EXPECT_EQ(got, (QStringList{QStringLiteral("1 1 3 Old Backup"), QStringLiteral("3 3 0 Fotos")}));
    EXPECT_FALSE(db().prepare(QStringLiteral("SELECT * FROM CDS")).hasColumn(QStringLiteral("NumberOfItems")));
    // The extensions are filled from the file names; folders keep none.
    Statement ext = db().prepare(QStringLiteral("SELECT Filename, EXT, typeof(SIZE) FROM PATHS ORDER BY rowid"));
    // Null and empty are told apart in this list. Folders give "<null>", "ende." has nothing after
    // its dot and gives an empty extension, and "LIESMICH" has no dot and gives the whole name.
    // "archiv.tar.gz" keeps what follows the last dot.
    QStringList exts;
    while (ext.step())
        exts << ext.text(0) + QLatin1Char('=') + (ext.isNull(1) ? QStringLiteral("<null>") : ext.text(1))
                + QLatin1Char(' ') + ext.text(2);
    EXPECT_EQ(exts, (QStringList{QStringLiteral("=<null> real"), QStringLiteral("=<null> real"),
                                 QStringLiteral("brief.txt=txt real"), QStringLiteral("archiv.tar.gz=gz real"),
                                 QStringLiteral("LIESMICH=LIESMICH real"), QStringLiteral("ende.= real")}));
    for (const char* t : {"ADDRESSES", "CustomProperties", "LoanerHistory"})
        EXPECT_EQ(scalar(db(), QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = '%1'").arg(QLatin1String(t))), 1) << t;
    // The upgrade has created the full set of indexes, which the conversion of an older version
    // leaves out.
    EXPECT_EQ(scalar(db(), QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index'")),
              schema::indexSql().size());
    Statement info = db().prepare(QStringLiteral("SELECT NAME, Created, Description FROM DBINFO"));
    ASSERT_TRUE(info.step());
    EXPECT_EQ(info.text(0), QStringLiteral("Old Catalogue"));
    EXPECT_EQ(info.text(1), QStringLiteral("1999-05-06 07:08:09"));
    EXPECT_EQ(info.text(2), QStringLiteral("made with the first version"));
    // Released before CloseDB, as it would otherwise hold on to the shared connection.
    info = Statement();
    CloseDB();

    // Version 7 had disk numbers of its own: they stay.
    const QString seven = copyFixture(dir, QStringLiteral("version7"));
    {
        ScriptedDialogs boxes;
        boxes.answer(Answer::OK).answer(Answer::OK);
        OpenDatabase(seven, QString());
    }
    ASSERT_TRUE(Data::IsDatabaseOpen(false));
    // The inner query orders the rows and the outer one joins them, so one text checks the numbers
    // and their order.
    Statement numbers = db().prepare(QStringLiteral("SELECT group_concat(nID, ',') FROM (SELECT nID FROM CDS ORDER BY ID)"));
    ASSERT_TRUE(numbers.step());
    EXPECT_EQ(numbers.text(0), QStringLiteral("12,13"));
    numbers = Statement();
    EXPECT_EQ(scalar(db(), QStringLiteral("SELECT count(*) FROM PATHS WHERE EXT = 'cda'")), 2);
}

TEST_F(JetTest, PasswordOfItsOwnIsAskedForAndEncryptsTheConvertedCatalogue)
{
    // A catalogue is already open, so a cancelled password has something to leave alone.
    const QString previous = openPrevious();
    const QString path = copyFixture(dir, QStringLiteral("password"));
    const QByteArray original = bytesOf(path);
    const QString password = QStringLiteral("Kennwort-Ärger 7");

    // Cancel at the password: nothing happens.
    {
        // No answer is scripted, since a cancelled password must not be followed by a box.
        ScriptedDialogs boxes;
        ModalScript modal;
        modal.then([](QDialog* d) { d->reject(); });
        OpenDatabase(path, QString());
        EXPECT_TRUE(boxes.messages().isEmpty());
    }
    EXPECT_EQ(bytesOf(path), original);
    EXPECT_EQ(entries(dir), QStringList{QStringLiteral("password.kvr")});
    expectPreviousOpen(previous);

    // A wrong password, then the right one (letter case counts).
    {
        ScriptedDialogs boxes;
        // Three boxes in this order: the refusal of the wrong password, the question about
        // converting, and the closing message.
        boxes.answer(Answer::OK).answer(Answer::OK).answer(Answer::OK);
        ModalScript modal;
        // The first attempt differs from the right password in the case of two letters only.
        modal.then(typePassword(QStringLiteral("kennwort-ärger 7"))).then(typePassword(password));
        OpenDatabase(path, QString());
        ASSERT_EQ(boxes.messages().size(), 3);
        EXPECT_EQ(boxes.messages().at(0), kNotValid);
        EXPECT_TRUE(boxes.messages().at(1).contains(QStringLiteral("- it keeps its password;")));
    }
    ASSERT_TRUE(Data::IsDatabaseOpen(false));
    EXPECT_EQ(Globals::CurrentCatalogPath, path);
    EXPECT_EQ(Globals::PasswordOption, password);
    // The password from the Jet file now encrypts the SQLite file, so the conversion does not make
    // protected data readable.
    EXPECT_EQ(tarnell::db::probe(path), tarnell::db::FileKind::Encrypted);
    EXPECT_TRUE(DBHasPassword(path));
    EXPECT_TRUE(ValidatePassword(path, password));
    // The backup is still the original Jet file with its own password in the header.
    EXPECT_EQ(bytesOf(path + QStringLiteral(".bak")), original);
    EXPECT_EQ(scalar(db(), QStringLiteral("SELECT count(*) FROM CDS")), 2);
}

TEST_F(JetTest, PasswordGivenByTheCallerIsTriedFirst)
{
    const QString path = copyFixture(dir, QStringLiteral("password"));
    ScriptedDialogs boxes;
    boxes.answer(Answer::OK).answer(Answer::OK);
    OpenDatabase(path, QStringLiteral("Kennwort-Ärger 7"));
    // Two messages are the question and the result. A password refused at first would have brought
    // a further one.
    EXPECT_EQ(boxes.messages().size(), 2) << "no password question";
    EXPECT_TRUE(Data::IsDatabaseOpen(false));
}

TEST_F(JetTest, DefaultPasswordAsksNothingAndGivesAPlainCatalogue)
{
    const QString path = copyFixture(dir, QStringLiteral("defaultpassword"));
    ScriptedDialogs boxes;
    boxes.answer(Answer::OK).answer(Answer::OK);
    OpenDatabase(path, QString());
    ASSERT_TRUE(Data::IsDatabaseOpen(false));
    // The default password counts as none: it is not asked for, the question does not promise to
    // keep it, and the result is not encrypted.
    EXPECT_FALSE(boxes.messages().at(0).contains(QStringLiteral("keeps its password")));
    EXPECT_EQ(tarnell::db::probe(path), tarnell::db::FileKind::Plain);
    EXPECT_FALSE(DBHasPassword(path));
}

TEST_F(JetTest, DecliningLeavesEverythingAsItWas)
{
    const QString previous = openPrevious();
    const QString path = copyFixture(dir, QStringLiteral("catalogue13"));
    const QByteArray original = bytesOf(path);
    ScriptedDialogs boxes;
    boxes.answer(Answer::Cancel);
    OpenDatabase(path, QString());
    // The question shows the catalogue's title, so the file has been inspected before the user
    // decides.
    EXPECT_EQ(boxes.shown().at(0).text.count(QStringLiteral("Mein Katalog")), 1);
    EXPECT_EQ(bytesOf(path), original);
    // No backup and no work file: nothing is written beside the catalogue before the user agrees.
    EXPECT_EQ(entries(dir), QStringList{QStringLiteral("catalogue13.kvr")});
    expectPreviousOpen(previous);
}

TEST_F(JetTest, CancelLeavesTheFileByteIdentical)
{
    const QString previous = openPrevious();
    // Cancel while the rows are copied, and while an old catalogue is upgraded.
    for (const auto& [name, when] : {std::pair{QStringLiteral("catalogue13"), QStringLiteral("progress")},
                                      std::pair{QStringLiteral("version0"), QStringLiteral("done")}}) {
        SCOPED_TRACE(name.toStdString());
        const QString path = copyFixture(dir, name);
        const QByteArray original = bytesOf(path);
        bool clicked = false;
        // The structured binding is captured by a copy of its own (when = when), because a lambda
        // could not capture such a name before C++20.
        SetJetChildWatcher([&, when = when](qint64, const QString& event) {
            // Progress can be reported more than once, and the button is to be clicked a single
            // time.
            if (event != when || clicked)
                return;
            frmConvert* window = conversionWindow();
            // A failed assertion leaves the lambda and not the test, so clicked stays false and is
            // checked after the call.
            ASSERT_NE(window, nullptr);
            EXPECT_TRUE(window->isVisible());
            EXPECT_TRUE(window->isModal());
            window->cmdCancel->click();
            clicked = true;
        });
        ScriptedDialogs boxes;
        boxes.answer(Answer::OK);
        OpenDatabase(path, QString());
        EXPECT_TRUE(clicked);
        // The one message is the question that started the conversion.
        EXPECT_EQ(boxes.messages().size(), 1) << "a cancel shows nothing";
        EXPECT_EQ(bytesOf(path), original);
        EXPECT_EQ(entries(dir), QStringList{name + QStringLiteral(".kvr")});
        EXPECT_EQ(conversionWindow(), nullptr);
        // The count of open dialogs must come back to 0 on this way out too, as it would after a
        // finished conversion.
        EXPECT_EQ(Globals::OpenDialogCount, 0);
        expectPreviousOpen(previous);
        QFile::remove(path);
    }
}

TEST_F(JetTest, KilledConversionLeavesTheFileByteIdentical)
{
    // The open catalogue must survive a failed conversion of another one, so it may not be closed
    // before the conversion has succeeded.
    const QString previous = openPrevious();
    const QString path = copyFixture(dir, QStringLiteral("longvalues"));
    const QByteArray original = bytesOf(path);
    bool killed = false;
    SetJetChildWatcher([&](qint64 pid, const QString& event) {
        // Kills the child at the first table it reports. SIGKILL cannot be caught, so the child
        // has no chance to tidy up and the parent has to do it. The flag prevents a second signal
        // to a process that may be gone.
        if (event == QLatin1String("table") && !killed) {
            ::kill(pid_t(pid), SIGKILL);
            killed = true;
        }
    });
    ScriptedDialogs boxes;
    boxes.answer(Answer::OK).answer(Answer::OK);
    OpenDatabase(path, QString());
    ASSERT_TRUE(killed);
    ASSERT_EQ(boxes.messages().size(), 2);
    // The whole text is compared, because it promises that the file was left as it was. The bytes
    // and the folder listing below check that promise.
    EXPECT_EQ(boxes.messages().at(1),
              QLatin1Char('"') + path
                  + QStringLiteral("\"\n\nThe catalogue could not be converted.\nThe conversion stopped unexpectedly "
                                   "while it read the file. The file may be damaged.\n\nThe catalogue file was left "
                                   "as it was."));
    EXPECT_EQ(boxes.shown().at(1).icon, Icon::Exclamation);
    EXPECT_EQ(bytesOf(path), original);
    EXPECT_EQ(entries(dir), QStringList{QStringLiteral("longvalues.kvr")});
    expectPreviousOpen(previous);
}

TEST_F(JetTest, AConversionWhoseProgramIsKilledLeavesNothingOnceTheNextRuns)
{
    // The program itself killed while its child converts: its work beside the
    // file is its only trace, and the next conversion there removes it.
    const QString path = copyFixture(dir, QStringLiteral("longvalues"));
    const QByteArray original = bytesOf(path);
    // Twice, so the second run starts with the remains of the first one beside the file and is
    // then killed as well.
    for (int kill = 0; kill < 2; ++kill) {
        QString failure;
        ASSERT_TRUE(tarnell::test::killWorkerHalfWay({QStringLiteral("convert"), path}, &failure))
            << failure.toStdString();
    }
    // Checked before the conversion that succeeds, as the original then moves to the backup's
    // name.
    EXPECT_EQ(bytesOf(path), original);
    ScriptedDialogs boxes;
    boxes.answer(Answer::OK).answer(Answer::OK);
    OpenDatabase(path, QString());
    ASSERT_TRUE(Data::IsDatabaseOpen(false)) << boxes.messages().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(bytesOf(path + QStringLiteral(".bak")), original);
    // The catalogue and its backup alone: the remains of both killed runs are gone.
    EXPECT_EQ(entries(dir), (QStringList{QStringLiteral("longvalues.kvr"), QStringLiteral("longvalues.kvr.bak")}));
}

TEST_F(JetTest, AConversionForReadingWhoseProgramIsKilledLeavesNothingOnceTheNextRuns)
{
    const QString path = copyFixture(dir, QStringLiteral("longvalues"));
    const QDir cache(QStandardPaths::writableLocation(QStandardPaths::CacheLocation));
    const auto cached = [&] { return cache.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); };
    // Taken before the killed run, so its remains would count as something extra in the checks
    // below.
    const QStringList before = cached();
    QString failure;
    ASSERT_TRUE(tarnell::test::killWorkerHalfWay({QStringLiteral("read"), path}, &failure)) << failure.toStdString();
    {
        // The conversion is made when this object is constructed and removed when it is destroyed.
        // One more entry than before means that the remains of the killed run were cleared when
        // the new conversion was made.
        const ConvertedCatalogue converted(path, QString());
        EXPECT_EQ(cached().size(), before.size() + 1) << "only the conversion being read";
    }
    // After the block the cache is as it was at the start.
    EXPECT_EQ(cached(), before);
}

TEST_F(JetTest, AConverterThatHangsCrashesOrBabblesBecomesAMessage)
{
    const QString path = copyFixture(dir, QStringLiteral("catalogue13"));
    const QByteArray original = bytesOf(path);
    // Only the hanging one meets the time limit, also on a busy machine.
    const struct {
        // Each script plays a faulty child: one that never answers, one that dies from a signal,
        // one that prints text that is no event although it exits with 0, one that reports an
        // error in the proper form, and one that floods the output with zero bytes. Just the
        // proper error passes its own text on to the user.
        const char* script;
        const char* message;
        int milliseconds;
    } cases[] = {
        {"exec sleep 60", "The conversion took too long and was stopped. The file may be damaged.", 300},
        {"kill -SEGV $$", "The conversion stopped unexpectedly while it read the file. The file may be damaged.", 30000},
        {"echo 'Segmentation fault'; exit 0", "The conversion gave an answer that cannot be read.", 30000},
        {"echo '{\"event\":\"error\",\"message\":\"It says why.\"}'; exit 1", "It says why.", 30000},
        {"head -c 2000000 /dev/zero", "The conversion gave an answer that cannot be read.", 30000},
    };
    // Kept in the second folder, since the script would otherwise appear in the listing of dir.
    const QString program = other.filePath(QStringLiteral("converter.sh"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        // The hanging script uses exec, so sleep replaces the shell and stopping the process stops
        // sleep as well.
        writeBytes(program, QByteArray("#!/bin/sh\n") + c.script + '\n');
        // Writable still: the next case writes it again, which only root could do to a read-only file.
        QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        SetJetConverterProgram(program);
        // The third limit is the time in milliseconds. With 300 against a sleep of 60 seconds the
        // limit is sure to be reached, and the 30 seconds of the other cases are far more than
        // they need.
        SetJetLimits({0, 2048, c.milliseconds, 0});
        ScriptedDialogs boxes;
        boxes.answer(Answer::OK);
        OpenDatabase(path, QString());
        // One box and no question, because the child already fails while the file is being
        // inspected.
        ASSERT_EQ(boxes.messages().size(), 1);
        EXPECT_TRUE(boxes.messages().at(0).contains(QString::fromLatin1(c.message))) << boxes.messages().at(0).toStdString();
        EXPECT_EQ(bytesOf(path), original);
        EXPECT_EQ(entries(dir), QStringList{QStringLiteral("catalogue13.kvr")});
    }
}

TEST_F(JetTest, DamagedAndForeignFilesGiveAMessageAndStayAsTheyWere)
{
    const QByteArray whole = bytesOf(fixture(QStringLiteral("catalogue13.kvr")));
    QByteArray jet3 = whole;
    jet3[0x14] = 0;
    QByteArray later = whole;
    // The header test uses 2 in this byte and this one 3, and both count as a later format.
    later[0x14] = 3;
    // The page of the table list overwritten.
    QByteArray hostile = whole;
    // Overwrites the third page, bytes 8192 to 12287, with 0xFF. The header before it stays whole,
    // so the file is still taken for a Jet 4 file and the damage has to be found while the tables
    // are looked up.
    hostile.replace(4096 * 2, 4096, QByteArray(4096, '\xff'));
    // The file of 90001 bytes ends inside its 22nd page and is refused at once. The one of 172032
    // bytes ends at a page boundary, so its missing rows are noticed only after the question.
    const struct {
        const char* name;
        QByteArray bytes;
        const char* message;
        bool asked = false; // found only while the rows are read, after the question
    } cases[] = {
        {"notcatalogue", bytesOf(fixture(QStringLiteral("notcatalogue.kvr"))),
         "The file is not a catalogue: it has no table CDS."},
        {"missingcolumn", bytesOf(fixture(QStringLiteral("missingcolumn.kvr"))),
         "The file is not a catalogue: table PATHS has no column EXT."},
        {"jet3", jet3, "in the Jet 3 format"},
        {"later", later, "later format"},
        {"cut in a page", whole.left(90001), "The file is incomplete: it is damaged."},
        {"cut at a page", whole.left(172032), "Table Notizen has 3 rows, but only 0 of them can be read", true},
        {"header only", whole.left(4096), "damaged"},
        {"hostile", hostile, "damaged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("damaged.kvr"));
        writeBytes(path, c.bytes);
        ScriptedDialogs boxes;
        boxes.answer(Answer::OK);
        // The second answer belongs to the one case that gets past the question. In the others the
        // error is the first and only box.
        if (c.asked)
            boxes.answer(Answer::OK);
        OpenDatabase(path, QString());
        ASSERT_EQ(boxes.messages().size(), c.asked ? 2 : 1) << "no question before the file is known to be a catalogue";
        EXPECT_TRUE(boxes.messages().last().contains(QString::fromLatin1(c.message))) << boxes.messages().last().toStdString();
        EXPECT_EQ(boxes.shown().last().icon, Icon::Exclamation);
        EXPECT_EQ(bytesOf(path), c.bytes);
        EXPECT_EQ(entries(dir), QStringList{QStringLiteral("damaged.kvr")});
        // These cases start without an open catalogue, and none may be open after the failure.
        EXPECT_FALSE(Data::IsDatabaseOpen(false));
    }
}

// Damaging the long values of a fixture. A value stored on long-value pages
// is a chain of pieces, each a row of such a page (a page of type 1 with
// "LVAL" where a data page names its table) that begins with the page and row
// of the next piece (page << 8 | row; 0 ends the chain).
constexpr int kPage = 4096;

// Takes 2 or 4 bytes at that place. They are copied into a zeroed number, so on a little-endian
// machine two bytes fill the lower half and the rest stays 0. The caller has to keep the range
// inside the file.
quint32 numberAt(const QByteArray& file, qsizetype at, int size)
{
    quint32 n = 0;
    std::memcpy(&n, file.constData() + at, size_t(size));
    return n;
}

// Where in the file the first piece lies of the value whose bytes begin with
// `start`: the first such row (a chain is written page after page).
qsizetype firstPiece(const QByteArray& file, const QByteArray& start)
{
    // Walks over whole pages and skips those that do not hold long values. Such a page has its row
    // count at byte 12 and from byte 14 an offset of two bytes for each row.
    for (qsizetype page = 0; page + kPage <= file.size(); page += kPage) {
        if (file.at(page) != 1 || file.mid(page + 4, 4) != "LVAL")
            continue;
        const int rows = int(numberAt(file, page + 12, 2));
        for (int r = 0; r < rows; ++r) {
            // The low 13 bits are the row's place within the page, and the higher bits are flags,
            // so they are masked off. The value's own bytes begin 4 bytes later, after the link to
            // the next piece.
            const qsizetype piece = page + (numberAt(file, page + 14 + 2 * r, 2) & 0x1fff);
            if (file.mid(piece + 4, start.size()) == start)
                return piece;
        }
    }
    // Reports the failure here and returns 0, so the test fails even if the damage built from that
    // offset happens to give an expected message.
    ADD_FAILURE() << "no long value begins with " << start.toHex().toStdString();
    return 0;
}

// The page and row of the value's second piece.
quint32 secondPiece(const QByteArray& file, const QByteArray& start)
{
    // The link is the first four bytes of a piece. A value of 0x1203 means page 0x12, which is 18,
    // and row 3.
    return numberAt(file, firstPiece(file, start), 4);
}

// Where the page's row offset of a piece lies, by its page and row.
qsizetype rowOffsetOf(quint32 piece)
{
    // For the piece 0x1203 this is 18 * 4096 + 14 + 2 * 3 = 73748, the place of the two-byte
    // offset and not of the piece itself.
    return qsizetype(piece >> 8) * kPage + 14 + 2 * qsizetype(piece & 0xff);
}

// The page and row of the value's first piece, as its header names it.
quint32 firstPieceNumber(const QByteArray& file, const QByteArray& start)
{
    // Goes the other way round from the link: the position in the file is known, and the rows of
    // its page are searched for the one that begins there.
    const qsizetype at = firstPiece(file, start);
    const quint32 page = quint32(at / kPage);
    for (quint32 row = 0; row < numberAt(file, qsizetype(page) * kPage + 12, 2); ++row) {
        if (qsizetype(page) * kPage + (numberAt(file, rowOffsetOf(page << 8 | row), 2) & 0x1fff) == at)
            return page << 8 | row;
    }
    ADD_FAILURE() << "no row of page " << page << " begins at " << at;
    return 0;
}

// The value's header (its length, then its first piece) names `first` instead.
QByteArray withFirst(QByteArray file, const QByteArray& start, qint32 length, quint32 first)
{
    // The header is found by its eight bytes, length and first piece together, which are less
    // likely to occur elsewhere than the piece's number alone. The length must therefore be the
    // exact one the file stores. Only the four bytes after it are replaced.
    const quint32 was = firstPieceNumber(file, start);
    QByteArray header(reinterpret_cast<const char*>(&length), 4);
    header += QByteArray(reinterpret_cast<const char*>(&was), 4);
    const qsizetype at = file.indexOf(header);
    EXPECT_GE(at, 0) << "no header names " << was;
    file.replace(at + 4, 4, QByteArray(reinterpret_cast<const char*>(&first), 4));
    return file;
}

// The piece's row is flagged deleted on its page.
QByteArray withDeleted(QByteArray file, quint32 piece)
{
    // Sets the flag and keeps the other bits, so the row still points at its bytes. A reader that
    // ignored the flag would read the value without noticing.
    const quint16 offset = quint16(numberAt(file, rowOffsetOf(piece), 2) | 0x4000);
    file.replace(rowOffsetOf(piece), 2, QByteArray(reinterpret_cast<const char*>(&offset), 2));
    return file;
}

// The value's first piece goes on with the piece at `next` (0: it is the last).
QByteArray withNext(QByteArray file, const QByteArray& start, quint32 next)
{
    // Replaces the link at the start of the piece and nothing else. The header still states the
    // old length, so a chain ended early comes out too short.
    file.replace(firstPiece(file, start), 4, QByteArray(reinterpret_cast<const char*>(&next), 4));
    return file;
}

QByteArray withPageZeroed(QByteArray file, quint32 page)
{
    // The page type and the LVAL mark go with the rest, while the file keeps its size and the
    // links to this page remain.
    file.replace(qsizetype(page) * kPage, kPage, QByteArray(kPage, '\0'));
    return file;
}

// A message naming the page of a piece.
QString onPage(const char* text, quint32 piece) { return QString::fromLatin1(text).arg(piece >> 8); }

QByteArray utf16(const char16_t* text)
{
    // Gives the text as the bytes of its UTF-16 units, two for each, so it can be searched for in
    // the raw file.
    const QString s = QString::fromUtf16(text);
    return QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
}

TEST_F(JetTest, ADamagedLongValueStopsTheConversionWithItsTableAndRow)
{
    const QString previous = openPrevious();
    const QByteArray longValues = bytesOf(fixture(QStringLiteral("longvalues.kvr")));
    // The values of this one keep their length when damaged so: only their pages tell.
    const QByteArray chains = bytesOf(fixture(QStringLiteral("longchains.kvr")));
    // The first bytes of the values, which serve as search keys in the fixture. Each must be the
    // start of one value only, since the search takes the first piece that matches.
    const QByteArray firstFile = QByteArray::fromHex("0102030405060708");
    const QByteArray secondFile = QByteArray::fromHex("f1f2f3f4f5f6f7f8");
    const QByteArray firstMemo = utf16(u"Erste Pl"), secondMemo = utf16(u"Zweite P"), note = utf16(u"Notiz zu");
    // Every case has a damaged copy of a fixture, the row and column the message must name, and
    // the reason. The reason is computed where it holds a page number, so the cases do not depend
    // on how the fixture is laid out.
    const struct {
        const char* what;
        QByteArray damaged;
        const char* where;
        QString why;
    } cases[] = {
        {"an attachment cut short", withNext(longValues, QByteArray::fromHex("00ff7f8000ff7f80"), 0),
         "Row 1 of table CDS cannot be read: The value of FILE", QStringLiteral("bytes can be read")},
        {"a memo cut short", withNext(longValues, utf16(u"Notiz"), 0),
         "Row 1 of table PATHS cannot be read: The value of Note", QStringLiteral("bytes can be read")},
        {"an attachment with a page of zeros", withPageZeroed(chains, secondPiece(chains, firstFile) >> 8),
         "Row 1 of table CDS cannot be read: The value of FILE", QStringLiteral("is no long-value page")},
        {"a memo with a page of zeros", withPageZeroed(chains, secondPiece(chains, secondMemo) >> 8),
         "Row 2 of table CDS cannot be read: The value of Description", QStringLiteral("is no long-value page")},
        {"an attachment linked into another", withNext(chains, secondFile, secondPiece(chains, firstFile)),
         "Row 2 of table CDS cannot be read: The value of FILE", QStringLiteral("serves another value too")},
        {"a memo linked into another", withNext(chains, secondMemo, secondPiece(chains, firstMemo)),
         "Row 2 of table CDS cannot be read: The value of Description", QStringLiteral("serves another value too")},
        {"a memo linked into one of another table", withNext(chains, note, secondPiece(chains, firstMemo)),
         "Row 1 of table PATHS cannot be read: The value of Note is damaged",
         onPage("its piece on page %1 serves another value too (Description of row 1 of table CDS, whose chain goes "
                "on there from the page before).",
                secondPiece(chains, firstMemo))},
        // The damage shows only when the later value reads its own piece: the
        // earlier row is named, whose chain leads there out of order.
        {"an attachment linked into a later one", withNext(chains, firstFile, secondPiece(chains, secondFile)),
         "Row 1 of table CDS cannot be read: The value of FILE is damaged",
         onPage("its piece on page %1 serves another value too (FILE of row 2, whose chain goes on there from the "
                "page before).",
                secondPiece(chains, secondFile))},
        {"a memo linked into one of a later table", withNext(chains, secondMemo, secondPiece(chains, note)),
         "Row 2 of table CDS cannot be read: The value of Description is damaged",
         onPage("its piece on page %1 serves another value too (Note of row 1 of table PATHS, whose chain goes on "
                "there from the page before).",
                secondPiece(chains, note))},
        // Both reach the piece in order: nothing tells which one is broken.
        {"an attachment whose header names another's piece",
         withFirst(chains, secondFile, 8164, secondPiece(chains, firstFile)),
         "Rows 1 and 2 of table CDS cannot be read: The values of FILE of row 1 and FILE of row 2 are damaged",
         onPage("both take the piece on page %1, and one of their chains is broken.", secondPiece(chains, firstFile))},
        {"an attachment with a deleted piece", withDeleted(chains, secondPiece(chains, firstFile)),
         "Row 1 of table CDS cannot be read: The value of FILE is damaged",
         onPage("its piece on page %1 is a deleted row.", secondPiece(chains, firstFile))},
        {"a memo whose first piece is deleted", withDeleted(chains, firstPieceNumber(chains, secondMemo)),
         "Row 2 of table CDS cannot be read: The value of Description is damaged",
         onPage("its piece on page %1 is a deleted row.", firstPieceNumber(chains, secondMemo))},
        {"an attachment linked to a row its page lacks",
         withNext(chains, firstFile, secondPiece(chains, firstFile) + 1),
         "Row 1 of table CDS cannot be read: The value of FILE", QStringLiteral("has no row 1")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QStringLiteral("damaged.kvr"));
        writeBytes(path, c.damaged);
        ScriptedDialogs boxes;
        // The damage lies in the rows, which are read after the question, so a question and an
        // error are expected.
        boxes.answer(Answer::OK).answer(Answer::OK);
        OpenDatabase(path, QString());
        ASSERT_EQ(boxes.messages().size(), 2) << boxes.messages().join(QStringLiteral(" | ")).toStdString();
        const QString told = boxes.messages().at(1);
        EXPECT_TRUE(told.contains(QString::fromLatin1(c.where))) << told.toStdString();
        // Checked for every case on top of the two texts, as some of them do not contain the word
        // themselves.
        EXPECT_TRUE(told.contains(QStringLiteral(" damaged"))) << told.toStdString();
        EXPECT_TRUE(told.contains(c.why)) << told.toStdString();
        EXPECT_EQ(boxes.shown().at(1).icon, Icon::Exclamation);
        // The damaged file must not be changed either: no repair and no half conversion.
        EXPECT_EQ(bytesOf(path), c.damaged);
        EXPECT_EQ(entries(dir), QStringList{QStringLiteral("damaged.kvr")});
        // Checked in every turn, as the same catalogue stays open through all of them.
        expectPreviousOpen(previous);
    }
}

TEST_F(JetTest, DatesBeyondWhatThisVersionKeepsGoToTheNearestEdgeAndAreListedInTheLog)
{
    const QString path = copyFixture(dir, QStringLiteral("dates"));
    const QString log = QLTModule::UserDataPath() + QStringLiteral("convert.log");
    // The log is removed so that the lines counted below belong to this conversion.
    QFile::remove(log);
    ScriptedDialogs boxes;
    boxes.answer(Answer::OK).answer(Answer::OK);
    OpenDatabase(path, QString());
    ASSERT_TRUE(Data::IsDatabaseOpen(false));
    ASSERT_EQ(boxes.messages().size(), 2);
    // Three values are moved, and all three have to appear in the log.
    EXPECT_TRUE(boxes.messages().at(1).contains(QStringLiteral("3 values could not be kept as they were stored")))
        << boxes.messages().at(1).toStdString();
    EXPECT_TRUE(boxes.messages().at(1).endsWith(QStringLiteral("The conversion log lists them:\n") + log));

    // Puts the fields of all rows one after another into a single list, with Null written out, so
    // a date that was dropped differs from one that is empty.
    const auto dates = [](const QString& sql) {
        QStringList out;
        Statement s = db().prepare(sql);
        while (s.step()) {
            for (int i = 0; i < s.columnCount(); ++i)
                out << (s.isNull(i) ? QStringLiteral("<null>") : s.text(i));
        }
        return out;
    };
    // The last second of the year 9999, a fraction before the next day, and
    // the first day of the year 100 are kept; what lies beyond them is moved
    // to them.
    EXPECT_EQ(dates(QStringLiteral("SELECT LOANDATE, RETURNDATE, Added FROM CDS ORDER BY ID")),
              (QStringList{QStringLiteral("9999-12-31 23:59:59"), QStringLiteral("0100-01-01 00:00:00"),
                           QStringLiteral("2004-03-15 18:22:05"), QStringLiteral("<null>"), QStringLiteral("<null>"),
                           QStringLiteral("9999-12-31 23:59:59")}));
    // Both dates lie before the first day that can be kept, one by about a day and the other by
    // far, and both end at the same edge.
    EXPECT_EQ(dates(QStringLiteral("SELECT CreatedDate, ModifiedDate FROM PATHS WHERE Filename = 'report.final.doc'")),
              (QStringList{QStringLiteral("0100-01-01 00:00:00"), QStringLiteral("0100-01-01 00:00:00")}));
    const QStringList lines = QString::fromUtf8(bytesOf(log)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // A line that names the catalogue, and then one for each moved value. Each of these gives the
    // row, the column, the stored day and what was kept instead.
    ASSERT_EQ(lines.size(), 4) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines.at(0).contains(path));
    EXPECT_EQ(lines.mid(1),
              (QStringList{QStringLiteral("Row 2 of table CDS, column Added: the day 2958466.5 lies after the year "
                                          "9999; kept as 9999-12-31 23:59:59."),
                           QStringLiteral("Row 4 of table PATHS, column CreatedDate: the day -657435.25 lies before the "
                                          "year 100; kept as 0100-01-01 00:00:00."),
                           QStringLiteral("Row 4 of table PATHS, column ModifiedDate: the day -1000000000000 lies before "
                                          "the year 100; kept as 0100-01-01 00:00:00.")}));
}

// Where the file cannot be changed, the catalogue opens read-only from a
// private conversion, with the file untouched; it says so once and offers to
// save the conversion elsewhere (declined here, or refused over the file itself).
TEST_F(JetTest, AFileThatCannotBeChangedOpensReadOnlyFromAConversion)
{
    // Two ways in which a file cannot be replaced: its folder refuses new files, or the file
    // itself refuses writing. The second case also has a password and tries to save the conversion
    // over its own source.
    const struct {
        const char* what;
        const char* fixture;
        bool readOnlyFolder;
        QString password;
        bool saveOverItself;
    } cases[] = {
        {"a folder without write permission", "catalogue13", true, QString(), false},
        {"a file without write permission", "password", false, QStringLiteral("Kennwort-Ärger 7"), true},
    };
    const QDir cache(QStandardPaths::writableLocation(QStandardPaths::CacheLocation));
    const QString previous = newCatalogue(other, QStringLiteral("previous.kvr"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Opened again in each turn, because the turn before ended with CloseDB.
        openShared(previous);
        const QString name = QString::fromLatin1(c.fixture);
        const QString path = copyFixture(dir, name);
        if (!c.readOnlyFolder) {
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
        }
        const QByteArray original = bytesOf(path);
        HookLog hooks;
        ScriptedDialogs boxes;
        // For the second case the answers are Yes to saving elsewhere, the source's own path in
        // the file dialog, and OK to the refusal. The first case declines.
        if (c.saveOverItself)
            boxes.answer(Answer::Yes).answerFile(path).answer(Answer::OK);
        else
            boxes.answer(Answer::No);
        {
            // The optional holds the lock in the first case only. The block ends before the
            // checks, and the folder is writable again when the file is removed at the end of the
            // turn.
            std::optional<tarnell::test::ReadOnlyFolder> locked;
            if (c.readOnlyFolder) {
                locked.emplace(dir.path());
                // Without this the test could pass in a folder that is still writable and would
                // prove nothing.
                ASSERT_TRUE(locked->active());
            }
            OpenDatabase(path, c.password);
        }
        // The file dialog is not among the messages, so the second case has two: the offer and the
        // refusal.
        ASSERT_EQ(boxes.messages().size(), c.saveOverItself ? 2 : 1)
            << boxes.messages().join(QStringLiteral(" | ")).toStdString();
        if (c.saveOverItself) {
            EXPECT_EQ(boxes.messages().at(1), QStringLiteral("The converted catalogue cannot be saved over the "
                                                             "catalogue it was converted from."));
        }
        EXPECT_TRUE(boxes.messages().at(0).startsWith(QLatin1Char('"') + path + QStringLiteral("\"\n\n")));
        EXPECT_TRUE(boxes.messages().at(0).contains(QStringLiteral("changes cannot be saved there")));
        EXPECT_TRUE(boxes.messages().at(0).endsWith(QStringLiteral("Do you want to save the converted catalogue elsewhere?")));
        EXPECT_EQ(boxes.shown().at(0).buttons, tarnell::dialogs::Buttons::YesNo);

        ASSERT_TRUE(Data::IsDatabaseOpen(false));
        // The path shown to the user stays the original one, although the open connection reads
        // the conversion in the cache.
        EXPECT_EQ(Globals::CurrentCatalogPath, path);
        EXPECT_TRUE(Globals::IsDatabaseReadOnly());
        EXPECT_TRUE(db().isReadOnly());
        EXPECT_TRUE(hooks.calls.contains(QStringLiteral("AddRecentFile ") + path));
        EXPECT_EQ(scalar(db(), QStringLiteral("SELECT count(*) FROM CDS")), rowCount(name, QStringLiteral("CDS")));
        EXPECT_EQ(scalar(db(), QStringLiteral("SELECT VERSION FROM DBINFO")), 13);
        // The connection itself refuses the change, apart from the flag that Globals reports.
        EXPECT_THROW(db().exec(QStringLiteral("DELETE FROM CDS")), Error);
        // The conversion lies in the cache, encrypted when the catalogue has a password of its own.
        EXPECT_TRUE(db().path().startsWith(cache.path()));
        EXPECT_EQ(tarnell::db::probe(db().path()),
                  c.password.isEmpty() ? tarnell::db::FileKind::Plain : tarnell::db::FileKind::Encrypted);
        EXPECT_EQ(bytesOf(path), original);
        EXPECT_EQ(entries(dir), QStringList{name + QStringLiteral(".kvr")});

        // Closing the catalogue is what ends the conversion in the cache, so the cache is looked
        // at only afterwards.
        CloseDB();
        EXPECT_TRUE(cache.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty()) << "the conversion goes with it";
        QFile::remove(path);
    }
}

TEST_F(JetTest, TheReadOnlyConversionSavedElsewhereOpensThereWritable)
{
    const QString path = copyFixture(dir, QStringLiteral("password"));
    const QByteArray original = bytesOf(path);
    const QString password = QStringLiteral("Kennwort-Ärger 7");
    // The file dialog below is answered without an extension, and the catalogue has to be saved
    // with .kvr added.
    const QString saved = other.filePath(QStringLiteral("gerettet.kvr"));
    ScriptedDialogs boxes;
    boxes.answer(Answer::Yes).answerFile(other.filePath(QStringLiteral("gerettet")));
    {
        tarnell::test::ReadOnlyFolder locked(dir.path());
        ASSERT_TRUE(locked.active());
        OpenDatabase(path, password);
    }
    ASSERT_EQ(boxes.messages().size(), 1) << boxes.messages().join(QStringLiteral(" | ")).toStdString();
    // shown() counts the file dialog as well, while messages() above counts the box alone.
    ASSERT_EQ(boxes.shown().size(), 2);
    const auto& request = boxes.shown().at(1);
    EXPECT_EQ(request.kind, ScriptedDialogs::Kind::File);
    EXPECT_TRUE(request.file.save);

    ASSERT_TRUE(Data::IsDatabaseOpen(false));
    // Once saved, the new file takes the place of the original as the current catalogue, unlike a
    // declined offer, where the original path stays.
    EXPECT_EQ(Globals::CurrentCatalogPath, saved);
    EXPECT_FALSE(Globals::IsDatabaseReadOnly());
    EXPECT_EQ(Globals::PasswordOption, password);
    EXPECT_EQ(tarnell::db::probe(saved), tarnell::db::FileKind::Encrypted);
    EXPECT_EQ(scalar(db(), QStringLiteral("SELECT count(*) FROM CDS")), rowCount(QStringLiteral("password"), QStringLiteral("CDS")));
    // Succeeds without an error, which shows that the saved catalogue can be changed.
    db().exec(QStringLiteral("DELETE FROM CDS"));
    EXPECT_EQ(bytesOf(path), original);
    EXPECT_EQ(entries(dir), QStringList{QStringLiteral("password.kvr")});
}

TEST_F(JetTest, ATakenBackupNameIsPassedOver)
{
    const QString path = copyFixture(dir, QStringLiteral("catalogue13"));
    const QByteArray original = bytesOf(path);
    // A file that is not a backup of this catalogue already has the usual name, and it must not be
    // overwritten.
    writeBytes(path + QStringLiteral(".bak"), "someone else's");
    ScriptedDialogs boxes;
    boxes.answer(Answer::OK).answer(Answer::OK);
    OpenDatabase(path, QString());
    ASSERT_TRUE(Data::IsDatabaseOpen(false));
    EXPECT_EQ(bytesOf(path + QStringLiteral(".bak")), QByteArray("someone else's"));
    // The backup goes to the next name with a number, "catalogue13.kvr.2.bak".
    EXPECT_EQ(bytesOf(path + QStringLiteral(".2.bak")), original);
    // The line break at the end belongs to the check: this fixture has an unknown category, so the
    // message goes on after the path.
    EXPECT_TRUE(boxes.messages().at(1).contains(QStringLiteral("was kept as:\n") + path + QStringLiteral(".2.bak\n")));
}

// --- the road for commands that read another catalogue ---------------------------------

TEST_F(JetTest, ConvertedCatalogueForReadingIsATemporaryCatalogueOfThisVersion)
{
    // Kept outside the block, so the path can still be checked once the conversion is gone.
    QString temporary;
    {
        ConvertedCatalogue converted(fixture(QStringLiteral("version7.kvr")), QString());
        temporary = converted.path();
        EXPECT_TRUE(temporary.startsWith(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)));
        Connection c;
        tarnell::db::openCatalog(c, temporary, QString(), tarnell::db::Access::ReadOnly);
        // The source is version 7, so the upgrade has run on the temporary catalogue as well, and
        // the fixture itself is not touched.
        EXPECT_EQ(scalar(c, QStringLiteral("SELECT VERSION FROM DBINFO")), 13);
        EXPECT_EQ(scalar(c, QStringLiteral("SELECT count(*) FROM ADDRESSES")), 1);
        EXPECT_EQ(scalar(c, QStringLiteral("SELECT count(*) FROM CDS WHERE nID IN (12, 13)")), 2);
    }
    EXPECT_FALSE(QFileInfo::exists(temporary));
    // The work folder around the file must go too, not just the file.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(temporary).absolutePath()));

    // The password is checked before anything is done.
    const QString protectedFile = fixture(QStringLiteral("password.kvr"));
    try {
        ConvertedCatalogue converted(protectedFile, QStringLiteral("wrong"));
        ADD_FAILURE() << "converted with a wrong password";
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), kWrongPasswordError);
    }
    try {
        // The empty password stands for the default one, which does not open this file, so the
        // same error is expected as for a wrong one.
        ConvertedCatalogue converted(protectedFile, QString());
        ADD_FAILURE() << "converted with the default password";
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), kWrongPasswordError);
    }
    EXPECT_NO_THROW(CheckJetPassword(protectedFile, QStringLiteral("Kennwort-Ärger 7")));
    EXPECT_NO_THROW(CheckJetPassword(fixture(QStringLiteral("catalogue13.kvr")), QStringLiteral("anything")))
        << "a file without a password of its own takes any";
    // No readable copy of a catalogue with a password of its own: the
    // conversion is encrypted with that password.
    ConvertedCatalogue withPassword(protectedFile, QStringLiteral("Kennwort-Ärger 7"));
    // This object lives to the end of the test, so its conversion is still in the cache when the
    // entries are counted below.
    EXPECT_EQ(tarnell::db::probe(withPassword.path()), tarnell::db::FileKind::Encrypted);
    EXPECT_EQ(withPassword.password(), QStringLiteral("Kennwort-Ärger 7"));
    {
        Connection c;
        tarnell::db::openCatalog(c, withPassword.path(), withPassword.password(), tarnell::db::Access::ReadOnly);
        EXPECT_EQ(scalar(c, QStringLiteral("SELECT count(*) FROM CDS")), rowCount(QStringLiteral("password"), QStringLiteral("CDS")));
    }

    // Refusals and Cancel are errors with their numbers.
    try {
        ConvertedCatalogue converted(fixture(QStringLiteral("notcatalogue.kvr")), QString());
        ADD_FAILURE() << "converted a file that is no catalogue";
    } catch (const Error& e) {
        EXPECT_EQ(e.description(), QStringLiteral("The file is not a catalogue: it has no table CDS."));
    }
    // Clicks Cancel in the progress window while the rows are copied. The constructor then has to
    // throw, since it has no conversion to offer.
    SetJetChildWatcher([](qint64, const QString& event) {
        if (event == QLatin1String("progress"))
            conversionWindow()->cmdCancel->click();
    });
    try {
        ConvertedCatalogue converted(fixture(QStringLiteral("catalogue13.kvr")), QString());
        ADD_FAILURE() << "not cancelled";
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), kConversionCancelled);
    }
    const QDir cache(QStandardPaths::writableLocation(QStandardPaths::CacheLocation));
    // The one entry belongs to withPassword. The refused and the cancelled conversions have left
    // nothing.
    EXPECT_EQ(cache.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 1) << "only the open one is left";
}

TEST_F(JetTest, AnotherCatalogueMadeByTheWindowsVersionIsReadFromItsConversion)
{
    const QString source = copyFixture(dir, QStringLiteral("password"));
    const QByteArray original = bytesOf(source);
    const QString password = QStringLiteral("Kennwort-Ärger 7");
    const QString wrong = QStringLiteral("Not a valid password.\nCode -2147217843");

    // Its own password is asked for (each wrong one told), then it opens
    // read-only from its conversion, which goes with the result.
    QString temporary;
    {
        ScriptedDialogs boxes;
        boxes.answer(Answer::OK);
        ModalScript modal;
        // Two dialogs are expected, and modal.handled confirms below that both came up.
        modal.then(typePassword(QStringLiteral("nope"))).then(typePassword(password));
        // The connection and the conversion both belong to this result, so the end of the block
        // closes the one and removes the other.
        OtherCatalogue opened = openOtherCatalogue(source);
        ASSERT_TRUE(opened.connection);
        ASSERT_TRUE(opened.converted);
        EXPECT_FALSE(opened.cancelled);
        EXPECT_EQ(boxes.messages(), QStringList{wrong});
        EXPECT_EQ(modal.handled, 2);
        EXPECT_TRUE(opened.connection->isReadOnly());
        EXPECT_EQ(scalar(*opened.connection, QStringLiteral("SELECT count(*) FROM CDS")),
                  rowCount(QStringLiteral("password"), QStringLiteral("CDS")));
        EXPECT_EQ(scalar(*opened.connection, QStringLiteral("SELECT VERSION FROM DBINFO")), 13);
        temporary = opened.converted->path();
        // Both paths are made canonical first, so two spellings of the same file, such as one
        // through a link, still compare equal.
        EXPECT_EQ(QFileInfo(opened.connection->path()).canonicalFilePath(), QFileInfo(temporary).canonicalFilePath());
    }
    EXPECT_FALSE(QFileInfo::exists(temporary));
    // The password typed for the other catalogue must not stay behind in the shared state.
    EXPECT_TRUE(Globals::EnteredPassword.isEmpty());
    EXPECT_EQ(bytesOf(source), original);
    EXPECT_EQ(entries(dir), QStringList{QStringLiteral("password.kvr")});

    // Cancel in the progress window: nothing shown, like Cancel at the password.
    SetJetChildWatcher([](qint64, const QString& event) {
        if (event == QLatin1String("progress") && conversionWindow())
            conversionWindow()->cmdCancel->click();
    });
    {
        ScriptedDialogs boxes;
        // A cancel and a failure both come back without a connection. The cancelled flag tells
        // them apart, and here it has to be set with no box shown.
        OtherCatalogue none = openOtherCatalogue(fixture(QStringLiteral("catalogue13.kvr")));
        EXPECT_FALSE(none.connection);
        EXPECT_FALSE(none.converted);
        EXPECT_TRUE(none.cancelled);
        EXPECT_TRUE(boxes.shown().isEmpty());
    }
    // Cleared before the next part, where a click on Cancel would hide the message that is
    // expected.
    SetJetChildWatcher({});

    // A file that is no catalogue is told once, without a password question.
    {
        ScriptedDialogs boxes;
        boxes.answer(Answer::OK);
        // Has no action of its own and is there to count: handled must still be 0 at the end of
        // the block.
        ModalScript modal;
        OtherCatalogue none = openOtherCatalogue(fixture(QStringLiteral("notcatalogue.kvr")));
        EXPECT_FALSE(none.connection);
        EXPECT_FALSE(none.cancelled);
        EXPECT_EQ(boxes.messages(),
                  QStringList{QStringLiteral("The file is not a catalogue: it has no table CDS.\nCode:-2147467259")});
        EXPECT_EQ(modal.handled, 0);
    }
    const QDir cache(QStandardPaths::writableLocation(QStandardPaths::CacheLocation));
    EXPECT_TRUE(cache.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty()) << "no conversion is left behind";
}

TEST_F(JetTest, ACatalogueMadeByTheWindowsVersionIsMergedFromItsConversion)
{
    // The target is a new catalogue, so after the merge its rows can be compared directly with the
    // number in the source.
    openPrevious();
    const QString source = copyFixture(dir, QStringLiteral("catalogue13"));
    const QByteArray original = bytesOf(source);
    tarnell::test::RecordingLauncher launcher;
    ScriptedDialogs boxes;
    boxes.answer(Answer::OK).answer(Answer::OK); // what the conversion changed, READY TO IMPORT
    MergeOptions options;
    options.programVersion = QStringLiteral("1.0.0");
    MergeDatabase(source, nullptr, options);

    ASSERT_EQ(boxes.messages().size(), 2);
    // Its disk of a category it lacks is said to take the default one.
    EXPECT_TRUE(boxes.messages()[0].contains(QStringLiteral("1 value could not be kept as it was stored")))
        << qPrintable(boxes.messages()[0]);
    EXPECT_TRUE(boxes.messages()[1].startsWith(QStringLiteral("READY TO IMPORT:"))) << qPrintable(boxes.messages()[1]);
    // Every disk arrives, also the one whose category the source does not have.
    EXPECT_EQ(scalar(db(), QStringLiteral("SELECT count(*) FROM CDS")), rowCount(QStringLiteral("catalogue13"), QStringLiteral("CDS")));
    EXPECT_EQ(scalar(db(), QStringLiteral("SELECT count(*) FROM PATHS")),
              rowCount(QStringLiteral("catalogue13"), QStringLiteral("PATHS")));
    // The merge log is read as raw bytes, and a search for the fixed text is enough to show that
    // the merge was completed.
    EXPECT_TRUE(bytesOf(MergeLogPath()).contains("successfully merged with"));
    EXPECT_EQ(bytesOf(source), original) << "the source is only read";
    const QDir cache(QStandardPaths::writableLocation(QStandardPaths::CacheLocation));
    EXPECT_TRUE(cache.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty()) << "no conversion is left behind";
}

// The imports of categories and of loaners read one table each: only that
// table is converted, and a catalogue with a password of its own never lies
// readable in the cache meanwhile.
TEST_F(JetTest, ImportsConvertOnlyTheTableTheyReadAndLeaveNoReadableCopy)
{
    openPrevious();
    const QString source = copyFixture(dir, QStringLiteral("password"));
    const QString password = QStringLiteral("Kennwort-Ärger 7");
    const QDir cache(QStandardPaths::writableLocation(QStandardPaths::CacheLocation));
    // Counts the tables the child reports. It is set back for each case, as the watcher is shared
    // by both.
    int tables = 0;
    QStringList readable;
    SetJetChildWatcher([&](qint64, const QString& event) {
        if (event == QLatin1String("table"))
            ++tables;
        if (event != QLatin1String("done"))
            return;
        // The conversion is complete in the cache now.
        QDirIterator it(cache.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        // Looks at every file below the cache, in subfolders and hidden ones too, at the moment
        // the finished conversion lies there.
        while (it.hasNext()) {
            const QString file = it.next();
            if (QFileInfo(file).size() == 0)
                continue; // holds nothing (the work folder's lock)
            // A file counts as readable if it is not encrypted or if a word from the fixture
            // stands in its raw bytes. The second check does not rely on what probe says about the
            // file.
            if (tarnell::db::probe(file) != tarnell::db::FileKind::Encrypted || bytesOf(file).contains("Anna"))
                readable << file;
        }
    });
    // Each case opens the window that does the import, loads the source and returns the number of
    // entries in its list. The window is local to the call, so what it holds is gone before the
    // cache is checked.
    const struct {
        const char* what;
        std::function<int()> load; // the entries listed
        int expected;
    } cases[] = {
        {"categories",
         [&] {
             frmAddCatFromDB w(nullptr);
             w.LoadCats(source);
             return w.List1->count();
         },
         rowCount(QStringLiteral("password"), QStringLiteral("CATEGORIES")) - 1},
        {"loaners",
         [&] {
             frmImportLoaners w(nullptr);
             w.LoadLoaners(source);
             return w.List1->count();
         },
         rowCount(QStringLiteral("password"), QStringLiteral("ADDRESSES"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset here so that the expected count is 1 in the second case as well. The list of
        // readable files is not reset, so a find in the first case also fails the second.
        tables = 0;
        ScriptedDialogs boxes;
        ModalScript modal;
        // Each import asks for the password anew, as the one typed for the first is not kept for
        // the second.
        modal.then(typePassword(password));
        EXPECT_EQ(c.load(), c.expected);
        EXPECT_EQ(tables, 1) << "one table converted";
        EXPECT_TRUE(readable.isEmpty()) << readable.join(QLatin1Char(' ')).toStdString();
        // A successful import shows no message. The password dialog is handled by the modal script
        // and does not count here.
        EXPECT_TRUE(boxes.shown().isEmpty());
        EXPECT_TRUE(cache.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    }
}

} // namespace
