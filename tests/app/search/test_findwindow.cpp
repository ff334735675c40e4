// The find window on the offscreen platform: its first opening, the criteria
// it keeps, the three searches with their checks, the SQL editor, stopping a
// search, sorting, layouts, presets, the result cache and the export.

#include "tests/app/search/searchtest.h"

#include "app/controls/twips.h"
#include "app/search/criteria.h"
#include "app/search/frmfindfiles.h"
#include "app/search/frmsearchhelp.h"
#include "app/search/frmsql.h"
#include "app/search/layouts.h"
#include "app/search/statusstrip.h"
#include "app/toolkit/qltmodule.h"
#include "platform/core/fileio.h"
#include "tests/support/localescope.h"
#include "tests/support/recorders.h"
#include "tests/support/scripteddialogs.h"
#include "tests/support/timezonescope.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QTreeView>

#include <functional>
#include <string>

using tarnell::dialogs::Answer;
using tarnell::dialogs::Icon;
using tarnell::test::RecordingSound;
using tarnell::test::ScriptedDialogs;

namespace {

tarnell::SettingsStore& settings() { return tarnell::SettingsStore::forApp(); }
// The marker sets a key that was not written apart from one that was stored with an empty text.
QString setting(const char* key) { return settings().value(QStringLiteral("General"), QString::fromLatin1(key), QStringLiteral("<none>")); }
void setSetting(const char* key, const QString& value) { settings().setValue(QStringLiteral("General"), QString::fromLatin1(key), value); }

// Lets events run until the condition holds (or a generous deadline passes).
template <typename F>
bool waitFor(F condition)
{
    // The five seconds matter only when a test fails, since the loop ends as soon as the condition
    // holds. The condition is asked once more afterwards, so the result tells how things stand at
    // the end and not just that time ran out.
    QDeadlineTimer deadline(5000);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

// Fixture of the window's tests. The scripted dialogs and the recorded sound are members, so they
// are in place before SetUp and last until after TearDown. A test queues its answers before the
// call that brings up the boxes, in the order in which the boxes will ask.
struct Window : searchtest::Catalogue {
    ScriptedDialogs dialogs;
    RecordingSound sound;

    frmFindFiles* open()
    {
        // ShowSearchWindow returns null when no catalogue is open, so the check below also reports
        // a fixture that did not get its catalogue.
        frmFindFiles* w = frmFindFiles::ShowSearchWindow(nullptr);
        EXPECT_NE(w, nullptr);
        return w;
    }
    void close(frmFindFiles* w)
    {
        // The pointer turns null once the window is destroyed, which may come with a later event
        // than the closing. Waiting for it makes sure that the next opening builds a new window
        // from the stored settings and does not meet the old one.
        QPointer<frmFindFiles> p = w;
        w->close();
        waitFor([&] { return p.isNull(); });
    }
    void TearDown() override
    {
        // The window has to go before the base class resets the shared catalogue, because closing
        // it still stores its criteria and its results.
        if (frmFindFiles* w = frmFindFiles::instance())
            close(w);
        searchtest::Catalogue::TearDown();
    }
    // Runs the search and presses Stop once it shows (the search has run a
    // second): a press while the window gets ready, before the statement
    // runs, would be lost (on a busy machine a timer comes due there). True
    // when it was pressed, with Search disabled meanwhile.
    static bool searchAndStop(frmFindFiles* w)
    {
        bool stopped = false;
        QTimer running;
        // Command6_Click returns only when the search is over, so Stop has to be pressed from
        // inside it. The search keeps handling events while it runs, and this timer fires among
        // them.
        running.setInterval(50);
        QObject::connect(&running, &QTimer::timeout, w, [&] {
            // The button is hidden until the search can be stopped, which makes its visibility the
            // signal to press. The flag keeps later ticks from pressing a second time.
            if (!stopped && !w->stopButton->isHidden()) {
                EXPECT_FALSE(w->Command1->isEnabled());
                stopped = true;
                w->stopButton->click();
            }
        });
        running.start();
        w->Command6_Click();
        return stopped;
    }
    static QStringList names(frmFindFiles* w)
    {
        // Rows are read in the order in which the model presents them, so comparing the names
        // checks the sorting as well as the hits.
        QStringList out;
        for (int row = 0; row < w->results()->rowCount(); ++row)
            out << w->results()->text(row, 0);
        return out;
    }
    // The captions of the columns wider than a pixel, from the left.
    static QStringList shownColumns(frmFindFiles* w)
    {
        QHeaderView* h = w->List1->header();
        QStringList out;
        for (int visual = 0; visual < h->count(); ++visual) {
            // A layout moves columns without renumbering them. The position on screen has to be
            // turned into the logical index, because the captions are kept by that index.
            const int logical = h->logicalIndex(visual);
            // A width of 0 comes back from the settings as 1 twip, so a comparison with 0 would
            // count such a column as shown.
            if (h->sectionSize(logical) > 1)
                out << ResultModel::captions().at(logical);
        }
        return out;
    }
};

} // namespace

// The fixture has removed the settings file, so the values checked first are the window's own
// defaults and not something stored. The last part tries to open the window without a catalogue.
TEST_F(Window, OpensOnceWithItsInitialCriteria)
{
    frmFindFiles* w = open();
    EXPECT_EQ(frmFindFiles::ShowSearchWindow(nullptr), w) << "a second opening brings the same window forward";
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Find Item"));
    EXPECT_FALSE(w->isModal());
    EXPECT_EQ(w->SSTab1->currentIndex(), 0);
    // Boxes 0 to 5 start ticked, 6 and 7 do not. Tests that leave the boxes alone depend on this,
    // such as the one for the SQL editor, which builds its expected statement from the same eight
    // values.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(w->Check1[size_t(i)]->checkState(), i < 6 ? Qt::Checked : Qt::Unchecked) << i;
    EXPECT_TRUE(w->Option1[0]->isChecked() && w->Option2[0]->isChecked());
    EXPECT_EQ(w->Check2->checkState(), Qt::Checked);
    EXPECT_EQ(w->Check4->checkState(), Qt::Unchecked);
    EXPECT_EQ(w->chkSyncToLayout->checkState(), Qt::Checked);
    EXPECT_EQ(w->chkLoadResults->checkState(), Qt::Checked);
    EXPECT_EQ(w->Combo4->currentText(), QStringLiteral("Custom"));
    EXPECT_EQ(w->Combo1->currentText(), QStringLiteral("Paths.Filename"));
    EXPECT_EQ(w->Combo2->currentText(), QStringLiteral("Equals to"));
    EXPECT_EQ(w->Combo3->currentText(), QStringLiteral("OR"));
    // The focus may arrive only with later events, so the test waits for it.
    EXPECT_TRUE(waitFor([&] { return w->focusWidget() == w->Text1; }));
    // "Custom" without stored keys keeps the columns and sorts descending by "Size".
    EXPECT_EQ(w->results()->sortKey(), 1);
    EXPECT_EQ(w->results()->sortOrder(), 1);
    EXPECT_EQ(w->lastLayoutIndex(), 0);

    // The window is closed first, since an open one could simply be brought forward by the next
    // call.
    close(w);
    catalogtest::resetShared();
    dialogs.answer(Answer::OK);
    EXPECT_EQ(frmFindFiles::ShowSearchWindow(nullptr), nullptr);
    EXPECT_EQ(dialogs.shown().last().icon, Icon::Exclamation);
    EXPECT_TRUE(dialogs.messages().last().startsWith(QStringLiteral("No database is currently open!")));
}

TEST_F(Window, FirstOpensAtItsDesignSizeWithAUsefulListAndKeepsTheUsersSize)
{
    frmFindFiles* w = open();
    EXPECT_FALSE(w->minimumSize() == w->maximumSize()) << "the user may size it";
    // The design size is kept in twips, and a twip's share of a pixel depends on the screen. Width
    // and height are converted separately because the two resolutions may differ.
    const double tx = tarnell::controls::twipsPerPixelX(w);
    const double ty = tarnell::controls::twipsPerPixelY(w);
    const QSize design(qRound(frmFindFiles::kDesignWidth / tx), qRound(frmFindFiles::kDesignHeight / ty));
    const QSize screen = w->screen()->availableGeometry().size();
    // On a screen smaller than the design, the screen's own size becomes the lower bound.
    EXPECT_GE(w->width(), std::min(design.width(), screen.width()));
    EXPECT_GE(w->height(), std::min(design.height(), screen.height()));
    // Ten result rows at least, as they are drawn after a search.
    w->Text3->setPlainText(QStringLiteral("1 = 1"));
    // The condition holds for whatever row it is asked of, so the list gets rows and a drawn one
    // can be measured.
    w->Command6_Click();
    ASSERT_GT(w->results()->rowCount(), 0);
    // The height of a row depends on font and style, so it is taken from a row on display. Without
    // a row the rectangle would be empty and the comparison below would prove nothing, hence the
    // two assertions.
    const int row = w->List1->visualRect(w->results()->index(0, 0)).height();
    ASSERT_GT(row, 0);
    EXPECT_GE(w->List1->viewport()->height(), frmFindFiles::kFirstRows * row)
        << "viewport " << w->List1->viewport()->height() << ", row " << row;

    // The size the user gives it comes back at the next opening (within the
    // screen with the window's frame, and never below what its controls need).
    const QRect outer = w->frameGeometry();
    const QRect inner = w->geometry();
    // frameGeometry includes the window's frame and geometry does not, so their differences are
    // the widths of the frame on its four sides. Taking them off the screen leaves the largest
    // inner size, which is the kind of size that resize and size work with.
    const QSize room = screen.shrunkBy(QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                                                outer.right() - inner.right(), outer.bottom() - inner.bottom()));
    // Once larger and once smaller. The second change starts from the size that the first
    // reopening restored.
    for (const QSize change : {QSize(40, 30), QSize(-30, -40)}) {
        const QSize given = w->size() + change;
        w->resize(given);
        // The order decides conflicts: the screen limits the size first, and then the minimum wins
        // even if it is larger than the screen.
        const QSize expected = given.boundedTo(room).expandedTo(w->minimumSizeHint());
        close(w);
        w = open();
        EXPECT_EQ(w->size(), expected) << "screen " << screen.width() << "x" << screen.height();
    }
}

