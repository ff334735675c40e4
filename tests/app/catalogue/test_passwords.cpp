// Opening with a password (the real dialogs on the offscreen platform),
// testing, telling and changing passwords.

#include "tests/app/catalogue/catalogtest.h"

#include "app/catalogue/frmpassword.h"
#include "platform/db/catalogfile.h"
#include "tests/support/scripteddialogs.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

using namespace catalogtest;
using namespace tarnell::catalogue;
using tarnell::test::ScriptedDialogs;

namespace {

// Types the text and presses Enter, as a user would.
ModalScript::Action type(const QString& text, int* openDialogsSeen = nullptr)
{
    // The lambda copies its captures, so the action can run after type() has returned; the int
    // behind openDialogsSeen has to live until the script has run. A failed ASSERT_NE leaves just
    // the lambda, without typing anything.
    return [=](QDialog* d) {
        auto* f = qobject_cast<frmPassword*>(d);
        ASSERT_NE(f, nullptr) << d->windowTitle().toStdString();
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Enter Password:"));
        EXPECT_EQ(f->Text1->echoMode(), QLineEdit::Password);
        // The flag must be false again whenever a dialog comes up, also for one that follows a
        // wrong entry confirmed with Enter.
        EXPECT_FALSE(Globals::DialogAccepted);
        if (openDialogsSeen)
            *openDialogsSeen = Globals::OpenDialogCount;
        f->Text1->setText(text);
        // sendEvent delivers the key synchronously and takes no ownership, so the event can live
        // on the stack and has been handled when the action returns.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(f->Text1, &enter);
    };
}

void pressEscape(QDialog* d)
{
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(d, &esc);
}

struct Passwords : ::testing::Test {
    // Must stay declared before path: members are initialised in order of declaration, and path is
    // built from dir.
    QTemporaryDir dir;
    QString path = newCatalogue(dir);
    // The tests write to Globals, which outlive the fixture. TearDown also runs after a failed
    // ASSERT, so one broken test does not pass its state on to the next.
    void TearDown() override { resetShared(); }
    void protect(const QString& password)
    {
        // An empty old password stands for the default one that a new catalogue opens with.
        // ChangeDBPassword returns an empty string on success and a message otherwise, so a
        // failure prints its reason here.
        ASSERT_EQ(ChangeDBPassword(path, QString(), password), QString());
    }
};

} // namespace

TEST_F(Passwords, UserPasswordIsAskedUntilItFitsOrTheUserCancels)
{
    protect(QStringLiteral("Tr0mbone"));
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    // A plain SQLite file starts with these 15 characters and a zero byte. The length 16 is given
    // explicitly so that the zero byte is compared too.
    EXPECT_NE(f.read(16), QByteArray("SQLite format 3\0", 16)) << "a user password encrypts";
    f.close();
    EXPECT_TRUE(DBHasPassword(path));
    try {
        // Differs from the real password just in the case of the first letter, so this also shows
        // that case counts.
        ConnectCatalog(path, QStringLiteral("tr0mbone"));
        ADD_FAILURE() << "opened with a wrong password";
    } catch (const tarnell::Error& e) {
        EXPECT_EQ(e.number(), -2147217843);
        // The error text must not repeat the password that was tried.
        EXPECT_FALSE(e.description().contains(QStringLiteral("tr0mbone")));
    }

    // wrong, wrong, right: the first dialog comes without a message, each
    // further one after the "not valid" message.
    Globals::PasswordOption = QStringLiteral("previous");
    const int before = Globals::OpenDialogCount;
    int seen = 0;
    {
        ScriptedDialogs boxes;
        // One OK for each expected message: three entries of which two are wrong give two boxes.
        boxes.answer(tarnell::dialogs::Answer::OK).answer(tarnell::dialogs::Answer::OK);
        ModalScript script;
        // The empty entry counts as wrong too, because the protected file no longer opens with the
        // default password. The first action also records the dialog count while its dialog is
        // open.
        script.then(type(QStringLiteral("trombone"), &seen))
            .then(type(QStringLiteral("")))
            .then(type(QStringLiteral("Tr0mbone")));
        EXPECT_TRUE(ValidateAndSetPassword(path, QString()));
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ(boxes.messages(), (QStringList{kNotValid, kNotValid}));
        EXPECT_EQ(boxes.shown().at(0).icon, tarnell::dialogs::Icon::Exclamation);
    }
    EXPECT_EQ(seen, before + 1) << "the dialog counts itself while it is open";
    EXPECT_EQ(Globals::OpenDialogCount, before);
    // After success the shared option holds the password that opened the file, in place of the
    // marker set before the call.
    EXPECT_EQ(Globals::PasswordOption, QStringLiteral("Tr0mbone"));
    EXPECT_TRUE(Globals::DialogAccepted);

    // A password given by the caller is tried first, silently.
    EXPECT_TRUE(ValidateAndSetPassword(path, QStringLiteral("Tr0mbone")));

    // Cancel (Esc) gives up and puts the previous password back; F1 on the
    // box asks for the help first, and the dialog stays.
    Globals::PasswordOption = QStringLiteral("previous");
    int helps = 0;
    // The hook refers to the local helps, so it is set back to null below; left in place it would
    // outlive the variable.
    Globals::ShowHelp = [&] { ++helps; };
    {
        ScriptedDialogs boxes;
        ModalScript script;
        script.then([](QDialog* d) {
            QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
            // The key goes to the text box, not the dialog, since that is where a user's cursor
            // would be.
            QApplication::sendEvent(static_cast<frmPassword*>(d)->Text1, &f1);
            EXPECT_TRUE(d->isVisible());
            pressEscape(d);
        });
        EXPECT_FALSE(ValidateAndSetPassword(path, QString()));
        EXPECT_TRUE(boxes.messages().isEmpty());
    }
    Globals::ShowHelp = nullptr;
    EXPECT_EQ(helps, 1);
    EXPECT_EQ(Globals::PasswordOption, QStringLiteral("previous"));
    EXPECT_FALSE(Globals::DialogAccepted);

    // Cancel after a wrong entry: one message, then nothing opens.
    {
        ScriptedDialogs boxes;
        boxes.answer(tarnell::dialogs::Answer::OK);
        ModalScript script;
        script.then(type(QStringLiteral("nope"))).then([](QDialog* d) {
            // The button is the other way to cancel and must end like Esc: false is returned and
            // the previous password stays in place.
            static_cast<frmPassword*>(d)->cmdCancel->click();
        });
        EXPECT_FALSE(ValidateAndSetPassword(path, QString()));
        EXPECT_EQ(boxes.messages(), QStringList{kNotValid});
    }
    EXPECT_EQ(Globals::PasswordOption, QStringLiteral("previous"));
}

