// Description plug-ins in both disk windows, from descriptor fixtures and the
// tests' plug-in, and the read-only description window.

#include "app/scanning/attachmentview.h"
#include "app/scanning/frmdiskinfo.h"
#include "app/scanning/frmshowdescription.h"
#include "tests/app/pluginhost/pluginfixture.h"
#include "tests/app/scanning/scantest.h"
#include "tests/support/scripteddialogs.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

using namespace tarnell;
using dialogs::Answer;
using pluginfixture::PluginFolderFixture;
using pluginfixture::takeDescriptions;
using test::ScriptedDialogs;

namespace {

// Checks how a disk's description travels between the catalogue, the two disk windows and the
// description plug-ins. Fixture tests start with one disk, nID 7 and serial 500, made current in
// Globals with edit mode on. The plug-in tests fill a plug-in folder and install it before they
// build a window, since a window lists the plug-ins when it is constructed. The application
// property testEditAnswer sets what the plug-in answers, and takeDescriptions returns what it was
// given. A separate test checks the line break handling of DescriptionText with neither catalogue
// nor plug-in.
class DescriptionTest : public scantest::CatalogueTest {
protected:
    // The base class goes first, because the rows below are written into its catalogue. Both
    // Globals values must be in place before a test builds its window.
    void SetUp() override
    {
        CatalogueTest::SetUp();
        // The ampersand in the title is deliberate: a group box needs it doubled, which the
        // read-only window test checks.
        addDisk(7, 500, QStringLiteral("Films & more"));
        db().exec(QStringLiteral("UPDATE CDS SET Description = 'Stored text' WHERE nID = 7"));
        // This row supplies the keywords that the description window shows in Text2.
        db().exec(QStringLiteral("INSERT INTO PATHS (SerialNO, Filename, Path, ISFolder, ParentID, RootID, HasChilds, "
                                 "Keywords) VALUES (500, '', '\\', -1, -1, 0, -1, 'drama, noir')"));
        Globals::CurrentDiskSerial = 500;
        Globals::DiskEditMode = true;
        // Taking the recorded calls also clears them, so a test that expects one call starts from
        // none.
        takeDescriptions();
    }
    void TearDown() override
    {
        // The property sits on the application object and would outlive the test. Setting an
        // invalid QVariant removes it, so the next test does not inherit an answer.
        qApp->setProperty("testEditAnswer", QVariant());
        takeDescriptions();
        CatalogueTest::TearDown();
    }

    // Snapshot of the CDS table, taken before and after an action to prove that nothing was
    // stored. Sorting by ID makes two snapshots comparable, and hex() turns the FILE column into
    // plain text.
    QList<QVariantList> catalogue()
    {
        return rows(QStringLiteral("SELECT ID, nID, SerialNO, Title, Description, CatID, FILENAME, hex(FILE) "
                                   "FROM CDS ORDER BY ID"));
    }

    // Disabled entries get a suffix, so one list comparison covers the text, the order and the
    // enabled state.
    static QStringList captions(const QMenu* menu)
    {
        QStringList out;
        for (const QAction* a : menu->actions())
            out << a->text() + (a->isEnabled() ? QString() : QStringLiteral(" (disabled)"));
        return out;
    }

    // Answers are queued here before the action that opens a message box; the boxes that appeared
    // can be read back afterwards.
    ScriptedDialogs boxes;
};

} // namespace

