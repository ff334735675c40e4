// Notes, keywords, item properties and the folder export of the disk index window.

#include "tests/app/browser/browsertest.h"

#include "app/browser/filelist.h"
#include "app/browser/filelistview.h"
#include "app/browser/folderexport.h"
#include "app/browser/frmitemproperties.h"
#include "app/browser/frmkeywords.h"
#include "app/browser/frmnote.h"
#include "app/catalogue/frmprogress.h"
#include "app/controls/splitterpane.h"
#include "app/scanning/frmdiskinfo.h"
#include "tests/support/recorders.h"
#include "tests/support/scripteddialogs.h"

#include <QClipboard>
#include <QDir>
#include <QDebug>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>
#include <QTimer>

#include <sqlite3.h>

using namespace browsertest;
using catalogtest::ModalScript;
using tarnell::db::Statement;
using tarnell::dialogs::Answer;
using tarnell::test::ScriptedDialogs;

namespace {

// The property and export tests spell this serial out in decimal, in kHeader and in the expected
// lbSerial text, so a change here has to be made there as well.
constexpr qint32 kSerial = 305419896;

// Reads one column of one PATHS row. The column name goes into the SQL as text because only values
// can be bound. A row that is absent gives the string "<no row>" rather than a Null, so an
// isNull() check on the result also proves that the row still exists. Folder rows are asked for
// with an empty file name.
QVariant column(const char* name, const QString& path, const QString& file, qint32 serial = kSerial)
{
    Statement s = db().prepare(QStringLiteral("SELECT %1 FROM PATHS WHERE SerialNO = ? AND Path = ? AND Filename = ?")
                                   .arg(QString::fromLatin1(name)));
    s.bindAll(serial, path, file);
    return s.step() ? s.value(0) : QVariant(QStringLiteral("<no row>"));
}

// Each test starts from the same small disk: a root with two files and the folder Docs with two
// more. Many expected texts below follow from these rows, among them sizes, dates, list order and
// export lines, so a row added or changed here alters them.
class Items : public BrowserTest {
protected:
    void SetUp() override
    {
        BrowserTest::SetUp();
        // The disk of the export example.
        addDisk(7, kSerial, QStringLiteral("Backup 2005"));
        // Folder ids decide the node keys used by select(): the root is "ROOT" and the folder with
        // id 1 is "ROOT1". The pair 0 and -1 is also what the keyword test looks for as RootID and
        // ParentID of the disk's root row.
        addFolder(kSerial, 0, -1, QStringLiteral("\\"), true);
        addFolder(kSerial, 1, 0, QStringLiteral("\\Docs\\"), false, QVariant(), at(2004, 2, 3, 10, 11));
        const QString root = QStringLiteral("\\");
        // 1234 bytes are later expected as "1.21 KB" (1234 / 1024 = 1.205) and the 2345678 bytes
        // of setup.exe as "2.24 MB" (2345678 / 1048576 = 2.237).
        addFile(kSerial, 0, root, {QStringLiteral("readme.txt"), 1234.0, at(2005, 3, 1, 14, 5)});
        addFile(kSerial, 0, root, {QStringLiteral("setup.exe"), 2345678.0, at(2004, 11, 20, 9, 30),
                                   QStringLiteral("1.2.0.0")});
        addFile(kSerial, 1, QStringLiteral("\\Docs\\"), {QStringLiteral("a.doc"), 0.0, at(2005, 5, 2, 8, 0)});
        // The apostrophes would end a quoted SQL text early, so each write to this row also proves
        // that names are bound or escaped. Its note makes it the one file that is flagged from the
        // start.
        addFile(kSerial, 1, QStringLiteral("\\Docs\\"), {QStringLiteral("Rock'n'Roll.mp3"), 5.0, at(2005, 5, 2, 8, 0),
                                                         QVariant(), QStringLiteral("tagged")});
    }

    frmTree* openDisk() { return open(7, kSerial, QStringLiteral("Backup 2005")); }

    // Makes a folder current and, when a file is named, selects its row in the list. The folder
    // has to come first because the list shows the files of the current folder. Names are compared
    // with case, which the README/readme test relies on. A name that is not found raises no
    // failure and leaves the selection as it was, so a test that depends on the row should check
    // it.
    void select(frmTree* w, const char* key, const char* file = nullptr)
    {
        w->TreeView1->setCurrentItem(w->nodeByKey(QString::fromLatin1(key)));
        if (!file)
            return;
        for (int r = 0; r < w->listModel->rowCount(); ++r)
            if (w->listModel->text(r, 0) == QString::fromLatin1(file))
                w->List1->selectRow(r);
    }

    // Looks at the flag in the list model, not at a font, so it tells whether the model was
    // updated after a save without a repaint.
    static bool rowBold(frmTree* w, int row) { return w->listModel->fileRow(row).hasNote; }
};

// The check is an EXPECT because the fatal ASSERT macros can only be used in functions returning
// void. With a window of another class the failure is recorded and null is returned, which callers
// then dereference.
frmNote* asNote(QDialog* d)
{
    auto* n = qobject_cast<frmNote*>(d);
    EXPECT_NE(n, nullptr);
    return n;
}

} // namespace

// --- notes -------------------------------------------------------------------------------

TEST_F(Items, ANoteIsWrittenClearedAndDrawnBold)
{
    frmTree* w = openDisk();
    select(w, "ROOT1");
    // The node is fetched once and kept over all three edits, so the font checks also require that
    // a save updates this tree item in place and does not rebuild the tree.
    QTreeWidgetItem* docs = w->nodeByKey(QStringLiteral("ROOT1"));
    {
        // The menu handler blocks until its modal window closes. What is to be done in that window
        // must therefore be queued before the call; the same order holds in all the tests below.
        ModalScript script;
        script.then([](QDialog* d) {
            frmNote* n = asNote(d);
            EXPECT_EQ(n->windowTitle(), QStringLiteral("Item Note [\\Docs\\]"));
            EXPECT_TRUE(n->Command2->isVisibleTo(n) && n->Command3->isVisibleTo(n));
            n->Text1->setPlainText(QStringLiteral("scanned twice"));
            n->Command1->click();
        });
        w->mnuEditNote_Click();
    }
    EXPECT_EQ(column("Note", QStringLiteral("\\Docs\\"), QString()), QVariant(QStringLiteral("scanned twice")));
    EXPECT_TRUE(docs->font(0).bold());
    // The count of open dialogs must be back at zero once the window is gone.
    EXPECT_EQ(Globals::OpenDialogCount, 0);

    // Cancel after a change writes nothing; emptied and confirmed, the note is Null.
    {
        // Two steps are queued for two openings: the first call below meets the cancelling step,
        // the second call the one that empties the text. The checks between the calls see the
        // state after the cancel only.
        ModalScript script;
        script.then([](QDialog* d) {
            asNote(d)->Text1->setPlainText(QStringLiteral("other"));
            asNote(d)->Command3->click();
        });
        script.then([](QDialog* d) {
            asNote(d)->Text1->clear();
            asNote(d)->Command1->click();
        });
        w->mnuEditNote_Click();
        EXPECT_EQ(column("Note", QStringLiteral("\\Docs\\"), QString()), QVariant(QStringLiteral("scanned twice")));
        EXPECT_TRUE(docs->font(0).bold());
        w->mnuEditNote_Click();
    }
    // Null is wanted here and not an empty text. A vanished row would not pass, as column() would
    // return "<no row>".
    EXPECT_TRUE(column("Note", QStringLiteral("\\Docs\\"), QString()).isNull());
    EXPECT_FALSE(docs->font(0).bold());

    // A file with an apostrophe; Delete asks first.
    select(w, "ROOT1", "Rock'n'Roll.mp3");
    // The row number is remembered because the same row is looked at again after the delete, which
    // has to clear its flag without reordering the list.
    const int row = w->List1->selectedRow();
    ASSERT_TRUE(rowBold(w, row));
    ScriptedDialogs boxes;
    // The delete button puts up a message box of its own on top of the note window. The answer for
    // it must be waiting before the button is clicked.
    boxes.answer(Answer::OK);
    {
        ModalScript script;
        script.then([](QDialog* d) {
            EXPECT_EQ(d->windowTitle(), QStringLiteral("Item Note [\\Docs\\Rock'n'Roll.mp3]"));
            EXPECT_EQ(asNote(d)->Text1->toPlainText(), QStringLiteral("tagged"));
            asNote(d)->Command2->click();
        });
        w->mnuEditNote2_Click();
    }
    EXPECT_EQ(boxes.shown().first().title, QStringLiteral("Delete?"));
    EXPECT_TRUE(column("Note", QStringLiteral("\\Docs\\"), QStringLiteral("Rock'n'Roll.mp3")).isNull());
    EXPECT_FALSE(rowBold(w, row));
}