TEST_F(Passwords, DefaultPasswordOpensSilentlyAndOtherErrorsAreShownOnce)
{
    Globals::PasswordOption = QStringLiteral("previous");
    EXPECT_TRUE(ValidateAndSetPassword(path, QString()));
    // The option receives the actual default password, not the empty string that was passed in.
    EXPECT_EQ(Globals::PasswordOption, tarnell::db::defaultCatalogPassword());
    // A file that opens with the default password counts as having none.
    EXPECT_FALSE(DBHasPassword(path));
    EXPECT_TRUE(ValidatePassword(path, QString()));
    EXPECT_FALSE(ValidatePassword(path, QStringLiteral("other")));

    // A missing file: one error box with the description and the code, no dialog.
    const QString missing = dir.filePath(QStringLiteral("gone.kvr"));
    Globals::PasswordOption = QStringLiteral("previous");
    // Stays in place to the end of the test, so the last check also covers messages from the calls
    // further down.
    ScriptedDialogs boxes;
    boxes.answer(tarnell::dialogs::Answer::OK);
    EXPECT_FALSE(ValidateAndSetPassword(missing, QString()));
    // ASSERT, because at(0) below needs an element in the list.
    ASSERT_EQ(boxes.messages().size(), 1);
    EXPECT_TRUE(boxes.messages().at(0).contains(QStringLiteral("gone.kvr")));
    // This code differs from the -2147217843 of a wrong password, the case in which the user is
    // asked again.
    EXPECT_TRUE(boxes.messages().at(0).contains(QStringLiteral("\nCode -2147467259")));
    EXPECT_EQ(Globals::PasswordOption, QStringLiteral("previous"));
    EXPECT_TRUE(DBHasPassword(missing)) << "any failure to open counts as a password";
    EXPECT_FALSE(ValidatePassword(missing, QString()));
    EXPECT_FALSE(boxes.messages().join(QLatin1Char(' ')).contains(tarnell::db::defaultCatalogPassword()));
}