// Runs first with an empty folder, then with two described plug-ins and a bare library, and
// finally with a plug-in added while windows are open.
TEST_F(DescriptionTest, BothWindowsListThePluginsOfTheirDescriptors)
{
    {
        PluginFolderFixture none;
        none.install();
        frmDiskInfo details(nullptr);
        frmShowDescription shown(nullptr);
        // With no plug-in, the menu holds one disabled placeholder that cannot be triggered.
        EXPECT_EQ(captions(details.mnuDescriptionPlugins), QStringList({"none detected! (disabled)"}));
        EXPECT_EQ(captions(shown.mnuPluginsSub), QStringList({"none detected! (disabled)"}));
        EXPECT_EQ(details.mnuDescriptionPlugins->title(), QStringLiteral("Description plugins"));
        EXPECT_EQ(shown.mnuPluginsSub->title(), QStringLiteral("Plugins"));
    }
    PluginFolderFixture f;
    f.addPlugin(QStringLiteral("a.so"), "Movies", "TarnellTest.Describe");
    f.addPlugin(QStringLiteral("b.so"), "Report lists", "TarnellTest.Reports");
    f.addLibrary(QStringLiteral("c.so")); // no descriptor: not listed
    f.install();
    frmDiskInfo details(nullptr);
    frmShowDescription shown(nullptr);
    EXPECT_EQ(captions(details.mnuDescriptionPlugins), QStringList({"Movies", "Report lists"}));
    EXPECT_EQ(captions(shown.mnuPluginsSub), QStringList({"Movies", "Report lists"}));
    // These lists hold the menu actions that other tests index, so their order must match the
    // menu. The library without a descriptor adds no entry: three files give two actions.
    EXPECT_EQ(details.mnuPluginS.size(), 2);
    EXPECT_EQ(shown.mnuPlugins.size(), 2);
    EXPECT_TRUE(takeDescriptions().isEmpty()) << "no plug-in is made while listing";

    // A plug-in copied in while the program runs is offered by the next window.
    f.addPlugin(QStringLiteral("d.so"), "Late", "TarnellTest.Describe");
    // install() is not called again: building a new window is enough to pick up the added file.
    frmDiskInfo later(nullptr);
    EXPECT_EQ(captions(later.mnuDescriptionPlugins), QStringList({"Movies", "Report lists", "Late"}));
    EXPECT_EQ(captions(details.mnuDescriptionPlugins).size(), 2) << "an open window keeps its list";
}

// One window goes through four answers in turn: cancel, a text, an empty text, and a text that is
// then saved. Each answer must be set before the trigger that uses it.
TEST_F(DescriptionTest, EditingThroughAPluginFollowsTheCancelRules)
{
    PluginFolderFixture f;
    f.addPlugin(QStringLiteral("movies.so"), "Movies", "TarnellTest.Describe");
    f.install();
    frmDiskInfo w(nullptr);
    w.show();
    EXPECT_EQ(w.Text1_2->toPlainText(), QStringLiteral("Stored text"));

    // What is typed but not saved is what the plug-in gets.
    w.Text1_2->setPlainText(QStringLiteral("Typed, not saved"));
    qApp->setProperty("testEditAnswer", QVariantMap{{"cancel", true}});
    w.mnuPluginS[0]->trigger();
    EXPECT_EQ(w.Text1_2->toPlainText(), QStringLiteral("Typed, not saved")) << "Cancel keeps the text";
    QVariantList calls = takeDescriptions();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].toMap().value("member").toString(), QStringLiteral("EditDescription"));
    EXPECT_EQ(calls[0].toMap().value("source").toString(), QStringLiteral("Typed, not saved"));
    // The plug-in receives the cancel flag as false, so a true flag afterwards is its own answer.
    EXPECT_EQ(calls[0].toMap().value("cancelIn"), QVariant(false));

    // The answer has CR LF, but toPlainText() joins lines with a single LF, so the expected text
    // differs from the answer.
    qApp->setProperty("testEditAnswer", QVariantMap{{"text", "<QLXMovieDescriptor>\r\n</QLXMovieDescriptor>"}});
    w.mnuPluginS[0]->trigger();
    EXPECT_EQ(w.Text1_2->toPlainText(), QStringLiteral("<QLXMovieDescriptor>\n</QLXMovieDescriptor>"));

    // The cancel flag decides, not the length of the text: an empty answer is a valid result and
    // must replace what is in the box.
    qApp->setProperty("testEditAnswer", QVariantMap{{"text", ""}});
    w.mnuPluginS[0]->trigger();
    EXPECT_EQ(w.Text1_2->toPlainText(), QString()) << "an empty result without Cancel empties the box";
    EXPECT_EQ(scalar(QStringLiteral("SELECT Description FROM CDS")), QStringLiteral("Stored text"))
        << "nothing is stored before OK";

    qApp->setProperty("testEditAnswer", QVariantMap{{"text", "From the plug-in"}});
    w.mnuPluginS[0]->trigger();
    // Command1 is the OK button; this click is the first point at which the catalogue changes.
    w.Command1->click();
    EXPECT_EQ(scalar(QStringLiteral("SELECT Description FROM CDS")), QStringLiteral("From the plug-in"));
    EXPECT_TRUE(boxes.shown().isEmpty());
}