// The note goes back as it is stored while nobody edited it; an edit keeps every
// character (a no-break space, a line separator), the line breaks of the lines it
// left as they were, and makes each line break typed CR LF, as a description.
TEST_F(Items, OkKeepsTheStoredLineEnds)
{
    frmTree* w = openDisk();
    select(w, "ROOT", "readme.txt");
    // Each case gives the stored note, the text put in the box and the text expected back. In
    // "one\ntwo" with a third line added, the old break stays a bare LF and only the new one
    // becomes CR LF, giving "one\ntwo\r\nthree". In the last case nothing was stored, so the typed
    // paragraph separator U+2029 counts as a new line break and is written as CR LF too.
    const struct {
        const char* stored;
        const char* typed; // null: OK on the note as shown
        const char* written;
    } cases[] = {
        {"Title: x\r\nBitrate: 128\r\n", nullptr, "Title: x\r\nBitrate: 128\r\n"},
        {"mixed\r\nends\nkept\u00A0as stored", nullptr, "mixed\r\nends\nkept\u00A0as stored"},
        {"Title: x\r\nBitrate: 128", "Title: y\nBitrate: 128\nmine", "Title: y\r\nBitrate: 128\r\nmine"},
        {"one\ntwo", "one\ntwo\nthree", "one\ntwo\r\nthree"},
        {"Title:\u00A0Alien\u2028Year: 1979\r\nEnd", "Title:\u00A0Alien (1979)\u2028Year: 1979\nEnd\nmine",
         "Title:\u00A0Alien (1979)\u2028Year: 1979\r\nEnd\r\nmine"},
        {"", "new\u00A0note\u2029second", "new\u00A0note\r\nsecond"},
    };
    for (const auto& k : cases) {
        // The row is changed behind the open window, so the note window has to read the text from
        // the catalogue each time it opens, not from what was loaded with the list.
        db().prepare(QStringLiteral("UPDATE PATHS SET Note = ? WHERE Filename = 'readme.txt'"))
            .bindAll(QString::fromUtf8(k.stored))
            .run();
        ModalScript script;
        script.then([&k](QDialog* d) {
            // Without a typed text the box is not touched at all, which leaves its document
            // unmodified. Setting the same text again would not test the same thing.
            if (k.typed)
                asNote(d)->Text1->setPlainText(QString::fromUtf8(k.typed));
            asNote(d)->Command1->click();
        });
        w->mnuEditNote2_Click();
        EXPECT_EQ(column("Note", QStringLiteral("\\"), QStringLiteral("readme.txt")),
                  QVariant(QString::fromUtf8(k.written)))
            << k.stored;
    }
}

// Typed into the box: a no-break space and the stored line separator stay, and
// Enter and Shift+Enter both make a line break of the stored form.
TEST_F(Items, ATypedNoteKeepsItsNoBreakSpacesAndLineSeparators)
{
    frmTree* w = openDisk();
    select(w, "ROOT", "readme.txt");
    // QTextDocument::toPlainText turns a no-break space into a plain space and a line separator
    // into a newline. A save built on it alone would lose both characters, which is what the notes
    // in this test would show.
    const QString nbsp(QChar(0x00A0));
    const QString stored = QStringLiteral("Title:") + nbsp + QStringLiteral("Alien") + QChar(0x2028)
        + QStringLiteral("Year: 1979\nEnd");
    db().prepare(QStringLiteral("UPDATE PATHS SET Note = ? WHERE Filename = 'readme.txt'")).bindAll(stored).run();
    {
        ModalScript script;
        script.then([&](QDialog* d) {
            QPlainTextEdit* box = asNote(d)->Text1;
            // A line separator does not end a text block, so the first block is the whole of
            // "Title: Alien", the separator and "Year: 1979". The end of that block lies after
            // 1979, and the typing goes there, before the stored LF and "End".
            QTextCursor at(box->document()->firstBlock());
            at.movePosition(QTextCursor::EndOfBlock);
            box->setTextCursor(at);
            QTest::keyClicks(box, QStringLiteral(" by") + nbsp + QStringLiteral("Scott"));
            QTest::keyClick(box, Qt::Key_Return);
            QTest::keyClicks(box, QStringLiteral("Cast"));
            // Shift+Enter puts a line separator in the document, the same character the stored
            // note already holds after "Alien". The typed one must come out as CR LF while the
            // stored one stays, so the save cannot treat the character alike everywhere.
            QTest::keyClick(box, Qt::Key_Return, Qt::ShiftModifier);
            QTest::keyClicks(box, QStringLiteral("Weaver"));
            asNote(d)->Command1->click();
        });
        w->mnuEditNote2_Click();
    }
    // Three kinds of break meet in the result: the stored separator after "Alien", CR LF for both
    // typed breaks, and the stored LF before "End". Compared as std::string, a mismatch is printed
    // in a readable form.
    EXPECT_EQ(column("Note", QStringLiteral("\\"), QStringLiteral("readme.txt")).toString().toStdString(),
              (QStringLiteral("Title:") + nbsp + QStringLiteral("Alien") + QChar(0x2028) + QStringLiteral("Year: 1979")
               + QStringLiteral(" by") + nbsp + QStringLiteral("Scott\r\nCast\r\nWeaver\nEnd"))
                  .toStdString());
}

