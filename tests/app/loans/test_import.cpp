// Importing loaners from another catalogue: opened read-only with the default
// password or the user's, names present in any letter case passed over, and
// what the window says at each step.

#include "tests/app/loans/loanstest.h"

#include "app/catalogue/frmpassword.h"
#include "app/catalogue/passwords.h"
#include "app/loans/frmimportloaners.h"
#include "platform/db/catalogfile.h"
#include "platform/db/database.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

using namespace loanstest;
using catalogtest::ModalScript;

namespace {

class ImportLoaners : public LoansTest {
protected:
    void SetUp() override
    {
        LoansTest::SetUp();
        Globals::LastDir = dir.path();
        addLoaner(QStringLiteral("Ann"), QStringLiteral("O'Brien"));
        addLoaner(QStringLiteral("Bob"));
        source = catalogtest::newCatalogue(dir, QStringLiteral("friends.kvr"));
        auto c = tarnell::catalogue::ConnectCatalog(source, QString());
        const auto add = [&](const QVariant& first, const QVariant& last, const QVariant& phone = QVariant()) {
            c->prepare(QStringLiteral("INSERT INTO ADDRESSES (FIRSTNAME, LASTNAME, PHONE) VALUES (?, ?, ?)"))
                .bindAll(first, last, phone)
                .run();
        };
        add(QStringLiteral("ANN"), QStringLiteral("o'brien"));  // present, in other letters
        add(QStringLiteral("Bob"), QStringLiteral(""));         // present: "" matches a missing last name
        add(QStringLiteral("Cy"), QStringLiteral("100%_*?"), QStringLiteral("555 1234"));
        add(QStringLiteral("Cy"), QStringLiteral("100%_*?"));   // the same name twice: imported once
        add(QStringLiteral("Dee"), QVariant());
    }
    QStringList lines(const frmImportLoaners& w) const
    {
        QStringList l;
        for (int i = 0; i < w.List1->count(); ++i)
            l << w.List1->item(i)->text();
        return l;
    }
    // Types the text into the password dialog and presses OK.
    static std::function<void(QDialog*)> type(const QString& text)
    {
        return [text](QDialog* d) {
            auto* p = qobject_cast<frmPassword*>(d);
            EXPECT_NE(p, nullptr);
            if (!p) {
                d->reject();
                return;
            }
            p->Text1->setText(text);
            p->cmdOK->click();
        };
    }
    QString source;
};

TEST_F(ImportLoaners, NewNamesAreAddedOnceAndPresentOnesInAnyCaseArePassedOver)
{
    ScriptedDialogs script;
    frmImportLoaners w(nullptr);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Import loaners from existing db"));
    script.answerFile(source);
    w.Command1->click();
    const auto& request = script.shown().front().file;
    EXPECT_EQ(request.title, QStringLiteral("Open database:"));
    EXPECT_EQ(request.filter, QStringLiteral("Tarnell Database (*.kvr)|*.kvr"));
    EXPECT_EQ(request.initialDir, dir.path());
    EXPECT_FALSE(request.save);
    EXPECT_EQ(w.Text1->text(), source);
    EXPECT_EQ(lines(w), (QStringList{"ANN o'brien", "Bob ", "Cy 100%_*?", "Cy 100%_*?", "Dee "}));

    w.Command2[0]->click(); // select all
    script.answer(Answer::OK);
    w.Command3->click();
    EXPECT_EQ(script.messages(), QStringList{QStringLiteral("2 loaners was imported.")});
    EXPECT_EQ(script.shown().last().icon, tarnell::dialogs::Icon::Information);
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ADDRESSES")), 4);
    EXPECT_EQ(value(QStringLiteral("SELECT PHONE FROM ADDRESSES WHERE FIRSTNAME = 'Cy'")).toString(),
              QStringLiteral("555 1234"))
        << "the first of the two, with its other columns";
    EXPECT_FALSE(value(QStringLiteral("SELECT LASTNAME FROM ADDRESSES WHERE FIRSTNAME = 'Dee'")).isValid());
    EXPECT_FALSE(value(QStringLiteral("SELECT CITY FROM ADDRESSES WHERE FIRSTNAME = 'Cy'")).isValid())
        << "empty columns as Null";
    EXPECT_EQ(value(QStringLiteral("SELECT LOANERID FROM ADDRESSES WHERE FIRSTNAME = 'Dee'")).toInt(), 4)
        << "a number of the open catalogue";

    // The same file again adds nothing; the window stays open.
    frmImportLoaners again(nullptr);
    again.show();
    script.answerFile(source);
    again.Command1->click();
    again.List1->selectAll();
    script.answer(Answer::OK);
    again.Command3->click();
    EXPECT_EQ(script.messages().last(),
              QStringLiteral("All the selected loaners already exist in current database.\nNone was imported."));
    EXPECT_EQ(script.shown().last().icon, tarnell::dialogs::Icon::Exclamation);
    EXPECT_TRUE(again.isVisible());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ADDRESSES")), 4);
}

TEST_F(ImportLoaners, AUserPasswordIsAskedForAndTheTypedOneForgotten)
{
    ASSERT_EQ(tarnell::catalogue::ChangeDBPassword(source, QString(), QStringLiteral("Oboe")), QString());
    ScriptedDialogs script;
    ModalScript modal;
    frmImportLoaners w(nullptr);
    // No message before the first question; a wrong entry is told, then asked again.
    modal.then(type(QStringLiteral("oboe"))).then(type(QStringLiteral("Oboe")));
    script.answerFile(source).answer(Answer::OK);
    w.Command1->click();
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_TRUE(script.messages().front().endsWith(QStringLiteral("\nCode -2147217843")))
        << script.messages().front().toStdString();
    EXPECT_EQ(script.shown().last().icon, tarnell::dialogs::Icon::Exclamation);
    EXPECT_EQ(w.List1->count(), 5);
    EXPECT_TRUE(Globals::EnteredPassword.isEmpty()) << "the typed password is not kept";

    // Cancelling the password empties the path; Import then asks for a file first.
    modal.then([](QDialog* d) { d->reject(); });
    script.answerFile(source);
    w.Command1->click();
    EXPECT_EQ(w.Text1->text(), QString());
    EXPECT_EQ(w.List1->count(), 0);
    script.answer(Answer::OK);
    w.Command3->click();
    EXPECT_EQ(script.messages().last(), QStringLiteral("Please open the database you want to import from first."));
    // The file stays untouched: it was opened read-only.
    EXPECT_EQ(tarnell::db::probe(source), tarnell::db::FileKind::Encrypted);
}

TEST_F(ImportLoaners, TheDefaultPasswordTypedInIsNotToldAsRefused)
{
    ASSERT_EQ(tarnell::catalogue::ChangeDBPassword(source, QString(), QStringLiteral("Oboe")), QString());
    ScriptedDialogs script;
    ModalScript modal;
    frmImportLoaners w(nullptr);
    // The default is what was tried first: typed in, in any letter case, its
    // refusal is no error; the dialog only asks again.
    const QString builtIn = tarnell::db::defaultCatalogPassword();
    modal.then(type(builtIn)).then(type(builtIn.toUpper())).then(type(QStringLiteral("Oboe")));
    script.answerFile(source);
    w.Command1->click();
    EXPECT_EQ(modal.handled, 3);
    EXPECT_EQ(script.messages(), QStringList());
    EXPECT_EQ(w.Text1->text(), source);
    EXPECT_EQ(w.List1->count(), 5);
}

TEST_F(ImportLoaners, WrongFilesAndEmptyChoicesAreTold)
{
    ScriptedDialogs script;
    frmImportLoaners w(nullptr);
    // An ending other than .kvr or .mdb: the previous path and list stay.
    script.answerFile(source);
    w.Command1->click();
    script.answerFile(dir.filePath(QStringLiteral("notes.txt"))).answer(Answer::OK);
    w.Command1->click();
    EXPECT_EQ(script.messages().last(), QStringLiteral("Invalid database format."));
    EXPECT_EQ(w.Text1->text(), source);
    EXPECT_EQ(w.List1->count(), 5);
    // Nothing selected.
    script.answer(Answer::OK);
    w.Command3->click();
    EXPECT_EQ(script.messages().last(),
              QStringLiteral("Please select one or more loaners to import, then click on Import."));

    // A file that is no catalogue: its error in a plain box, the path kept, no list.
    const QString bogus = dir.filePath(QStringLiteral("bogus.KVR"));
    QFile f(bogus);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("a shopping list, not a catalogue\n");
    f.close();
    script.answerFile(bogus).answer(Answer::OK);
    w.Command1->click();
    EXPECT_TRUE(script.messages().last().contains(QStringLiteral("\nCode:"))) << script.messages().last().toStdString();
    EXPECT_EQ(script.shown().last().icon, tarnell::dialogs::Icon::None);
    EXPECT_EQ(w.Text1->text(), bogus);
    EXPECT_EQ(w.List1->count(), 0);

    // A catalogue whose loaners cannot be read says so.
    {
        auto c = tarnell::catalogue::ConnectCatalog(source, QString());
        c->exec(QStringLiteral("DROP TABLE ADDRESSES"));
    }
    script.answerFile(source).answer(Answer::OK);
    w.Command1->click();
    EXPECT_EQ(script.shown().last().icon, tarnell::dialogs::Icon::Critical);
    EXPECT_TRUE(script.messages().last().contains(QStringLiteral("ADDRESSES")));
    EXPECT_EQ(w.List1->count(), 0);
    // Esc is not bound; Cancel closes without writing.
    w.show();
    QTest::keyClick(w.List1, Qt::Key_Escape);
    EXPECT_TRUE(w.isVisible());
    w.Command4->click();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ADDRESSES")), 2);
}

} // namespace
