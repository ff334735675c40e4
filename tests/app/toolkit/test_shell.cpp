#include "app/toolkit/qltmodule.h"

#include "platform/core/storedpath.h"
#include "platform/shell/shell.h"
#include "tests/support/recorders.h"
#include "tests/support/scripteddialogs.h"
#include "tests/support/tempdir.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace QLTModule;
using tarnell::test::RecordingLauncher;
using tarnell::test::RecordingSound;
using tarnell::test::ScriptedDialogs;

namespace {

// Writes the bytes to a new file in the folder and returns its full path. The file is closed
// before the permissions are touched, and the owner's execute bit is added to those it already
// has, so it stays readable and writable.
QString makeFile(const QTemporaryDir& dir, const char* name, const QByteArray& bytes, bool executable = false)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    f.close();
    if (executable)
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    return path;
}

} // namespace

TEST(Shell, OpensDocumentsAndAddressesWithTheDesktop)
{
    QTemporaryDir dir;
    RecordingLauncher launcher;
    const QString doc = makeFile(dir, "import.log", "x");

    // As with the Windows ShellExecute function, a result above 32 means success and anything up
    // to 32 is an error code.
    EXPECT_GT(ShellOpen(doc, QString(), nullptr, QString()), 32);
    EXPECT_GT(ShellExecuteVerb(QStringLiteral("import.log"), dir.path(), nullptr, QString(), QString()), 32)
        << "a relative name is found in the working folder";
    EXPECT_GT(ShellOpen(QStringLiteral("https://example.org/guide"), QString(), nullptr, QString()), 32);
    // An ASSERT, because the next lines index the list: with fewer entries the test has to stop
    // here instead of reading past the end.
    ASSERT_EQ(launcher.opened.size(), 3);
    EXPECT_EQ(launcher.opened[0], QUrl::fromLocalFile(doc));
    EXPECT_EQ(launcher.opened[1], QUrl::fromLocalFile(doc));
    EXPECT_EQ(launcher.opened[2], QUrl(QStringLiteral("https://example.org/guide")));

    // The two calls report the same missing file differently: ShellOpen gives the error code,
    // ShellExecuteVerb gives 0.
    EXPECT_EQ(ShellOpen(dir.filePath(QStringLiteral("gone.txt")), QString(), nullptr, QString()), kShellFileNotFound);
    EXPECT_EQ(ShellExecuteVerb(dir.filePath(QStringLiteral("gone.txt")), QString(), nullptr, QString(), QString()), 0)
        << "file not found comes back as 0";
    // Still three entries: a missing file is noticed before the launcher is asked.
    EXPECT_EQ(launcher.opened.size(), 3);

    // From here the launcher refuses. ShellOpen answers with a value in the error range,
    // StartProcess with 0, so callers of the two cannot share one check.
    launcher.succeed = false;
    EXPECT_LE(ShellOpen(doc, QString(), nullptr, QString()), 32);
    EXPECT_EQ(StartProcess(doc, QString(), nullptr, QString(), 3), 0);
}