// Two ways to a read-only note window are tried: the command that only shows a note, and the edit
// command on a catalogue file without write permission. In both, pressing Command1 with a changed
// text must leave the row alone.
TEST_F(Items, ShowingANoteOrAReadOnlyCatalogueNeverWrites)
{
    frmTree* w = openDisk();
    select(w, "ROOT", "readme.txt");
    {
        ModalScript script;
        script.then([](QDialog* d) {
            frmNote* n = asNote(d);
            EXPECT_EQ(n->windowTitle(), QStringLiteral("Item Note [\\Backup 2005]")) << "a file in the root: the title";
            EXPECT_TRUE(n->Text1->isReadOnly());
            EXPECT_EQ(n->Command1->text(), QStringLiteral("&Close"));
            EXPECT_FALSE(n->Command2->isVisibleTo(n));
            // Read-only stops the user's typing but not setPlainText, so the box does hold a
            // changed text when the button is pressed. The write has to be held back by the
            // window's own logic.
            n->Text1->setPlainText(QStringLiteral("typed anyway"));
            n->Command1->click();
        });
        w->mnuNote_Click();
    }
    EXPECT_TRUE(column("Note", QStringLiteral("\\"), QStringLiteral("readme.txt")).isNull());

    // The connection was opened while the file was still writable and is not reopened, so the
    // window has to find out about the missing permission at the time it is opened.
    QFile::setPermissions(Globals::CurrentCatalogPath, QFileDevice::ReadOwner);
    select(w, "ROOT1", "Rock'n'Roll.mp3");
    {
        ModalScript script;
        script.then([](QDialog* d) {
            EXPECT_TRUE(asNote(d)->Text1->isReadOnly());
            asNote(d)->Text1->setPlainText(QString());
            asNote(d)->Command1->click();
        });
        w->mnuEditNote2_Click();
    }
    // Permission is given back before the checks, so that a failing check cannot leave the file
    // write-protected for what follows.
    QFile::setPermissions(Globals::CurrentCatalogPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(column("Note", QStringLiteral("\\Docs\\"), QStringLiteral("Rock'n'Roll.mp3")), QVariant(QStringLiteral("tagged")));
    // An emptied note would clear the flag if it had been accepted; the row must still be flagged
    // because nothing was stored.
    EXPECT_TRUE(rowBold(w, w->List1->selectedRow()));
}

// Two failures of a save are covered. The first is a database error, where the window has to stay
// open with the text; the second is a row that no longer exists, which has a message of its own.
TEST_F(Items, AFailedNoteSaveIsReportedAndAMissingRowSaid)
{
    frmTree* w = openDisk();
    select(w, "ROOT1", "a.doc");
    // The catalogue cannot take the write although its file could.
    auto readOnly = std::make_unique<tarnell::db::Connection>();
    // The file itself keeps its write permission, so the note window comes up editable and the
    // failure only appears when the row is written.
    readOnly->open(Globals::CurrentCatalogPath, tarnell::db::Access::ReadOnly);
    // From here on the local pointer owns the original connection. It must be swapped back before
    // the end of the scope, or the original would be destroyed with the local, and the DELETE
    // further down would meet a read-only connection.
    std::swap(Globals::CatalogConnection, readOnly);
    ScriptedDialogs boxes;
    boxes.answer(Answer::OK);
    {
        ModalScript script;
        // The click on Command1 brings up the error box, which the scripted OK closes, and then
        // returns to this step with the note window still open. Command3 is needed afterwards to
        // end the modal window.
        script.then([](QDialog* d) {
            asNote(d)->Text1->setPlainText(QStringLiteral("lost?"));
            asNote(d)->Command1->click();
            EXPECT_TRUE(d->isVisible()) << "the window stays with the text";
            EXPECT_EQ(asNote(d)->Text1->toPlainText(), QStringLiteral("lost?"));
            asNote(d)->Command3->click();
        });
        w->mnuEditNote2_Click();
    }
    std::swap(Globals::CatalogConnection, readOnly);
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.shown().first().icon, tarnell::dialogs::Icon::Critical);
    // The list may show a note only after it was stored, so the failed save must leave the flag
    // off.
    EXPECT_FALSE(rowBold(w, w->List1->selectedRow()));

    // The row went away since the list was made.
    db().exec(QStringLiteral("DELETE FROM PATHS WHERE Filename = 'a.doc'"));
    boxes.answer(Answer::OK);
    // Set to true beforehand so that the check at the end shows the call resetting it, and does
    // not merely find a value that was false already.
    Globals::NotePresent = true;
    {
        ModalScript script;
        script.then([](QDialog* d) { asNote(d)->Command1->click(); });
        w->mnuEditNote2_Click();
    }
    // The message is compared word for word, so its wording in the program and here have to change
    // together.
    EXPECT_EQ(boxes.messages().last(), QStringLiteral("Item couldn'd be found, an error has occured!"));
    EXPECT_FALSE(Globals::NotePresent);
}

// --- keywords ----------------------------------------------------------------------------

TEST_F(Items, KeywordsOfAFileAFolderAndTheDisk)
{
    // Written before the window is opened, so the old keywords are there whichever moment the
    // program reads them.
    db().exec(QStringLiteral("UPDATE PATHS SET Keywords = 'old words' WHERE Filename = 'a.doc'"));
    frmTree* w = openDisk();
    select(w, "ROOT1", "a.doc");
    {
        ModalScript script;
        script.then([](QDialog* d) {
            auto* k = qobject_cast<frmKeywords*>(d);
            ASSERT_NE(k, nullptr);
            EXPECT_EQ(k->windowTitle(), QStringLiteral("Edit Keyword for:Docs")) << "the folder's node text";
            EXPECT_EQ(k->Text1->text(), QStringLiteral("old words"));
            k->Text1->setText(QStringLiteral("report, 2005"));
            k->Command2->click();
        });
        w->mnuKeywords_Click();
    }
    EXPECT_EQ(column("Keywords", QStringLiteral("\\Docs\\"), QStringLiteral("a.doc")), QVariant(QStringLiteral("report, 2005")));

    {
        ModalScript script;
        script.then([](QDialog* d) {
            auto* k = qobject_cast<frmKeywords*>(d);
            // Clearing only empties the text box and keeps the window open. The row changes with
            // the click on Command2.
            k->Command3->click(); // Clear
            EXPECT_TRUE(k->isVisible());
            k->Command2->click();
        });
        w->mnuFKeywords_Click();
    }
    EXPECT_EQ(column("Keywords", QStringLiteral("\\Docs\\"), QString()), QVariant(QString())) << "empty, not Null";

    // The disk's own keywords, on a root row made when it is missing, also when cancelled.
    db().exec(QStringLiteral("DELETE FROM PATHS WHERE RootID = 0 AND ParentID = -1"));
    select(w, "ROOT");
    {
        // The first opening is cancelled and the second confirmed. The check between the two calls
        // finds the root row already there with empty keywords, so the row is made before the
        // window is answered.
        ModalScript script;
        script.then([](QDialog* d) {
            EXPECT_EQ(d->windowTitle(), QStringLiteral("Edit Keyword for:\\Backup 2005"));
            d->reject();
        });
        script.then([](QDialog* d) {
            qobject_cast<frmKeywords*>(d)->Text1->setText(QStringLiteral("whole disk"));
            qobject_cast<frmKeywords*>(d)->Command2->click();
        });
        w->mnuFKeywords_Click();
        EXPECT_EQ(column("Keywords", QStringLiteral("\\"), QString()), QVariant(QString()));
        w->mnuFKeywords_Click();
    }
    // SQLite lets plain columns stand beside count(*) and takes them from a row of the group. With
    // the count checked to be 1, the values are those of the single root row, and the two openings
    // have not made two of them.
    Statement root = db().prepare(QStringLiteral(
        "SELECT count(*), Keywords, ISFolder, HasChilds FROM PATHS WHERE SerialNO = ? AND RootID = 0 AND ParentID = -1"));
    root.bind(1, kSerial);
    ASSERT_TRUE(root.step());
    EXPECT_EQ(root.integer(0), 1);
    EXPECT_EQ(root.text(1), QStringLiteral("whole disk"));
    // True is stored as -1 in both flag columns, so a row made with 1 would fail here.
    EXPECT_EQ(root.integer(2), -1);
    EXPECT_EQ(root.integer(3), -1);
}