TEST_F(Window, KeepsItsCriteriaAndChoices)
{
    frmFindFiles* w = open();
    // The choices made here differ from those the window opens with, so finding them after
    // reopening cannot be put down to the defaults.
    w->Check1[7]->setChecked(true);
    w->Check1[6]->setChecked(true);
    w->Option1[1]->setChecked(true);
    w->Option2[1]->setChecked(true);
    w->Check2->setChecked(false);
    w->Text1->setText(QStringLiteral("1999 photos"));
    w->Text2->setText(QStringLiteral("rock"));
    w->Text4->setText(QStringLiteral("word"));
    w->Text3->setPlainText(QStringLiteral("[CDS.Title] LIKE 'x'"));
    w->Combo1->setCurrentIndex(6);
    w->Combo2->setCurrentIndex(1);
    w->Combo3->setCurrentIndex(1);
    w->chkSyncToLayout->setChecked(false);
    w->SSTab1->setCurrentIndex(2);
    close(w);
    EXPECT_EQ(setting("fFAnd"), QStringLiteral("0")) << "fFAnd holds the option captioned \"Or\"";
    // Option2[1] was chosen, so the option kept under fFOr is stored as -1, which is how a true
    // value is written here, and the other one as 0.
    EXPECT_EQ(setting("fFOr"), QStringLiteral("-1"));
    EXPECT_EQ(setting("fFKeywords"), QStringLiteral("1999 photos"));
    EXPECT_EQ(setting("ffLayout"), QStringLiteral("0"));

    w = open();
    EXPECT_EQ(w->Check1[7]->checkState(), Qt::Checked);
    EXPECT_EQ(w->Check1[6]->checkState(), Qt::Checked) << "the Keywords box keeps its own state";
    EXPECT_TRUE(w->Option1[1]->isChecked() && w->Option2[1]->isChecked());
    EXPECT_FALSE(w->Check2->isChecked());
    EXPECT_EQ(w->Text1->text(), QStringLiteral("1999 photos"));
    EXPECT_EQ(w->Text2->text(), QStringLiteral("rock"));
    EXPECT_EQ(w->Text4->text(), QStringLiteral("word"));
    EXPECT_EQ(w->Text3->toPlainText(), QStringLiteral("[CDS.Title] LIKE 'x'"));
    EXPECT_EQ(w->Combo1->currentText(), QStringLiteral("CDS.Title"));
    EXPECT_EQ(w->Combo2->currentText(), QStringLiteral("Contains"));
    EXPECT_EQ(w->Combo3->currentText(), QStringLiteral("AND"));
    EXPECT_FALSE(w->chkSyncToLayout->isChecked());
    EXPECT_EQ(w->SSTab1->currentIndex(), 2);
    // The focus follows the restored tab: on the third tab it goes to Combo3, whereas a first
    // opening puts it into Text1.
    EXPECT_TRUE(waitFor([&] { return w->focusWidget() == w->Combo3; }));
    // This box is changed through the window itself. The next opening has to take over its stored
    // value although the values next to it are unusable.
    w->Check1[7]->setChecked(false);
    close(w);

    // Values a control does not take leave it as it was.
    setSetting("fFCMBFields", QStringLiteral("9"));
    setSetting("fFTab", QStringLiteral("5"));
    setSetting("fFPath", QStringLiteral("7"));
    setSetting("fFLike", QStringLiteral("maybe"));
    setSetting("ffLayout", QStringLiteral("7"));
    w = open();
    EXPECT_EQ(w->Check1[7]->checkState(), Qt::Unchecked);
    // An index beyond the list leaves the combo box without a selection, while the tab and the box
    // checked below keep the state a new window gives them.
    EXPECT_EQ(w->Combo1->currentIndex(), -1);
    EXPECT_EQ(w->SSTab1->currentIndex(), 0);
    EXPECT_EQ(w->Check1[1]->checkState(), Qt::Checked);
    EXPECT_TRUE(w->Option1[1]->isChecked());
    EXPECT_EQ(w->Combo4->currentIndex(), -1);
    EXPECT_EQ(w->lastLayoutIndex(), -1);
    close(w);
    // The missing selection is stored as -1; the 7 that caused it is not written back.
    EXPECT_EQ(setting("ffLayout"), QStringLiteral("-1"));
}

