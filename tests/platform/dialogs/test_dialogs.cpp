/*
 * Tests the message, input and file dialogs at two levels. The QtDialogs tests open real modal
 * windows and drive them through whenModal, which has to be set up before the blocking call that
 * shows the window. The later tests call the free functions instead; these reach a ScriptedDialogs
 * object that is never passed to them, so it has to exist before the first call. The last test
 * switches on a program-wide end state and has to switch it off again.
 */
#include "platform/core/programend.h"
#include "platform/dialogs/dialogs.h"
#include "platform/dialogs/filefilter.h"
#include "platform/dialogs/qtdialogs.h"
#include "platform/shell/shell.h"
#include "tests/support/recorders.h"
#include "tests/support/scripteddialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>

using namespace tarnell;
using dialogs::Answer;
using dialogs::Buttons;
using dialogs::Icon;

namespace {

// Runs the action on the modal window once it is up (a real window on the
// offscreen platform), as a user would.
void whenModal(std::function<void(QWidget*)> action)
{
    // A modal call blocks its caller in its own event loop, so the action is left with a timer
    // that this loop serves. Locals the action captures by reference stay valid because the test
    // is still waiting inside that call.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            // Stopped before the action runs, so that an event loop started by the action cannot
            // fire it a second time. The timer is deleted later, not here, because this code is
            // running inside its own signal.
            timer->stop();
            timer->deleteLater();
            action(w);
        }
    });
    timer->start();
}

} // namespace

TEST(FileFilter, TranslatesPairsAndMatchesWithoutCase)
{
    // Splitting at "|" gives five fields: two description and pattern pairs, and "Odd" left over.
    const QString filter = QStringLiteral("Catalogues (*.kvr;*.mdb)|*.kvr;*.mdb|All files (*.*)|*.*|Odd");
    // The description keeps its own parentheses and the pattern is added in a second pair, with
    // spaces for semicolons and each letter as a two-case set. "*.*" becomes "*", which also
    // matches names without a dot.
    EXPECT_EQ(dialogs::toQtNameFilters(filter),
              (QStringList{QStringLiteral("Catalogues (*.kvr;*.mdb) (*.[kK][vV][rR] *.[mM][dD][bB])"),
                           QStringLiteral("All files (*.*) (*)")}))
        << "a description without its pattern is dropped";
    EXPECT_EQ(dialogs::filterDescriptions(filter),
              (QStringList{QStringLiteral("Catalogues (*.kvr;*.mdb)"), QStringLiteral("All files (*.*)")}));
    // A set already in the pattern, here "[tT]", is copied as it stands, while the letters around
    // it are expanded; "?", "_" and "." are unchanged.
    EXPECT_EQ(dialogs::caseInsensitivePattern(QStringLiteral("scan_?.[tT]xt")), QStringLiteral("[sS][cC][aA][nN]_?.[tT][xX][tT]"));
    EXPECT_TRUE(dialogs::toQtNameFilters(QString()).isEmpty());
}

TEST(QtDialogs, MessageBoxReturnsTheClickedButton)
{
    dialogs::QtDialogs qt;
    QString seenText, seenTitle;
    QMessageBox::Icon seenIcon{};
    whenModal([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        seenText = box->text();
        seenTitle = box->windowTitle();
        seenIcon = box->icon();
        // Comparing the text alone would not show this: text() returns the same string even when
        // the tags are rendered as markup.
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        box->button(QMessageBox::No)->click();
    });
    dialogs::Message m;
    m.text = QStringLiteral("Delete <b>disk</b>?");
    m.title = QStringLiteral("Tarnell");
    m.icon = Icon::Question;
    m.buttons = Buttons::YesNoCancel;
    EXPECT_EQ(qt.message(m), Answer::No);
    EXPECT_EQ(seenText, m.text);
    EXPECT_EQ(seenTitle, m.title);
    EXPECT_EQ(seenIcon, QMessageBox::Question);
}

TEST(QtDialogs, MaskedInputBoxHidesWhatIsTyped)
{
    dialogs::QtDialogs qt;
    QLineEdit::EchoMode mode{};
    QString shownPrompt;
    Qt::TextFormat promptFormat = Qt::AutoText;
    whenModal([&](QWidget* w) {
        auto* dlg = qobject_cast<QInputDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        mode = dlg->findChild<QLineEdit*>()->echoMode();
        const QList<QLabel*> labels = dlg->findChildren<QLabel*>();
        ASSERT_EQ(labels.size(), 1);
        shownPrompt = labels.front()->text();
        promptFormat = labels.front()->textFormat();
        dlg->setTextValue(QStringLiteral("secret"));
        dlg->accept();
    });
    dialogs::Input in;
    in.prompt = QStringLiteral("Password for <b>x</b>:");
    in.title = QStringLiteral("Password");
    in.masked = true;
    EXPECT_EQ(qt.input(in), std::optional<QString>(QStringLiteral("secret")));
    EXPECT_EQ(mode, QLineEdit::Password);
    EXPECT_EQ(shownPrompt, in.prompt);
    EXPECT_EQ(promptFormat, Qt::PlainText) << "markup in the prompt is shown literally";

    // The same request, now rejected: no value at all, which differs from accepting an empty text.
    whenModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    EXPECT_EQ(qt.input(in), std::nullopt);
}