// Three things are checked: how much text the keyword box accepts, what EditKeywords does for an
// item that has no row, and what it does when the write fails. In the last two it must return
// false and put up a message.
TEST_F(Items, KeywordTextLimitsAndFailures)
{
    // The window takes its text and item name from these globals when it is constructed, so they
    // must be set first.
    Globals::KeywordsText = QString(255, QLatin1Char('k'));
    Globals::KeywordsItemText = QStringLiteral("x");
    {
        frmKeywords k;
        EXPECT_EQ(k.Text1->text().size(), 255) << "a stored text is shown whole";
        // The cursor is set to the end without a selection. With text selected, insert() would
        // replace it and the length would say nothing about the limit.
        k.Text1->end(false);
        k.Text1->insert(QStringLiteral("z"));
        EXPECT_EQ(k.Text1->text().size(), 255);
        k.Text1->backspace();
        EXPECT_EQ(k.Text1->text().size(), 254) << "and may be shortened";
        // From 249 characters, inserting "bc" and then "d" has to end at exactly 250, the limit
        // for new text. The 255 characters above are more than that limit and are accepted only
        // because they were stored already.
        k.Text1->setText(QString(249, QLatin1Char('a')));
        k.Text1->end(false);
        k.Text1->insert(QStringLiteral("bc"));
        k.Text1->insert(QStringLiteral("d"));
        EXPECT_EQ(k.Text1->text().size(), 250);
        // The open dialog count follows the life of the object, not exec(): it is 1 while the
        // window exists, though it is never shown, and 0 after the block has destroyed it.
        EXPECT_EQ(Globals::OpenDialogCount, 1);
    }
    EXPECT_EQ(Globals::OpenDialogCount, 0);

    frmTree* w = openDisk();
    select(w, "ROOT1", "a.doc");
    ScriptedDialogs boxes;
    // One OK is for the message about the missing row, the other for the failed write further
    // down.
    boxes.answer(Answer::OK).answer(Answer::OK);
    EXPECT_FALSE(w->EditKeywords(kSerial, 0, QStringLiteral("\\Docs\\"), QStringLiteral("gone.doc")));
    EXPECT_TRUE(boxes.messages().first().endsWith(QStringLiteral("\nCode 3021")));

    auto readOnly = std::make_unique<tarnell::db::Connection>();
    readOnly->open(Globals::CurrentCatalogPath, tarnell::db::Access::ReadOnly);
    // After the swap the local name readOnly holds the writable original, and the program works on
    // the read-only connection. The row id is therefore read through the local below, and the
    // second swap restores the original before it could be destroyed with the local.
    std::swap(Globals::CatalogConnection, readOnly);
    {
        ModalScript script;
        script.then([](QDialog* d) { qobject_cast<frmKeywords*>(d)->Command2->click(); });
        Statement rock = readOnly->prepare(QStringLiteral("SELECT rowid FROM PATHS WHERE Filename = 'Rock''n''Roll.mp3'"));
        ASSERT_TRUE(rock.step());
        EXPECT_FALSE(w->EditKeywords(kSerial, rock.integer(0), QStringLiteral("\\Docs\\"), QStringLiteral("Rock'n'Roll.mp3")));
    }
    std::swap(Globals::CatalogConnection, readOnly);
    EXPECT_EQ(boxes.shown().last().icon, tarnell::dialogs::Icon::Critical);
}

// --- a disk deleted meanwhile ------------------------------------------------------------

namespace {

// The disk deleted by another program, as a delete does: its rows and its disk row.
void deleteElsewhere(qint32 serial)
{
    // A second connection stands for the other program. Its changes are committed on their own, so
    // the program's connection finds the rows gone at its next statement, without any notice to
    // the open window.
    tarnell::db::Connection other;
    other.open(Globals::CurrentCatalogPath, tarnell::db::Access::ReadWrite);
    other.prepare(QStringLiteral("DELETE FROM PATHS WHERE SerialNO = ?")).bind(1, serial).run();
    other.prepare(QStringLiteral("DELETE FROM CDS WHERE SerialNO = ?")).bind(1, serial).run();
}

// A count query yields one row even when nothing matches, so the result of step() needs no check.
qint64 rowsOf(qint32 serial)
{
    Statement s = db().prepare(QStringLiteral("SELECT count(*) FROM PATHS WHERE SerialNO = ?"));
    s.bind(1, serial);
    s.step();
    return s.integer(0);
}

// Used as the start of the expected messages, so that text following it does not matter. The
// export puts its own prefix before it.
const QString kDiskGone = QStringLiteral("This disk is no longer in the catalogue");

} // namespace

