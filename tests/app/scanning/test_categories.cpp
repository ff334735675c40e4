// The category editor and the category import on real catalogues: names are
// compared without regard to case and never as patterns, every change is made
// on the category's number, the default category and categories in use stay,
// and the import reads another catalogue read-only with its password.

#include "app/catalogue/frmpassword.h"
#include "app/catalogue/passwords.h"
#include "app/scanning/categories.h"
#include "app/scanning/frmaddcatfromdb.h"
#include "app/scanning/frmdiskinfo.h"
#include "app/scanning/frmeditcat.h"
#include "tests/app/scanning/scantest.h"
#include "tests/support/scripteddialogs.h"

#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

using namespace tarnell;
using dialogs::Answer;
using dialogs::Icon;
using test::ScriptedDialogs;
namespace categories = tarnell::scanning::categories;
using categories::NameProblem;

namespace {

// The box text that both the New and the Edit prompt must bring for a name of more than 250
// characters. The import reports its overlong names with a counted sentence of its own instead.
const QString kTooLong = QStringLiteral("Category too long!");

// Characters outside the Basic Multilingual Plane: two UTF-16 units each.
QString emoji(int count)
{
    // A limit measured with QString::size() would already refuse 126 of these (252 units), so the
    // helper tells a limit in characters from one in UTF-16 units.
    QString s;
    for (int i = 0; i < count; ++i)
        s += QString::fromUcs4(U"\U0001F3B5", 1);
    return s;
}

// Fixture that starts each test with an empty CATEGORIES table. The table is read back with SQL
// and the list widget on its own, so a window that shows one thing and stores another is noticed.
class CategoryTest : public scantest::CatalogueTest {
protected:
    // The base class has to be set up first, because db() is used right after it. Rows already in
    // the table would clash with the fixed numbers the tests insert.
    void SetUp() override
    {
        CatalogueTest::SetUp();
        db().exec(QStringLiteral("DELETE FROM CATEGORIES"));
    }

    // Replaces the whole table and sets the numbers explicitly, so tests can rely on them. The
    // rows bypass the name checks on purpose: a list may hold Rock and ROCK together, which the
    // editor would refuse. Names are bound as parameters, so the apostrophe in O'Brien needs no
    // escaping.
    void setCategories(const QList<std::pair<int, QString>>& list)
    {
        db().exec(QStringLiteral("DELETE FROM CATEGORIES"));
        for (const auto& [id, name] : list)
            db().prepare(QStringLiteral("INSERT INTO CATEGORIES (CatID, CATEGORY) VALUES (?, ?)")).bindAll(id, name).run();
    }
    // Every category as "id:name", by number.
    QStringList stored()
    {
        // Sorted by number, not by name, so first(), last() and value(i) stay predictable after a
        // rename: number 1 renamed to Blues is still the first entry, "1:Blues".
        QStringList out;
        for (const QVariantList& r : rows(QStringLiteral("SELECT CatID, CATEGORY FROM CATEGORIES ORDER BY CatID")))
            out << r.value(0).toString() + QLatin1Char(':') + r.value(1).toString();
        return out;
    }
    static QStringList entries(const QListWidget* list)
    {
        // Keeps the order on screen and keeps duplicates, so a comparison with an expected list
        // checks the sorting as well as the contents.
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }
    // Compares exactly, with case, so Rock and ROCK are different entries here; of two equal
    // entries the first row is returned. The import tests hand the result straight to item(), so
    // there the name has to be in the list.
    static int rowOf(const QListWidget* list, const QString& name)
    {
        for (int i = 0; i < list->count(); ++i) {
            if (list->item(i)->text() == name)
                return i;
        }
        return -1;
    }
    // The assertion ends this helper only, not the calling test. After a failure here the test
    // runs on with whatever was selected before.
    void select(frmEditCat& w, const QString& name)
    {
        const int row = rowOf(w.List1, name);
        ASSERT_GE(row, 0) << name.toStdString();
        w.List1->setCurrentRow(row);
    }
    // Asks for the selected items rather than the current row, since a list can have a current row
    // and no selection; an empty string stands for no selection.
    QString selectedName(const frmEditCat& w)
    {
        const auto items = w.List1->selectedItems();
        return items.isEmpty() ? QString() : items.first()->text();
    }
};

} // namespace