TEST(QtDialogs, FileDialogHandsBackTheFilterIndexAlsoOnCancel)
{
    QTemporaryDir dir;
    dialogs::QtDialogs qt;
    dialogs::FileRequest req;
    req.filter = QStringLiteral("Catalogues|*.kvr|Text|*.txt;*.csv|All|*.*");
    req.initialDir = dir.path();
    req.title = QStringLiteral("Open");
    // Filter indexes count from 1, so 2 is "Text".
    req.filterIndex = 2;

    QString shownFilter;
    whenModal([&](QWidget* w) {
        auto* fd = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(fd, nullptr);
        shownFilter = fd->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))->currentText();
        // nameFilters() counts from 0, so at(2) is "All", reported below as index 3 although the
        // dialog is cancelled.
        fd->selectNameFilter(fd->nameFilters().at(2));
        fd->reject();
    });
    dialogs::FileResult r = qt.file(req);
    EXPECT_EQ(shownFilter, QStringLiteral("Text")) << "the dialog starts on the given filter and shows its description";
    EXPECT_TRUE(r.path.isEmpty());
    EXPECT_EQ(r.filterIndex, 3);

    req.save = true;
    req.defaultName = QStringLiteral("out.txt");
    // accept() is protected in QFileDialog, so it is invoked by name as a slot. The action types
    // no file name; the path comes from defaultName inside initialDir.
    whenModal([&](QWidget* w) { QMetaObject::invokeMethod(qobject_cast<QFileDialog*>(w), "accept"); });
    r = qt.file(req);
    EXPECT_EQ(r.path, dir.filePath(QStringLiteral("out.txt")));
    // The request still holds 2; the 3 chosen in the cancelled dialog came back only in the
    // result.
    EXPECT_EQ(r.filterIndex, 2);
}

TEST(ScriptedDialogs, AnswersByScriptAndRecordsTheTexts)
{
    test::ScriptedDialogs script;
    // Yes goes to the message box, "Music" to the first input box and the cancellation to the
    // second.
    script.answer(Answer::Yes).answerInput(QStringLiteral("Music")).cancelInput();

    EXPECT_EQ(dialogs::msgBox(QStringLiteral("Re-scan?"), Icon::Question, Buttons::YesNo), Answer::Yes);
    dialogs::armMask(QStringLiteral("other caption"), QLatin1Char('#'));
    EXPECT_EQ(dialogs::inputBox(QStringLiteral("Name:"), QStringLiteral("Enter Favorite Name"), QStringLiteral("x")),
              QStringLiteral("Music"));
    dialogs::armMask(QStringLiteral("PASSWORD"), QLatin1Char('#'));
    EXPECT_EQ(dialogs::inputBox(QStringLiteral("Password:"), QStringLiteral("Password")), QString())
        << "a cancelled input box gives an empty text";

    ASSERT_EQ(script.shown().size(), 3);
    // messages() holds only the message box text, while shown() also counts the two input boxes.
    EXPECT_EQ(script.messages(), QStringList{QStringLiteral("Re-scan?")});
    EXPECT_EQ(script.shown()[0].title, QStringLiteral("Tarnell")) << "an empty title is the application's";
    EXPECT_EQ(script.shown()[0].icon, Icon::Question);
    EXPECT_EQ(script.shown()[1].defaultText, QStringLiteral("x"));
    EXPECT_FALSE(script.shown()[1].masked) << "the mask belongs to another caption";
    EXPECT_TRUE(script.shown()[2].masked) << "captions match without regard to case";
    EXPECT_EQ(script.shown()[2].maskChar, QLatin1Char('#'));
}

TEST(ScriptedDialogs, AnUnexpectedBoxFailsTheTest)
{
    EXPECT_NONFATAL_FAILURE(
        {
            test::ScriptedDialogs script;
            dialogs::msgBox(QStringLiteral("Surprise"));
        },
        "unexpected message box: Surprise");
    // The unused answer is reported when script is destroyed, so the inner braces matter: they end
    // its life inside the checked statement.
    EXPECT_NONFATAL_FAILURE(
        {
            test::ScriptedDialogs script;
            script.answerInput(QStringLiteral("never asked"));
        },
        "never used");
}

// Once the program is asked to end nobody is there to answer: every box is
// closed at once, as its close box closes it, and nothing is opened.
TEST(Dialogs, OnceTheProgramEndsNoBoxWaitsAndNothingOpens)
{
    test::ScriptedDialogs script; // any box that reached it would fail the test
    test::RecordingLauncher launcher;
    programend::request();
    EXPECT_EQ(dialogs::msgBox(QStringLiteral("Save?"), Icon::Question, Buttons::YesNoCancel), Answer::Cancel);
    // Cancel comes back even though this box has no Cancel button; the box with only OK gives OK.
    EXPECT_EQ(dialogs::msgBox(QStringLiteral("Go on?"), Icon::Question, Buttons::YesNo), Answer::Cancel);
    EXPECT_EQ(dialogs::msgBox(QStringLiteral("Done."), Icon::Information, Buttons::OK), Answer::OK);
    EXPECT_EQ(dialogs::inputBox(QStringLiteral("Name:")), QString());
    dialogs::FileRequest req;
    req.filterIndex = 2;
    const dialogs::FileResult file = dialogs::service().file(req);
    EXPECT_TRUE(file.path.isEmpty());
    // The index from the request is handed back unchanged, as on an ordinary cancel.
    EXPECT_EQ(file.filterIndex, 2);
    EXPECT_TRUE(dialogs::service().folder({}).isEmpty());
    EXPECT_FALSE(shell::launcher().openUrl(QUrl(QStringLiteral("file:///tmp/import.log"))));
    EXPECT_FALSE(shell::launcher().startDetached(QStringLiteral("xdg-open"), {}, QString(), nullptr));
    // The end request is shared by the whole process; left set, it would close the boxes of tests
    // that run afterwards.
    programend::resetForTests();
    EXPECT_TRUE(script.shown().isEmpty());
    EXPECT_TRUE(launcher.opened.isEmpty());
    EXPECT_TRUE(launcher.started.isEmpty());
}