// Another program deletes the disk while a keyword or note window is open: OK
// writes nothing, adds no row and says why; nothing is told as written.
TEST_F(Items, AWriteForADiskDeletedMeanwhileIsRefusedAndSaid)
{
    // The disk's keywords stand apart from a folder's because that path may create a missing root
    // row, which here must not happen.
    const struct {
        const char* what;
        const char* node;
        const char* file; // null: the folder's own keywords or note
        bool note;
    } cases[] = {
        {"the disk's keywords", "ROOT", nullptr, false},
        {"a folder's keywords", "ROOT1", nullptr, false},
        {"a file's keywords", "ROOT1", "a.doc", false},
        {"a file's note", "ROOT1", "a.doc", true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // The previous case has deleted the disk, so both tables are emptied and filled again for
        // each case. Without this only the first case would test anything.
        db().exec(QStringLiteral("DELETE FROM PATHS; DELETE FROM CDS"));
        addDisk(7, kSerial, QStringLiteral("Backup 2005"));
        addFolder(kSerial, 0, -1, QStringLiteral("\\"), true);
        addFolder(kSerial, 1, 0, QStringLiteral("\\Docs\\"), false);
        addFile(kSerial, 1, QStringLiteral("\\Docs\\"), {QStringLiteral("a.doc")});
        frmTree* w = openDisk();
        select(w, k.node, k.file);
        ScriptedDialogs boxes;
        boxes.answer(Answer::OK);
        {
            ModalScript script;
            script.then([&k](QDialog* d) {
                // The delete happens while the window is open, that is, after the item was read
                // and before it is written. This is the gap the save has to detect.
                deleteElsewhere(kSerial);
                if (k.note) {
                    asNote(d)->Text1->setPlainText(QStringLiteral("lost?"));
                    asNote(d)->Command1->click();
                    EXPECT_TRUE(d->isVisible()) << "the window stays with the text";
                    // A refused note leaves its window open, so it has to be closed by hand. The
                    // keyword branch needs no such click.
                    asNote(d)->Command3->click();
                } else {
                    qobject_cast<frmKeywords*>(d)->Text1->setText(QStringLiteral("lost?"));
                    qobject_cast<frmKeywords*>(d)->Command2->click();
                }
            });
            // Each kind of item has its own command: the file's note, the file's keywords, and the
            // folder's keywords, which also serve the disk itself when the root is selected.
            if (k.note)
                w->mnuEditNote2_Click();
            else if (k.file)
                w->mnuKeywords_Click();
            else
                w->mnuFKeywords_Click();
        }
        ASSERT_EQ(boxes.shown().size(), 1);
        EXPECT_TRUE(boxes.messages().first().startsWith(kDiskGone)) << boxes.messages().first().toStdString();
        EXPECT_EQ(boxes.shown().first().icon, tarnell::dialogs::Icon::Critical);
        // Zero rows shows that the save has not inserted the item again, and for the disk's
        // keywords that no root row was made.
        EXPECT_EQ(rowsOf(kSerial), 0);
        if (k.note) {
            EXPECT_FALSE(rowBold(w, w->List1->selectedRow()));
        }
        // The window still shows the disk of this case; it is closed before the next one opens the
        // same disk afresh.
        w->close();
    }
}

// Deleted before the command: the disk's keywords get no root row of no disk,
// and the export writes no file of a header alone.
TEST_F(Items, ADiskDeletedBeforeTheCommandGetsNoRowAndNoExport)
{
    // The window is opened before the delete, so its tree still shows the disk and the commands
    // can be chosen although the rows are gone.
    frmTree* w = openDisk();
    deleteElsewhere(kSerial);
    select(w, "ROOT");
    const QString path = dir.filePath(QStringLiteral("gone.txt"));
    ScriptedDialogs boxes;
    // The first OK is for the refused keyword command. The next three answer the export: a file
    // name, Yes for the detailed layout, and OK for its error. This gives three messages, as the
    // file dialog is not counted among them: refusal, layout question, error.
    boxes.answer(Answer::OK);
    boxes.answerFile(path).answer(Answer::Yes).answer(Answer::OK);
    {
        // Were the keyword window shown, OK would be pressed in it.
        QTimer ok;
        // Timer events are also delivered inside the event loop of a modal window. A keyword
        // window opened by mistake would thus be confirmed and its new row found by rowsOf(),
        // where otherwise the test would hang.
        QObject::connect(&ok, &QTimer::timeout, [] {
            if (auto* k = qobject_cast<frmKeywords*>(QApplication::activeModalWidget()))
                k->Command2->click();
        });
        ok.start(5);
        w->mnuFKeywords_Click();
    }
    EXPECT_EQ(rowsOf(kSerial), 0) << "no root row for a disk that is not there";
    w->mnuSaveDirAs_Click();
    EXPECT_FALSE(QFile::exists(path));
    ASSERT_EQ(boxes.messages().size(), 3);
    EXPECT_TRUE(boxes.messages()[0].startsWith(kDiskGone)) << boxes.messages()[0].toStdString();
    EXPECT_TRUE(boxes.messages()[2].startsWith(QStringLiteral("mnuSaveDirAs::") + kDiskGone))
        << boxes.messages()[2].toStdString();
    EXPECT_EQ(boxes.shown().last().icon, tarnell::dialogs::Icon::Critical);
}

// Media from systems that tell "README" from "readme": each item keeps its own
// note and keywords, for files and for folders alike.
TEST_F(Items, NamesThatDifferOnlyInCaseKeepTheirOwnNotesAndKeywords)
{
    addFolder(kSerial, 2, 0, QStringLiteral("\\DOCS\\"), false);
    addFile(kSerial, 1, QStringLiteral("\\Docs\\"), {QStringLiteral("README")});
    addFile(kSerial, 1, QStringLiteral("\\Docs\\"), {QStringLiteral("readme")});
    // column() is not enough here, since it compares with the collation of the table's columns.
    // COLLATE BINARY forces an exact match, so that README and readme cannot be taken for each
    // other by the check itself.
    const auto valueOf = [](const char* column, const QString& path, const QString& name) {
        Statement s = db().prepare(QStringLiteral("SELECT %1 FROM PATHS WHERE SerialNO = ? AND Path = ? COLLATE BINARY "
                                                  "AND Filename = ? COLLATE BINARY")
                                       .arg(QString::fromLatin1(column)));
        s.bindAll(kSerial, path, name);
        return s.step() ? s.text(0) : QStringLiteral("<no row>");
    };
    const auto note = [](const QString& text) {
        // The text is captured by value because the returned step runs later, when the argument is
        // gone.
        return [text](QDialog* d) {
            asNote(d)->Text1->setPlainText(text);
            asNote(d)->Command1->click();
        };
    };
    const auto keywords = [](const QString& text) {
        return [text](QDialog* d) {
            qobject_cast<frmKeywords*>(d)->Text1->setText(text);
            qobject_cast<frmKeywords*>(d)->Command2->click();
        };
    };
    frmTree* w = openDisk();
    const QString docs = QStringLiteral("\\Docs\\");
    const QString upper = QStringLiteral("\\DOCS\\");
    // Both files are written one after the other. If a save matched names without case, the second
    // would overwrite the first, and both rows would end up with "note of README".
    for (const char* file : {"readme", "README"}) {
        select(w, "ROOT1", file);
        // Makes sure the right one of the two rows is selected; otherwise the test would write to
        // the wrong item and blame the save.
        ASSERT_EQ(w->listModel->text(w->List1->selectedRow(), 0), QString::fromLatin1(file));
        ModalScript script;
        script.then(note(QStringLiteral("note of ") + QString::fromLatin1(file)))
            .then(keywords(QStringLiteral("words of ") + QString::fromLatin1(file)));
        w->mnuEditNote2_Click();
        w->mnuKeywords_Click();
    }
    // The folders are told apart by path alone, as the file name is empty for both, so here it is
    // the path that has to be compared with case.
    for (const char* key : {"ROOT2", "ROOT1"}) {
        select(w, key);
        ModalScript script;
        script.then(note(QStringLiteral("note of ") + QString::fromLatin1(key)))
            .then(keywords(QStringLiteral("words of ") + QString::fromLatin1(key)));
        w->mnuEditNote_Click();
        w->mnuFKeywords_Click();
    }
    EXPECT_EQ(valueOf("Note", docs, QStringLiteral("readme")), QStringLiteral("note of readme"));
    EXPECT_EQ(valueOf("Note", docs, QStringLiteral("README")), QStringLiteral("note of README"));
    EXPECT_EQ(valueOf("Keywords", docs, QStringLiteral("readme")), QStringLiteral("words of readme"));
    EXPECT_EQ(valueOf("Keywords", docs, QStringLiteral("README")), QStringLiteral("words of README"));
    EXPECT_EQ(valueOf("Note", docs, QString()), QStringLiteral("note of ROOT1"));
    EXPECT_EQ(valueOf("Note", upper, QString()), QStringLiteral("note of ROOT2"));
    EXPECT_EQ(valueOf("Keywords", docs, QString()), QStringLiteral("words of ROOT1"));
    EXPECT_EQ(valueOf("Keywords", upper, QString()), QStringLiteral("words of ROOT2"));

    // Each shows its own when opened again.
    select(w, "ROOT1", "readme");
    // Filled inside the step and checked after the window has closed. Reading a note has to
    // distinguish the names just as writing does.
    QString shown;
    {
        ModalScript script;
        script.then([&](QDialog* d) {
            shown = asNote(d)->Text1->toPlainText();
            d->reject();
        });
        w->mnuNote_Click();
    }
    EXPECT_EQ(shown, QStringLiteral("note of readme"));
}

// --- properties --------------------------------------------------------------------------

TEST_F(Items, PropertiesOfFilesFoldersAndTheDisk)
{
    // Property windows are not modal: the three calls return at once and leave three windows open
    // together, so no ModalScript is needed.
    frmTree* w = openDisk();
    select(w, "ROOT1");
    w->mnuFolderProperties_Click();
    select(w, "ROOT", "setup.exe");
    w->mnuFileProperties_Click();
    select(w, "ROOT", "readme.txt");
    w->mnuFileProperties_Click();
    // The windows are looked up among the top-level widgets, since the commands do not hand them
    // back. Hidden ones are passed over.
    QList<frmItemProperties*> shown;
    for (QWidget* t : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<frmItemProperties*>(t); p && p->isVisible())
            shown << p;
    ASSERT_EQ(shown.size(), 3);
    // topLevelWidgets() promises no order, so the windows are sorted by name. Upper case sorts
    // before lower case, which gives Docs, readme.txt, setup.exe, the order of the table below.
    // The indexes 0 and 2 used later depend on it as well.
    std::sort(shown.begin(), shown.end(), [](auto* a, auto* b) { return a->lbName->text() < b->lbName->text(); });
    // The path starts with the disk title and does not include the item's own name for a file,
    // while a folder's path ends with the folder. Size stays empty for a folder, and the creation
    // date appears only for Docs, the one item listed here that shows one.
    const struct {
        const char* name;
        const char* path;
        const char* size;
        const char* version;
        const char* created;
        bool picture;
    } cases[] = {
        {"Docs", "\\Backup 2005\\Docs\\", "", "N/A", "2/3/2004 10:11:00 AM", false},
        {"readme.txt", "\\Backup 2005\\", "1.21 KB", "N/A", "", true},
        {"setup.exe", "\\Backup 2005\\", "2.24 MB", "1.2.0.0", "", true},
    };
    for (int i = 0; i < 3; ++i) {
        const auto& k = cases[i];
        frmItemProperties* p = shown[i];
        EXPECT_EQ(p->lbName->text(), QString::fromLatin1(k.name));
        EXPECT_EQ(p->lbPath->text(), QString::fromLatin1(k.path));
        EXPECT_EQ(p->lbSize->text(), QString::fromLatin1(k.size));
        EXPECT_EQ(p->lbVersion->text(), QString::fromLatin1(k.version));
        EXPECT_EQ(p->lbCreated->text(), QString::fromLatin1(k.created));
        EXPECT_EQ(p->lbDiskName->text(), QStringLiteral("Backup 2005"));
        EXPECT_EQ(p->lbSerial->text(), QStringLiteral("305419896"));
        EXPECT_EQ(p->lbDiskNumber->text(), QStringLiteral("7"));
        EXPECT_EQ(p->lbPath->toolTip(), p->lbPath->text());
        EXPECT_EQ(!p->Picture1->pixmap().isNull(), k.picture) << k.name;
    }
    shown[2]->mnuCopyPath_Click();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("\\Backup 2005\\"));
    shown[0]->mnuCopyName_Click();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Docs"));
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // The event is sent straight to the window, so the result does not depend on which window has
    // the focus.
    QApplication::sendEvent(shown[0], &esc);
    EXPECT_TRUE(shown[0]->isVisible()) << "Esc does nothing";

    // The root's properties are the disk details, read-only; the edit flag comes back.
    Globals::DiskEditMode = true;
    select(w, "ROOT");
    w->mnuFolderProperties_Click();
    // The flag was set to true before the command. The details window has to open read-only in
    // spite of it, and the flag must have its old value afterwards.
    EXPECT_TRUE(Globals::DiskEditMode);
    QList<frmDiskInfo*> details;
    for (QWidget* t : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<frmDiskInfo*>(t); d && d->isVisible())
            details << d;
    ASSERT_EQ(details.size(), 1);
    EXPECT_FALSE(details.first()->isModal());
    EXPECT_FALSE(details.first()->editMode());
    EXPECT_EQ(details.first()->diskSerial(), kSerial);
    EXPECT_EQ(details.first()->Text1_0->text(), QStringLiteral("Backup 2005"));
    // QPointer becomes null when the window is deleted, so the checks after closing can tell a
    // deleted window from a hidden one.
    const QPointer<frmDiskInfo> diskDetails(details.first());

    // Closing the window closes its disk's property windows, not another disk's.
    addDisk(8, 8, QStringLiteral("Other"));
    // A second disk with a property window of its own shows that closing is decided by the disk
    // and does not sweep away every property window.
    addFolder(8, 1, 0, QStringLiteral("\\Mine\\"), false);
    frmTree* other = open(8, 8, QStringLiteral("Other"));
    other->TreeView1->setCurrentItem(other->nodeByKey(QStringLiteral("ROOT1")));
    other->mnuFolderProperties_Click();
    const QPointer<frmItemProperties> first(shown[0]);
    w->close();
    // Objects given to deleteLater() are only destroyed when their deferred delete event is
    // handled. Sending these events here makes the deletion happen before the pointers are
    // checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    ASSERT_FALSE(diskDetails.isNull()) << "the disk details window is not one of them";
    EXPECT_TRUE(diskDetails->isVisible());
    diskDetails->Command1->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(diskDetails.isNull()) << "and it goes away when closed";
    // Counts the visible property windows opened from disk 8. Its one window must have survived
    // the closing of disk 7's window.
    int left = 0;
    for (QWidget* t : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<frmItemProperties*>(t); p && p->isVisible())
            left += p->OpenerSerial == QStringLiteral("8");
    EXPECT_EQ(left, 1);
}