TEST_F(Window, SearchesFromTheThreeTabs)
{
    frmFindFiles* w = open();
    // The checks of the free-text search, in their order.
    for (QCheckBox* box : w->Check1)
        box->setChecked(false);
    w->Text1->clear();
    dialogs.answer(Answer::OK);
    w->Command2_Click();
    EXPECT_EQ(dialogs.messages().last(), QStringLiteral("Please choose one or more filed(s) to search in!"));
    w->Check1[0]->setChecked(true);
    dialogs.answer(Answer::OK);
    w->Command2_Click();
    EXPECT_EQ(dialogs.messages().last(), QStringLiteral("Please enter search criteria!"));

    // Enter in the text box searches; *. becomes .
    w->Text1->setText(QStringLiteral("*.mp3"));
    // The key event is sent straight to the text box, so the test does not depend on the window
    // being the active one.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(w->Text1, &enter);
    EXPECT_EQ(w->Text1->text(), QStringLiteral(".mp3"));
    // Only the file name is searched here. The hits are O'Brien.mp3, best of 2001.mp3 and a.mp3;
    // "live mp3 list.txt" has no dot before mp3, and orphan.mp3 belongs to no disk.
    EXPECT_EQ(w->results()->rowCount(), 3);
    EXPECT_TRUE(w->Picture1->text().startsWith(QStringLiteral(" 3 matching records found. Time:"))) << qPrintable(w->Picture1->text());
    EXPECT_TRUE(w->Picture1->text().contains(QStringLiteral(", VISUALIZATION:")));
    EXPECT_EQ(sound.events, QStringList{tarnell::sound::eventIdFor(QStringLiteral("Notify"))});
    EXPECT_TRUE(SearchCriteria::CurrentSearchSQL.endsWith(QStringLiteral("ORDER BY Paths.Filename;")));

    // A short text asks first; Cancel keeps the list.
    w->Text1->setText(QStringLiteral("zz"));
    dialogs.answer(Answer::Cancel);
    w->Command2_Click();
    EXPECT_TRUE(dialogs.messages().last().startsWith(QStringLiteral("Warning!\nThe search string is so small")));
    EXPECT_EQ(dialogs.shown().last().buttons, tarnell::dialogs::Buttons::OKCancel);
    EXPECT_EQ(w->results()->rowCount(), 3);
    dialogs.answer(Answer::OK);
    w->Command2_Click();
    EXPECT_EQ(w->results()->rowCount(), 0);
    EXPECT_EQ(w->Picture1->text(), QStringLiteral(" No match found."));
    // An empty result plays another sound than a search with hits, so the two can be told apart by
    // ear.
    EXPECT_EQ(sound.events.last(), tarnell::sound::eventIdFor(QStringLiteral("SystemExclamation")));

    // Keywords.
    w->Text2->clear();
    dialogs.answer(Answer::OK);
    w->Command5_Click();
    EXPECT_EQ(dialogs.messages().last(), QStringLiteral("Please enter one or more keywords!"));
    w->Text2->setText(QStringLiteral("rock 1990"));
    w->Command5_Click();
    // One word is enough for a hit: setup.exe carries "rock 1990", but a.mp3 carries only "rock"
    // and is found as well.
    EXPECT_EQ(w->results()->rowCount(), 2);
    EXPECT_EQ(setting("fFKeywords2"), QStringLiteral("rock 1990"));
    const QString keywordSql = SearchCriteria::CurrentSearchSQL;

    // The builder: ADD, Clear, and a search that keeps CurrentSearchSQL.
    w->Text3->clear();
    w->Combo1->setCurrentIndex(0);
    w->Combo2->setCurrentIndex(1);
    // The apostrophe checks that ADD doubles it. Left single, it would end the SQL text after
    // "trac".
    w->Text4->setText(QStringLiteral("trac'k"));
    w->Command7_Click();
    EXPECT_EQ(w->Text3->toPlainText(), QStringLiteral(" [Paths.Filename] LIKE '%trac''k%'"));
    w->Command8_Click();
    EXPECT_TRUE(w->Text3->toPlainText().isEmpty());
    // The joining word counts only once there is a condition to join to: the first ADD into an
    // empty text writes none, and the second writes the AND chosen here.
    w->Combo3->setCurrentIndex(1);
    w->Text4->setText(QStringLiteral("track"));
    w->Command7_Click();
    w->Combo1->setCurrentIndex(6);
    w->Combo2->setCurrentIndex(0);
    w->Text4->setText(QStringLiteral("Best of Jazz"));
    w->Command7_Click();
    EXPECT_EQ(w->Text3->toPlainText(), QStringLiteral(" [Paths.Filename] LIKE '%track%' AND [CDS.Title] LIKE 'Best of Jazz'"));
    w->Command6_Click();
    // TRACK01.cda and TRACK02.cda match '%track%' in spite of their capitals, and both lie on the
    // disk titled Best of Jazz.
    EXPECT_EQ(names(w).size(), 2);
    EXPECT_EQ(SearchCriteria::CurrentSearchSQL, keywordSql);

    // A statement the engine refuses: the error box, and the window is usable again.
    w->Text3->clear();
    dialogs.answer(Answer::OK);
    w->Command6_Click();
    EXPECT_TRUE(dialogs.messages().last().contains(QStringLiteral("\nCode -2147217900"))) << qPrintable(dialogs.messages().last());
    EXPECT_EQ(dialogs.shown().last().icon, Icon::Exclamation);
    EXPECT_TRUE(w->Command1->isEnabled());
    // A hand-written statement without a field the list needs.
    dialogs.answer(Answer::OK);
    // The statement is valid SQL, but it selects no field of the disks or the categories. The code
    // in the message therefore differs from the one for a statement that the engine refuses.
    w->SearchNow(QStringLiteral("SELECT Paths.* FROM Paths"));
    EXPECT_TRUE(dialogs.messages().last().endsWith(QStringLiteral("Code -2146825023")));
    EXPECT_TRUE(w->Command1->isEnabled());
}

TEST_F(Window, TheSqlEditorCanChangeOrCancelTheSearch)
{
    frmFindFiles* w = open();
    // With this box ticked, a search shows its statement in the editor and waits for an answer
    // before anything runs.
    w->Check4->setChecked(true);
    w->Text1->setText(QStringLiteral("holiday"));
    // The editor is modal, so Command2_Click does not return while it is open. The three steps
    // answer the three clicks below, one each and in this order: run a changed statement, cancel,
    // and close the window.
    catalogtest::ModalScript script;
    QString shown;
    script
        .then([&](QDialog* d) {
            auto* editor = qobject_cast<frmSQL*>(d);
            ASSERT_NE(editor, nullptr);
            EXPECT_EQ(editor->windowTitle(), QStringLiteral("SQL VIEW"));
            EXPECT_EQ(Globals::OpenDialogCount, 1);
            shown = editor->Text1->toPlainText();
            // A statement of another kind takes the place of the one shown. The two hits expected
            // afterwards are the rows with the keyword rock, setup.exe and a.mp3.
            editor->Text1->setPlainText(SearchCriteria::keywordStatement(QStringLiteral("rock")));
            editor->Command1->click();
        })
        .then([&](QDialog* d) { static_cast<frmSQL*>(d)->Command2->click(); })
        .then([&](QDialog* d) { d->close(); });
    w->Command2_Click();
    EXPECT_EQ(Globals::OpenDialogCount, 0);
    // The expected text comes from the same function that the program uses, fed with the default
    // boxes. This checks which criteria the window hands over, not the wording of the SQL.
    EXPECT_EQ(shown, SearchCriteria::freeTextStatement([&] {
                  SearchCriteria::FreeText c;
                  c.text = QStringLiteral("holiday");
                  c.fields = {true, true, true, true, true, true, false, false};
                  return c;
              }()));
    EXPECT_EQ(names(w).size(), 2) << "the changed statement ran";

    w->Command2_Click(); // Cancel: no search, the status line cleared
    EXPECT_EQ(names(w).size(), 2);
    EXPECT_TRUE(w->Picture1->text().isEmpty());
    w->Command2_Click(); // closed from its frame: no search either
    // An abandoned statement does not stay behind as the current search, although the list still
    // shows the rows of the one that ran before.
    EXPECT_TRUE(SearchCriteria::CurrentSearchSQL.isEmpty());
    EXPECT_EQ(names(w).size(), 2);
}

TEST(SqlEditor, ResetsAndLaysOutItsButtons)
{
    // This test needs no catalogue and so does without the fixture. It still needs scripted
    // dialogs, since the reset asks a question that somebody has to answer.
    ScriptedDialogs dialogs;
    // Set before the editor is made, because this is the text that Command3 brings back.
    SearchCriteria::CurrentSearchSQL = QStringLiteral("SELECT 1");
    frmSQL editor(nullptr);
    editor.Text1->setPlainText(QStringLiteral("changed"));
    dialogs.answer(Answer::Cancel);
    editor.Command3_Click();
    EXPECT_EQ(editor.Text1->toPlainText(), QStringLiteral("changed"));
    dialogs.answer(Answer::OK);
    editor.Command3_Click();
    EXPECT_EQ(dialogs.messages().last(), QStringLiteral("Restore original SQL string?"));
    EXPECT_EQ(editor.Text1->toPlainText(), QStringLiteral("SELECT 1"));

    editor.show();
    editor.resize(900, 400); // widened by the user (wider than the test screen)
    // The distance is signed: the right edge of Command2 minus the left edge of Command1, so a
    // space between them is negative. With 2 pixels of space it is -2, and Command1 has to end at
    // 900 - 2 = 898, as far from the window's edge as the buttons are from each other.
    const int gap = editor.Command2->x() + editor.Command2->width() - editor.Command1->x();
    EXPECT_EQ(editor.Command1->x() + editor.Command1->width(), 900 + gap) << "30 twips from the right edge";
    EXPECT_EQ(editor.Command3->x() + editor.Command3->width() - editor.Command2->x(), gap);
    EXPECT_EQ(editor.Text1->width(), 900);
    // The text takes the height that Picture1 leaves over, so the two together fill the window.
    EXPECT_EQ(editor.Text1->height(), 400 - editor.Picture1->height());
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(editor.Text1, &esc);
    EXPECT_TRUE(editor.isVisible()) << "Esc does nothing in the editor";
}