// Compares what the plug-in receives rather than the box's toPlainText(), which would hide the
// difference between CR LF and LF.
TEST_F(DescriptionTest, PluginsGetTheTextWithItsStoredLineBreaks)
{
    PluginFolderFixture f;
    f.addPlugin(QStringLiteral("movies.so"), "Movies", "TarnellTest.Describe");
    f.install();
    const QString stored = QStringLiteral("<QLXMovieDescriptor>\r\n<TITLE>Alien</TITLE>\r\n</QLXMovieDescriptor>");
    // Must run before the windows are built, as each takes its description from the catalogue on
    // construction.
    db().prepare(QStringLiteral("UPDATE CDS SET Description = ? WHERE nID = 7")).bindAll(stored).run();
    {
        frmDiskInfo w(nullptr);
        // Cancel leaves the box untouched, and the property stays set for the second trigger
        // below.
        qApp->setProperty("testEditAnswer", QVariantMap{{"cancel", true}});
        w.mnuPluginS[0]->trigger();
        const QVariantList calls = takeDescriptions();
        ASSERT_EQ(calls.size(), 1);
        EXPECT_EQ(calls[0].toMap().value("source").toString(), stored) << "the box's text as it is stored";
        // As typed: the box's lone line breaks reach the plug-in as CR LF too.
        w.Text1_2->setPlainText(QStringLiteral("one\ntwo"));
        w.mnuPluginS[0]->trigger();
        EXPECT_EQ(takeDescriptions().value(0).toMap().value("source").toString(), QStringLiteral("one\r\ntwo"));
    }
    frmShowDescription shown(nullptr);
    // The read-only window calls ShowDescription instead of EditDescription, but hands over the
    // same stored text.
    shown.mnuPlugins[0]->trigger();
    const QVariantList calls = takeDescriptions();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].toMap().value("member").toString(), QStringLiteral("ShowDescription"));
    EXPECT_EQ(calls[0].toMap().value("source").toString(), stored);
}