// A tool tip that looks like HTML is rendered as HTML by Qt, and a label in its automatic mode
// does the same. The label therefore has to be set to plain text and the tip has to be escaped.
TEST_F(Items, PropertiesShowAndTipNamesAsPlainText)
{
    // "<h1>x</h1>.txt" is a name, not markup: shown and tipped as written.
    const QString name = QStringLiteral("<h1>x</h1>.txt");
    addFile(kSerial, 0, QStringLiteral("\\"), {name, 10.0});
    frmTree* w = openDisk();
    select(w, "ROOT", "<h1>x</h1>.txt");
    w->mnuFileProperties_Click();
    frmItemProperties* shown = nullptr;
    for (QWidget* t : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<frmItemProperties*>(t); p && p->isVisible() && p->lbName->text() == name)
            shown = p;
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->lbName->textFormat(), Qt::PlainText);
    // The tip is parsed as Qt would render it and turned back to text. Comparing the result checks
    // what the user reads, whatever form of escaping is used.
    QTextDocument tip;
    tip.setHtml(shown->lbName->toolTip());
    EXPECT_EQ(tip.toPlainText(), name) << qPrintable(shown->lbName->toolTip());
    EXPECT_EQ(shown->lbPath->toolTip(), shown->lbPath->text()) << "a plain text stays as it is";
    shown->close();
}

// The same window is built twice, with a short and a very long path. The short one gives the
// designed size against which the growth of the long one is measured.
TEST_F(Items, ALongPathWidensPropertiesUpToTheScreenAndNoFurther)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    ItemPropValues v;
    v.Name = QStringLiteral("a.txt");
    v.Path = QStringLiteral("\\Backup 2005\\");
    frmItemProperties small(nullptr, v);
    small.show();
    const int designed = small.frameGeometry().width();
    // If the designed width already filled the screen, the comparison further down could not show
    // that the window has grown.
    EXPECT_LT(designed, available.width());

    // 400 characters are meant to need more than the screen's width, so the window must stop at
    // the available area. Only the width may change; the height has to stay that of the small
    // window.
    v.Path = QStringLiteral("\\Backup 2005\\") + QString(400, QLatin1Char('x')) + QLatin1Char('\\');
    frmItemProperties wide(nullptr, v);
    wide.show();
    EXPECT_TRUE(available.contains(wide.frameGeometry())) << qPrintable(QDebug::toString(wide.frameGeometry()));
    EXPECT_EQ(wide.frameGeometry().width(), available.width()) << "as wide as the screen";
    EXPECT_EQ(wide.height(), small.height());
    EXPECT_EQ(wide.lbPath->toolTip(), v.Path) << "the path cut at the edge is read whole in its tip";
}

// --- export ------------------------------------------------------------------------------