TEST_F(Window, ARunawaySearchCanBeStopped)
{
    frmFindFiles* w = open();
    // The recursion has no limit and x counts upwards from 1, so x < 0 is not met and EXISTS gets
    // no answer. Only a stop can end this search.
    const QString endless = QStringLiteral(
        "EXISTS (WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT x FROM c WHERE x < 0)");
    w->Text3->setPlainText(endless);
    EXPECT_TRUE(searchAndStop(w));
    EXPECT_TRUE(dialogs.messages().isEmpty()) << "stopping is no failure: no box";
    EXPECT_EQ(w->Picture1->text(), QStringLiteral(" Search stopped. No match found."));
    // A stopped search plays neither the sound for hits nor the one for an empty result.
    EXPECT_TRUE(sound.events.isEmpty());
    EXPECT_TRUE(w->Command1->isEnabled());
    EXPECT_EQ(Globals::OpenDialogCount, 0);

    // Esc stops it too, and no other input gets through meanwhile.
    QPushButton elsewhere(QStringLiteral("elsewhere"));
    elsewhere.show();
    int clicks = 0;
    QObject::connect(&elsewhere, &QPushButton::clicked, [&] { ++clicks; });
    bool escaped = false;
    // As in searchAndStop, the timer fires while Command6_Click is still running, the only time at
    // which input can be tried against a running search.
    QTimer running;
    running.setInterval(50);
    QObject::connect(&running, &QTimer::timeout, w, [&] {
        if (escaped || w->stopButton->isHidden())
            return;
        escaped = true;
        const QPointF at(2, 2);
        QMouseEvent press(QEvent::MouseButtonPress, at, elsewhere.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, elsewhere.mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        // sendEvent skips the event queue but still passes the application's event filters. A
        // press swallowed there does not reach the button, and the counter stays at 0.
        QCoreApplication::sendEvent(&elsewhere, &press);
        QCoreApplication::sendEvent(&elsewhere, &release);
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // The key goes to the list, so it has to work without the Stop button having the focus.
        QCoreApplication::sendEvent(w->List1, &esc);
    });
    running.start();
    w->Command6_Click();
    running.stop();
    EXPECT_TRUE(escaped);
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(dialogs.messages().isEmpty());
    EXPECT_EQ(w->Picture1->text(), QStringLiteral(" Search stopped. No match found."));
    EXPECT_EQ(w->Text3->toPlainText(), endless);
}

TEST_F(Window, StopReachesInsideOneLongComparison)
{
    // One LIKE over one value, long on any machine: a pattern that tries
    // 10,000 letters at each of 1,000,000 places before it matches at the end.
    // The window repaints meanwhile and Stop ends the search there.
    frmFindFiles* w = open();
    // Hex writes two digits for each byte, so 500,000 zero bytes become 1,000,000 letters and
    // 5,000 become 10,000. The pattern wants 10,000 times "a", then one character of its choice,
    // then "b". Only the closing "cb" provides that, so attempts at earlier places fail after a
    // long comparison.
    w->Text3->setPlainText(QStringLiteral("(Replace(Hex(ZeroBlob(500000)), '0', 'a') & 'cb') LIKE "
                                          "('%' & Replace(Hex(ZeroBlob(5000)), '0', 'a') & '_b')"));
    EXPECT_TRUE(searchAndStop(w));
    EXPECT_TRUE(dialogs.messages().isEmpty());
    EXPECT_EQ(w->Picture1->text(), QStringLiteral(" Search stopped. No match found."));
    EXPECT_EQ(names(w), QStringList());
    EXPECT_TRUE(w->Command1->isEnabled());
}

TEST_F(Window, StopInsideOneLongComparisonEndsTheSearchThere)
{
    // Comparisons without end of texts of 2 MB that differ only in case or at
    // their ends: a test of equality that Stop cuts short asks nothing after
    // it, and the search ends as stopped, also where the answer would end it
    // as done. (That no row rests on such an answer, whatever asks it, is
    // TextCompare.AComparisonCutShortByAStopWritesNoRow.)
    const searchtest::TestFunctions functions;
    frmFindFiles* w = open();
    // The counter x is part of the texts, so they change with each step of the recursion and
    // SQLite cannot compute them once and keep the result. The last letter decides: b differs from
    // a there, while sameAsA differs only in case.
    const QString a = QStringLiteral("(Replace(Hex(ZeroBlob(1000000)), '0', 'a') & x & 'b')");
    const QString b = QStringLiteral("(Replace(Hex(ZeroBlob(1000000)), '0', 'A') & x & 'c')");
    const QString sameAsA = QStringLiteral("(Replace(Hex(ZeroBlob(1000000)), '0', 'A') & x & 'B')");
    // tally() comes after the comparison and is asked when the comparison held. If one that was
    // cut short were taken for a match, the count would rise above 0.
    const QString endless = QStringLiteral("EXISTS (WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
                                           "SELECT x FROM c WHERE %1 AND tally() = 1)");
    // Here the comparison keeps the recursion going. An answer of false would end it, and the
    // search would look finished, so a stop must not be mistaken for that answer.
    const QString whileTrue = QStringLiteral("EXISTS (WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                                             "WHERE %1) SELECT x FROM c WHERE x < 0)");
    const QString nocase = QStringLiteral(" COLLATE JET_NOCASE");
    // The first two comparisons fail at the last letter, so no row satisfies EXISTS. The last two
    // hold, so the recursion goes on. In either case the statement runs until it is stopped.
    for (const QString& condition :
         {endless.arg(a + QStringLiteral(" = ") + b + nocase),
          endless.arg(a + nocase + QStringLiteral(" IN (") + b + QStringLiteral(", 'x')")),
          whileTrue.arg(a + QStringLiteral(" <> ") + b + nocase),
          whileTrue.arg(a + QStringLiteral(" = ") + sameAsA + nocase)}) {
        SCOPED_TRACE(qPrintable(condition));
        // The object with the functions lives through the whole loop, so the count is set back for
        // each condition.
        searchtest::TestFunctions::tallied = 0;
        w->Text3->setPlainText(condition);
        EXPECT_TRUE(searchAndStop(w));
        // The count says something about the first two conditions; the other two do not call
        // tally().
        EXPECT_EQ(searchtest::TestFunctions::tallied, 0);
        EXPECT_TRUE(dialogs.messages().isEmpty());
        EXPECT_EQ(w->Picture1->text(), QStringLiteral(" Search stopped. No match found."));
        EXPECT_TRUE(w->Command1->isEnabled());
    }
}

// The sort of many hits takes its turns, and Stop answers while the engine
// sorts: names alike but for the case of letters with their marks apart (slow
// to compare, so the sort runs past the second after which Stop shows) are
// never read once Stop was pressed.
TEST_F(Window, StopAnswersWhileTheHitsAreSorted)
{
    // 250 letters, each "o" or "O" at random followed by a combining diaeresis.
    QString letters = QStringLiteral("hex(randomblob(125))");
    // The 125 random bytes give 250 hexadecimal digits. Each pass wraps the expression in one more
    // replace: digits below 8 become "o" and the others "O", each followed by the mark. Neither
    // letter is a hexadecimal digit, so a later pass cannot change what an earlier one wrote. The
    // name ends up with 500 characters.
    for (const char digit : std::string("0123456789ABCDEF"))
        letters = QStringLiteral("replace(%1, '%2', '%3' || char(776))")
                      .arg(letters, QChar::fromLatin1(digit), QChar::fromLatin1(digit < '8' ? 'o' : 'O'));
    // The number at the end keeps the names distinct even if their letters agreed. Serial number
    // 1001 belongs to an existing disk, without which the rows would not be found, and the path of
    // their own lets the search pick out just these.
    catalogtest::db().exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40000) "
                                          "INSERT INTO PATHS (SerialNO, Filename, Path, ISFolder, ParentID, RootID) "
                                          "SELECT 1001, %1 || ' ' || i, '\\Sorted\\', 0, 0, 9 FROM n")
                               .arg(letters));
    frmFindFiles* w = open();
    w->Text3->setPlainText(QStringLiteral("Paths.Path = '\\Sorted\\'"));
    EXPECT_TRUE(searchAndStop(w));
    EXPECT_TRUE(dialogs.messages().isEmpty());
    EXPECT_EQ(w->Picture1->text(), QStringLiteral(" Search stopped. No match found."));
    EXPECT_EQ(w->results()->rowCount(), 0) << "no row was read after Stop";
    EXPECT_TRUE(w->Command1->isEnabled());
}