TEST_F(CategoryTest, NamesAreCheckedForLengthAndEqualityWithoutRegardToCase)
{
    setCategories({{1, QStringLiteral("Default")},
                   {2, QStringLiteral("Rock")},
                   {3, QStringLiteral("O'Brien")},
                   {4, QStringLiteral("été")},
                   {5, QStringLiteral("Ärger")},
                   {6, QStringLiteral(u"Zoe\u0308")}}); // accents as a Mac writes them
    // An accent counts although its spelling does not: Zoe is free while the stored name carries
    // the mark, and the one-character form in capitals is taken. The comparison must fold case and
    // composition without dropping marks.
    const struct {
        QString name;
        NameProblem expected;
    } cases[] = {
        {QString(), NameProblem::Empty},
        {QString(250, QLatin1Char('x')), NameProblem::None},
        {QString(251, QLatin1Char('x')), NameProblem::TooLong},
        {emoji(250), NameProblem::None}, // 500 UTF-16 units, 250 characters
        {emoji(251), NameProblem::TooLong},
        {QStringLiteral("ROCK"), NameProblem::Exists},
        {QStringLiteral("o'brien"), NameProblem::Exists},
        {QStringLiteral("ÉTÉ"), NameProblem::Exists},
        {QStringLiteral("äRGER"), NameProblem::Exists},
        // Accents typed as one character or as a letter and a mark are alike.
        {QStringLiteral(u"E\u0301te\u0301"), NameProblem::Exists},
        {QStringLiteral(u"ZOË"), NameProblem::Exists},
        {QStringLiteral(u"Zoe"), NameProblem::None},
        // Wildcards of any pattern syntax are plain characters.
        {QStringLiteral("R%"), NameProblem::None},
        {QStringLiteral("R_ck"), NameProblem::None},
        {QStringLiteral("R*"), NameProblem::None},
        {QStringLiteral("[R]ock"), NameProblem::None},
        {QStringLiteral("Roc?"), NameProblem::None},
        {QStringLiteral("%"), NameProblem::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(categories::checkNewName(db(), c.name), c.expected) << c.name.toStdString();

    // A rename may change the letter case alone, even onto another name.
    setCategories({{1, QStringLiteral("Default")}, {2, QStringLiteral("Rock")}, {3, QStringLiteral("ROCK")}});
    // Row 3 equals the new text too once case is ignored, but so does the old name. A match with
    // the old name decides, so the rename is allowed.
    EXPECT_EQ(categories::checkRename(db(), QStringLiteral("Rock"), QStringLiteral("rOCK")), NameProblem::None);
    EXPECT_EQ(categories::checkRename(db(), QStringLiteral("Rock"), QStringLiteral("Rock")), NameProblem::None);
    // Here the new text equals category 1 and not the old name, so the exception for a change of
    // case does not apply.
    EXPECT_EQ(categories::checkRename(db(), QStringLiteral("Rock"), QStringLiteral("default")), NameProblem::Exists);
    EXPECT_EQ(categories::checkRename(db(), QStringLiteral("Rock"), QStringLiteral("R%")), NameProblem::None);
    setCategories({{1, QStringLiteral("Default")},
                   {2, QStringLiteral(u"Café")},
                   {3, QStringLiteral(u"cafe\u0301")},
                   {4, QStringLiteral(u"Cafe\u0301s")}});
    // The old name has its accent in one character, the new one as a letter and a mark, in
    // capitals. Both must be brought to one form before "only the case differs" can be decided.
    EXPECT_EQ(categories::checkRename(db(), QStringLiteral(u"Café"), QStringLiteral(u"CAFE\u0301")),
              NameProblem::None);
    // One letter more makes it a different name from the old one, and it equals row 4, which is
    // stored with a separate mark.
    EXPECT_EQ(categories::checkRename(db(), QStringLiteral(u"Café"), QStringLiteral(u"cafés")), NameProblem::Exists);
    setCategories({{1, QStringLiteral("Default")}, {2, QStringLiteral("Rock")}, {3, QStringLiteral("ROCK")}});
    // A rename is held to the same limit and the same ban on empty names as a new category; 251
    // letters are one too many.
    EXPECT_EQ(categories::checkRename(db(), QStringLiteral("Rock"), QString(251, QLatin1Char('r'))),
              NameProblem::TooLong);
    EXPECT_EQ(categories::checkRename(db(), QStringLiteral("Rock"), QString()), NameProblem::Empty);

    // The catalogue itself holds a name of 250 characters of any kind.
    for (const QString& name : {QString(250, QLatin1Char('x')), emoji(250)})
        EXPECT_NO_THROW(scanning::diskinfo::addCategory(db(), name));
}

TEST_F(CategoryTest, TheDefaultCategoryIsProtectedWhereverItSorts)
{
    const QString others[] = {QStringLiteral("Jazz"), QStringLiteral("Pop")};
    // The row is where category 1 must appear once the list is sorted with Jazz and Pop: Aardvark
    // comes first (0), Metal falls between them (1), Zydeco comes last (2). Protection that
    // assumed the first row would pass just the first case.
    const struct {
        QString name;
        int row;
    } cases[] = {{QStringLiteral("Aardvark"), 0}, {QStringLiteral("Metal"), 1}, {QStringLiteral("Zydeco"), 2}};
    for (const auto& c : cases) {
        setCategories({{2, others[0]}, {1, c.name}, {3, others[1]}});
        ScriptedDialogs boxes;
        boxes.answer(Answer::OK);
        frmEditCat w(nullptr);
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Edit categories"));
        EXPECT_EQ(w.protectedRow(), c.row) << c.name.toStdString();
        EXPECT_EQ(w.List1->currentRow(), 0) << "the first entry is selected";
        select(w, c.name);
        // In the editor Command1 renames, Command2 deletes, Command3 adds, Command4 closes and
        // Command5 opens the import. Answers are scripted before each click, since the boxes open
        // during it.
        w.Command2->click();
        EXPECT_EQ(boxes.messages(),
                  QStringList{QStringLiteral("This category cannot be deleted, it's a system default category.")});
        EXPECT_EQ(boxes.shown().value(0).icon, Icon::Exclamation);
        EXPECT_EQ(stored().size(), 3);

        // Renamed, it sorts elsewhere and stays protected.
        boxes.answerInput(QStringLiteral("Blues")).answer(Answer::OK);
        w.Command1->click();
        // Blues sorts ahead of Jazz and Pop, so in each round the default ends in row 0, having
        // started in row 0, 1 or 2. The protected row therefore has to be worked out again after a
        // rename.
        EXPECT_EQ(entries(w.List1), (QStringList{QStringLiteral("Blues"), others[0], others[1]}));
        EXPECT_EQ(w.protectedRow(), 0);
        EXPECT_EQ(selectedName(w), QStringLiteral("Blues"));
        w.Command2->click();
        // Two messages, one for each refused deletion. The rename prompt between them is an input
        // dialog and is not counted by messages().
        EXPECT_EQ(boxes.messages().size(), 2);
        // The rename keeps the number 1, which is what the protection hangs on; the name plays no
        // part.
        EXPECT_EQ(stored().first(), QStringLiteral("1:Blues"));
    }

    // Without a category 1 nothing is protected: an unused category goes.
    setCategories({{2, QStringLiteral("Jazz")}, {3, QStringLiteral("Pop")}});
    ScriptedDialogs boxes;
    boxes.answer(Answer::OK);
    frmEditCat w(nullptr);
    // With no category 1 in the table there is no row to protect, and -1 matches no row of the
    // list.
    EXPECT_EQ(w.protectedRow(), -1);
    select(w, QStringLiteral("Pop"));
    w.Command2->click();
    EXPECT_EQ(boxes.messages(), QStringList{QStringLiteral("Are you sure you want to delete category \"Pop\" ?")});
    EXPECT_EQ(stored(), QStringList{QStringLiteral("2:Jazz")});
    EXPECT_EQ(entries(w.List1), QStringList{QStringLiteral("Jazz")});
}

TEST_F(CategoryTest, DeleteAndEditActOnTheSelectedNumberNotOnItsName)
{
    // Three names equal but for case: the default, an unused one, one in use.
    setCategories({{1, QStringLiteral("rock")}, {2, QStringLiteral("Rock")}, {3, QStringLiteral("ROCK")},
                   {4, QStringLiteral("Jazz")}});
    addDisk(1, 100, QStringLiteral("Only disk"));
    // This makes category 3 the one in use. No WHERE is needed, as the catalogue holds a single
    // disk.
    db().exec(QStringLiteral("UPDATE CDS SET CatID = 3"));

    ScriptedDialogs boxes;
    frmEditCat w(nullptr);
    // Looks the entry up by its number, because three entries differ only in case and the test
    // does not rely on their order. The closing assertion catches a number that is not listed; it
    // leaves the lambda, not the test.
    const auto selectId = [&](qint32 id) {
        for (int row = 0; row < w.List1->count(); ++row) {
            if (frmEditCat::categoryId(row, w.List1) == id)
                w.List1->setCurrentRow(row);
        }
        ASSERT_EQ(frmEditCat::categoryId(w.List1->currentRow(), w.List1), id);
    };

    // In use, even by a single disk: refused with its title.
    selectId(3);
    boxes.answer(Answer::OK);
    w.Command2->click();
    // Asserted rather than expected, because the next lines index into the list and would read
    // past its end if no box had opened.
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.shown()[0].text, QStringLiteral("You can't delete this category, the category is currently in use."));
    EXPECT_EQ(boxes.shown()[0].title, QStringLiteral("Can't delete!"));
    EXPECT_EQ(boxes.shown()[0].icon, Icon::Exclamation);

    // The unused one: Cancel keeps it, OK deletes it and only it.
    selectId(2);
    // One answer for each of the two clicks below. After Cancel the entry stays selected, so the
    // second click asks about the same category again.
    boxes.answer(Answer::Cancel).answer(Answer::OK);
    w.Command2->click();
    EXPECT_EQ(stored().size(), 4);
    w.Command2->click();
    EXPECT_EQ(boxes.shown().last().text, QStringLiteral("Are you sure you want to delete category \"Rock\" ?"));
    EXPECT_EQ(boxes.shown().last().buttons, dialogs::Buttons::OKCancel);
    EXPECT_EQ(boxes.shown().last().icon, Icon::Exclamation);
    // A deletion by name without regard to case would have taken 1:rock and 3:ROCK along; a
    // deletion by number leaves both.
    EXPECT_EQ(stored(), (QStringList{QStringLiteral("1:rock"), QStringLiteral("3:ROCK"), QStringLiteral("4:Jazz")}));

    // Renaming the one in use changes it alone; its disk follows.
    selectId(3);
    boxes.answerInput(QStringLiteral("Hard Rock"));
    w.Command1->click();
    EXPECT_EQ(stored(), (QStringList{QStringLiteral("1:rock"), QStringLiteral("3:Hard Rock"), QStringLiteral("4:Jazz")}));
    // Hard Rock sorts elsewhere than ROCK did, so the window has to find the entry again after
    // refilling the list; the number identifies it.
    EXPECT_EQ(frmEditCat::categoryId(w.List1->currentRow(), w.List1), 3) << "the renamed entry is selected";
    // Disks refer to their category by number, so a rename needs no change in CDS.
    EXPECT_EQ(scalar(QStringLiteral("SELECT CatID FROM CDS")), 3);
    EXPECT_TRUE(boxes.allAnswered());
}

TEST_F(CategoryTest, NewAsksAgainWithTheRejectedTextUntilANameFitsOrTheUserCancels)
{
    setCategories({{1, QStringLiteral("Default")}, {2, QStringLiteral("Rock")}});
    ScriptedDialogs boxes;
    frmEditCat w(nullptr);
    const QString tooLong(251, QLatin1Char('n'));
    // Prompts and warnings alternate: two rejected names, each followed by a warning, then one
    // that is accepted. That makes five dialogs, with the prompts at 0, 2 and 4 and the warnings
    // at 1 and 3.
    boxes.answerInput(tooLong)
        .answer(Answer::OK)
        .answerInput(QStringLiteral("rOCK"))
        .answer(Answer::OK)
        .answerInput(QStringLiteral("50% _off_ [live] * O'Neil?"));
    w.Command3->click();
    const auto& shown = boxes.shown();
    ASSERT_EQ(shown.size(), 5);
    EXPECT_EQ(shown[0].text, QStringLiteral("New category:"));
    EXPECT_EQ(shown[0].title, QStringLiteral("New category"));
    EXPECT_EQ(shown[0].defaultText, QString());
    EXPECT_EQ(shown[1].text, kTooLong);
    EXPECT_EQ(shown[1].icon, Icon::Exclamation);
    // The rejected text comes back whole, not cut to 250 characters, so the user can correct it
    // instead of typing it again.
    EXPECT_EQ(shown[2].defaultText, tooLong);
    EXPECT_EQ(shown[3].text, QStringLiteral("A category with this name already exists!"));
    EXPECT_EQ(shown[3].icon, Icon::Exclamation);
    EXPECT_EQ(shown[4].defaultText, QStringLiteral("rOCK"));
    // Stored exactly as typed: the wildcards, brackets and apostrophe have no special meaning. The
    // new category gets the next number, 3 after 2.
    EXPECT_EQ(stored(), (QStringList{QStringLiteral("1:Default"), QStringLiteral("2:Rock"),
                                     QStringLiteral("3:50% _off_ [live] * O'Neil?")}));
    EXPECT_EQ(selectedName(w), QStringLiteral("50% _off_ [live] * O'Neil?"));

    // Exactly 250 characters are taken; Cancel (an empty answer) changes nothing.
    boxes.answerInput(QString(250, QLatin1Char('n')));
    w.Command3->click();
    EXPECT_EQ(stored().size(), 4);
    EXPECT_EQ(selectedName(w), QString(250, QLatin1Char('n')));
    boxes.cancelInput();
    w.Command3->click();
    // Confirming an empty prompt differs from cancelling it for the user, but the result must be
    // the same: no new row and no further prompt.
    boxes.answerInput(QString());
    w.Command3->click();
    EXPECT_EQ(stored().size(), 4);
    // Still just the two warnings from the first click. An empty name ends the loop silently and
    // is not reported as an error.
    EXPECT_TRUE(boxes.messages().size() == 2);
}

TEST_F(CategoryTest, EditAllowsACaseOnlyChangeAndRefusesAnotherCategorysName)
{
    setCategories({{1, QStringLiteral("Default")}, {2, QStringLiteral("O'Brien")}, {3, QStringLiteral("Jazz")}});
    ScriptedDialogs boxes;
    frmEditCat w(nullptr);
    select(w, QStringLiteral("O'Brien"));
    // JAZZ belongs to category 3 and is refused, 251 letters are too long, and O'BRIEN differs
    // from the category's own name in case alone, so it is taken.
    boxes.answerInput(QStringLiteral("JAZZ"))
        .answer(Answer::OK)
        .answerInput(QString(251, QLatin1Char('o')))
        .answer(Answer::OK)
        .answerInput(QStringLiteral("O'BRIEN"));
    w.Command1->click();
    const auto& shown = boxes.shown();
    ASSERT_EQ(shown.size(), 5);
    EXPECT_EQ(shown[0].text, QStringLiteral("Edit category \"O'Brien\":"));
    EXPECT_EQ(shown[0].title, QStringLiteral("Edit category"));
    EXPECT_EQ(shown[0].defaultText, QStringLiteral("O'Brien"));
    EXPECT_EQ(shown[1].text, QStringLiteral("This category already exist!"));
    EXPECT_EQ(shown[1].icon, Icon::Exclamation);
    EXPECT_EQ(shown[2].defaultText, QStringLiteral("JAZZ"));
    EXPECT_EQ(shown[2].text, QStringLiteral("Edit category \"O'Brien\":")) << "the prompt keeps the old name";
    EXPECT_EQ(shown[3].text, kTooLong);
    EXPECT_EQ(stored(), (QStringList{QStringLiteral("1:Default"), QStringLiteral("2:O'BRIEN"), QStringLiteral("3:Jazz")}));
    EXPECT_EQ(selectedName(w), QStringLiteral("O'BRIEN"));

    // Cancel leaves the name; with nothing selected Edit and Delete do nothing.
    boxes.cancelInput();
    w.Command1->click();
    EXPECT_EQ(stored().value(1), QStringLiteral("2:O'BRIEN"));
    // Clearing the selection does not reset the list's current row. The commands must therefore
    // look at the selection; going by the current row they would still act on O'BRIEN.
    w.List1->clearSelection();
    w.Command1->click();
    w.Command2->click();
    // Five dialogs from the first edit and one cancelled prompt make six, so neither click without
    // a selection opened anything.
    EXPECT_EQ(boxes.shown().size(), 6);

    // A category deleted behind the window's back is not brought back.
    select(w, QStringLiteral("Jazz"));
    // The window still lists Jazz, but its row is gone. The rename must be an update by number
    // that finds no row, not an insert, or Swing would appear as a new category.
    db().exec(QStringLiteral("DELETE FROM CATEGORIES WHERE CatID = 3"));
    boxes.answerInput(QStringLiteral("Swing"));
    w.Command1->click();
    EXPECT_EQ(stored(), (QStringList{QStringLiteral("1:Default"), QStringLiteral("2:O'BRIEN")}));
}

TEST_F(CategoryTest, AReadOnlyCatalogueIsListedWithOnlyCloseEnabled)
{
    setCategories({{1, QStringLiteral("Default")}, {2, QStringLiteral("Rock")}});
    ASSERT_TRUE(QFile::setPermissions(path_, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    // Asserted as a precondition: on a writable catalogue the direct calls further down would open
    // real prompts, and the test would prove nothing.
    ASSERT_TRUE(Globals::IsDatabaseReadOnly());
    ScriptedDialogs boxes; // no box may open
    {
        // The inner block destroys the window before the count of open dialogs is checked again
        // below it.
        frmEditCat w(nullptr);
        EXPECT_EQ(entries(w.List1), (QStringList{QStringLiteral("Default"), QStringLiteral("Rock")}));
        EXPECT_FALSE(w.Command3->isEnabled());
        EXPECT_FALSE(w.Command1->isEnabled());
        EXPECT_FALSE(w.Command2->isEnabled());
        EXPECT_FALSE(w.Command5->isEnabled());
        EXPECT_TRUE(w.Command4->isEnabled());
        // Even called directly, the commands change nothing.
        select(w, QStringLiteral("Rock"));
        // click() does nothing on a disabled button, so the handlers are called directly. Each has
        // to check for the read-only catalogue itself and must not rely on its button being
        // disabled.
        w.Command1_Click();
        w.Command2_Click();
        w.Command3_Click();
        w.Command5_Click();
        EXPECT_EQ(Globals::OpenDialogCount, 1);
    }
    EXPECT_EQ(Globals::OpenDialogCount, 0);
    EXPECT_TRUE(boxes.shown().isEmpty());
    EXPECT_EQ(stored().size(), 2);
    // Gives the owner write access again, so the read-only state does not outlast the test.
    QFile::setPermissions(path_, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

TEST_F(CategoryTest, EditorKeysAndAListThatCannotBeRead)
{
    setCategories({{1, QStringLiteral("Default")}});
    int helps = 0;
    // Replaces the global help hook with a counter, so that F1 can be checked without opening any
    // help.
    Globals::ShowHelp = [&] { ++helps; };
    {
        frmEditCat w(nullptr);
        // The window has to be shown first, otherwise the visibility checks below would say
        // nothing about Esc or Close.
        w.show();
        EXPECT_EQ(w.Command5->text(), QStringLiteral("Get from DB..."));
        EXPECT_EQ(w.Command5->toolTip(), QStringLiteral("Get list of categories from another database."));
        // A plain QDialog rejects itself on Esc and disappears. The editor must swallow the key,
        // and staying visible shows that it does.
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&w, &esc);
        EXPECT_TRUE(w.isVisible()) << "Esc is not bound";
        QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        QApplication::sendEvent(&w, &f1);
        EXPECT_EQ(helps, 1);
        w.Command4->click();
        EXPECT_FALSE(w.isVisible());
        EXPECT_EQ(Globals::OpenDialogCount, 0) << "Close unloads";
    }
    // The count already fell to 0 when Close was clicked, while the window object still existed.
    // Its destructor must not count down a second time.
    EXPECT_EQ(Globals::OpenDialogCount, 0);

    // With the table renamed the connection still works but reading the categories fails. The
    // constructor itself reports that, so the answer is scripted before the window is created.
    db().exec(QStringLiteral("ALTER TABLE CATEGORIES RENAME TO OLDCATEGORIES"));
    ScriptedDialogs boxes;
    boxes.answer(Answer::OK);
    frmEditCat w(nullptr);
    ASSERT_EQ(boxes.messages().size(), 1);
    EXPECT_TRUE(boxes.messages()[0].contains(QStringLiteral("\nCode: -"))) << boxes.messages()[0].toStdString();
    EXPECT_EQ(boxes.shown()[0].icon, Icon::Exclamation);
    // A failed read leaves an empty but usable window; the error does not escape from the
    // constructor.
    EXPECT_EQ(w.List1->count(), 0);
}

// --- the import -----------------------------------------------------------------------

namespace {

// Adds a second catalogue file to import from. The scripted dialogs are a member here, so their
// messages pile up through a test and later checks use last(), mid() or a running count.
class ImportTest : public CategoryTest {
protected:
    void SetUp() override
    {
        CategoryTest::SetUp();
        setCategories({{1, QStringLiteral("Default")}, {2, QStringLiteral("Rock")}, {3, QStringLiteral("Jazz")}});
        // Each row serves a rule: 1 is the source's default, ROCK already exists in other case,
        // R_ck and J% would match Rock and Jazz as patterns, Blues occurs twice, and rows 8 and 9
        // lie exactly at the limit and one over it.
        source = sourceCatalogue(QStringLiteral("other.kvr"),
                                 {{1, QStringLiteral("Their default")},
                                  {2, QStringLiteral("ROCK")},
                                  {3, QStringLiteral("R_ck")},
                                  {4, QStringLiteral("J%")},
                                  {5, QStringLiteral("O'Brien")},
                                  {6, QStringLiteral("Blues")},
                                  {7, QStringLiteral("Blues")},
                                  {8, QString(250, QLatin1Char('a'))},
                                  {9, QString(251, QLatin1Char('b'))},
                                  {10, QStringLiteral("[Live]")}});
    }

    // Writes the rows straight into a new file, past all name checks, so a source can hold what
    // the import must refuse, such as a name of 251 letters. Returns the path for browse().
    QString sourceCatalogue(const QString& name, const QList<std::pair<int, QString>>& list)
    {
        const QString file = catalogtest::newCatalogue(dir_, name);
        auto c = catalogue::ConnectCatalog(file, QString());
        c->exec(QStringLiteral("DELETE FROM CATEGORIES"));
        for (const auto& [id, text] : list)
            c->prepare(QStringLiteral("INSERT INTO CATEGORIES (CatID, CATEGORY) VALUES (?, ?)")).bindAll(id, text).run();
        return file;
    }

    // Browse to the file; the file dialog is answered with it, and the message
    // boxes that follow with OK.
    void browse(frmAddCatFromDB& w, const QString& file, int boxesAfter = 0)
    {
        // An empty path stands for a cancelled file dialog. The file answer is queued before the
        // box answers because the boxes open after the file is chosen; password dialogs are not
        // covered and need a ModalScript.
        boxes.answerFile(file);
        for (int i = 0; i < boxesAfter; ++i)
            boxes.answer(Answer::OK);
        w.Command1->click();
    }

    static QStringList sourceNames()
    {
        // Nine of the ten source rows, in the order the list shows them. The overlong name and the
        // second Blues are listed as well: they are sorted out when importing, not when listing.
        return {QStringLiteral("[Live]"),          QString(250, QLatin1Char('a')), QString(251, QLatin1Char('b')),
                QStringLiteral("Blues"),           QStringLiteral("Blues"),        QStringLiteral("J%"),
                QStringLiteral("O'Brien"),         QStringLiteral("R_ck"),         QStringLiteral("ROCK")};
    }

    ScriptedDialogs boxes;
    QString source;
};

} // namespace

TEST_F(ImportTest, PlainSourceListsAllButItsDefaultAndImportsWhatIsNew)
{
    frmAddCatFromDB w(nullptr);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Import categories from existing db"));
    EXPECT_EQ(Globals::OpenDialogCount, 1);
    EXPECT_TRUE(w.Text1->isReadOnly());
    EXPECT_EQ(w.Label3->text(), QStringLiteral("Note: Only categories that doesn't already exist, will be imported."));

    // Import before a file is open, then with nothing selected.
    boxes.answer(Answer::OK);
    // In this window Command1 browses, Command2[0] selects all, Command2[1] selects none, Command3
    // imports and Command4 cancels.
    w.Command3->click();
    // Set before browsing, since the file dialog is expected to start in this folder.
    Globals::LastDir = dir_.path();
    browse(w, source);
    const ScriptedDialogs::Shown fileDialog = boxes.shown().last();
    EXPECT_EQ(fileDialog.kind, ScriptedDialogs::Kind::File);
    EXPECT_EQ(fileDialog.file.filter, QStringLiteral("Tarnell Database (*.kvr)|*.kvr"));
    EXPECT_EQ(fileDialog.file.title, QStringLiteral("Open database:"));
    EXPECT_EQ(fileDialog.file.initialDir, dir_.path());
    EXPECT_EQ(fileDialog.file.filterIndex, 1);
    EXPECT_FALSE(fileDialog.file.save);
    EXPECT_EQ(w.Text1->text(), source);
    EXPECT_EQ(entries(w.List1), sourceNames()) << "by name, their default left out";
    boxes.answer(Answer::OK);
    w.Command3->click();
    EXPECT_EQ(boxes.messages(),
              (QStringList{QStringLiteral("Please open the database you want to import from first."),
                           QStringLiteral("Please select one or more categories to import, then click on Import.")}));

    // Select all, then none, then all again.
    w.Command2[0]->click();
    EXPECT_EQ(w.List1->selectedItems().size(), 9);
    w.Command2[1]->click();
    EXPECT_TRUE(w.List1->selectedItems().isEmpty());
    w.Command2[0]->click();
    // Shown before the import, so that the later check for a hidden window means something.
    w.show();
    boxes.answer(Answer::OK).answer(Answer::OK);
    w.Command3->click();
    // The first two messages come from the failed attempts above. Of the nine names selected one
    // is too long, ROCK exists, and the second Blues exists once the first is in, which leaves 9 -
    // 1 - 1 - 1 = 6.
    EXPECT_EQ(boxes.messages().mid(2),
              (QStringList{QStringLiteral("1 of the selected categories are longer than 250 characters and were not "
                                          "imported."),
                           QStringLiteral("6 categories was imported.")}));
    EXPECT_EQ(boxes.shown().last().icon, Icon::Information);
    EXPECT_FALSE(w.isVisible()) << "a successful import closes the window";
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(Globals::OpenDialogCount, 0);
    // ROCK is Rock in other letters; R_ck and J% are no patterns; Blues once.
    EXPECT_EQ(stored(), (QStringList{QStringLiteral("1:Default"), QStringLiteral("2:Rock"), QStringLiteral("3:Jazz"),
                                     QStringLiteral("4:[Live]"), QStringLiteral("5:") + QString(250, QLatin1Char('a')),
                                     QStringLiteral("6:Blues"), QStringLiteral("7:J%"), QStringLiteral("8:O'Brien"),
                                     QStringLiteral("9:R_ck")}));
}

TEST_F(ImportTest, NothingNewKeepsTheWindowOpenAndOnlyItsEndingsAreAccepted)
{
    frmAddCatFromDB w(nullptr);
    w.show();
    browse(w, source);
    // Only names the catalogue has, in other letter case.
    for (const QString& name : {QStringLiteral("ROCK")}) {
        w.List1->item(rowOf(w.List1, name))->setSelected(true);
    }
    boxes.answer(Answer::OK);
    w.Command3->click();
    EXPECT_EQ(boxes.messages().last(),
              QStringLiteral("All the selected categories already exist in current database.\nNone was imported."));
    EXPECT_EQ(boxes.shown().last().icon, Icon::Exclamation);
    EXPECT_TRUE(w.isVisible());

    // Too long and existing only: told once, nothing imported, still open.
    w.List1->item(rowOf(w.List1, QString(251, QLatin1Char('b'))))->setSelected(true);
    boxes.answer(Answer::OK);
    w.Command3->click();
    EXPECT_EQ(boxes.messages().last(),
              QStringLiteral("1 of the selected categories are longer than 250 characters and were not imported.\n"
                             "None was imported."));
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(stored().size(), 3);

    // Another ending is refused before anything is opened; path and list stay.
    const int listed = w.List1->count();
    // The name contains .kvr but does not end in it, and no such file exists. The refusal must
    // come from the ending alone.
    browse(w, dir_.filePath(QStringLiteral("other.kvr.txt")), 1);
    EXPECT_EQ(boxes.messages().last(), QStringLiteral("Invalid database format."));
    EXPECT_EQ(w.Text1->text(), source);
    EXPECT_EQ(w.List1->count(), listed);
    // A cancelled file dialog changes nothing either.
    browse(w, QString());
    EXPECT_EQ(w.Text1->text(), source);

    // ".MDB" in any letter case is a catalogue like ".kvr".
    const QString mdb = dir_.filePath(QStringLiteral("copy.MDB"));
    ASSERT_TRUE(QFile::copy(source, mdb));
    browse(w, mdb);
    EXPECT_EQ(w.Text1->text(), mdb);
    // Equal to one full listing, so browsing to a second file replaces the entries and does not
    // append to them.
    EXPECT_EQ(entries(w.List1), sourceNames());
}

TEST_F(ImportTest, ASourceWithAPasswordIsAskedForAndCancelLeavesNoSource)
{
    // Done before the window exists, so the source asks for a password from its first opening.
    ASSERT_EQ(catalogue::ChangeDBPassword(source, QString(), QStringLiteral("Secret")), QString());
    frmAddCatFromDB w(nullptr);
    // Makes a step that fills in and confirms the password dialog. The text is captured by value,
    // because the step runs later, when the dialog opens.
    const auto type = [](const QString& text) {
        return [text](QDialog* d) {
            auto* f = qobject_cast<frmPassword*>(d);
            ASSERT_NE(f, nullptr) << d->windowTitle().toStdString();
            f->Text1->setText(text);
            f->cmdOK->click();
        };
    };
    {
        catalogtest::ModalScript script;
        // Passwords are case sensitive: secret is refused with one box, for which browse() queues
        // a single OK, and the second dialog then accepts Secret.
        script.then(type(QStringLiteral("secret"))).then(type(QStringLiteral("Secret")));
        browse(w, source, 1);
    }
    EXPECT_EQ(boxes.messages(), QStringList{QStringLiteral("Not a valid password.\nCode -2147217843")})
        << "the first dialog comes without a message";
    EXPECT_EQ(entries(w.List1), sourceNames());
    // Entering the source's password must leave no trace in the globals that belong to the open
    // catalogue.
    EXPECT_TRUE(Globals::EnteredPassword.isEmpty());
    EXPECT_TRUE(Globals::PasswordOption.isEmpty()) << "the open catalogue's password is untouched";

    // Browsing again starts with the default password; Cancel leaves no source.
    {
        catalogtest::ModalScript script;
        script.then([](QDialog* d) { static_cast<frmPassword*>(d)->cmdCancel->click(); });
        browse(w, source);
    }
    EXPECT_EQ(boxes.messages().size(), 1);
    // Cancelling the password clears the path and the list of the earlier successful opening. A
    // cancelled file dialog or a wrong ending, by contrast, leaves both as they were.
    EXPECT_EQ(w.Text1->text(), QString());
    EXPECT_EQ(w.List1->count(), 0);
    boxes.answer(Answer::OK);
    w.Command3->click();
    EXPECT_EQ(boxes.messages().last(), QStringLiteral("Please open the database you want to import from first."));
}

TEST_F(ImportTest, AFileThatIsNoCatalogueIsToldOnceAndListsNothing)
{
    // The ending is right and the content is not, so the file passes the check of its name and
    // fails when it is opened.
    QFile text(dir_.filePath(QStringLiteral("notes.kvr")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("shopping list\n");
    text.close();
    frmAddCatFromDB w(nullptr);
    browse(w, source);
    // The list must be filled first, otherwise finding it empty after the failed opening would not
    // show that it was cleared.
    ASSERT_GT(w.List1->count(), 0);
    {
        catalogtest::ModalScript script; // no password dialog
        browse(w, text.fileName(), 1);
    }
    EXPECT_EQ(boxes.messages(), QStringList{QStringLiteral("Unrecognized database format '") + text.fileName()
                                            + QStringLiteral("'.\nCode:-2147467259")});
    EXPECT_EQ(boxes.shown().last().icon, Icon::None);
    EXPECT_EQ(w.Text1->text(), text.fileName()) << "the path stays";
    EXPECT_EQ(w.List1->count(), 0);

    // A database without categories opens but lists nothing, and says why.
    const QString bare = dir_.filePath(QStringLiteral("bare.kvr"));
    {
        // The block ends the connection before the window opens the same file. The file is a valid
        // database, so the failure comes from reading CATEGORIES, not from opening.
        db::Connection c;
        c.create(bare);
        c.exec(QStringLiteral("CREATE TABLE Other (x)"));
    }
    browse(w, bare, 1);
    EXPECT_TRUE(boxes.messages().last().contains(QStringLiteral("\nCode: -")));
    EXPECT_EQ(boxes.shown().last().icon, Icon::Exclamation);
    EXPECT_EQ(w.List1->count(), 0);
    EXPECT_EQ(w.Text1->text(), bare);
}

TEST_F(ImportTest, GetFromDbImportsAndTheEditorListsTheNewCategories)
{
    frmEditCat editor(nullptr);
    EXPECT_EQ(entries(editor.List1), (QStringList{QStringLiteral("Default"), QStringLiteral("Jazz"), QStringLiteral("Rock")}));
    int countSeen = 0;
    {
        catalogtest::ModalScript script;
        // The click on Command5 does not return until the import window closes, so everything done
        // in that window has to be scripted beforehand and runs inside the click.
        script.then([&](QDialog* d) {
            auto* w = qobject_cast<frmAddCatFromDB*>(d);
            ASSERT_NE(w, nullptr) << d->windowTitle().toStdString();
            // Read while both windows are open; after the click the editor alone is counted again.
            countSeen = Globals::OpenDialogCount;
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(w, &esc);
            EXPECT_TRUE(w->isVisible()) << "Esc is not bound";
            browse(*w, source);
            w->List1->item(rowOf(w->List1, QStringLiteral("O'Brien")))->setSelected(true);
            w->List1->item(rowOf(w->List1, QStringLiteral("[Live]")))->setSelected(true);
            boxes.answer(Answer::OK);
            w->Command3->click();
        });
        editor.Command5->click();
    }
    EXPECT_EQ(countSeen, 2) << "both windows count as open dialogs";
    EXPECT_EQ(boxes.messages(), QStringList{QStringLiteral("2 categories was imported.")});
    // The editor refills its list after the import, with the new names sorted in among the old
    // ones.
    EXPECT_EQ(entries(editor.List1), (QStringList{QStringLiteral("[Live]"), QStringLiteral("Default"),
                                                  QStringLiteral("Jazz"), QStringLiteral("O'Brien"),
                                                  QStringLiteral("Rock")}));

    // Cancel imports nothing.
    {
        catalogtest::ModalScript script;
        script.then([](QDialog* d) { static_cast<frmAddCatFromDB*>(d)->Command4->click(); });
        editor.Command5->click();
    }
    // Three categories from the start and two imported; the cancelled window added none.
    EXPECT_EQ(stored().size(), 5);
    EXPECT_EQ(Globals::OpenDialogCount, 1);
}

TEST_F(ImportTest, ImportCountsAndAFailureKeepTheRowsAlreadyAdded)
{
    // The counts are filled through a reference while the import runs, so they can still be read
    // when it ends in an exception.
    categories::ImportCounts counts;
    // New goes in as number 4; NEW then meets the row just added and jazz meets Jazz, so two count
    // as existing; the long one counts as too long; Ne_ goes in as 5, since its underscore does
    // not match New.
    categories::importNames(db(), {QStringLiteral("New"), QStringLiteral("NEW"), QStringLiteral("jazz"),
                                   QString(251, QLatin1Char('x')), QStringLiteral("Ne_")},
                            counts);
    EXPECT_EQ(counts.imported, 2);
    EXPECT_EQ(counts.existing, 2);
    EXPECT_EQ(counts.tooLong, 1);
    EXPECT_EQ(stored().mid(3), (QStringList{QStringLiteral("4:New"), QStringLiteral("5:Ne_")}));

    // The catalogue refuses the second row: the first stays, the counts say so.
    db().exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON CATEGORIES WHEN NEW.CATEGORY = 'Bad' "
                             "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    categories::ImportCounts partial;
    // Good is stored as number 6, Bad throws, and Later is not reached. The rows are not undone
    // together, so the count must match what really stayed.
    EXPECT_THROW(categories::importNames(db(), {QStringLiteral("Good"), QStringLiteral("Bad"), QStringLiteral("Later")},
                                         partial),
                 Error);
    EXPECT_EQ(partial.imported, 1);
    EXPECT_EQ(stored().last(), QStringLiteral("6:Good"));

    // Through the window the failure is shown with "Code: ".
    frmAddCatFromDB w(nullptr);
    // The trigger is still in place, so the same refusal now comes up through the window. The
    // source has no category 1, and its single entry is offered.
    const QString bad = sourceCatalogue(QStringLiteral("bad.kvr"), {{2, QStringLiteral("Bad")}});
    browse(w, bad);
    w.Command2[0]->click();
    boxes.answer(Answer::OK);
    w.Command3->click();
    ASSERT_EQ(boxes.messages().size(), 1);
    EXPECT_TRUE(boxes.messages()[0].startsWith(QStringLiteral("refused\nCode: "))) << boxes.messages()[0].toStdString();
    EXPECT_EQ(boxes.shown().last().icon, Icon::Exclamation);
}

TEST_F(ImportTest, EveryCategoryListAndBoxSortsInTheLocalesOrder)
{
    const QList<std::pair<int, QString>> names = {
        {1, QStringLiteral("Default")}, {2, QStringLiteral("Zebra")},  {3, QStringLiteral("Ärger")},
        {4, QStringLiteral("Émile")},   {5, QStringLiteral("Oase")},   {6, QStringLiteral("Ölfeld")},
        {7, QStringLiteral("apple")}};
    // Accented letters with their letters, case ignored: never after Z.
    const QStringList inOrder = {QStringLiteral("apple"), QStringLiteral("Ärger"), QStringLiteral("Default"),
                                 QStringLiteral("Émile"), QStringLiteral("Oase"),  QStringLiteral("Ölfeld"),
                                 QStringLiteral("Zebra")};
    setCategories(names);
    {
        frmEditCat editor(nullptr);
        // Joined into one string, so a failure prints both orders in full and the misplaced name
        // can be seen.
        EXPECT_EQ(entries(editor.List1).join(QLatin1Char('|')).toStdString(), inOrder.join(QLatin1Char('|')).toStdString());
    }
    {
        frmAddCatFromDB w(nullptr);
        browse(w, sourceCatalogue(QStringLiteral("accents.kvr"), names));
        QStringList offered = inOrder;
        // Default is left out for its number 1 in the source, not for its name.
        offered.removeOne(QStringLiteral("Default")); // the source's default category
        EXPECT_EQ(entries(w.List1).join(QLatin1Char('|')).toStdString(), offered.join(QLatin1Char('|')).toStdString());
    }
    {
        addDisk(7, 500, QStringLiteral("Disk"));
        // Set before the window is created, because the details shown are those of the disk with
        // this serial.
        Globals::CurrentDiskSerial = 500;
        frmDiskInfo details(nullptr);
        QStringList box;
        for (int i = 0; i < details.Combo1->count(); ++i)
            box << details.Combo1->itemText(i);
        EXPECT_EQ(box.join(QLatin1Char('|')).toStdString(), inOrder.join(QLatin1Char('|')).toStdString());
        EXPECT_EQ(details.Text2->text(), QStringLiteral("Default")) << "the disk's own category is shown";
    }
}

TEST_F(ImportTest, EmptyAndBlankNamesAreNeitherOfferedNorImportedNorTyped)
{
    // Row 2 is empty and rows 3, 4 and 6 hold nothing but blanks: spaces, a tab and a no-break
    // space. Swing is the one name that may be offered.
    const QString blanks = sourceCatalogue(QStringLiteral("blanks.kvr"), {{1, QStringLiteral("Their default")},
                                                                         {2, QString()},
                                                                         {3, QStringLiteral("   ")},
                                                                         {4, QStringLiteral("\t")},
                                                                         {5, QStringLiteral("Swing")},
                                                                         {6, QString::fromUtf8("\u00a0")}});
    // Row 7 is added without giving any name, which the helper's list of texts does not do.
    catalogue::ConnectCatalog(blanks, QString())->exec(QStringLiteral("INSERT INTO CATEGORIES (CatID) VALUES (7)"));
    frmAddCatFromDB w(nullptr);
    browse(w, blanks);
    EXPECT_EQ(entries(w.List1).join(QLatin1Char('|')).toStdString(), "Swing");
    w.Command2[0]->click();
    boxes.answer(Answer::OK);
    w.Command3->click();
    EXPECT_EQ(boxes.messages().join(QLatin1Char('|')).toStdString(), "1 categories was imported.");
    EXPECT_EQ(stored().join(QLatin1Char('|')).toStdString(), "1:Default|2:Rock|3:Jazz|4:Swing");

    // Names handed to the import directly are passed over the same way.
    categories::ImportCounts counts;
    // Called without the window, so the import has to pass over blank names itself and not rely on
    // the list having left them out.
    categories::importNames(db(), {QString(), QStringLiteral("  "), QStringLiteral("\n"), QStringLiteral("Blues")},
                            counts);
    EXPECT_EQ(counts.imported, 1);
    // Default, Rock, Jazz and Swing were there, and Blues is the fifth.
    EXPECT_EQ(stored().size(), 5);

    // The editor refuses them too: a blank entry is like an empty one.
    EXPECT_EQ(categories::checkNewName(db(), QStringLiteral("   ")), NameProblem::Empty);
    EXPECT_EQ(categories::checkRename(db(), QStringLiteral("Rock"), QStringLiteral(" \t ")), NameProblem::Empty);
    frmEditCat editor(nullptr);
    // No warning is scripted after this answer: a prompt filled with spaces ends like a cancelled
    // one, and the table keeps its five rows.
    boxes.answerInput(QStringLiteral("   "));
    editor.Command3->click();
    EXPECT_EQ(stored().size(), 5);
}