TEST_F(Passwords, ChangingGivesMessagesAndKeepsTheOldPasswordOnFailure)
{
    EXPECT_EQ(ChangeDBPassword(path, QString(), QStringLiteral("a")), QString());
    // The password is "a" by now, so "b" fails as the old one and "c" must not be set.
    EXPECT_EQ(ChangeDBPassword(path, QStringLiteral("b"), QStringLiteral("c")), QStringLiteral("Old password is invalid."));
    EXPECT_TRUE(ValidatePassword(path, QStringLiteral("a")));

    // Another connection writing: the change is refused with the reason and its code.
    {
        auto busy = ConnectCatalog(path, QStringLiteral("a"));
        // BEGIN IMMEDIATE takes SQLite's write lock at once, so the password change, which has to
        // write to the same file, cannot go ahead.
        busy->exec(QStringLiteral("BEGIN IMMEDIATE; INSERT INTO CATEGORIES (CATEGORY) VALUES ('x')"));
        const QString message = ChangeDBPassword(path, QStringLiteral("a"), QStringLiteral("c"));
        EXPECT_TRUE(message.contains(QStringLiteral("\nCode "))) << message.toStdString();
        // Releases the lock and drops the row, so that the later password change in this test can
        // succeed.
        busy->exec(QStringLiteral("ROLLBACK"));
    }
    EXPECT_TRUE(ValidatePassword(path, QStringLiteral("a")));

    // An empty new password sets the default: no password any more.
    EXPECT_EQ(ChangeDBPassword(path, QStringLiteral("a"), QString()), QString());
    EXPECT_FALSE(DBHasPassword(path));
    EXPECT_TRUE(ValidateAndSetPassword(path, QString()));

    const QString missing = dir.filePath(QStringLiteral("gone.kvr"));
    EXPECT_TRUE(ChangeDBPassword(missing, QString(), QStringLiteral("x")).contains(QStringLiteral("gone.kvr")));
    // SQLite creates a missing file by default when opening it, so a refused change must be shown
    // to leave nothing behind.
    EXPECT_FALSE(QFile::exists(missing));
}

// No fixture is needed: the dialog hands its result over through Globals and no catalogue file is
// involved.
TEST(NewPasswordDialog, AsksTwiceAndComparesExactly)
{
    const int before = Globals::OpenDialogCount;
    // Boxes differing only in letter case are refused; the focus goes to the confirmation.
    {
        ScriptedDialogs boxes;
        boxes.answer(tarnell::dialogs::Answer::OK);
        ModalScript script;
        script.then([&](QDialog* d) {
            auto* f = qobject_cast<frmNewPassword*>(d);
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(f->windowTitle(), QStringLiteral("Change database password"));
            EXPECT_EQ(Globals::OpenDialogCount, before + 1);
            // Set to true before the dialog opens and still true here: opening alone does not
            // clear it, so the false checked afterwards comes from accepting.
            EXPECT_TRUE(Globals::NewPasswordCancelled);
            f->Text1[0]->setText(QStringLiteral("abcdefghijklmnopqrstuvwxyz"));
            // The 26 letters are cut after the sixteenth, "p".
            EXPECT_EQ(f->Text1[0]->text(), QStringLiteral("abcdefghijklmnop")) << "at most 16 characters";
            f->Text1[0]->setText(QStringLiteral("Secret"));
            f->Text1[1]->setText(QStringLiteral("secret"));
            f->cmdOK->click();
            EXPECT_TRUE(f->isVisible()) << "still open after the mismatch";
            // The box is shown and answered within click(), so its message is already recorded
            // here.
            EXPECT_EQ(boxes.messages(), QStringList{QStringLiteral("Password and Confirm password are not equal.")});
            f->Text1[1]->setText(QStringLiteral("Secret"));
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            // Enter in the confirmation box accepts the dialog just as the OK button would.
            QApplication::sendEvent(f->Text1[1], &enter);
        });
        Globals::NewPasswordCancelled = true;
        frmNewPassword::showModal();
    }
    EXPECT_FALSE(Globals::NewPasswordCancelled);
    EXPECT_EQ(Globals::NewPassword, QStringLiteral("Secret"));
    EXPECT_EQ(Globals::OpenDialogCount, before);

    // Cancel: nothing taken; F1 asks for the help.
    int helps = 0;
    Globals::ShowHelp = [&] { ++helps; };
    {
        ModalScript script;
        script.then([](QDialog* d) {
            auto* f = static_cast<frmNewPassword*>(d);
            // Both boxes match, so an empty result can come from the cancel and not from a
            // mismatch.
            f->Text1[0]->setText(QStringLiteral("x"));
            f->Text1[1]->setText(QStringLiteral("x"));
            QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
            QApplication::sendEvent(f, &f1);
            pressEscape(f);
        });
        frmNewPassword::showModal();
    }
    Globals::ShowHelp = nullptr;
    EXPECT_EQ(helps, 1);
    // The first run left this false and NewPassword at "Secret", so both values checked here were
    // set by the cancelled run.
    EXPECT_TRUE(Globals::NewPasswordCancelled);
    EXPECT_EQ(Globals::NewPassword, QString());
}