// Each column is filled so that sorting its texts would give another order than sorting its
// values. As texts, 987.00 KB would come before 99.85 KB, and the disk ID 12345 before 20.
TEST_F(Window, SizesDatesAndNumbersSortByWhatTheyAreNotByTheirText)
{
    // Five disks with a file each: sizes in every unit, dates whose texts
    // begin with the month, numbers of unlike length.
    catalogtest::db().exec(QStringLiteral(
        "INSERT INTO CDS (nID, SerialNO, Title, DiskType, CatID) VALUES (9999, 200, 'A', 'CD-ROM', 1), "
        "(12345, -7, 'B', 'CD-ROM', 1), (20, 1001000, 'C', 'CD-ROM', 1), (100, 35, 'D', 'CD-ROM', 1), "
        "(3, 1100000, 'E', 'CD-ROM', 1);"
        "INSERT INTO PATHS (SerialNO, Filename, Path, ISFolder, SIZE, CreatedDate, ModifiedDate) VALUES "
        "(200, 'zsortz_a', '\\', 0, 102246, '2024-01-05 10:00:00', '2024-01-05 10:00:00'),"
        "(-7, 'zsortz_b', '\\', 0, 1010688, '2024-01-05 09:00:00', '2024-01-05 09:00:00'),"
        "(1001000, 'zsortz_c', '\\', 0, 1572864, '2023-12-01 00:00:00', '2023-12-01 00:00:00'),"
        "(35, 'zsortz_d', '\\', 0, 900, '2024-02-28 12:00:00', '2024-02-28 12:00:00'),"
        "(1100000, 'zsortz_e', '\\', 0, 2147483648, NULL, NULL);"));
    frmFindFiles* w = open();
    w->Text1->setText(QStringLiteral("zsortz"));
    w->Command2_Click();
    ASSERT_EQ(names(w).size(), 5);
    // Spells the order with the last letters of the names: "dabce" means that zsortz_d comes first
    // and zsortz_e last.
    const auto order = [&] {
        std::string out;
        for (const QString& name : names(w))
            out += char(name.back().toLatin1());
        return out;
    };
    const auto column = [&](int c) {
        QStringList out;
        for (int row = 0; row < w->results()->rowCount(); ++row)
            out << w->results()->text(row, c);
        return out.join(QLatin1Char('|'));
    };
    // List1_ColumnClick counts the columns from 1, while text(), sortKey() and the stored fFsKey
    // count them from 0. Size is therefore 2 here and 1 there.
    w->List1_ColumnClick(2); // Size
    EXPECT_EQ(order(), "dabce") << qPrintable(column(1));
    EXPECT_EQ(column(1).toStdString(), "900.00 Bytes|99.85 KB|987.00 KB|1.50 MB|2.00 GB");
    w->List1_ColumnClick(2);
    EXPECT_EQ(order(), "ecbad") << "largest first";
    // By value the order is no date, December 2023, 5 January at 9 and at 10 o'clock, then 28
    // February. With the month in front, the December date would land at the end.
    w->List1_ColumnClick(3); // Created: the empty date first
    EXPECT_EQ(order(), "ecbad") << qPrintable(column(2));
    w->List1_ColumnClick(4); // Modified
    EXPECT_EQ(order(), "ecbad") << qPrintable(column(3));
    // The IDs in ascending order are 3, 20, 100, 9999 and 12345.
    w->List1_ColumnClick(8); // Disk ID
    EXPECT_EQ(order(), "ecdab") << qPrintable(column(7));
    // The serial numbers in ascending order are -7, 35, 200, 1001000 and 1100000; the sign has to
    // count as well.
    w->List1_ColumnClick(10); // Disk Serial
    EXPECT_EQ(order(), "bdace") << qPrintable(column(9));
    w->List1_ColumnClick(10);
    EXPECT_EQ(order(), "ecadb");
    EXPECT_EQ(setting("fFsKey"), QStringLiteral("9"));
    EXPECT_EQ(setting("fFsT"), QStringLiteral("1"));
    EXPECT_EQ(w->results()->sortIconColumn(), 9);
    w->List1_ColumnClick(9); // Disk Title: texts as before
    EXPECT_EQ(order(), "abcde");
}

