// The catalogue properties window on the offscreen platform, and the rules
// behind it: the title from the file name, dates as the user writes them.

#include "tests/app/catalogue/catalogtest.h"

#include "app/catalogue/dbinfo.h"
#include "app/catalogue/frmdatabase.h"
#include "app/shared/displaytext.h"
#include "platform/db/catalogfile.h"
#include "tests/support/localescope.h"
#include "tests/support/scripteddialogs.h"
#include "tests/support/timezonescope.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace catalogtest;
using namespace tarnell::catalogue;
using tarnell::db::Statement;
using tarnell::dialogs::Answer;
using tarnell::test::ScriptedDialogs;

namespace {

// Delivers the key directly, without needing focus. QApplication hands a key that the widget
// ignores on to its parents, so Return sent to a text box can still reach the dialog.
void press(QWidget* w, int key)
{
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Dates are wall-clock times: compared in their stored form.
QString stored(const QDateTime& value) { return tarnell::db::formatDateTime(value); }

// The defaults stand for an empty table: version 0 and no rows.
struct Row {
    QString name;
    QVariant created;
    QString description;
    qint64 version = 0;
    int rows = 0;
};

Row rowOf(tarnell::db::Connection& c)
{
    Row r;
    // The inner count travels with the row, so a second row in DBINFO would show up in rows. With
    // an empty table the outer SELECT yields nothing and the defaults stay.
    Statement s = c.prepare(QStringLiteral("SELECT NAME, Created, Description, VERSION, (SELECT count(*) FROM DBINFO) FROM DBINFO"));
    if (s.step()) {
        r.name = s.text(0);
        r.created = s.value(1);
        r.description = s.text(2);
        r.version = s.integer(3);
        r.rows = int(s.integer(4));
    }
    return r;
}

struct Properties : ::testing::Test {
    QTemporaryDir dir;
    void TearDown() override
    {
        // The shared connection and NewCatalogMode outlive a test, so both are set back for the
        // next one.
        resetShared();
        Globals::NewCatalogMode = false;
    }
    // Shows the window with the script acting on it.
    void show(std::function<void(frmDatabase*)> act)
    {
        // The script has to be in place before showModal, which returns once the window is closed.
        // The action passed in must therefore end with a step that closes the window.
        ModalScript script;
        script.then([&](QDialog* d) {
            auto* f = qobject_cast<frmDatabase*>(d);
            ASSERT_NE(f, nullptr);
            act(f);
        });
        frmDatabase::showModal();
    }
};

} // namespace

TEST(DbInfo, TitlesAreProperCaseFileNames)
{
    // Only the last extension is dropped, so ".v2" stays, as does the double space. A capital
    // follows a space but not an apostrophe or a hyphen: "o'brien-MIX" gives "O'brien-mix".
    // Backslashes separate folders too, so "C:\Data\old.MDB" gives "Old".
    const struct {
        const char* path;
        const char* title;
    } cases[] = {
        {"/home/me/my CDS backup.kvr", "My Cds Backup"},
        {"discs.kvr", "Discs"},
        {"/x/ÉTÉ  été.v2.kvr", "Été  Été.v2"},
        {"/x/o'brien-MIX.kvr", "O'brien-mix"},
        {"C:\\Data\\old.MDB", "Old"},
    };
    for (const auto& k : cases)
        EXPECT_EQ(dbinfo::TitleFromPath(QString::fromUtf8(k.path)), QString::fromUtf8(k.title)) << k.path;
}

// The creation date as the windows show dates, and read back by the one
// reader of dates: what is shown, typed dates and the stored form.
TEST_F(Properties, DatesAreShownAndReadAsEveryWindowDoes)
{
    openShared(newCatalogue(dir));
    db().exec(QStringLiteral("INSERT INTO DBINFO (NAME, Created, Description, VERSION) VALUES ('Discs', '2024-03-07 15:04:05', '', 13)"));
    // Some locale data puts a narrow no-break space (U+202F) before AM and PM. It becomes a plain
    // space here, so the expected texts hold with either kind.
    const auto created = [] { return dbinfo::Read(db()).created.replace(QChar(0x202F), QLatin1Char(' ')); };
    // Saves through the production path but reads the column back directly, so the result is the
    // stored form and not the one shown.
    const auto save = [](const char* text) {
        dbinfo::Save(db(), QStringLiteral("Discs"), QString::fromUtf8(text), QString());
        return rowOf(db()).created.toString();
    };
    EXPECT_EQ(created(), QStringLiteral("3/7/2024 3:04:05 PM"));
    EXPECT_EQ(save("3/7/2024"), QStringLiteral("2024-03-07 00:00:00"));
    EXPECT_EQ(created(), QStringLiteral("3/7/2024")) << "a date at midnight shows alone";
    EXPECT_EQ(save("2024-03-07 15:04:05"), QStringLiteral("2024-03-07 15:04:05"));
    // Seconds that were not typed are stored as 00.
    EXPECT_EQ(save("3/7/2024 3:04 PM"), QStringLiteral("2024-03-07 15:04:00"));
    EXPECT_EQ(save(""), QStringLiteral("")) << "no date: Null";
    EXPECT_EQ(created(), dbinfo::NowText().replace(QChar(0x202F), QLatin1Char(' '))) << "none shows the present";
    // "soon" has no form of a date, while "2/30/2024" has the form but names a day that does not
    // exist. Both must raise error 13. The number starts at 0, so a save that throws nothing fails
    // the check as well. Created is still empty from the save of "" above.
    for (const char* wrong : {"soon", "2/30/2024"}) {
        qint32 number = 0;
        try {
            save(wrong);
        } catch (const tarnell::Error& e) {
            number = e.number();
        }
        EXPECT_EQ(number, 13) << wrong;
        EXPECT_EQ(rowOf(db()).created.toString(), QString()) << "nothing was written";
    }
    // Written past dbinfo::Save, which would have refused this text.
    db().exec(QStringLiteral("UPDATE DBINFO SET Created = 'sometime'"));
    EXPECT_EQ(created(), QStringLiteral("sometime")) << "a stored text that is no date, as it is";

    // From here to the end of the test dates are typed and shown in the German order, day first.
    // The stored form stays the same in both locales.
    tarnell::test::LocaleScope german{QLocale(QLocale::German, QLocale::Germany)};
    EXPECT_EQ(save("07.03.2024 15:04:05"), QStringLiteral("2024-03-07 15:04:05"));
    EXPECT_EQ(created(), QStringLiteral("07.03.2024 15:04:05"));
}

TEST_F(Properties, ANewCatalogueGetsItsRowEvenWhenCancelled)
{
    const QString path = newCatalogue(dir, QStringLiteral("my CDS backup.kvr"));
    Globals::CurrentCatalogPath = path;
    Globals::PasswordOption.clear();
    Globals::NewCatalogMode = true;
    const int dialogs = Globals::OpenDialogCount;
    // The stored form counts whole seconds, so one second is taken off as a margin. The stored
    // texts run from year to second with fixed widths, so comparing them as strings compares the
    // times.
    const QDateTime start = QDateTime::currentDateTime().addSecs(-1);
    show([&](frmDatabase* f) {
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Database Properties"));
        EXPECT_EQ(Globals::OpenDialogCount, dialogs + 1);
        EXPECT_EQ(f->Text1->text(), QStringLiteral("My Cds Backup"));
        // The proposed title is selected, so typing replaces it.
        EXPECT_EQ(f->Text1->selectedText(), QStringLiteral("My Cds Backup"));
        const auto shown = DisplayText::readDate(f->Text2->text());
        ASSERT_TRUE(shown);
        EXPECT_GE(stored(*shown), stored(start));
        EXPECT_EQ(f->Text3->toPlainText(), QString());
        // The edit is followed by Escape, so the row checked below must still hold the proposed
        // title.
        f->Text1->setText(QStringLiteral("not saved"));
        press(f, Qt::Key_Escape);
    });
    EXPECT_EQ(Globals::OpenDialogCount, dialogs);
    EXPECT_TRUE(tarnell::db::isDefaultPassword(Globals::PasswordOption)) << "the password check ran";
    EXPECT_FALSE(Globals::PasswordOption.isEmpty());
    // Opens the file again by its path, so the check sees what is in the catalogue and not what
    // the window held.
    auto c = ConnectCatalog(path, QString(), tarnell::db::Access::ReadOnly);
    const Row r = rowOf(*c);
    EXPECT_EQ(r.rows, 1);
    EXPECT_EQ(r.name, QStringLiteral("My Cds Backup"));
    EXPECT_GE(r.created.toString(), stored(start));
    EXPECT_LE(r.created.toString(), stored(QDateTime::currentDateTime()));
    EXPECT_EQ(r.description, QString());
    EXPECT_EQ(r.version, 13);
}

TEST_F(Properties, OkWritesTheBoxesAndVersion13)
{
    openShared(newCatalogue(dir));
    // The empty Created has to show the present time, and the old version 7 has to become 13 on
    // OK.
    db().exec(QStringLiteral("INSERT INTO DBINFO (NAME, Created, Description, VERSION) VALUES ('Discs', '', 'old', 7)"));
    int helps = 0;
    Globals::ShowHelp = [&] { ++helps; };
    const QDateTime start = QDateTime::currentDateTime().addSecs(-1);
    show([&](frmDatabase* f) {
        // An empty creation date shows the present one.
        const auto shown = DisplayText::readDate(f->Text2->text());
        ASSERT_TRUE(shown);
        EXPECT_GE(stored(*shown), stored(start));
        EXPECT_EQ(f->Text3->toPlainText(), QStringLiteral("old"));
        // Enter presses no button; F1 asks for the help.
        press(f->Text1, Qt::Key_Return);
        press(f, Qt::Key_F1);
        EXPECT_TRUE(f->isVisible());
        f->Text1->setText(QStringLiteral("Jazz & more"));
        f->Text2->setText(QStringLiteral("1/2/2003 4:05:06 AM"));
        f->Command1->click(); // "<< Now"
        // The 2003 date typed before must have been replaced by the present one.
        EXPECT_GE(stored(*DisplayText::readDate(f->Text2->text())), stored(start));
        // Typed again so that the stored value is predictable: January 2, 2003, without a time,
        // becomes midnight.
        f->Text2->setText(QStringLiteral("1/2/2003"));
        f->Text3->setPlainText(QStringLiteral("line 1\nline 2"));
        f->Command2->click();
    });
    EXPECT_EQ(helps, 1);
    const Row r = rowOf(db());
    EXPECT_EQ(r.name, QStringLiteral("Jazz & more"));
    EXPECT_EQ(r.created.toString(), QStringLiteral("2003-01-02 00:00:00"));
    EXPECT_EQ(r.description, QStringLiteral("line 1\nline 2"));
    EXPECT_EQ(r.version, 13);
    // Still one row, so OK changed the existing row and did not add another.
    EXPECT_EQ(r.rows, 1);
}

TEST_F(Properties, WhatCannotBeSavedIsShownAndTheWindowStays)
{
    openShared(newCatalogue(dir));
    db().exec(QStringLiteral("INSERT INTO DBINFO (NAME, Created, Description, VERSION) VALUES ('Discs', '2003-01-02 00:00:00', '', 13)"));
    ScriptedDialogs boxes;
    // One answer for the refused date and one for the refused title.
    boxes.answer(Answer::OK).answer(Answer::OK);
    show([&](frmDatabase* f) {
        f->Text2->setText(QStringLiteral("next tuesday"));
        f->Command2->click();
        EXPECT_TRUE(f->isVisible());
        EXPECT_EQ(f->Text2->text(), QStringLiteral("next tuesday"));
        // The date is made valid again first, so the second refusal comes from the title alone.
        // Its message names the column NAME.
        f->Text2->setText(QStringLiteral("1/2/2003"));
        f->Text1->setText(QString(256, QLatin1Char('t')));
        f->Command2->click();
        EXPECT_TRUE(f->isVisible());
        EXPECT_EQ(f->Text1->text().size(), 256);
        // Closes the window without saving, and the row below still has its old title.
        f->Command3->click();
    });
    ASSERT_EQ(boxes.messages().size(), 2);
    EXPECT_TRUE(boxes.messages().at(0).startsWith(QStringLiteral("\"next tuesday\" is not a date and time.")));
    EXPECT_TRUE(boxes.messages().at(1).contains(QStringLiteral("NAME"))) << boxes.messages().at(1).toStdString();
    EXPECT_EQ(rowOf(db()).name, QStringLiteral("Discs"));
}

// A creation date in the hour summer time skips is shown as the date it is,
// and OK without an edit stores it unchanged, without a box, in every zone.
TEST_F(Properties, ACreationDateInTheSkippedHourIsShownAndKeptInEveryZone)
{
    for (const char* zone : tarnell::test::kZones) {
        SCOPED_TRACE(zone);
        // Set before the catalogue is opened, and restored at the end of the turn, after the
        // shared connection is closed.
        tarnell::test::TimeZoneScope scope(zone);
        // Every zone gets a catalogue of its own. The slash in a zone name would be read as a
        // folder, so "Area/City" becomes "Area-City.kvr".
        openShared(newCatalogue(dir, QString::fromLatin1(zone).replace(QLatin1Char('/'), QLatin1Char('-')) + QStringLiteral(".kvr")));
        db().exec(QStringLiteral("INSERT INTO DBINFO (NAME, Created, Description, VERSION) VALUES ('Discs', '2026-03-29 02:30:00', '', 13)"));
        ScriptedDialogs boxes; // any box fails the test
        show([&](frmDatabase* f) {
            // The expected text is built from a date and a time without a zone. A local QDateTime
            // could not hold 02:30 on that day in a zone where the clock goes from 2:00 to 3:00.
            EXPECT_EQ(f->Text2->text(), DisplayText::generalDate(QDate(2026, 3, 29), QTime(2, 30)));
            EXPECT_EQ(f->Text2->text().replace(QChar(0x202F), QLatin1Char(' ')), QStringLiteral("3/29/2026 2:30:00 AM"));
            f->Command2->click();
            EXPECT_FALSE(f->isVisible());
            // If OK left the window open, this closes it, so the test fails instead of waiting
            // forever.
            if (f->isVisible())
                f->Command3->click();
        });
        EXPECT_TRUE(boxes.messages().isEmpty());
        EXPECT_EQ(rowOf(db()).created.toString(), QStringLiteral("2026-03-29 02:30:00"));
        resetShared();
    }
}

// In Danish a typed "14.03.26" is the 14th of March 2026, though a time alone
// is shown alike.
TEST_F(Properties, ACreationDateTypedWithAShortYearIsADay)
{
    tarnell::test::LocaleScope scope{QLocale(QStringLiteral("da_DK"))};
    openShared(newCatalogue(dir));
    db().exec(QStringLiteral("INSERT INTO DBINFO (NAME, Created, Description, VERSION) VALUES ('Discs', '2003-01-02 00:00:00', '', 13)"));
    ScriptedDialogs boxes; // any box fails the test
    show([&](frmDatabase* f) {
        f->Text2->clear();
        // Typed key by key, so the box handles the text as it does for a user. The two-digit year
        // 26 has to become 2026, and the text must not be read as the time 14:03:26.
        QTest::keyClicks(f->Text2, QStringLiteral("14.03.26"));
        f->Command2->click();
        EXPECT_FALSE(f->isVisible());
        if (f->isVisible())
            f->Command3->click();
    });
    EXPECT_EQ(rowOf(db()).created.toString(), QStringLiteral("2026-03-14 00:00:00"));
}

TEST_F(Properties, AWriteProtectedCatalogueIsShownLocked)
{
    const QString path = newCatalogue(dir);
    {
        // The block closes this writing connection before the file is made read-only.
        auto c = ConnectCatalog(path, QString());
        c->exec(QStringLiteral("INSERT INTO DBINFO (NAME, Created, Description, VERSION) VALUES ('Discs', '2003-01-02 00:00:00', 'd', 13)"));
    }
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
    openShared(path);
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    const QByteArray before = f.readAll();
    show([&](frmDatabase* w) {
        EXPECT_EQ(w->Text1->text(), QStringLiteral("Discs"));
        EXPECT_TRUE(w->Text1->isReadOnly());
        EXPECT_TRUE(w->Text2->isReadOnly());
        EXPECT_TRUE(w->Text3->isReadOnly());
        EXPECT_FALSE(w->Command1->isEnabled());
        // A read-only box refuses typing but still accepts setText. This gives OK a changed title,
        // which must not reach the file.
        w->Text1->setText(QStringLiteral("changed"));
        w->Command2->click();
        EXPECT_FALSE(w->isVisible());
    });
    // The first readAll left the position at the end of the file.
    f.seek(0);
    EXPECT_EQ(f.readAll(), before);

    // Without a row: none is added to a write-protected catalogue.
    const QString empty = newCatalogue(dir, QStringLiteral("empty.kvr"));
    ASSERT_EQ(::chmod(QFile::encodeName(empty).constData(), 0444), 0);
    openShared(empty);
    // The title stays empty and is not proposed from the file name, because no row could be added
    // for it.
    show([](frmDatabase* w) {
        EXPECT_EQ(w->Text1->text(), QString());
        w->Command2->click();
    });
    auto c = ConnectCatalog(empty, QString(), tarnell::db::Access::ReadOnly);
    EXPECT_EQ(rowOf(*c).rows, 0);
}