TEST_F(Passwords, AnotherCatalogueOpensReadOnlyAskingOnlyWhileThePasswordIsWrong)
{
    const int before = Globals::OpenDialogCount;
    // A plain catalogue opens at once, read-only, without a box.
    {
        ScriptedDialogs boxes;
        // Lives just in this block, so it is gone before protect() changes the password of the
        // same file.
        OtherCatalogue plain = openOtherCatalogue(path);
        // ASSERT, because the lines below dereference the connection.
        ASSERT_TRUE(plain.connection);
        EXPECT_FALSE(plain.cancelled);
        EXPECT_TRUE(plain.connection->isReadOnly());
        EXPECT_THROW(plain.connection->exec(QStringLiteral("INSERT INTO CATEGORIES (CATEGORY) VALUES ('x')")),
                     tarnell::Error);
        EXPECT_TRUE(boxes.shown().isEmpty());
    }

    // A user password: the dialog comes at once without a message; each wrong
    // entry (the empty one too) is told with the engine's text and "Code ".
    protect(QStringLiteral("Tr0mbone"));
    const QString wrong = QStringLiteral("Not a valid password.\nCode -2147217843");
    {
        ScriptedDialogs boxes;
        boxes.answer(tarnell::dialogs::Answer::OK).answer(tarnell::dialogs::Answer::OK);
        ModalScript script;
        script.then(type(QStringLiteral("trombone"))).then(type(QString())).then(type(QStringLiteral("Tr0mbone")));
        // A leftover value, so that the check for empty below proves it was cleared and not merely
        // never set.
        Globals::EnteredPassword = QStringLiteral("stale");
        OtherCatalogue opened = openOtherCatalogue(path);
        ASSERT_TRUE(opened.connection);
        EXPECT_TRUE(opened.connection->isReadOnly());
        EXPECT_EQ(boxes.messages(), (QStringList{wrong, wrong}));
        EXPECT_EQ(boxes.shown().at(0).icon, tarnell::dialogs::Icon::Exclamation);
        // Two wrong entries and the right one: each scripted dialog really opened.
        EXPECT_EQ(script.handled, 3);
    }
    EXPECT_TRUE(Globals::EnteredPassword.isEmpty()) << "the typed password is not kept";
    EXPECT_EQ(Globals::PasswordOption, QString()) << "the shared catalogue's password is not touched";
    EXPECT_EQ(Globals::OpenDialogCount, before);

    // Cancel, first at once and then after a wrong entry: no connection.
    {
        ScriptedDialogs boxes;
        ModalScript script;
        script.then(pressEscape);
        OtherCatalogue none = openOtherCatalogue(path);
        EXPECT_FALSE(none.connection);
        // The flag tells a user who gave up from a file that failed to open; in both cases there
        // is no connection.
        EXPECT_TRUE(none.cancelled);
        EXPECT_TRUE(boxes.shown().isEmpty());
    }
    {
        ScriptedDialogs boxes;
        boxes.answer(tarnell::dialogs::Answer::OK);
        ModalScript script;
        script.then(type(QStringLiteral("nope"))).then([](QDialog* d) {
            static_cast<frmPassword*>(d)->cmdCancel->click();
        });
        OtherCatalogue none = openOtherCatalogue(path);
        EXPECT_FALSE(none.connection);
        EXPECT_TRUE(none.cancelled);
        EXPECT_EQ(boxes.messages(), QStringList{wrong});
    }
    EXPECT_TRUE(Globals::EnteredPassword.isEmpty());
}

TEST_F(Passwords, AnotherCatalogueThatCannotBeOpenedIsToldOnceWithoutAsking)
{
    // Has the same extension as a catalogue but plain text inside, so the content must decide and
    // not the name.
    QFile text(dir.filePath(QStringLiteral("notes.kvr")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("just some notes\n");
    // Closing flushes the text to disk before the file is opened as a catalogue.
    text.close();
    // The whole message is compared, path included. These texts end in "Code:" directly followed
    // by the number, unlike the "Code " with a space after a wrong password.
    const struct {
        QString file;
        QString message;
    } cases[] = {
        {text.fileName(), QStringLiteral("Unrecognized database format '") + text.fileName()
                              + QStringLiteral("'.\nCode:-2147467259")},
        {dir.filePath(QStringLiteral("gone.kvr")),
         QStringLiteral("Could not find file '") + dir.filePath(QStringLiteral("gone.kvr"))
             + QStringLiteral("'.\nCode:-2147467259")},
    };
    for (const auto& c : cases) {
        ScriptedDialogs boxes;
        boxes.answer(tarnell::dialogs::Answer::OK);
        ModalScript script; // no password dialog may open
        OtherCatalogue none = openOtherCatalogue(c.file);
        EXPECT_FALSE(none.connection);
        EXPECT_FALSE(none.cancelled);
        EXPECT_EQ(boxes.messages(), QStringList{c.message});
        // value(0) gives a default entry on an empty list instead of failing, so a missing box
        // shows up as a failed check on the messages. No icon is expected here, where a wrong
        // password shows an exclamation mark.
        EXPECT_EQ(boxes.shown().value(0).icon, tarnell::dialogs::Icon::None);
        EXPECT_EQ(script.handled, 0);
    }
}