TEST_F(Window, SortsByAClickedColumnAndStoresIt)
{
    frmFindFiles* w = open();
    w->Text1->setText(QStringLiteral("JPG"));
    w->Command2_Click();
    ASSERT_EQ(names(w).size(), 2);
    // The saved state already sorts by "Size" (descending); the first click sorts ascending.
    w->List1_ColumnClick(2);
    EXPECT_EQ(names(w), (QStringList{QStringLiteral("beach.JPG"), QStringLiteral("holiday.jpg")})) << "9.00 KB before 10.00 KB";
    EXPECT_EQ(setting("fFsKey"), QStringLiteral("1"));
    EXPECT_EQ(setting("fFsT"), QStringLiteral("0"));
    // The header marks the column that is sorted by, with the same number counted from 0 as the
    // sort key.
    EXPECT_EQ(w->results()->sortIconColumn(), 1);
    w->List1_ColumnClick(2);
    EXPECT_EQ(names(w), (QStringList{QStringLiteral("holiday.jpg"), QStringLiteral("beach.JPG")}));
    EXPECT_EQ(setting("fFsT"), QStringLiteral("1"));
    w->List1_ColumnClick(1);
    // Another column starts in ascending order; the descending order just used for Size is not
    // carried over.
    EXPECT_EQ(w->results()->sortOrder(), 0);
    EXPECT_EQ(setting("fFsKey"), QStringLiteral("0"));
    EXPECT_EQ(names(w), (QStringList{QStringLiteral("beach.JPG"), QStringLiteral("holiday.jpg")}));

    // F2 opens the name for copying; nothing renames it.
    w->List1->selectionModel()->select(w->results()->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QKeyEvent f2(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
    QCoreApplication::sendEvent(w->List1, &f2);
    auto* editor = w->List1->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    // Changing the text and pressing Return is the way in which an edit is normally committed to a
    // model. That the name stays the same shows that the commit has no effect.
    editor->setText(QStringLiteral("renamed"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(editor, &enter);
    EXPECT_EQ(w->results()->text(0, 0), QStringLiteral("beach.JPG"));

    // "Devide columns width": the list's width shared out, 60 twips less each.
    w->AutoSizeItems();
    // The twelve columns share the width evenly. A list 1000 pixels wide at 15 twips each would
    // give 15000 / 12 - 60 = 1190 twips. One column stands for the rest, and a pixel of difference
    // is allowed because the header works in whole pixels.
    const double expected = w->List1->width() * tarnell::controls::twipsPerPixelX(w) / 12 - 60;
    EXPECT_NEAR(w->columnWidthTwips(5), expected, tarnell::controls::twipsPerPixelX(w));
}

TEST_F(Window, LayoutsArrangeTheColumns)
{
    frmFindFiles* w = open();
    // The size of one pixel in twips serves as the tolerance, since widths are given in twips but
    // the header holds whole pixels.
    const double px = tarnell::controls::twipsPerPixelX(w);
    // The columns are listed from the left as they appear, but sortKey counts in the model's own
    // order: 8 is Disk Title, 11 is TrackInfo and 0 is FileName, wherever a layout puts them.
    const struct {
        int index;
        QStringList shown;
        int sortKey;
    } layouts[] = {
        {1, {"FileName", "Disk ID", "Disk Title", "Category"}, 8},
        {2, {"FileName", "Disk ID", "TrackInfo", "Disk Title", "Category"}, 11},
        {3, {"FileName", "Path", "Size", "Version", "Disk ID", "Disk Title"}, 0},
        {4, {"FileName", "Size", "Modified", "Created", "Version", "Disk ID", "Disk Title"}, 0},
    };
    // An arrangement of our own under "Custom".
    w->setColumnWidthTwips(3, 3000);
    // Columns and positions count from 1 here. Created, column 3, moves to the far left, and below
    // TrackInfo, column 12, is hidden. The click on column 7 sorts by Path, which comes back later
    // as sort key 6.
    w->setColumnPosition(3, 1);
    w->setColumnWidthTwips(12, 0);
    w->List1_ColumnClick(7);
    // Read back from the window, because rounding to pixels may already have changed the 3000
    // twips that were asked for.
    const double customWidth = w->columnWidthTwips(3);
    for (const auto& l : layouts) {
        w->selectLayout(l.index);
        EXPECT_EQ(shownColumns(w), l.shown) << l.index;
        EXPECT_EQ(w->results()->sortKey(), l.sortKey);
        EXPECT_EQ(w->results()->sortOrder(), 0);
        EXPECT_EQ(w->results()->sortIconColumn(), l.sortKey);
    }
    w->selectLayout(2);
    EXPECT_NEAR(w->columnWidthTwips(1), 315.2126, px);
    EXPECT_NEAR(w->columnWidthTwips(12), 4334.74, px);
    EXPECT_NEAR(w->columnWidthTwips(9), 3690.142, px);

    // Leaving "Custom" stored it; choosing it again brings it back.
    EXPECT_NE(setting("fFCol3"), QStringLiteral("<none>"));
    w->selectLayout(0);
    EXPECT_EQ(w->columnPosition(3), 1);
    EXPECT_NEAR(w->columnWidthTwips(3), customWidth, px);
    EXPECT_EQ(w->results()->sortKey(), 6);
    EXPECT_EQ(w->results()->sortOrder(), 0);

    // Changes under a fixed layout are not stored, and never touch "Custom".
    w->selectLayout(1);
    // Taken before the columns are moved, so that the comparison below shows whether anything was
    // written for "Custom".
    const QString stored = setting("fFCol3");
    w->setColumnPosition(9, 1);
    w->setColumnWidthTwips(9, 100);
    // Choosing the layout that is already active still puts its columns back, which is how a user
    // undoes changes made under it.
    w->selectLayout(1);
    EXPECT_EQ(shownColumns(w), layouts[0].shown);
    EXPECT_EQ(setting("fFCol3"), stored);
    close(w);
    // For a fixed layout its index is enough: the next opening arranges the columns from it again.
    EXPECT_EQ(setting("ffLayout"), QStringLiteral("1"));
    w = open();
    EXPECT_EQ(w->Combo4->currentIndex(), 1);
    EXPECT_EQ(shownColumns(w), layouts[0].shown);
}

TEST(ListLayouts, CustomWidthsComeBackAsWholeTwips)
{
    QFile::remove(tarnell::SettingsStore::forApp().filePath());
    ListLayouts::Arrangement current;
    current.widths.fill(500);
    for (int i = 0; i < 12; ++i)
        current.positions[size_t(i)] = i + 1;
    // Without stored keys, widths and positions are those of the arrangement passed in, while the
    // sort becomes 1 and 1, which is Size in descending order.
    ListLayouts::Arrangement a = ListLayouts::loadCustom(current);
    EXPECT_EQ(a.widths, current.widths);
    EXPECT_EQ(a.positions, current.positions);
    EXPECT_EQ(a.sortKey, 1);
    EXPECT_EQ(a.sortOrder, 1);

    current.widths[0] = 0;
    // Halves are rounded to the even neighbour: 813.5 becomes 814, but 812.5 becomes 812. The pair
    // tells this rule from plain rounding up, which would give 813 for the second.
    current.widths[1] = 813.5;
    current.widths[2] = 812.5;
    current.widths[3] = 1234.567;
    current.positions[0] = 5;
    current.sortKey = 4;
    current.sortOrder = 0;
    ListLayouts::saveCustom(current);
    // The keys count from 1, so widths[3] is kept under fFCol4. The fraction is still there in the
    // settings; the rounding takes place on loading.
    EXPECT_EQ(setting("fFCol4"), QStringLiteral("1234.567"));
    // An empty arrangement is passed in, so the values expected below cannot come from the
    // fallback.
    a = ListLayouts::loadCustom({});
    EXPECT_EQ(a.widths[0], 1) << "a column dragged to nothing comes back 1 twip wide";
    EXPECT_EQ(a.widths[1], 814);
    EXPECT_EQ(a.widths[2], 812);
    EXPECT_EQ(a.widths[3], 1235);
    EXPECT_EQ(a.positions[0], 5);
    EXPECT_EQ(a.sortKey, 4);
    EXPECT_EQ(a.sortOrder, 0);
}

TEST_F(Window, FilterPresetsSetTheCriteria)
{
    frmFindFiles* w = open();
    // Each preset names the eight boxes in their order, the state of Check2, and the layout that
    // goes with it when the two are kept in step.
    const struct {
        int index;
        std::array<bool, 8> fields;
        bool exclude;
        int layout;
    } presets[] = {
        {0, {true, true, false, false, false, false, false, false}, true, 3},
        {1, {false, false, false, true, false, false, true, false}, false, 1},
        {2, {false, false, false, true, true, false, true, false}, true, 2},
    };
    // Set once, ahead of the loops: the presets have to leave the search text and the choice
    // between Or and And alone through all the passes.
    w->Text1->setText(QStringLiteral("keep me"));
    w->Option2[1]->setChecked(true);
    for (bool sync : {false, true}) {
        w->chkSyncToLayout->setChecked(sync);
        for (const auto& p : presets) {
            // Before each preset the layout, the option and the box are put into states other than
            // the expected ones, so a preset that failed to set them would be noticed.
            w->selectLayout(0);
            w->Option1[1]->setChecked(true);
            w->Check4->setChecked(true);
            w->SetFilterPreset(p.index);
            for (int i = 0; i < 8; ++i)
                EXPECT_EQ(w->Check1[size_t(i)]->isChecked(), p.fields[size_t(i)]) << p.index << " box " << i;
            EXPECT_TRUE(w->Option1[0]->isChecked());
            EXPECT_TRUE(w->Option2[1]->isChecked()) << "Or/And keeps its choice";
            EXPECT_EQ(w->Check2->isChecked(), p.exclude);
            EXPECT_FALSE(w->Check4->isChecked());
            // The layout follows a preset only while the two are kept in step; otherwise it stays
            // on "Custom", index 0.
            EXPECT_EQ(w->Combo4->currentIndex(), sync ? p.layout : 0);
        }
    }
    EXPECT_EQ(w->Text1->text(), QStringLiteral("keep me"));
    EXPECT_EQ(w->results()->rowCount(), 0) << "a preset starts no search";
    // There is no preset with this number among those above. It unticks the boxes and does not
    // leave the choice of the preset before.
    w->SetFilterPreset(5);
    for (QCheckBox* box : w->Check1)
        EXPECT_FALSE(box->isChecked());
}

TEST_F(Window, TheResultsSurviveClosingAndOpening)
{
    frmFindFiles* w = open();
    // This layout sorts by column 0, whereas the default sorts by column 1, so the key found after
    // reopening tells whether the layout was applied.
    w->selectLayout(3);
    w->Text1->setText(QStringLiteral("mp3"));
    w->Command2_Click();
    const QList<SearchResultRecord> found = w->results()->records();
    // The four are the three files with the ending mp3 on existing disks, and "live mp3 list.txt".
    ASSERT_EQ(found.size(), 4);
    close(w);
    EXPECT_EQ(tarnell::fileio::readAll(ResultCache::path()), ResultCache::encode(found));
    // The stored number is the index of the last record, so four rows give 3 and an empty list
    // gives -1.
    EXPECT_EQ(setting("lSearchIndex"), QStringLiteral("3"));

    w = open();
    EXPECT_EQ(w->results()->records(), found);
    EXPECT_EQ(w->results()->sortKey(), 0) << "the layout is applied after the results are loaded";
    w->chkLoadResults->setChecked(false);
    close(w);
    w = open();
    EXPECT_EQ(w->results()->rowCount(), 0);
    close(w); // an empty list leaves no cache
    EXPECT_FALSE(QFile::exists(ResultCache::path()));
    EXPECT_EQ(setting("lSearchIndex"), QStringLiteral("-1"));

    // 1,200 cached records report their loading every 500; a file shorter than
    // the stored count gives its whole records.
    QList<SearchResultRecord> many;
    for (int i = 0; i < 1200; ++i) {
        SearchResultRecord r;
        r[SearchResultRecord::FileName] = QStringLiteral("file%1").arg(i, 4, 10, QLatin1Char('0'));
        many << r;
    }
    ResultCache::save(many);
    // Closing the window with the box unticked has stored that choice, so loading has to be turned
    // on again before the cache is used.
    setSetting("fFAutoLoad", QStringLiteral("1"));
    QList<std::pair<QString, double>> progress;
    // The window is made and loads in one call: listen from the moment it shows.
    struct Listen : QObject {
        // A local class cannot use the variables of the function around it, so the list is handed
        // in as a pointer.
        QList<std::pair<QString, double>>* out;
        // A window can receive more than one show event. A second connection would record each
        // report twice and upset the count below.
        bool connected = false;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            auto* f = qobject_cast<frmFindFiles*>(o);
            if (e->type() == QEvent::Show && f && !connected) {
                connected = true;
                QObject::connect(f, &frmFindFiles::processShown, this,
                                 [this](const QString& t, double p) { out->append({t, p}); });
            }
            // Returning false lets the event go on to the window; the filter only watches.
            return false;
        }
    } listen;
    listen.out = &progress;
    qApp->installEventFilter(&listen);
    w = open();
    qApp->removeEventFilter(&listen);
    // Reports come at 500 and at 1,000 records. The third one, with an empty text and 0, clears
    // the display at the end.
    ASSERT_EQ(progress.size(), 3);
    EXPECT_EQ(progress[0].first, QStringLiteral("Loading line: 500/1,200. (41.7 % Done.)"));
    EXPECT_NEAR(progress[0].second, 41.67, 0.01);
    EXPECT_EQ(progress[1].first, QStringLiteral("Loading line: 1,000/1,200. (83.3 % Done.)"));
    EXPECT_EQ(progress[2], (std::pair<QString, double>(QString(), 0)));
    EXPECT_EQ(w->results()->rowCount(), 1200);
    close(w);

    QFile cache(ResultCache::path());
    // The cut damages only the last record. The stored count still says 1,200, but 1,199 whole
    // records are left to read.
    ASSERT_TRUE(cache.resize(cache.size() - 30));
    w = open();
    EXPECT_EQ(w->results()->rowCount(), 1199);
    EXPECT_TRUE(w->Command1->isEnabled());
    close(w);
}

// A cache saved in one locale shows its sizes and dates as the locale of the
// next opening writes them (2 January 2026 saved in en_GB is no "02/01/2026"
// in en_US, read there as 1 February), exactly as a search there shows them;
// a time that summer time skips keeps its value through the cache. Only an
// older cache, without the values, keeps the texts it was saved with.
TEST_F(Window, CachedResultsShowInTheCurrentLocale)
{
    // The time 02:30 on 29 March 2026 falls into the hour that central European clocks skip that
    // night, so a conversion through local time would move it. The text "later" is no date at all,
    // and 1536 bytes are exactly 1.50 KB.
    catalogtest::db().exec(QStringLiteral(
        "INSERT INTO PATHS (SerialNO, Filename, Path, ISFolder, ParentID, RootID, HasChilds, CreatedDate,"
        " ModifiedDate, SIZE, EXT) VALUES"
        " (1001, 'dated-january.log', '\\', 0, 0, 0, 0, '2026-01-02 08:15:00', '2026-01-02 00:00:00', 1536, 'log'),"
        " (1001, 'dated-spring.log', '\\', 0, 0, 0, 0, '2026-03-29 02:30:00', '2026-07-14 18:30:05', 123456789, 'log'),"
        " (1001, 'dated-other.log', '\\', 0, 0, 0, 0, NULL, 'later', 0, 'log')"));
    const auto search = [&](frmFindFiles* w) {
        w->Text1->setText(QStringLiteral("dated-"));
        w->Command2_Click();
        return w->results()->records();
    };
    // Looks a record up by its name, because its row depends on the current sort order. If there
    // is no such name, it returns an empty record, and the comparisons with it fail.
    const auto named = [](const QList<SearchResultRecord>& records, const char* name) {
        for (const SearchResultRecord& r : records) {
            if (r[SearchResultRecord::FileName] == QLatin1String(name))
                return r;
        }
        return SearchResultRecord();
    };
    for (const char* zone : tarnell::test::kZones) {
        SCOPED_TRACE(zone);
        tarnell::test::TimeZoneScope scope(zone);
        QList<SearchResultRecord> british;
        {
            // The window is opened and closed within this block, so its results are saved while
            // the British locale holds, and the locale ends before the next ones are set.
            tarnell::test::LocaleScope locale{QLocale(QStringLiteral("en_GB"))};
            frmFindFiles* w = open();
            british = search(w);
            ASSERT_EQ(british.size(), 3);
            EXPECT_EQ(named(british, "dated-january.log")[SearchResultRecord::Created], QStringLiteral("02/01/2026 08:15:00"));
            close(w);
        }
        // Each opening loads what the one before saved, in its own locale.
        for (const char* name : {"en_US", "de_DE", "ar_EG"}) {
            SCOPED_TRACE(name);
            tarnell::test::LocaleScope locale{QLocale(QString::fromLatin1(name))};
            frmFindFiles* w = open();
            const QList<SearchResultRecord> loaded = w->results()->records();
            // The loaded records were copied beforehand, because the search replaces the list they
            // came from.
            EXPECT_EQ(loaded, search(w)) << "as a search here shows them";
            if (qstrcmp(name, "en_US") == 0) {
                const SearchResultRecord january = named(loaded, "dated-january.log");
                EXPECT_EQ(january[SearchResultRecord::Created], QStringLiteral("1/2/2026 8:15:00 AM"));
                // A time of midnight is left out: the stored 2026-01-02 00:00:00 shows as the date
                // alone, while the creation time of the same file is shown.
                EXPECT_EQ(january[SearchResultRecord::Modified], QStringLiteral("1/2/2026"));
                EXPECT_EQ(january[SearchResultRecord::Size], QStringLiteral("1.50 KB"));
                const SearchResultRecord spring = named(loaded, "dated-spring.log");
                // The values are optional and must be there before the next line looks into them.
                ASSERT_TRUE(spring.values);
                EXPECT_EQ(spring.values->created, (DateValue{QDate(2026, 3, 29), QTime(2, 30)}));
                EXPECT_EQ(spring[SearchResultRecord::Created], QStringLiteral("3/29/2026 2:30:00 AM"));
                EXPECT_EQ(named(loaded, "dated-other.log")[SearchResultRecord::Modified], QStringLiteral("later"))
                    << "a stored text that is no date shows as it is";
            }
            close(w);
        }
        // A cache from before the values: its texts as they were saved.
        QList<SearchResultRecord> textsOnly = british;
        // Without its values a record has only texts to show. Loaded in the American locale, it
        // must still read 02/01/2026, as it was saved.
        for (SearchResultRecord& r : textsOnly)
            r.values.reset();
        ResultCache::save(textsOnly);
        tarnell::test::LocaleScope locale{QLocale(QStringLiteral("en_US"))};
        frmFindFiles* w = open();
        EXPECT_EQ(w->results()->records(), textsOnly);
        w->chkLoadResults->setChecked(true);
        close(w);
    }
}

TEST_F(Window, ExportsTheListAsShown)
{
    QTemporaryDir out;
    frmFindFiles* w = open();
    dialogs.answer(Answer::OK);
    w->SaveResultToFile();
    EXPECT_EQ(dialogs.messages().last(), QStringLiteral("List is empty, nothing to save!"));

    // The quotation marks in the title are there to be doubled in the exported file.
    catalogtest::db().exec(QStringLiteral("UPDATE CDS SET Title = 'Say \"Cheese\"' WHERE nID = 1"));
    w->Text1->setText(QStringLiteral("JPG"));
    w->Command2_Click();
    w->selectLayout(4); // shows the columns in another order: the file keeps theirs
    // Stored while the window is already open, since the export is expected to use the separator
    // in force when it runs.
    setSetting("ListSeparator", QStringLiteral(";"));
    // The 2 picks the second filter, the text files, so the name entered without an ending is
    // completed to report.txt. The OK answers the message that follows the writing.
    dialogs.answerFile(out.filePath(QStringLiteral("report")), 2).answer(Answer::OK);
    w->SaveResultToFile();
    EXPECT_EQ(dialogs.messages().last(), QStringLiteral("File successfully written."));
    const QString path = out.filePath(QStringLiteral("report.txt"));
    const QStringList lines = QString::fromUtf8(tarnell::fileio::readAll(path)).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 4) << "header, two rows, and the end of the last line";
    EXPECT_EQ(lines[0], QStringLiteral("\"FileName\";\"Size\";\"Created\";\"Modified\";\"Version\";\"Ext.\";\"Path\";"
                                       "\"Disk ID\";\"Disk Title\";\"Disk Serial\";\"Category\";\"TrackInfo\""));
    QStringList first;
    // The expected line is put together here without ResultExport::line, so that the rule itself
    // is tested: a value stands in quotation marks, and those inside it are doubled.
    for (int c = 0; c < 12; ++c)
        first << QLatin1Char('"') + w->results()->text(0, c).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    EXPECT_EQ(lines[1], first.join(QLatin1Char(';')));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("\"Say \"\"Cheese\"\"\""))) << qPrintable(lines[1]);
    EXPECT_TRUE(lines[3].isEmpty());

    // An existing file: Cancel asks again with its name, OK replaces it.
    dialogs.answerFile(path, 1).answer(Answer::Cancel).answerFile(path, 1).answer(Answer::OK).answer(Answer::OK);
    w->SaveResultToFile();
    const QStringList texts = dialogs.messages();
    // The last three messages are the question answered with Cancel, the same question answered
    // with OK, and the note that the file was written.
    EXPECT_EQ(texts[texts.size() - 3], QStringLiteral("File ") + path + QStringLiteral(" already exists!\n\nOverwrite?"));
    EXPECT_EQ(texts.last(), QStringLiteral("File successfully written."));
    QList<ScriptedDialogs::Shown> boxes;
    for (const auto& s : dialogs.shown())
        if (s.kind == ScriptedDialogs::Kind::File)
            boxes << s;
    ASSERT_GE(boxes.size(), 3);
    EXPECT_EQ(boxes[boxes.size() - 2].file.defaultName, QString());
    EXPECT_EQ(boxes.last().file.defaultName, QStringLiteral("report.txt"));
    EXPECT_EQ(boxes.last().file.title, QStringLiteral("Save result to file"));
    EXPECT_EQ(boxes.last().file.filter, QStringLiteral("CSV File|*.csv|Text File|*.txt"));
    EXPECT_EQ(dialogs.shown()[dialogs.shown().size() - 2].title, QStringLiteral("Overwirte?"));
}

