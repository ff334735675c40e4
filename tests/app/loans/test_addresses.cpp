// The address book and the loaner editor, driven as a user would: scripted
// answers to every box, the editor acted on as it opens.

#include "tests/app/loans/loanstest.h"

#include "app/loans/frmaddresses.h"
#include "app/loans/loans.h"
#include "platform/db/database.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace loanstest;
using catalogtest::ModalScript;

namespace {

class AddressBook : public LoansTest {
protected:
    QStringList lines(const frmAddresses& book) const
    {
        QStringList l;
        for (int i = 0; i < book.List1->count(); ++i)
            l << book.List1->item(i)->text();
        return l;
    }
    QString selected(const frmAddresses& book) const
    {
        const QList<QListWidgetItem*> s = book.List1->selectedItems();
        return s.isEmpty() ? QString() : s.front()->text();
    }
    void select(frmAddresses& book, const QString& line)
    {
        const QList<QListWidgetItem*> found = book.List1->findItems(line, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << line.toStdString();
        book.List1->setCurrentItem(found.front());
    }
};

// Acts on the editor as it opens (any other window is closed).
ModalScript::Action editor(std::function<void(frmEditAddress*)> act)
{
    return [act = std::move(act)](QDialog* d) {
        auto* e = qobject_cast<frmEditAddress*>(d);
        EXPECT_NE(e, nullptr) << d->windowTitle().toStdString();
        if (!e) {
            d->done(QDialog::Rejected);
            return;
        }
        act(e);
    };
}

TEST_F(AddressBook, LoanersAreAddedEditedAndRemovedButNotWhileADiskIsLentToThem)
{
    addDisk(1, QStringLiteral("One"));
    MainState::AppName = QStringLiteral("Tarnell");
    ScriptedDialogs script;
    ModalScript modal;
    frmAddresses book(nullptr);
    EXPECT_EQ(book.windowTitle(), QStringLiteral("Loaners"));
    EXPECT_EQ(Globals::OpenDialogCount, 1);
    EXPECT_EQ(book.List1->count(), 0);
    book.Command3_Click(); // without a line: nothing
    book.Command2_Click();

    // Add: a new loaner; the caption follows the two name boxes.
    modal.then(editor([](frmEditAddress* e) {
        EXPECT_EQ(e->windowTitle(), QStringLiteral("New loaner"));
        EXPECT_EQ(Globals::OpenDialogCount, 2);
        e->Text1[1]->setText(QStringLiteral("O'Brien"));
        EXPECT_EQ(e->windowTitle(), QStringLiteral(" O'Brien"));
        e->Text1[0]->setText(QStringLiteral("Ann"));
        EXPECT_EQ(e->windowTitle(), QStringLiteral("Ann O'Brien"));
        e->Text1[5]->setText(QStringLiteral("Cork"));
        e->Command2->click();
    }));
    book.Command1->click();
    EXPECT_EQ(lines(book), QStringList{QStringLiteral("Ann O'Brien")});
    EXPECT_EQ(selected(book), QString()) << "no line is selected after Add";
    EXPECT_EQ(value(QStringLiteral("SELECT CITY FROM ADDRESSES")).toString(), QStringLiteral("Cork"));

    // Both names empty are refused; a last name alone is enough.
    script.answer(Answer::OK);
    modal.then(editor([](frmEditAddress* e) {
        e->Text1[3]->setText(QStringLiteral("Main Street"));
        e->Command2->click();
        EXPECT_TRUE(e->isVisible()) << "the editor stays open";
        EXPECT_EQ(e->Text1[3]->text(), QStringLiteral("Main Street"));
        e->Text1[1]->setText(QStringLiteral("Zed"));
        e->Command2->click();
    }));
    book.Command1->click();
    EXPECT_EQ(script.messages(), QStringList{QStringLiteral("You must enter ether firstname or lastname!")});
    EXPECT_EQ(lines(book), (QStringList{QStringLiteral(" Zed"), QStringLiteral("Ann O'Brien")}));

    // Edit: the edited loaner is selected again in its new place.
    select(book, QStringLiteral("Ann O'Brien"));
    modal.then(editor([](frmEditAddress* e) {
        EXPECT_EQ(e->windowTitle(), QStringLiteral("Ann O'Brien"));
        EXPECT_EQ(e->Text1[5]->text(), QStringLiteral("Cork"));
        EXPECT_FALSE(e->changed()) << "loading is no change";
        e->Text1[0]->setText(QStringLiteral("Zoe"));
        e->Command2->click();
    }));
    book.Command3->click();
    EXPECT_EQ(lines(book), (QStringList{QStringLiteral(" Zed"), QStringLiteral("Zoe O'Brien")}));
    EXPECT_EQ(selected(book), QStringLiteral("Zoe O'Brien"));

    // A double-click edits too; a loaner without a first name shows a leading blank.
    modal.then(editor([](frmEditAddress* e) {
        EXPECT_EQ(e->windowTitle(), QStringLiteral(" Zed"));
        EXPECT_EQ(e->Text1[3]->text(), QStringLiteral("Main Street"));
        e->Command1->click(); // nothing changed: no question
    }));
    select(book, QStringLiteral(" Zed"));
    emit book.List1->itemDoubleClicked(book.List1->currentItem());
    EXPECT_EQ(selected(book), QStringLiteral(" Zed"));

    // Remove: refused while a disk is lent to the loaner.
    const qint32 zoe = value(QStringLiteral("SELECT LOANERID FROM ADDRESSES WHERE FIRSTNAME = 'Zoe'")).toInt();
    lend(1, zoe);
    select(book, QStringLiteral("Zoe O'Brien"));
    script.answer(Answer::OK);
    book.Command2->click();
    EXPECT_EQ(script.messages().last(),
              QStringLiteral("You can't delete \"Zoe O'Brien\" The loaner is in use on one or more disk(s)."));
    EXPECT_EQ(script.shown().last().icon, tarnell::dialogs::Icon::Exclamation);
    EXPECT_EQ(book.List1->count(), 2);

    // Cancel keeps the loaner; OK removes it and leaves no line selected.
    select(book, QStringLiteral(" Zed"));
    script.answer(Answer::Cancel).answer(Answer::OK);
    book.Command2->click();
    EXPECT_EQ(script.messages().last(), QStringLiteral("Delete \" Zed\" ?"));
    EXPECT_EQ(book.List1->count(), 2);
    book.Command2->click();
    EXPECT_EQ(lines(book), QStringList{QStringLiteral("Zoe O'Brien")});
    EXPECT_EQ(selected(book), QString());

    // Finished loans do not keep a loaner: once the loan ended, it can go.
    ASSERT_EQ(Loans::ApplyLoan(db(), {1}, Loans::LoanChange{}, clockTime()), 1);
    select(book, QStringLiteral("Zoe O'Brien"));
    script.answer(Answer::OK);
    book.Command2->click();
    EXPECT_EQ(book.List1->count(), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM LoanerHistory")), 1) << "the history stays";
}

TEST_F(AddressBook, TheEditorAsksBeforeChangesAreLostAndKeepsThemOnCancel)
{
    const qint32 ann = addLoaner(QStringLiteral("Ann"), QStringLiteral("Lee"));
    ScriptedDialogs script;
    Globals::EditedLoanerID = ann;
    {
        frmEditAddress e(nullptr);
        e.show();
        e.Text1[6]->setText(QStringLiteral("Ireland"));
        script.answer(Answer::Cancel);
        e.Command1->click();
        EXPECT_TRUE(e.isVisible());
        EXPECT_EQ(e.Text1[6]->text(), QStringLiteral("Ireland"));
        // Esc is not bound; the title bar's close button asks the same.
        QTest::keyClick(&e, Qt::Key_Escape);
        EXPECT_TRUE(e.isVisible());
        script.answer(Answer::Cancel).answer(Answer::OK);
        EXPECT_FALSE(e.close());
        EXPECT_TRUE(e.close());
        EXPECT_EQ(script.messages(), QStringList(3, QStringLiteral("Cancel changes?")));
    }
    EXPECT_FALSE(value(QStringLiteral("SELECT COUNTRY FROM ADDRESSES")).isValid()) << "nothing was written";

    // A loaner deleted while its editor is open: "ERRRO!", nothing written, and
    // closing asks since the typed values were not stored.
    {
        frmEditAddress e(nullptr);
        e.show();
        e.Text1[6]->setText(QStringLiteral("Ireland"));
        db().exec(QStringLiteral("DELETE FROM ADDRESSES"));
        script.answer(Answer::OK).answer(Answer::OK);
        e.Command2->click();
        EXPECT_FALSE(e.isVisible());
        EXPECT_EQ(script.messages().mid(3), (QStringList{QStringLiteral("ERRRO!"), QStringLiteral("Cancel changes?")}));
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ADDRESSES")), 0);
    // Opening it for a loaner that is not there: "ERRRO!" and empty boxes.
    script.answer(Answer::OK);
    frmEditAddress e(nullptr);
    EXPECT_EQ(script.messages().last(), QStringLiteral("ERRRO!"));
    EXPECT_EQ(e.Text1[0]->text(), QString());
}

// A box holds 50 characters as the catalogue counts them (an emoji is one), a
// stored value is shown whole, and OK writes only the boxes that changed.
TEST_F(AddressBook, BoxesHoldFiftyCharactersAndOkWritesOnlyWhatChanged)
{
    const QString fifty = QStringLiteral(u"\U0001F600").repeated(50); // 100 UTF-16 units
    db().prepare(QStringLiteral("INSERT INTO ADDRESSES (FIRSTNAME, LASTNAME, CITY) VALUES (?, ?, ?)"))
        .bindAll(fifty, QStringLiteral("Lee"), fifty)
        .run();
    Globals::EditedLoanerID = qint32(db().lastInsertRowId());
    frmEditAddress e(nullptr);
    e.show();
    EXPECT_EQ(e.Text1[0]->text(), fifty);
    EXPECT_EQ(e.Text1[5]->text(), fifty);
    e.Text1[5]->end(false);
    e.Text1[5]->insert(QStringLiteral("x"));
    EXPECT_EQ(e.Text1[5]->text(), fifty) << "a full box takes nothing more";
    e.Text1[6]->insert(QStringLiteral(u"\U0001F600").repeated(49));
    e.Text1[6]->insert(QStringLiteral("x"));
    e.Text1[6]->insert(QStringLiteral("y"));
    const QString country = QStringLiteral(u"\U0001F600").repeated(49) + QLatin1Char('x');
    EXPECT_EQ(e.Text1[6]->text(), country);
    e.Text1[7]->setText(QStringLiteral("typed"));
    e.Text1[7]->clear(); // back as it was: no change

    // Another program changes the phone meanwhile; OK leaves it.
    db().exec(QStringLiteral("UPDATE ADDRESSES SET PHONE = '555 1234', LASTNAME = 'Li'"));
    e.Command2->click();
    EXPECT_FALSE(e.isVisible());
    tarnell::db::Statement s =
        db().prepare(QStringLiteral("SELECT FIRSTNAME, LASTNAME, CITY, COUNTRY, PHONE FROM ADDRESSES"));
    ASSERT_TRUE(s.step());
    EXPECT_EQ(s.text(0), fifty);
    EXPECT_EQ(s.text(1), QStringLiteral("Li"));
    EXPECT_EQ(s.text(2), fifty);
    EXPECT_EQ(s.text(3), country);
    EXPECT_EQ(s.text(4), QStringLiteral("555 1234"));
}

// A paste that would take a box past 50 characters is cut to fit, whole
// characters (an emoji is one) at a time, around the text already there and in
// place of a selection; a longer text the program sets stays whole and bounds
// what a paste in it may make.
TEST_F(AddressBook, APasteIsCutToFitTheBox)
{
    const QString emoji = QStringLiteral(u"\U0001F600");
    const QString digits = QStringLiteral("0123456789");
    const QString sixty = digits.repeated(6);
    const struct {
        QString before;
        int cursor;
        int selected; // characters selected from the cursor on
        QString pasted;
        QString after;
    } cases[] = {
        {QString(), 0, 0, sixty, sixty.left(50)},
        {QStringLiteral("abc"), 1, 0, sixty, QStringLiteral("a") + sixty.left(47) + QStringLiteral("bc")},
        {emoji.repeated(48), 96, 0, QStringLiteral("xy") + emoji + QStringLiteral("z"),
         emoji.repeated(48) + QStringLiteral("xy")},
        {sixty.left(49), 49, 0, emoji + emoji, sixty.left(49) + emoji},
        {emoji.repeated(49), 0, 0, QStringLiteral("a") + emoji, QStringLiteral("a") + emoji.repeated(49)},
        {digits.repeated(5), 5, 10, QStringLiteral("abcdefghijklmnopqrst"),
         digits.left(5) + QStringLiteral("abcdefghij") + digits.repeated(4).mid(5)},
        {digits.repeated(5), 50, 0, QStringLiteral("x"), digits.repeated(5)},
        {QStringLiteral("aa"), 1, 0, QStringLiteral("a").repeated(60), QStringLiteral("a").repeated(50)},
    };
    Globals::EditedLoanerID = -1;
    frmEditAddress e(nullptr);
    e.show();
    QLineEdit* box = e.Text1[2];
    for (const auto& c : cases) {
        box->setText(c.before);
        box->setSelection(c.cursor, c.selected);
        if (!c.selected)
            box->setCursorPosition(c.cursor);
        QGuiApplication::clipboard()->setText(c.pasted);
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(box->text().toStdString(), c.after.toStdString()) << c.before.toStdString() << " + " << c.pasted.toStdString();
        EXPECT_EQ(box->cursorPosition(), c.after.size() - (c.before.size() - c.cursor - c.selected))
            << "the cursor stands after what was pasted";
    }

    // A key in a full box changes nothing: no change is told (the window would
    // then ask about changes nobody made) and what was typed before can be undone.
    box->setText(QString());
    QTest::keyClicks(box, digits.repeated(5));
    QSignalSpy changed(box, &QLineEdit::textChanged);
    QTest::keyClick(box, Qt::Key_X);
    EXPECT_EQ(box->text(), digits.repeated(5));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(box->isUndoAvailable());
    EXPECT_TRUE(box->isModified());

    // Set by the program, a longer text stays whole; a paste in place of part
    // of it may give it back its length, not more.
    box->setText(sixty);
    EXPECT_EQ(box->text(), sixty);
    box->setSelection(10, 5);
    QGuiApplication::clipboard()->setText(QStringLiteral("abcdefgh"));
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(box->text().toStdString(), (sixty.left(10) + QStringLiteral("abcde") + sixty.mid(15)).toStdString());
}

TEST_F(AddressBook, AReadOnlyCatalogueOnlyShowsItsLoaners)
{
    addLoaner(QStringLiteral("Ann"), QStringLiteral("Lee"));
    makeReadOnly();
    ScriptedDialogs script;
    ModalScript modal;
    frmAddresses book(nullptr);
    EXPECT_FALSE(book.Command1->isEnabled());
    EXPECT_FALSE(book.Command2->isEnabled());
    EXPECT_FALSE(book.Command5->isEnabled());
    EXPECT_EQ(book.Command3->text(), QStringLiteral("View"));
    book.Command1_Click(); // refused by the command too
    book.Command5_Click();
    book.List1->setCurrentRow(0);
    book.Command2_Click();
    modal.then(editor([](frmEditAddress* e) {
        EXPECT_FALSE(e->Command2->isEnabled());
        for (QLineEdit* box : e->Text1)
            EXPECT_TRUE(box->isReadOnly());
        EXPECT_EQ(e->Text1[1]->text(), QStringLiteral("Lee"));
        e->Command1->click();
    }));
    book.Command3->click();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ADDRESSES")), 1);
}

TEST_F(AddressBook, KeysAndFailuresOfTheList)
{
    int help = 0;
    Globals::ShowHelp = [&] { ++help; };
    ScriptedDialogs script;
    {
        frmAddresses book(nullptr);
        book.show();
        book.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&book));
        QTest::keyClick(book.List1, Qt::Key_Escape);
        EXPECT_TRUE(book.isVisible()) << "Esc does not close the list";
        QTest::keyClick(book.List1, Qt::Key_F1);
        EXPECT_EQ(help, 1);
    }
    // A list that cannot be read says so instead of showing no loaners.
    db().exec(QStringLiteral("ALTER TABLE ADDRESSES RENAME TO ADDRESSES_GONE"));
    script.answer(Answer::OK);
    frmAddresses book(nullptr);
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown().front().icon, tarnell::dialogs::Icon::Critical);
    EXPECT_TRUE(script.messages().front().contains(QStringLiteral("ADDRESSES"))) << script.messages().front().toStdString();
}

} // namespace