namespace {

// The fixed head of both layouts. The time matches the clock set in the export test: 14:05 plus 3
// seconds is written as "2:05:03 PM", with month and day without leading zeros. The title, serial
// and disk id are those of the fixture.
const char* const kHeader = "Tarnell Folder Export View\r\n"
                            "Generated 3/4/2005 2:05:03 PM\r\n"
                            "\r\n"
                            "Title: Backup 2005\r\n"
                            "Serial Number: 305419896\r\n"
                            "Disk ID: 7\r\n"
                            "------------------------------------------------------------------------------------------\r\n"
                            "\r\n";

// The file is read without text conversion, so the CR LF pairs are compared as they lie on disk.
// "<missing>" keeps an absent file apart from an empty one.
QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

// The same disk is exported twice, first detailed and then as a tree, and both files are compared
// byte for byte. Spaces, line ends and blank lines are therefore part of what is fixed here.
TEST_F(Items, TheExportWritesBothLayoutsExactly)
{
    db().exec(QStringLiteral("DELETE FROM PATHS WHERE Filename = 'Rock''n''Roll.mp3'"));
    // The head of the export carries the current time, so the clock is replaced by a fixed one.
    // at() takes no seconds, hence the addSecs(3).
    frmTree::ExportClock = [] { return at(2005, 3, 4, 14, 5).addSecs(3); };
    frmTree* w = openDisk();
    select(w, "ROOT");
    const QString detailed = dir.filePath(QStringLiteral("detailed.txt"));
    const QString tree = dir.filePath(QStringLiteral("tree.txt"));
    const QString done = QStringLiteral("Directory successfully exported\n\nReleasing Memory!\nThis can take a while!");
    ScriptedDialogs boxes;
    // Each export puts up three dialogs: the file name, the layout question and the closing
    // message. Entries 0 and 1 of shown() belong to the first export, and entry 3 is the file
    // dialog of the second.
    boxes.answerFile(detailed).answer(Answer::Yes).answer(Answer::OK);
    boxes.answerFile(tree).answer(Answer::No).answer(Answer::OK);
    w->mnuSaveDirAs_Click();
    w->mnuSaveDirAs_Click();

    const auto& request = boxes.shown().first().file;
    // The proposed name is the disk title, an underscore and the text of the selected node. The
    // root's text is "\Backup 2005", whose backslash is replaced by a dot, giving "Backup
    // 2005_.Backup 2005.txt".
    EXPECT_EQ(request.defaultName, QStringLiteral("Backup 2005_.Backup 2005.txt"));
    EXPECT_EQ(request.title, QStringLiteral("Export Disk Information"));
    EXPECT_EQ(request.filter, QStringLiteral("Text Document|*.txt"));
    EXPECT_TRUE(request.save);
    EXPECT_EQ(request.flags, 2);
    EXPECT_EQ(boxes.shown()[3].file.initialDir, dir.path() + QLatin1Char('/')) << "the folder of the last export";
    EXPECT_EQ(boxes.shown()[1].text, QStringLiteral("Generate Detailed veiw or simple tree?\n\nYES = Detailed view, NO = Simple tree"));
    EXPECT_EQ(boxes.messages().count(done), 2);

    // Names are padded to the longest one in their folder plus three spaces, so "readme.txt" gets
    // three and "setup.exe", one letter shorter, four. The version is added only where there is
    // one. The total is 1234 + 2345678 = 2346912 bytes, again 2.24 MB.
    EXPECT_EQ(contents(detailed), QByteArray(kHeader) + "Directory of [\\]\r\n"
                                                        "\r\n"
                                                        "    \"readme.txt\"   | 3/1/2005 14:05 | 1.21 KB\r\n"
                                                        "    \"setup.exe\"    | 11/20/2004 09:30 | 2.24 MB | 1.2.0.0\r\n"
                                                        "\r\n"
                                                        "2.24 MB total.\r\n"
                                                        "\r\n"
                                                        "Directory of [\\Docs\\]\r\n"
                                                        "\r\n"
                                                        "    \"a.doc\"   | 5/2/2005 08:00 | 0.00 Bytes\r\n"
                                                        "\r\n"
                                                        "0.00 Bytes total.\r\n"
                                                        "\r\n");
    // In the tree each level is indented by four more spaces. The root is written by its path and
    // a folder below it by its bare name, each with the size of its files; files have neither size
    // nor date.
    EXPECT_EQ(contents(tree), QByteArray(kHeader) + "[\\] (2.24 MB)\r\n"
                                                    "    \"readme.txt\"\r\n"
                                                    "    \"setup.exe\"\r\n"
                                                    "    [Docs] (0.00 Bytes)\r\n"
                                                    "        \"a.doc\"\r\n");
}

// Three exports are tried, none of which may succeed, and the old file must still have its content
// at the end.
TEST_F(Items, TheExportKeepsAnOldFileUntilTheNewOneIsWhole)
{
    frmTree* w = openDisk();
    select(w, "ROOT1");
    const QString report = dir.filePath(QStringLiteral("report.txt"));
    QFile old(report);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old export");
    old.close();

    // The answers are consumed in order across all three exports, so a question added to or
    // dropped from the program shifts the ones after it.
    ScriptedDialogs boxes;
    // "report" becomes report.txt, which exists: asked; Cancel at the layout question keeps it.
    boxes.answerFile(dir.filePath(QStringLiteral("report"))).answer(Answer::OK).answer(Answer::Cancel);
    // Declining the overwrite ends it.
    boxes.answerFile(dir.filePath(QStringLiteral("report"))).answer(Answer::Cancel);
    // A file that cannot be written: reported, no success.
    boxes.answerFile(dir.filePath(QStringLiteral("missing/folder/x.TXT"))).answer(Answer::No).answer(Answer::OK);
    for (int i = 0; i < 3; ++i)
        w->mnuSaveDirAs_Click();
    // With a folder other than the root selected, the proposed name ends in that folder's node
    // text.
    EXPECT_EQ(boxes.shown()[0].file.defaultName, QStringLiteral("Backup 2005_Docs.txt"));
    EXPECT_EQ(boxes.shown()[1].text, QStringLiteral("File \"") + report + QStringLiteral("\" already exists!\n\nOverwrite?"));
    EXPECT_EQ(contents(report), QByteArray("old export"));
    // The third export was answered with No, the simple tree, so the error carries the name of the
    // function that writes the tree.
    EXPECT_TRUE(boxes.messages().last().startsWith(QStringLiteral("MakeTextTree::")));
    EXPECT_TRUE(boxes.messages().last().contains(QStringLiteral("\nCode ")));
    EXPECT_FALSE(boxes.messages().join(QLatin1Char('|')).contains(QStringLiteral("successfully")));
}

// An export that runs past a second shows its progress; Cancel there, clicked
// as the user clicks it, ends the export, and the file it was to replace
// stays as it was, with nothing left beside it.
TEST_F(Items, ACancelledExportLeavesTheFormerFile)
{
    // 500 more folders of four files each.
    db().exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                             "INSERT INTO PATHS (SerialNO, Filename, Path, ISFolder, ParentID, RootID, HasChilds, SIZE) "
                             "SELECT %1, '', '\\F' || i || '\\', -1, 0, 100 + i, 0, 0 FROM n WHERE i % 4 = 0 "
                             "UNION ALL SELECT %1, 'file ' || i || '.txt', '\\F' || (i + 3) / 4 * 4 || '\\', 0, 0, "
                             "100 + (i + 3) / 4 * 4, 0, i FROM n")
                  .arg(kSerial));
    // Opened after the rows are inserted, so that the window loads the added folders too.
    frmTree* w = openDisk();
    select(w, "ROOT");
    // A directory of its own, so that the listing at the end can demand that report.txt is the
    // only entry.
    QTemporaryDir out;
    const QString report = out.filePath(QStringLiteral("report.txt"));
    {
        QFile old(report);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old export");
    }
    // The catalogue slowed down, so that the export takes seconds; Cancel is
    // clicked once the progress shows.
    struct Watch {
        // Shared between the test and the SQLite callback, which gets it as a plain pointer. It
        // must outlive the handler, so the handler is removed as soon as the export is over.
        bool shown = false;
        QString bar;
    } watch;
    // SQLite calls this while it runs the export's queries. It must convert to a C function
    // pointer and so can capture nothing; its state comes in through the pointer argument.
    const auto slowly = [](void* p) {
        auto* watch = static_cast<Watch*>(p);
        QThread::msleep(1);
        for (QWidget* top : QApplication::topLevelWidgets()) {
            const auto* bar = top->findChild<ProgressPicture*>();
            auto* cancel = top->findChild<QPushButton*>();
            // The progress window is recognised by its parts: a visible window with a progress
            // picture and a button labelled "&Cancel". The shown flag is set before the click, so
            // the button is pressed once only.
            if (!watch->shown && top->isVisible() && bar && cancel && cancel->text() == QStringLiteral("&Cancel")) {
                watch->shown = true;
                watch->bar = bar->text();
                QTest::mouseClick(cancel, Qt::LeftButton);
            }
        }
        // A value other than 0 would make SQLite interrupt the query. The export has to end
        // through the Cancel button, not through a database error.
        return 0;
    };
    // Called about every 20 virtual machine instructions, with a millisecond of sleep each time.
    // This stretches the export beyond the second after which the progress appears.
    sqlite3_progress_handler(db().handle(), 20, slowly, &watch);
    ScriptedDialogs boxes;
    boxes.answerFile(report).answer(Answer::No);
    w->mnuSaveDirAs_Click();
    // Without this the second export would be slowed as well, and the callback would go on looking
    // for a button to press.
    sqlite3_progress_handler(db().handle(), 0, nullptr, nullptr);

    EXPECT_TRUE(watch.shown) << "the progress shows after a second";
    EXPECT_TRUE(watch.bar.startsWith(QStringLiteral("Writing row "))) << watch.bar.toStdString();
    EXPECT_EQ(contents(report), QByteArray("old export"));
    // Hidden entries are listed too, as a temporary file kept beside the target could be one.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("report.txt")})
        << "nothing left beside it";
    EXPECT_EQ(boxes.messages().size(), 1) << "only the layout question: a cancel says nothing";
    for (QWidget* top : QApplication::topLevelWidgets())
        EXPECT_FALSE(top->findChild<ProgressPicture*>()) << "the progress window is gone";
    EXPECT_EQ(Globals::OpenDialogCount, 0);

    // Not cancelled, the same export replaces the file.
    ScriptedDialogs again;
    again.answerFile(report).answer(Answer::No).answer(Answer::OK);
    w->mnuSaveDirAs_Click();
    EXPECT_TRUE(again.messages().last().startsWith(QStringLiteral("Directory successfully exported")));
    // The last folder holds files 1997 to 2000, since (1997 + 3) / 4 * 4 is 2000. Each size equals
    // its number, so the folder has 1997 + 1998 + 1999 + 2000 = 7994 bytes, which is 7.81 KB.
    EXPECT_TRUE(contents(report).contains("    [F2000] (7.81 KB)\r\n        \"file 1997.txt\"\r\n"))
        << contents(report).right(300).constData();
}