TEST(Shell, NamesThatAreNoUtf8KeepTheirBytes)
{
    // A file and a folder whose names are no UTF-8, as the catalogue keeps them
    // (storedpath): found, and opened by the address of their very bytes.
    tarnell::test::TempDir dir;
    RecordingLauncher launcher;
    // A lone 0xFC byte is not valid UTF-8. The folder and the file are therefore made with the
    // system calls, which take the bytes as they are.
    const QByteArray folder = QFile::encodeName(dir.path()) + "/M\xFCsik";
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    const int fd = ::open((folder + "/caf\xE9 1.txt").constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // nameFromNative turns the raw bytes into the QString form that the calls below accept as a
    // path.
    const QString nativeFolder = dir.path() + QLatin1Char('/') + tarnell::storedpath::nameFromNative("M\xFCsik");
    const QString file = nativeFolder + QLatin1Char('/') + tarnell::storedpath::nameFromNative("caf\xE9 1.txt");
    EXPECT_TRUE(FolderExists(nativeFolder));
    EXPECT_TRUE(FileExists(file));
    // U+00E9 is written in UTF-8 as the two bytes C3 A9, while the file on disk has the single
    // byte E9.
    EXPECT_FALSE(FileExists(nativeFolder + QStringLiteral("/caf\u00E9 1.txt"))) << "the UTF-8 name is another file";

    EXPECT_GT(ShellOpen(file, QString(), nullptr, QString()), 32);
    ASSERT_EQ(launcher.opened.size(), 1);
    // The address is built from the raw bytes: 0xE9 becomes %E9 and the blank %20, and only the
    // slashes are exempted from the encoding.
    EXPECT_EQ(launcher.opened[0].toEncoded(), "file://" + (folder + "/caf\xE9 1.txt").toPercentEncoding("/"));
    // toString shows the blank decoded, but %FC and %E9 stay as they are because they do not
    // decode to valid UTF-8.
    EXPECT_EQ(tarnell::shell::fileUrl(file).toString(),
              QStringLiteral("file://") + dir.path() + QStringLiteral("/M%FCsik/caf%E9 1.txt"))
        << "also as the text a file manager is handed";
}

TEST(Shell, StartsProgramsWithAnArgumentListNeverAShellLine)
{
    QTemporaryDir dir;
    RecordingLauncher launcher;
    const QString script = makeFile(dir, "tool.sh", "#!/bin/sh\n", true);
    const QString fakeProgram = makeFile(dir, "notes.txt", "plain text", true); // executable bit, no program

    // The argument text is split at blanks and double quotes hold words together. The semicolon
    // gets no meaning of its own, so ";rm" arrives as a plain argument of the script.
    EXPECT_EQ(StartProcess(script, dir.path(), nullptr, QStringLiteral("-x \"two words\" ;rm -rf ~"), 1), 4242);
    ASSERT_EQ(launcher.started.size(), 1);
    EXPECT_EQ(launcher.started[0].program, script);
    EXPECT_EQ(launcher.started[0].args,
              (QStringList{QStringLiteral("-x"), QStringLiteral("two words"), QStringLiteral(";rm"),
                           QStringLiteral("-rf"), QStringLiteral("~")}));
    EXPECT_EQ(launcher.started[0].workingDir, dir.path());

    // The execute bit alone does not make a program. The text file goes to the launcher's open
    // list and the call returns 1, where the refused open in the first test returned 0.
    EXPECT_EQ(StartProcess(fakeProgram, QString(), nullptr, QStringLiteral("arg"), 1), 1);
    EXPECT_EQ(launcher.started.size(), 1) << "a document is opened, not run";
    EXPECT_EQ(launcher.opened.size(), 1);
}

TEST(Dialogs, ShowFileDialogPassesTheRequestAndReturnsTheIndex)
{
    ScriptedDialogs script;
    // Answers are used up in order: first a cancel (empty path) that leaves filter 2 chosen, then
    // a path.
    script.answerFile(QString(), 2).answerFile(QStringLiteral("/tmp/x.kvr"));
    int index = 1;
    EXPECT_EQ(ShowFileDialog(QStringLiteral("Catalogues|*.kvr|All|*.*"), nullptr, QStringLiteral("/tmp"), QString(),
                             2, true, index, QStringLiteral("new.kvr   ")),
              QString());
    EXPECT_EQ(index, 2) << "the filter index comes back after a cancel too";
    const auto& req = script.shown()[0].file;
    EXPECT_EQ(req.title, QStringLiteral("Tarnell")) << "an empty title is the application's";
    EXPECT_TRUE(req.save);
    EXPECT_EQ(req.flags, 2);
    // The blanks at the end of the default name are cut before the dialog sees it.
    EXPECT_EQ(req.defaultName, QStringLiteral("new.kvr"));
    // The request keeps the index as it was at the call, 1, although the caller's variable already
    // holds 2.
    EXPECT_EQ(req.filterIndex, 1);

    EXPECT_EQ(ShowFileDialog(QStringLiteral("Catalogues|*.kvr"), nullptr, QString(), QStringLiteral("Open"), 0, false,
                             index, QString()),
              QStringLiteral("/tmp/x.kvr"));
    EXPECT_EQ(index, 2);
}

TEST(Dialogs, MaskInputBoxArmsTheNextBoxOfThatCaption)
{
    ScriptedDialogs script;
    script.answerInput(QStringLiteral("pw")).answerInput(QStringLiteral("plain"));
    QString mask;
    // This shows no box itself: shown()[0] below is the first inputBox. The caption, inputBox's
    // second argument, ties the two calls together.
    MaskInputBox(nullptr, QStringLiteral("Password"), mask);
    EXPECT_EQ(mask, QStringLiteral("*")) << "an empty mask becomes \"*\" in the caller's variable";
    EXPECT_EQ(tarnell::dialogs::inputBox(QStringLiteral("Enter password"), QStringLiteral("Password")),
              QStringLiteral("pw"));
    tarnell::dialogs::inputBox(QStringLiteral("Name"), QStringLiteral("Password"));
    EXPECT_TRUE(script.shown()[0].masked);
    EXPECT_EQ(script.shown()[0].maskChar, QLatin1Char('*'));
    EXPECT_FALSE(script.shown()[1].masked) << "one box only";
}

TEST(Windows, FindWindowByTitleMatchesWithoutCase)
{
    QWidget tree;
    tree.setWindowTitle(QStringLiteral("DISK #3 - [Holiday]"));
    QWidget longTitle;
    longTitle.setWindowTitle(QString(255, QLatin1Char('x')));
    // Neither widget was ever shown, so the search has to cover hidden windows too.
    EXPECT_EQ(FindWindowByTitle(QStringLiteral("disk #3 - [holiday]")), &tree);
    EXPECT_EQ(FindWindowByTitle(QStringLiteral("DISK #4 - [Holiday]")), nullptr);
    EXPECT_EQ(FindWindowByTitle(QString(255, QLatin1Char('x'))), nullptr) << "captions above 254 characters never match";
}

TEST(Windows, LockWindowHoldsOneWindowAtATime)
{
    QWidget a, b;
    LockWindow(&a);
    EXPECT_FALSE(a.updatesEnabled());
    LockWindow(&b);
    EXPECT_TRUE(b.updatesEnabled()) << "a second window cannot be locked";
    // Null releases the window being held. The lock outlasts the call that set it, so without this
    // a later LockWindow would be refused.
    LockWindow(nullptr);
    EXPECT_TRUE(a.updatesEnabled());
}

TEST(Windows, ScrollTextBoxShowsTheEnd)
{
    QPlainTextEdit box;
    box.resize(200, 60);
    QStringList lines;
    for (int i = 0; i < 200; ++i)
        lines << QString::number(i);
    box.setPlainText(lines.join(QLatin1Char('\n')));
    box.show();
    EXPECT_EQ(ScrollTextBox(&box, 32000), 1);
    EXPECT_EQ(box.verticalScrollBar()->value(), box.verticalScrollBar()->maximum());
    // With nothing to scroll, value and maximum would both be 0 and the check above would pass for
    // no reason.
    EXPECT_GT(box.verticalScrollBar()->maximum(), 0);
    QWidget notABox;
    EXPECT_EQ(ScrollTextBox(&notABox, 3), 0);
}

TEST(Windows, CompactPathKeepsTheFileName)
{
    const QFontMetrics fm(QFont(QStringLiteral("DejaVu Sans"), 10));
    const QString path = QStringLiteral("/home/user/Music/Collections/Rock/Seventies/Album/track01.mp3");
    EXPECT_EQ(CompactPath(path, fm.horizontalAdvance(path) + 1, fm), path);
    // Room for the root folder, the dots, the last folder and the name, plus two pixels to spare.
    const int width = fm.horizontalAdvance(QStringLiteral("/home/.../Album/track01.mp3")) + 2;
    const QString shortened = CompactPath(path, width, fm);
    EXPECT_TRUE(shortened.contains(QLatin1String("..."))) << shortened.toStdString();
    EXPECT_TRUE(shortened.endsWith(QLatin1String("/track01.mp3"))) << shortened.toStdString();
    EXPECT_LE(fm.horizontalAdvance(shortened), width);
    // At 30 pixels only the width limit is checked, not that the file name survives.
    EXPECT_LE(fm.horizontalAdvance(CompactPath(path, 30, fm)), 30);
}

TEST(System, WindowsVersionRecordOfThisSystem)
{
    const WindowsVersionInfo v = GetWindowsVersion();
    EXPECT_EQ(v.StructSize, 148);
    // The numbers depend on the system, so the fields are checked against each other: major 6 and
    // minor 8 must give "6.8" and "NT".
    EXPECT_EQ(v.Version, QString::number(v.Major) + QLatin1Char('.') + QString::number(v.Minor));
    EXPECT_EQ(v.Platform, v.Major < 4 ? QStringLiteral("3x") : QStringLiteral("NT"));
    EXPECT_GT(v.Major, 0);
}

TEST(System, PlaySoundMapsSystemSoundsToTheTheme)
{
    RecordingSound sound;
    PlaySound(0, QString(), QStringLiteral("Notify"));
    PlaySound(0, QString(), QStringLiteral("SystemExclamation"), true, true);
    PlaySound(0, QString(), QStringLiteral("/usr/share/sounds/done.wav"));
    PlaySound(101, QStringLiteral("WAVE"), QString()); // no resources: nothing
    // System sound names end up as theme events and a path as a file. The resource call, which has
    // no sound name, adds to neither list.
    EXPECT_EQ(sound.events, (QStringList{QStringLiteral("message"), QStringLiteral("dialog-warning")}));
    EXPECT_EQ(sound.files, QStringList{QStringLiteral("/usr/share/sounds/done.wav")});
}

TEST(System, PlaySoundWithoutAnOutputWarnsOnceAndPlaysNothing)
{
    RecordingSound sound;
    sound.device = false;
    ScriptedDialogs script;
    script.answer(tarnell::dialogs::Answer::OK);
    // Two events and one file, so that a single box proves both kinds share the one warning.
    PlaySound(0, QString(), QStringLiteral("Notify"));
    PlaySound(0, QString(), QStringLiteral("SystemExclamation"));
    PlaySound(0, QString(), QStringLiteral("/usr/share/sounds/done.wav"));
    ASSERT_EQ(script.shown().size(), 1) << "once, not at every sound";
    EXPECT_EQ(script.shown()[0].text, QStringLiteral("Unable to init SOUND-DECVICE"));
    EXPECT_EQ(script.shown()[0].icon, tarnell::dialogs::Icon::Exclamation);
    EXPECT_TRUE(sound.events.isEmpty());
    EXPECT_TRUE(sound.files.isEmpty());
    // A device that comes (a headset plugged in) plays again, without a word.
    sound.device = true;
    PlaySound(0, QString(), QStringLiteral("Notify"));
    EXPECT_EQ(sound.events, QStringList{QStringLiteral("message")});
    EXPECT_EQ(script.shown().size(), 1);
}

TEST(System, PauseRunsWindowMessagesUnlessAskedNotTo)
{
    bool fired = false;
    // A zero timer fires only when events are processed, so it shows whether Pause handled any. It
    // stays pending through the first Pause and fires in the second.
    QTimer::singleShot(0, [&] { fired = true; });
    Pause(20, true);
    EXPECT_FALSE(fired) << "no messages while paused with the flag";
    Pause(20);
    EXPECT_TRUE(fired);
}