TEST_F(Window, SearchTextsComeBackExactly)
{
    // Each of these texts holds something that is easily lost in a settings file: blanks at the
    // ends, quotation marks around the whole, a backslash before the closing one, or a line break.
    const QString phrase = QStringLiteral("  \"exact phrase\"  ");
    const QString keywords = QStringLiteral("'rock' ");
    const QString word = QStringLiteral("\"C:\\new\\\"");
    const QString statement = QStringLiteral(" [Paths.Filename] LIKE '%a%'\nAND [CDS.Title] LIKE \"x\" ");
    frmFindFiles* w = open();
    w->Text1->setText(phrase);
    w->Text2->setText(keywords);
    w->Text4->setText(word);
    w->Text3->setPlainText(statement);
    close(w);
    w = open();
    EXPECT_EQ(w->Text1->text(), phrase);
    EXPECT_EQ(w->Text2->text(), keywords);
    EXPECT_EQ(w->Text4->text(), word);
    EXPECT_EQ(w->Text3->toPlainText(), statement);
    close(w);
}

// Closing the window while it fills its list from the cache leaves the cache
// as it was, not the part that was loaded.
TEST_F(Window, ClosingWhileTheCacheLoadsKeepsTheCache)
{
    QList<SearchResultRecord> many;
    for (int i = 0; i < 1200; ++i) {
        SearchResultRecord r;
        r[SearchResultRecord::FileName] = QStringLiteral("file%1").arg(i, 4, 10, QLatin1Char('0'));
        many << r;
    }
    ResultCache::save(many);
    const QByteArray cached = tarnell::fileio::readAll(ResultCache::path());
    // Loading is switched on through the settings, as the window begins to fill its list within
    // the call that opens it.
    setSetting("fFAutoLoad", QStringLiteral("1"));
    struct CloseWhileLoading : QObject {
        bool closed = false;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            auto* f = qobject_cast<frmFindFiles*>(o);
            if (e->type() == QEvent::Show && f) {
                QObject::connect(f, &frmFindFiles::processShown, f, [this, f](const QString& text) {
                    // At the first report 500 of the 1,200 records are loaded. Storing the list at
                    // this moment would shorten the cache to that part. The flag keeps the later
                    // reports from closing the window again.
                    if (!closed && text.startsWith(QStringLiteral("Loading line"))) {
                        closed = true;
                        f->close();
                    }
                });
            }
            return false;
        }
    } closer;
    qApp->installEventFilter(&closer);
    // The window is closed while it is still being opened, so it is held by a pointer that turns
    // null when the window goes.
    QPointer<frmFindFiles> w = open();
    qApp->removeEventFilter(&closer);
    // If no report had come, the window would simply have stayed open, and the comparison of the
    // cache would not have tested the closing.
    ASSERT_TRUE(closer.closed);
    waitFor([&] { return w.isNull(); });
    EXPECT_EQ(tarnell::fileio::readAll(ResultCache::path()), cached);
    // The stored index still belongs to the full cache: 1,200 records, the last at 1199.
    EXPECT_EQ(setting("lSearchIndex"), QStringLiteral("1199"));
}