TEST_F(DescriptionTest, TheDescriptionGoesOnAsStoredAndAsTyped)
{
    // A no-break space, a line separator and line breaks of every kind: what
    // nobody edited reaches the plug-ins and the catalogue byte for byte; an
    // edit keeps every character typed (a line break typed is CR LF, with
    // Shift too) and the stored text around it as it was.
    PluginFolderFixture f;
    f.addPlugin(QStringLiteral("movies.so"), "Movies", "TarnellTest.Describe");
    f.install();
    const QString nbsp(QChar(0x00A0));
    // The box breaks this into five blocks, at CR LF, LF, CR and U+2029, while U+2028 stays inside
    // a block. toPlainText() would turn the no-break space into a space and every break into LF,
    // so the stored form cannot be recovered from it.
    const QString stored = QStringLiteral("<Film>\r\nTitle:") + nbsp + QStringLiteral("Alien\nYear: 1979")
        + QChar(0x2028) + QStringLiteral("Director: Scott\rEnd") + QChar(0x2029) + QStringLiteral("</Film>");
    const auto setStored = [&](const QString& text) {
        db().prepare(QStringLiteral("UPDATE CDS SET Description = ? WHERE nID = 7")).bindAll(text).run();
    };
    // Triggers the plug-in with a cancelling answer, which reveals the text handed over without
    // changing the box.
    const auto handedOn = [](frmDiskInfo& w) {
        qApp->setProperty("testEditAnswer", QVariantMap{{"cancel", true}});
        w.mnuPluginS[0]->trigger();
        return takeDescriptions().value(0).toMap().value("source").toString();
    };
    // Edit mode is switched back on after the click, or the next window in this test would open
    // read-only.
    const auto saved = [&](frmDiskInfo& w) {
        w.Command1->click();
        Globals::DiskEditMode = true; // OK clears it
        return scalar(QStringLiteral("SELECT Description FROM CDS WHERE nID = 7")).toString();
    };
    setStored(stored);
    {
        frmDiskInfo w(nullptr);
        w.show();
        EXPECT_EQ(handedOn(w), stored);
        EXPECT_EQ(saved(w), stored);
    }
    {
        frmShowDescription w(nullptr);
        w.mnuPlugins[0]->trigger();
        EXPECT_EQ(takeDescriptions().value(0).toMap().value("source").toString(), stored);
    }
    {
        frmDiskInfo w(nullptr);
        w.show();
        // Block 1 is the title line. The cursor goes after "Alien" and before the stored LF, so
        // the typing lands between two pieces of stored text.
        QTextCursor at(w.Text1_2->document()->findBlockByNumber(1));
        at.movePosition(QTextCursor::EndOfBlock);
        w.Text1_2->setTextCursor(at);
        QTest::keyClicks(w.Text1_2, QStringLiteral(" (1979)") + nbsp + QStringLiteral("x"));
        QTest::keyClick(w.Text1_2, Qt::Key_Return);
        QTest::keyClicks(w.Text1_2, QStringLiteral("Cast"));
        // Shift+Return puts a line separator in the box, the same character as the stored U+2028.
        // The typed one must become CR LF while the stored one stays.
        QTest::keyClick(w.Text1_2, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(w.Text1_2, QStringLiteral("Weaver"));
        // Both typed breaks come out as CR LF, and "Weaver" is followed by the original lone LF
        // before "Year".
        const QString edited = QStringLiteral("<Film>\r\nTitle:") + nbsp + QStringLiteral("Alien (1979)") + nbsp
            + QStringLiteral("x\r\nCast\r\nWeaver\nYear: 1979") + QChar(0x2028) + QStringLiteral("Director: Scott\rEnd")
            + QChar(0x2029) + QStringLiteral("</Film>");
        EXPECT_EQ(handedOn(w), edited);
        EXPECT_EQ(saved(w), edited);
    }
    // A plug-in's text is stored as it came.
    setStored(stored);
    {
        frmDiskInfo w(nullptr);
        w.show();
        // A lone LF, a no-break space and a trailing CR: unlike typed text, a plug-in's breaks are
        // not turned into CR LF.
        const QString fromPlugin = QStringLiteral("one\ntwo") + nbsp + QStringLiteral("three\r");
        qApp->setProperty("testEditAnswer", QVariantMap{{"text", fromPlugin}});
        w.mnuPluginS[0]->trigger();
        takeDescriptions();
        EXPECT_EQ(saved(w), fromPlugin);
    }
}

// Edits the box may show (its lines joined by U+2029): the stored line
// breaks around an edit stay, those typed are CR LF.
TEST(DescriptionText, AnEditKeepsTheStoredTextAroundIt)
{
    const QChar p = QChar::ParagraphSeparator;
    // Each case gives the stored text, the box's raw text after an edit, and the text to save. In
    // the second, "a\nc" gains a line b: the LF after a is kept and the new break is CR LF, giving
    // "a\nb\r\nc". In the third, both outer lines change, yet the breaks around the untouched b
    // remain CR and LF. The last shows U+FDD0 treated as a line break and restored as itself.
    const struct {
        QString stored;
        QString shown;
        QString text;
    } cases[] = {
        {QStringLiteral("a\nb\rc"), QStringLiteral("a") + p + QStringLiteral("c"), QStringLiteral("a\nc")},
        {QStringLiteral("a\nc"), QStringLiteral("a") + p + QStringLiteral("b") + p + QStringLiteral("c"),
         QStringLiteral("a\nb\r\nc")},
        {QStringLiteral("a\rb\nc"), QStringLiteral("x") + p + QStringLiteral("b") + p + QStringLiteral("y"),
         QStringLiteral("x\rb\ny")},
        {QStringLiteral("a\r"), QStringLiteral("ab") + p, QStringLiteral("ab\r")},
        {QStringLiteral("a\n"), QStringLiteral("a") + p + p, QStringLiteral("a\n\r\n")},
        {QString(), QStringLiteral("x") + p + QStringLiteral("y"), QStringLiteral("x\r\ny")},
        {QStringLiteral("a\rb"), QStringLiteral("x"), QStringLiteral("x")},
        {QStringLiteral("a") + QChar(0xFDD0) + QStringLiteral("b"), QStringLiteral("a") + p + QStringLiteral("bc"),
         QStringLiteral("a") + QChar(0xFDD0) + QStringLiteral("bc")},
    };
    QPlainTextEdit box;
    for (const auto& c : cases) {
        // A real box produces the raw text, so the test depends on how Qt splits the lines rather
        // than on an assumption about it.
        box.setPlainText(c.stored);
        scanning::diskinfo::DescriptionText d;
        // fill() takes the stored text together with its displayed form and must come before
        // text(), which works out an edit against that pair. Unchanged raw text has to give back
        // the stored text exactly.
        d.fill(c.stored, box.document()->toRawText());
        EXPECT_EQ(d.text(box.document()->toRawText()), c.stored);
        EXPECT_EQ(d.text(c.shown), c.text) << qPrintable(c.stored);
    }
}

// Three different failures in the editing window, then one in the read-only window. Each must end
// in a message, with the window still open.
TEST_F(DescriptionTest, APluginThatFailsIsShownAndTheWindowStays)
{
    PluginFolderFixture f;
    f.addPlugin(QStringLiteral("a.so"), "Fails", "TarnellTest.DescribeFails");
    f.addPlugin(QStringLiteral("b.so"), "Report lists", "TarnellTest.Reports");
    f.addPlugin(QStringLiteral("c.so"), "Unmade", "TarnellTest.Unmade");
    f.install();
    frmDiskInfo w(nullptr);
    w.show();
    // One answer for each of the three plug-ins, queued beforehand because the boxes open while
    // the triggers run.
    boxes.answer(Answer::OK).answer(Answer::OK).answer(Answer::OK);
    // The items run in menu order, which lets the messages below be matched to the plug-ins by
    // index.
    for (QAction* item : w.mnuPluginS)
        item->trigger();
    const QStringList shown = boxes.messages();
    ASSERT_EQ(shown.size(), 3);
    EXPECT_TRUE(shown[0].contains(QStringLiteral("the editor broke down"))) << qPrintable(shown[0]);
    EXPECT_TRUE(shown[1].contains(QStringLiteral("EditDescription"))) << qPrintable(shown[1]);
    EXPECT_TRUE(shown[1].endsWith(QStringLiteral("438"))) << qPrintable(shown[1]);
    EXPECT_TRUE(shown[2].endsWith(QStringLiteral("429"))) << qPrintable(shown[2]);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.Text1_2->toPlainText(), QStringLiteral("Stored text"));

    frmShowDescription d(nullptr);
    d.show();
    boxes.answer(Answer::OK);
    d.mnuPlugins[0]->trigger();
    // The markup in the plug-in's message must arrive as literal characters, and its line break
    // must survive.
    EXPECT_EQ(boxes.messages().last(), QStringLiteral("The viewer <b>broke</b> down\nCode 5")) << "shown as it is";
    EXPECT_TRUE(d.isVisible());
}