// The start of an error message names the step that failed. To make one step fail at a time, the
// connection is told to refuse a column that only this step reads.
TEST_F(Items, AFailedReadIsReportedByWhatWasBeingRead)
{
    frmTree* w = openDisk();
    select(w, "ROOT");
    // The catalogue refuses one column: one read only by the file listing, one only by the folder walk.
    static const char* refused = nullptr;
    // SQLite asks this for each column a statement reads while it is being prepared, and
    // SQLITE_DENY makes the preparation fail. The name to refuse is a static variable because a C
    // callback cannot capture, and it is compared without case since SQL names ignore it.
    const auto authorize = [](void*, int action, const char*, const char* column, const char*, const char*) {
        return action == SQLITE_READ && column && qstricmp(column, refused) == 0 ? SQLITE_DENY : SQLITE_OK;
    };
    const struct {
        const char* column;
        const char* prefix;
    } cases[] = {
        {"TRACKINFO", "GetListOfFiles::"},
        {"HasChilds", "GetListOfFolders::"},
    };
    for (const auto& k : cases) {
        const QString path = dir.filePath(QString::fromLatin1(k.column) + QStringLiteral(".txt"));
        ScriptedDialogs boxes;
        boxes.answerFile(path).answer(Answer::No).answer(Answer::OK);
        refused = k.column;
        sqlite3_set_authorizer(db().handle(), authorize, nullptr);
        w->mnuSaveDirAs_Click();
        // Removed straight after the export, before any check can end the test, so that later
        // statements on this connection are not refused.
        sqlite3_set_authorizer(db().handle(), nullptr, nullptr);
        ASSERT_FALSE(boxes.messages().isEmpty());
        EXPECT_TRUE(boxes.messages().last().startsWith(QString::fromLatin1(k.prefix)))
            << boxes.messages().last().toStdString();
        EXPECT_EQ(boxes.shown().last().icon, tarnell::dialogs::Icon::Critical);
        // A failure in the middle of reading must not leave a partial file under the chosen name.
        EXPECT_FALSE(QFile::exists(path)) << k.column;
    }
}

// While the export runs the windows go on painting; a window closed meanwhile
// (its caption's close button) ends the export without a file or a word.
TEST_F(Items, AnExportKeepsPaintingAndEndsWithItsWindow)
{
    tarnell::test::PaintCounter counter;
    frmTree* w = openDisk();
    select(w, "ROOT");
    // Paints still pending from opening the window are handled first, so that the counter only
    // sees those that come later.
    QCoreApplication::processEvents();
    w->StatusPanel[0]->installEventFilter(&counter);
    const QString painted = dir.filePath(QStringLiteral("painted.txt"));
    {
        ScriptedDialogs boxes;
        boxes.answerFile(painted).answer(Answer::No).answer(Answer::OK);
        // update() merely queues a paint. It reaches the widget only if the export lets events
        // through while it works.
        w->StatusPanel[0]->update();
        w->mnuSaveDirAs_Click();
        EXPECT_GT(counter.paints, 0) << "painted before the export ended";
        EXPECT_TRUE(boxes.messages().last().startsWith(QStringLiteral("Directory successfully exported")));
    }
    EXPECT_TRUE(QFile::exists(painted));

    const QString closed = dir.filePath(QStringLiteral("closed.txt"));
    // Closing may delete the window, so it is watched through a QPointer, and the check below
    // accepts both a deleted and a hidden window.
    QPointer<frmTree> window = w;
    ScriptedDialogs boxes;
    boxes.answerFile(closed).answer(Answer::Yes);
    // The close is queued, not called, so it takes effect in the midst of the export, when that
    // first processes events. The handler thus has to cope with its own window closing under it.
    QMetaObject::invokeMethod(w, &QWidget::close, Qt::QueuedConnection);
    w->mnuSaveDirAs_Click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull() || !window->isVisible());
    EXPECT_FALSE(QFile::exists(closed));
    EXPECT_EQ(boxes.messages().size(), 1) << "only the layout question";
}

// Special cases of the export: tracks instead of files, sizes and dates that are Null, folders
// that are their own ancestors, and characters that are replaced in file names.
TEST_F(Items, ExportOfAnAudioCdAndOfADamagedTree)
{
    using namespace tarnell::browser::folderexport;
    addDisk(3, 300, QStringLiteral("Jazz: Live?"), QStringLiteral("audiodisc"), true);
    addFolder(300, 0, -1, QStringLiteral("\\"), true);
    addTrack(300, 1, QStringLiteral("01 So What - 9:22"), 2048.0);
    // The second track has a Null size, which counts as nothing: the total stays at the 2048 bytes
    // of the first, "2.00 KB".
    addTrack(300, 2, QStringLiteral("02 Blue - 5:37"), QVariant());
    frmTree::ExportClock = [] { return at(2005, 3, 4, 14, 5).addSecs(3); };
    frmTree* w = open(3, 300, QStringLiteral("Jazz: Live?"));
    const QString path = dir.filePath(QStringLiteral("cd.txt"));
    ScriptedDialogs boxes;
    boxes.answerFile(path).answer(Answer::Yes).answer(Answer::OK);
    w->mnuSaveDirAs_Click();
    // For an audio disc the proposed name is the title alone, with no folder part. The question
    // mark is replaced and the colon kept, as in the table at the end of this test.
    EXPECT_EQ(boxes.shown().first().file.defaultName, QString::fromUtf8("Jazz: Live\u00BF.txt"));
    const QByteArray text = contents(path);
    // Tracks are written by name only, without the quotes, date and size that files get in the
    // detailed layout.
    EXPECT_TRUE(text.endsWith("Directory of [\\]\r\n\r\n    01 So What - 9:22\r\n    02 Blue - 5:37\r\n\r\n"
                              "2.00 KB total.\r\n\r\n"))
        << text.constData();

    // Folders whose parents run in a circle are written once each.
    addFolder(kSerial, 5, 6, QStringLiteral("\\Loop\\"), true);
    addFolder(kSerial, 6, 5, QStringLiteral("\\Loop\\Back\\"), true);
    addFile(kSerial, 6, QStringLiteral("\\Loop\\Back\\"), {QStringLiteral("f.txt"), 1.0, QVariant()});
    QList<Folder> folders;
    // Folder 5 names 6 as its parent and 6 names 5. Starting at 5, the walk goes on to 6 and would
    // then come to 5 again; it has to stop there, or it would never end.
    GetListOfFolders(db(), kSerial, 5, -1, 0, [&](const Folder& f) { folders << f; });
    ASSERT_EQ(folders.size(), 2);
    EXPECT_EQ(folders[1].Path, QStringLiteral("\\Loop\\Back\\"));
    EXPECT_EQ(folders[1].ExtraData.toInt(), 1);
    QString listing;
    // The text is handed over piece by piece, so it is collected before it is searched. This also
    // shows the detailed layout ending on a circular tree.
    MakeDosDirText(db(), kSerial, 5, Header{QStringLiteral("t"), 1, 2, QStringLiteral("now")},
                   [&](const QString& text) { listing += text; });
    EXPECT_TRUE(listing.contains(QStringLiteral("    \"f.txt\"   | 12/30/1899 00:00 | 1.00 Bytes\r\n")))
        << "a Null date is day zero";

    // The double quote becomes an apostrophe, the question mark an inverted one, and both slashes,
    // the star, the angle brackets and the bar become dots. The colon stays, and a name without
    // such characters comes back unchanged.
    const struct {
        const char* in;
        const char* out;
    } names[] = {
        {"a\"b\\c/d*e?f<g>h|i:j.txt", "a'b.c.d.e\u00BFf.g.h.i:j.txt"},
        {"plain.txt", "plain.txt"},
    };
    for (const auto& k : names)
        EXPECT_EQ(makeFat32Legal(QString::fromUtf8(k.in)), QString::fromUtf8(k.out));
}