// What happens in the window while an export writes (a click on a column
// header, a new search) changes neither the rows written nor their order.
TEST_F(Window, AnExportWritesTheListAsItWasWhenItStarted)
{
    QTemporaryDir out;
    frmFindFiles* w = open();
    QList<SearchResultRecord> many;
    for (int i = 0; i < 1200; ++i) {
        SearchResultRecord r;
        r[SearchResultRecord::FileName] = QStringLiteral("file%1").arg(i, 4, 10, QLatin1Char('0'));
        // The numbers in the paths fall as those in the names rise, so sorting by path changes the
        // order of the rows.
        r[SearchResultRecord::Path] = QStringLiteral("\\p%1\\").arg(1199 - i);
        many << r;
    }
    w->results()->setRecords(many);
    w->List1_ColumnClick(1);
    // The expected lines are collected before the export starts. They go through the program's own
    // ResultExport::line, so this test is about which rows are written and in which order, not
    // about the quoting.
    QStringList expected{ResultExport::line(ResultModel::captions(), QStringLiteral(";"))};
    for (int row = 0; row < w->results()->rowCount(); ++row) {
        QStringList values;
        for (int c = 0; c < ResultModel::kColumns; ++c)
            values << w->results()->text(row, c);
        expected << ResultExport::line(values, QStringLiteral(";"));
    }
    // The last line ends in a line break as well, so splitting the file leaves an empty text at
    // the end.
    expected << QString();

    bool disabled = false;
    int changes = 0;
    QObject::connect(w, &frmFindFiles::processShown, w, [&](const QString& text) {
        // Only the first report of the writing acts. The export reports again later, and the
        // changes made below must not be repeated then.
        if (!text.startsWith(QStringLiteral("Writing line")) || changes > 0)
            return;
        // Disabled controls keep a user's input out, but the handlers called below do not pass
        // through them. The list therefore really changes in the middle of the export, which has
        // to go by what it took at the start.
        disabled = !w->Command9->isEnabled() && !w->List1->isEnabled();
        ++changes;
        w->List1_ColumnClick(7); // by path: the reverse order
        w->Text1->setText(QStringLiteral("mp3"));
        w->Command2_Click();
    });
    setSetting("ListSeparator", QStringLiteral(";"));
    dialogs.answerFile(out.filePath(QStringLiteral("all.csv")), 1).answer(Answer::OK);
    w->SaveResultToFile();
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(disabled) << "the window takes no input while it exports";
    EXPECT_TRUE(w->Command9->isEnabled());
    EXPECT_EQ(dialogs.messages().last(), QStringLiteral("File successfully written."));
    // The fixture's catalogue holds far fewer files, so a shorter list shows that the search
    // replaced the records during the export.
    EXPECT_LT(w->results()->rowCount(), 1200) << "the new search ran";
    const QStringList lines =
        QString::fromUtf8(tarnell::fileio::readAll(out.filePath(QStringLiteral("all.csv")))).split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines, expected);
}

TEST_F(Window, TheHelpWindowShowsTheHelpText)
{
    frmFindFiles* w = open();
    w->Command3_Click();
    frmSearchHelp* help = frmSearchHelp::instance();
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->windowTitle(), QStringLiteral("Search help"));
    EXPECT_FALSE(help->isModal());
    EXPECT_EQ(Globals::OpenDialogCount, 1);
    const QString text = QLTModule::ReadTextFile(QLTModule::AppPath() + QStringLiteral("searchhelp.txt"));
    // Two empty texts would also be equal, so the file is first shown to have content.
    EXPECT_FALSE(text.isEmpty());
    EXPECT_EQ(help->Text1->toPlainText(), text);
    EXPECT_FALSE(help->Text1->toPlainText().endsWith(QLatin1Char('\n')));
    EXPECT_TRUE(help->Text1->isReadOnly());
    // The marker would be overwritten if the second click filled the window from the file again.
    help->Text1->setPlainText(QStringLiteral("seen"));
    w->Command3_Click();
    EXPECT_EQ(frmSearchHelp::instance(), help);
    EXPECT_EQ(help->Text1->toPlainText(), QStringLiteral("seen")) << "brought forward, not read again";
    // The window is destroyed some time after its button was clicked, and the count of open
    // dialogs is checked only when that has happened.
    QPointer<frmSearchHelp> p = help;
    help->Command1->click();
    waitFor([&] { return p.isNull(); });
    EXPECT_EQ(Globals::OpenDialogCount, 0);

    // F1 asks for the help file; Esc closes the find window.
    int helpAsked = 0;
    // The hook takes the place of opening the help, so the key press is merely counted.
    Globals::ShowHelp = [&] { ++helpAsked; };
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QCoreApplication::sendEvent(w->Text2, &f1);
    EXPECT_EQ(helpAsked, 1);
    QPointer<frmFindFiles> find = w;
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(w->Text1, &esc);
    EXPECT_TRUE(waitFor([&] { return find.isNull(); }));
}

TEST_F(Window, EscOnAMenuClosesOnlyTheMenu)
{
    frmFindFiles* w = open();
    ASSERT_TRUE(w->isVisible());
    w->Text1->setText(QStringLiteral("JPG"));
    w->Command2_Click();
    ASSERT_EQ(names(w).size(), 2);
    w->List1->selectionModel()->select(w->results()->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const QPointer<frmFindFiles> find = w;
    // Each menu is paired with the action that brings it up. The menu of the list is asked for by
    // emitting the signal that a right click would cause.
    const std::pair<QMenu*, std::function<void()>> menus[] = {
        {w->mnuFile, [w] { emit w->List1->customContextMenuRequested(QPoint(2, 2)); }},
        {w->mnuPresets, [w] { w->Command4_Click(); }},
    };
    for (const auto& [shown, show] : menus) {
        // The menu may be gone after Esc or only hidden, and the wait below accepts either.
        const QPointer<QMenu> menu = shown;
        show();
        ASSERT_TRUE(waitFor([&] { return menu->isVisible(); }));
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // The key goes to the menu itself. The same key sent to a text box closes the find window,
        // so the window has to tell the two apart.
        QCoreApplication::sendEvent(menu, &esc);
        waitFor([&] { return menu.isNull() || !menu->isVisible(); });
        // This has to come before w is used again, because w would point to a destroyed window if
        // the key had closed it.
        ASSERT_FALSE(find.isNull()) << "the window closed with its menu";
        EXPECT_TRUE(w->isVisible());
        EXPECT_FALSE(menu->isVisible());
    }
}