TEST_F(DescriptionTest, AReadOnlyDetailsWindowShowsThePluginsTextAndStoresNothing)
{
    PluginFolderFixture f;
    f.addPlugin(QStringLiteral("movies.so"), "Movies", "TarnellTest.Describe");
    f.install();
    const QList<QVariantList> before = catalogue();
    // Must be cleared before the window is built, since SetUp turned edit mode on.
    Globals::DiskEditMode = false;
    frmDiskInfo w(nullptr);
    w.mnuPluginS[0]->trigger(); // the plug-in answers the text in upper case
    EXPECT_EQ(w.Text1_2->toPlainText(), QStringLiteral("STORED TEXT"));
    // The box now differs from the stored text, so a click that saved anything would show up in
    // the snapshot.
    w.Command1->click();
    EXPECT_EQ(catalogue(), before);
}

TEST_F(DescriptionTest, TheDescriptionWindowShowsTheDiskReadOnly)
{
    PluginFolderFixture f;
    f.addPlugin(QStringLiteral("movies.so"), "Movies", "TarnellTest.Describe");
    f.install();
    const QList<QVariantList> before = catalogue();
    {
        frmShowDescription w(nullptr);
        EXPECT_EQ(Globals::OpenDialogCount, 1);
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Description"));
        // QGroupBox reads a single ampersand as a shortcut marker, so "Films & more" must be
        // passed as "Films && more" to display correctly.
        EXPECT_EQ(w.FrameOuter->title(), QStringLiteral("Films && more"));
        EXPECT_TRUE(w.FrameOuter->font().bold());
        // In Qt a widget's font passes down to its children, so this checks that the bold title
        // font does not reach FrameCustom.
        EXPECT_FALSE(w.FrameCustom->font().bold());
        EXPECT_EQ(w.FrameIndex->title(), QStringLiteral("Index Data"));
        EXPECT_EQ(w.FrameCustom->title(), QStringLiteral("Custom Data"));
        EXPECT_EQ(w.Text1_1->text(), QStringLiteral("7"));
        EXPECT_FALSE(w.Text1_1->isEnabled());
        EXPECT_EQ(w.Text1_2->text(), QStringLiteral("HARDDISK"));
        EXPECT_EQ(w.Text2->text(), QStringLiteral("drama, noir"));
        EXPECT_TRUE(w.Text2->isReadOnly());
        EXPECT_EQ(w.Text1_0->toPlainText(), QStringLiteral("Stored text"));
        EXPECT_TRUE(w.Text1_0->isReadOnly());
        EXPECT_EQ(w.Command1->text(), QStringLiteral("&Close"));
        EXPECT_EQ(w.Picture1->lbNoPic->text(), QStringLiteral("Empty"));
        EXPECT_FALSE(w.Picture1->writable());

        // The plug-in shows the box's text; nothing comes back.
        w.mnuPlugins[0]->trigger();
        const QVariantList calls = takeDescriptions();
        ASSERT_EQ(calls.size(), 1);
        EXPECT_EQ(calls[0].toMap().value("member").toString(), QStringLiteral("ShowDescription"));
        EXPECT_EQ(calls[0].toMap().value("source").toString(), QStringLiteral("Stored text"));
        EXPECT_EQ(w.Text1_0->toPlainText(), QStringLiteral("Stored text"));

        Globals::CurrentDiskSerial = 999; // the window keeps its own disk
        EXPECT_EQ(w.diskSerial(), 500);
    }
    // This window was never shown or closed, so its destruction alone must bring the count back to
    // zero.
    EXPECT_EQ(Globals::OpenDialogCount, 0);
    EXPECT_EQ(catalogue(), before);

    // Esc, Close and the menu's Close all close it.
    Globals::CurrentDiskSerial = 500;
    // Each way of closing gets a fresh window. Esc is sent to the text box, so it must also work
    // while the focus is in the read-only text.
    for (const auto& close : std::vector<std::function<void(frmShowDescription&)>>{
             [](frmShowDescription& w) { QTest::keyClick(w.Text1_0, Qt::Key_Escape); },
             [](frmShowDescription& w) { w.Command1->click(); },
             [](frmShowDescription& w) { w.mnuClose->trigger(); }}) {
        frmShowDescription w(nullptr);
        w.show();
        close(w);
        EXPECT_FALSE(w.isVisible());
        // The window object still exists here, so closing it must already have lowered the count.
        EXPECT_EQ(Globals::OpenDialogCount, 0);
    }

    // F1 opens the help.
    int helped = 0;
    // The handler captures a local variable by reference, so it is reset below before that
    // variable goes out of scope.
    Globals::ShowHelp = [&] { ++helped; };
    {
        frmShowDescription w(nullptr);
        w.show();
        QTest::keyClick(w.Text1_0, Qt::Key_F1);
    }
    Globals::ShowHelp = nullptr;
    EXPECT_EQ(helped, 1);
}

// No disk has serial 999, so the lookup fails while the window is being built.
TEST_F(DescriptionTest, ADiskThatIsNotThere)
{
    Globals::CurrentDiskSerial = 999;
    // Queued before construction, because the constructor itself opens the error box.
    boxes.answer(Answer::OK);
    frmShowDescription w(nullptr);
    EXPECT_EQ(boxes.messages(), QStringList({"ERROR!, PLEASE REPORT TO QLX!"}));
    EXPECT_EQ(boxes.shown()[0].icon, dialogs::Icon::Critical);
    // The window is still created after the error, with its text and title left empty.
    EXPECT_TRUE(w.Text1_0->toPlainText().isEmpty());
    EXPECT_TRUE(w.FrameOuter->title().isEmpty());
}
