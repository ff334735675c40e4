// A disk's attachment: the rules of names and the preview, and the commands
// of the disk windows on a real catalogue: insert, save as, open (into the
// private folder), remove, failures, and read-only windows.

#include "app/scanning/attachment.h"
#include "app/scanning/attachmentview.h"
#include "app/scanning/frmdiskinfo.h"
#include "app/scanning/frmshowdescription.h"
#include "app/toolkit/picarray.h"
#include "platform/core/background.h"
#include "tests/app/scanning/scantest.h"
#include "tests/app/toolkit/wmfbytes.h"
#include "tests/support/plainjpeg.h"
#include "tests/support/progressivejpeg.h"
#include "tests/support/recorders.h"
#include "tests/support/scripteddialogs.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <memory>

#include <sqlite3.h>
#include <unistd.h>

using namespace tarnell;
namespace attachment = tarnell::scanning::attachment;
using dialogs::Answer;
using test::RecordingLauncher;
using test::ScriptedDialogs;

namespace {

// A picture of one colour, encoded in memory under a Qt format name. The same arguments have to
// give the same bytes each time, since a saved copy is compared with a second call. JPEG is lossy,
// so colours read back from it are compared with some tolerance.
QByteArray picture(const char* format, QSize size, QColor colour)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format);
    return bytes;
}

// An unreadable file gives a marker and not an empty array, because an empty file is one of the
// contents the tests expect.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Drives the real windows through their menu actions, with the dialogs answered by a script, and
// then reads the rows back with SQL. A test can so compare what the window shows with what the
// catalogue holds.
class AttachmentTest : public scantest::CatalogueTest {
protected:
    void SetUp() override
    {
        // The base class has to go first: it opens the catalogue and also resets the scan values,
        // which would undo the two assignments below.
        CatalogueTest::SetUp();
        // Number and serial differ (7 and 500), so a lookup by the wrong one finds nothing. The
        // second disk is there to show that writes do not reach it.
        addDisk(7, 500, QStringLiteral("Seven"));
        addDisk(8, 600, QStringLiteral("Eight"));
        // A disk window takes its disk from this global when it is constructed, and the edit mode
        // decides whether it may change the attachment. Both have to be set before a window is
        // made.
        Globals::CurrentDiskSerial = 500;
        Globals::DiskEditMode = true;
    }

    QString file(const QString& name, const QByteArray& bytes)
    {
        // An existing file of that name is replaced. The QFile is closed as the function returns,
        // so the bytes are written out before the caller uses the path.
        const QString path = dir_.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return path;
    }

    QVariantList stored(qint32 serial = 500)
    {
        // The name and the bytes, each an invalid QVariant for Null. A serial that no disk has
        // gives an empty list, through value(0).
        return rows(QStringLiteral("SELECT FILENAME, FILE FROM CDS WHERE SerialNO = %1").arg(serial)).value(0);
    }

    // Everything of the disk rows, to compare a catalogue before and after.
    QList<QVariantList> catalogue()
    {
        // The bytes are compared as hex text, and the fixed order makes two snapshots comparable
        // as lists.
        return rows(QStringLiteral("SELECT ID, nID, SerialNO, Title, Description, CatID, FILENAME, hex(FILE) "
                                   "FROM CDS ORDER BY ID"));
    }

    // Waits while the box decodes its picture, off the window's thread.
    static bool decoded(AttachmentView* box)
    {
        // Runs the event loop while it waits, so that the finished picture can be delivered. True
        // means that no drawing is under way, which also holds for a file that is no picture;
        // tests look at picBuf to tell the two apart.
        return QTest::qWaitFor([box] { return !box->isDrawing(); }, 120000);
    }

    // Inserts the file; with a failure expected, its box is answered.
    void insert(frmDiskInfo& w, const QString& path, bool fails = false)
    {
        // Answers are queued before the action, which asks as soon as it is triggered. The file
        // dialog comes first and the error box second, so they are queued in that order.
        boxes.answerFile(path);
        if (fails)
            boxes.answer(Answer::OK);
        w.Picture1->mnuPicChange->trigger();
    }

    // shown() also lists the file dialogs, while messages() has just the boxes with a text. Counts
    // in the tests depend on which of the two is used.
    ScriptedDialogs boxes;
};

} // namespace

TEST(AttachmentRules, NamesAndTheirKinds)
{
    struct Case {
        const char* name;
        attachment::Kind kind;
        const char* filter;
    };
    // The last suffix decides, in any case of letters: "a.tar.gz" counts as gz. "photo.jpeg" is
    // not taken as a picture, since the kinds know jpg and not jpeg. A name without a dot is used
    // whole as its own suffix, hence "*.readme".
    const Case cases[] = {
        {"Cover.JPG", attachment::Kind::Picture, "jpg file (*.jpg)|*.jpg"},
        {"scan.gif", attachment::Kind::Picture, "gif file (*.gif)|*.gif"},
        {"art.Bmp", attachment::Kind::Picture, "bmp file (*.bmp)|*.bmp"},
        {"logo.wmf", attachment::Kind::Picture, "wmf file (*.wmf)|*.wmf"},
        {"photo.jpeg", attachment::Kind::Other, "jpeg file (*.jpeg)|*.jpeg"},
        {"readme", attachment::Kind::Other, "readme file (*.readme)|*.readme"},
        {"setup.EXE", attachment::Kind::Executable, "exe file (*.exe)|*.exe"},
        {"patch.reg", attachment::Kind::Executable, "reg file (*.reg)|*.reg"},
        {"a.tar.gz", attachment::Kind::Other, "gz file (*.gz)|*.gz"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(attachment::kindOf(QString::fromUtf8(c.name)), c.kind) << c.name;
        EXPECT_EQ(attachment::saveFilter(QString::fromUtf8(c.name)), QString::fromUtf8(c.filter)) << c.name;
    }

    // Stored names never lead anywhere but the folder they are written to.
    const std::pair<const char*, const char*> plain[] = {
        {"cover.jpg", "cover.jpg"},     {"../../etc/passwd", "passwd"}, {"..\\..\\boot.ini", "boot.ini"},
        {"C:\\Scans\\Cover.JPG", "Cover.JPG"}, {"..", "attachment"},   {"dir/", "attachment"},
        {"", "attachment"},             {"a\nb\x01.txt", "ab.txt"},
    };
    // Both kinds of slash separate folders, whatever the system, because the stored name may come
    // from elsewhere. What is left after the last one counts: "dir/" leaves nothing and ".." is no
    // file name, so both become "attachment". Control characters are dropped from the rest.
    for (const auto& [in, out] : plain)
        EXPECT_EQ(attachment::plainName(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

TEST(AttachmentRules, PreviewGeometry)
{
    struct Case {
        QSize picture;
        QRect drawn;
    };
    const QSize box(100, 80);
    // The picture is scaled by the smaller of 100/width and 80/height and then centred. For 400 x
    // 100 that is 0.25, giving 100 x 25; the top is (80 - 25) / 2 = 27.5, which goes to the even
    // 28. For 60 x 40 the height 66.7 becomes 67 and the top 6.5 goes to 6.
    const Case cases[] = {
        {{60, 40}, {0, 6, 100, 67}},   // scaled up, centred; halves to the even neighbour
        {{400, 100}, {0, 28, 100, 25}},
        {{40, 80}, {30, 0, 40, 80}},
        {{100, 80}, {0, 0, 100, 80}},
        {{1, 1}, {10, 0, 80, 80}},
        {{3000, 2000}, {0, 6, 100, 67}},
        {{1000, 10}, {0, 40, 100, 1}}, // 0.5 rounds to 0: y 39.5 to 40
    };
    for (const Case& c : cases)
        EXPECT_EQ(attachment::previewRect(c.picture, box), c.drawn) << c.picture.width() << "x" << c.picture.height();
}

TEST(AttachmentRules, WhatMayRunWhenOpened)
{
    const QByteArray jpeg = picture("JPEG", {4, 4}, Qt::red);
    struct Case {
        const char* name;
        QByteArray head;
        bool runs;
    };
    // Either sign is enough: a name such as "script.vbs" with no content at all, or a head such as
    // "#!" under the harmless name "notes.txt". The ELF literal is split in two because a hex
    // escape takes in further hex digits, and E is one.
    const Case cases[] = {
        {"setup.exe", "MZ", true},
        {"SETUP.EXE", "anything", true},
        {"script.vbs", "", true},
        {"tool", QByteArray("\x7f" "ELF\x02\x01\x01", 7), true},
        {"run", "#!/bin/sh\necho hi\n", true},
        {"notes.txt", "#!/bin/sh\nrm -rf ~\n", true},
        {"start.desktop", "[Desktop Entry]\nExec=sh\n", true},
        {"launcher", "# comment\n[Desktop Entry]\nExec=sh\n", true},
        {"install.sh", "echo no shebang\n", true},
        {"notes.txt", "Just notes\r\n", false},
        {"cover.jpg", jpeg, false},
        {"booklet.pdf", "%PDF-1.4\n", false},
        {"readme", "plain text", false},
    };
    // The function sees a name and the beginning of the content, so no file is needed here. How
    // the windows use it is tested in OpeningAProgramAsksFirst.
    for (const Case& c : cases)
        EXPECT_EQ(attachment::mayRun(QString::fromUtf8(c.name), c.head), c.runs) << c.name;
}

TEST_F(AttachmentTest, InsertSaveAsAndOpenKeepEveryByte)
{
    // 17 bytes more than 3 MiB, so the length is not a multiple of a usual buffer size and a lost
    // last piece would show.
    QByteArray binary(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    // The seed is fixed, so a failure comes back with the same bytes.
    QRandomGenerator random(24);
    for (char& b : binary)
        b = char(random.bounded(256));
    // The first 256 bytes hold each byte value once, among them zero, CR and LF, so that a
    // conversion to text or a stop at a zero byte would show for certain.
    for (int i = 0; i < 256; ++i)
        binary[i] = char(i);
    const QByteArray jpeg = picture("JPEG", {60, 40}, QColor(0, 0, 200));
    const std::pair<QString, QByteArray> files[] = {
        {QStringLiteral("empty.bin"), QByteArray()},
        {QStringLiteral("data.bin"), binary},
        {QStringLiteral("Cover.JPG"), jpeg},
    };
    // Records what would be handed to the desktop, so no real program is started by the test.
    RecordingLauncher launcher;
    // One window takes the three files in turn, so each insert also has to replace the attachment
    // before it, in the row and in the window.
    frmDiskInfo w(nullptr);
    for (const auto& [name, bytes] : files) {
        const QString source = file(name, bytes);
        insert(w, source);
        const dialogs::FileRequest& asked = boxes.shown().last().file;
        EXPECT_EQ(asked.title, QStringLiteral("Insert File:"));
        EXPECT_EQ(asked.filter, QStringLiteral("All files (*.*)|*.*|Supported pictures|*.jpg;*.gif;*.bmp;*.wmf|"
                                               "JPG (*.jpg)|*.jpg|GIF (*.gif)|*.gif|BMP (*.bmp)|*.bmp|WMF (*.wmf)|*.wmf"));
        EXPECT_EQ(asked.filterIndex, 1);
        EXPECT_FALSE(asked.save);
        const QVariantList row = stored();
        // The dialog returned a full path, but the row holds just the file's name, with its case
        // kept.
        EXPECT_EQ(row.value(0).toString(), name);
        ASSERT_TRUE(row.value(1).isValid()) << "an empty file is stored as an empty value, not as none";
        // Written as a comparison inside EXPECT_TRUE so that a failure does not print three
        // megabytes.
        EXPECT_TRUE(row.value(1).toByteArray() == bytes) << qPrintable(name);
        EXPECT_EQ(w.Picture1->AttachmentName, name);
        EXPECT_EQ(w.Picture1->toolTip(), name);

        // Save As, onto a file that is there already.
        const QString target = file(QStringLiteral("saved-") + name, "old content");
        // The target already holds text. For the empty file this matters most: the old content has
        // to be gone, not merely written over from the start.
        boxes.answerFile(target);
        w.Picture1->mnuPicSaveAs->trigger();
        const dialogs::FileRequest& saving = boxes.shown().last().file;
        EXPECT_EQ(saving.title, QStringLiteral("Save File As:"));
        EXPECT_EQ(saving.filter, attachment::saveFilter(name));
        EXPECT_EQ(saving.flags, 2) << "asks before overwriting";
        EXPECT_TRUE(saving.save);
        EXPECT_EQ(saving.defaultName, name);
        EXPECT_TRUE(readFile(target) == bytes) << qPrintable(name);

        // Open: two copies in the program's private folder, handed to the desktop.
        launcher.opened.clear();
        // Opened twice in a row to see that each opening makes a fresh copy under a name of its
        // own and does not write over one that may still be in use.
        w.Picture1->mnuOpen->trigger();
        w.Picture1->mnuOpen->trigger();
        ASSERT_EQ(launcher.opened.size(), 2);
        const QString first = launcher.opened[0].toLocalFile(), second = launcher.opened[1].toLocalFile();
        EXPECT_NE(first, second);
        for (const QString& copy : {first, second}) {
            EXPECT_TRUE(copy.startsWith(attachment::privateFolder())) << qPrintable(copy);
            EXPECT_TRUE(QFileInfo(copy).fileName().startsWith(QStringLiteral("kvr")));
            // The copy is named "kvr", something unique, an underscore and the stored name.
            // Keeping the name at the end keeps its suffix, by which the desktop chooses a
            // program.
            EXPECT_TRUE(copy.endsWith(QLatin1Char('_') + name)) << qPrintable(copy);
            EXPECT_TRUE(readFile(copy) == bytes) << qPrintable(copy);
            EXPECT_FALSE(QFileInfo(copy).isExecutable());
        }
    }
    EXPECT_TRUE(boxes.messages().isEmpty()) << qPrintable(boxes.messages().join(QLatin1Char('|')));
    // No read permission for the group or for others on the folder: the copies are the user's own
    // files.
    EXPECT_EQ(QFileInfo(attachment::privateFolder()).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);

    // The last one is a picture: drawn where the geometry says.
    ASSERT_TRUE(decoded(w.Picture1));
    EXPECT_FALSE(w.Picture1->picBuf.isNull());
    // 60 x 40 in the box of 100 x 80, the first case of PreviewGeometry.
    EXPECT_EQ(w.Picture1->pictureRect(), QRect(0, 6, 100, 67));
    // isHidden is asked and not isVisible, because the window was not shown and isVisible would be
    // false for each widget in it.
    EXPECT_TRUE(w.Picture1->lbNoPic->isHidden());
    EXPECT_EQ(stored(600), (QVariantList{QVariant(), QVariant()})) << "the other disk is untouched";
}

TEST_F(AttachmentTest, RemovingAsksOnceThenThereIsNothingToRemove)
{
    frmDiskInfo w(nullptr);
    w.show();
    insert(w, file(QStringLiteral("notes.txt"), "some notes"));

    // Cancel at the question changes nothing.
    boxes.answer(Answer::Cancel);
    // The answer Cancel was queued just above, so the question is asked and the row has to stay as
    // it was.
    w.Picture1->mnuPicClear->trigger();
    EXPECT_EQ(stored().value(0).toString(), QStringLiteral("notes.txt"));

    boxes.answer(Answer::OK);
    w.Picture1->mnuPicClear->trigger();
    // Three entries: the file dialog of the insert, the question that was cancelled and the one
    // that was accepted.
    ASSERT_EQ(boxes.shown().size(), 3);
    EXPECT_EQ(boxes.shown()[2].text, QStringLiteral("This operation CANNOT be canceled!\n\nRemove file \"notes.txt\" ?"));
    EXPECT_EQ(boxes.shown()[2].icon, dialogs::Icon::Exclamation);
    EXPECT_EQ(boxes.shown()[2].buttons, dialogs::Buttons::OKCancel);
    // Name and bytes go together; a name left without bytes would still be shown as an attachment.
    EXPECT_EQ(stored(), (QVariantList{QVariant(), QVariant()}));
    EXPECT_EQ(w.Picture1->lbNoPic->text(), QStringLiteral("Empty"));
    EXPECT_TRUE(w.Picture1->FileIcon->isHidden());
    EXPECT_TRUE(w.Picture1->toolTip().isEmpty());

    // With nothing attached, both commands tell so in one box each and ask nothing further. Save
    // As does not get as far as its file dialog.
    boxes.answer(Answer::OK).answer(Answer::OK);
    w.Picture1->mnuPicClear->trigger();
    w.Picture1->mnuPicSaveAs->trigger();
    // The first two messages are the questions from above, so the list is read from the third.
    EXPECT_EQ(boxes.messages().mid(2), QStringList({"There is no file attached to this record.",
                                                    "There is no file attached to this record."}));
    EXPECT_EQ(boxes.shown().last().icon, dialogs::Icon::Exclamation);

    // Cancel in the file dialogs changes nothing either.
    boxes.answerFile(QString());
    // An empty path is how a cancelled file dialog answers.
    w.Picture1->mnuPicChange->trigger();
    EXPECT_EQ(stored(), (QVariantList{QVariant(), QVariant()}));
    EXPECT_EQ(w.Picture1->lbNoPic->text(), QStringLiteral("Empty"));
}

TEST_F(AttachmentTest, OpeningAProgramAsksFirst)
{
    RecordingLauncher launcher;
    struct Case {
        const char* name;
        QByteArray bytes;
        bool asks;
    };
    // Two cases are recognised by their name, two by their first bytes, and the last must open
    // without a question. The ELF bytes contain zeros, so their length is given; without it the
    // array would end at the first zero.
    const Case cases[] = {
        {"setup.exe", "MZ\x90", true},
        {"tool", QByteArray("\x7f" "ELF\x02\x01\x01\0\0\0", 10), true},
        {"start.desktop", "[Desktop Entry]\nType=Application\nExec=sh -c true\n", true},
        {"run", "#!/bin/sh\necho hello\n", true},
        {"notes.txt", "only notes", false},
    };
    for (const Case& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        frmDiskInfo w(nullptr);
        insert(w, file(name, c.bytes));
        // Counted anew in each round, because the folder keeps the copies of earlier rounds.
        const QStringList copiesBefore = QDir(attachment::privateFolder()).entryList(QDir::Files);
        if (c.asks) {
            // Cancel: the copy is made, nothing is opened.
            boxes.answer(Answer::Cancel);
            // The file is copied out before the question is asked, so a cancelled opening leaves
            // files behind and the launcher stays empty.
            w.Picture1->mnuOpen->trigger();
            EXPECT_TRUE(launcher.opened.isEmpty()) << c.name;
            EXPECT_EQ(boxes.shown().last().text,
                      QStringLiteral("Warning! The file is executeable!\nExecute file \"") + name + QStringLiteral("\" ?"));
            EXPECT_EQ(boxes.shown().last().title, QStringLiteral("Executeable file!!!"));
            EXPECT_EQ(boxes.shown().last().icon, dialogs::Icon::Critical);
            EXPECT_EQ(boxes.shown().last().buttons, dialogs::Buttons::OKCancel);
            // One opening adds two files: the one that reserves the unique name and the copy named
            // after it.
            EXPECT_EQ(QDir(attachment::privateFolder()).entryList(QDir::Files).size(), copiesBefore.size() + 2)
                << "the copy and its unique name";
            // Queued for the second opening below, which asks again: the refusal is not
            // remembered.
            boxes.answer(Answer::OK);
        }
        const qsizetype shown = boxes.shown().size();
        w.Picture1->mnuOpen->trigger();
        // One more box for a program and none for plain notes. The count was taken after the
        // cancelled try, so that one is not included.
        EXPECT_EQ(boxes.shown().size(), shown + (c.asks ? 1 : 0)) << c.name;
        ASSERT_EQ(launcher.opened.size(), 1) << c.name;
        EXPECT_TRUE(launcher.opened[0].toLocalFile().endsWith(QLatin1Char('_') + name));
        // Even after OK the file goes to the desktop as something to open and is not run by the
        // program itself.
        EXPECT_TRUE(launcher.started.isEmpty()) << "never started as a program";
        // The launcher outlives the round, and the next one expects it to be empty or to hold a
        // single entry.
        launcher.opened.clear();
    }
}

TEST_F(AttachmentTest, AFailedStoreKeepsShowingWhatTheCatalogueHas)
{
    frmDiskInfo w(nullptr);
    w.show();
    // A good attachment comes first, so that after each failure there is something the window has
    // to go back to.
    insert(w, file(QStringLiteral("first.txt"), "first"));

    // A file beyond the limit (sparse: it takes no room).
    const QString huge = dir_.filePath(QStringLiteral("huge.iso"));
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // One byte over the limit is the smallest size that must be refused.
        ASSERT_TRUE(f.resize(attachment::kMaxBytes + 1));
    }
    insert(w, huge, true);
    const QString text = boxes.messages().last();
    EXPECT_TRUE(text.startsWith(QStringLiteral("The file \"huge.iso\" is too large to attach"))) << qPrintable(text);
    EXPECT_TRUE(text.endsWith(QStringLiteral("\n7"))) << qPrintable(text);
    EXPECT_EQ(boxes.shown().last().icon, dialogs::Icon::Critical);
    // After the refusal the row and the window's name, tooltip and label are all checked, because
    // the window could already have taken over the new file's name before the store failed.
    EXPECT_EQ(stored().value(0).toString(), QStringLiteral("first.txt"));
    EXPECT_EQ(w.Picture1->AttachmentName, QStringLiteral("first.txt"));
    EXPECT_EQ(w.Picture1->toolTip(), QStringLiteral("first.txt"));
    EXPECT_EQ(w.Picture1->lbNoPic->text(), QStringLiteral("first.txt"));
    // The path of the refused file is not kept, so nothing is left for a later store to pick up.
    EXPECT_TRUE(w.Picture1->AttachmentSourcePath.isEmpty());

    // A file gone between the dialog and the store; a folder.
    insert(w, dir_.filePath(QStringLiteral("gone.jpg")), true);
    insert(w, dir_.path(), true);
    // One message each for the large file, the missing file and the folder.
    EXPECT_EQ(boxes.messages().size(), 3);
    EXPECT_EQ(stored().value(0).toString(), QStringLiteral("first.txt"));
    EXPECT_EQ(stored().value(1).toByteArray(), QByteArray("first"));
    EXPECT_EQ(w.Picture1->AttachmentName, QStringLiteral("first.txt"));

    // The disk is gone: nothing is stored anywhere.
    db().exec(QStringLiteral("DELETE FROM CDS WHERE SerialNO = 500"));
    // The row vanishes while the window is open. The file itself can be read, so the failure lies
    // in finding no disk to store it to.
    insert(w, file(QStringLiteral("second.txt"), "second"), true);
    EXPECT_EQ(boxes.messages().last(), QStringLiteral("ERROR!, PLEASE REPORT TO QLX!"));
    // Now the catalogue has nothing for this disk, so going back to what it holds means "Empty"
    // and no longer "first.txt".
    EXPECT_EQ(w.Picture1->lbNoPic->text(), QStringLiteral("Empty"));
    // Disk 600 still exists; a store without a proper match on the serial could have landed there.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM CDS WHERE FILENAME IS NOT NULL")), 0);
}

TEST_F(AttachmentTest, EveryWriteGoesToTheWindowsOwnDisk)
{
    // The window takes serial 500 from the global here and has to keep it.
    frmDiskInfo w(nullptr);
    Globals::CurrentDiskSerial = 600; // another window's disk, set while this one is open
    insert(w, file(QStringLiteral("mine.txt"), "mine"));
    EXPECT_EQ(stored(500).value(0).toString(), QStringLiteral("mine.txt"));
    EXPECT_EQ(stored(600), (QVariantList{QVariant(), QVariant()}));
    boxes.answer(Answer::OK);
    // Removing goes by the window's own disk too, not by the 600 that the global holds by now.
    w.Picture1->mnuPicClear->trigger();
    EXPECT_EQ(stored(500), (QVariantList{QVariant(), QVariant()}));
}

// A disk shown with a large attachment that is no picture: the windows learn
// that there is one and its name, and the engine never holds its bytes (only
// its page cache's worth of them, on the way to the name stored behind them).
TEST_F(AttachmentTest, ShowingADiskDoesNotReadItsAttachment)
{
    // 24 x 1048576 = 25165824 bytes, far more than a window needs for anything else, so a read of
    // the whole value could not hide in the usual use of memory.
    constexpr int kBytes = 24 << 20;
    ASSERT_TRUE(attachment::store(db(), 500, QStringLiteral("backup.zip"),
                                  file(QStringLiteral("backup.zip"), QByteArray(kBytes, 'z'))));
    // The window's own reading only, from a fresh connection.
    catalogtest::openShared(path_);
    for (const bool details : {true, false}) {
        // Sets SQLite's peak back to what is in use now. The counters are for the whole process,
        // so the difference is taken to the value read right after it.
        sqlite3_memory_highwater(1);
        const sqlite3_int64 before = sqlite3_memory_used();
        {
            // Held by the common base class so that either window is destroyed at the end of this
            // block. The peak outlives it and is read afterwards.
            std::unique_ptr<QDialog> w;
            AttachmentView* box = nullptr;
            if (details) {
                auto* d = new frmDiskInfo(nullptr);
                box = d->Picture1;
                w.reset(d);
            } else {
                auto* d = new frmShowDescription(nullptr);
                box = d->Picture1;
                w.reset(d);
            }
            EXPECT_EQ(box->AttachmentName, QStringLiteral("backup.zip"));
            EXPECT_EQ(box->lbNoPic->text(), QStringLiteral("backup.zip"));
        }
        // The peak may rise by less than 6 MiB, a quarter of the file. Reading the whole value at
        // once would raise it by at least 24.
        EXPECT_LT(sqlite3_memory_highwater(0) - before, kBytes / 4) << (details ? "details" : "description");
    }
}

TEST_F(AttachmentTest, ReadOnlyWindowsChangeNothing)
{
    frmDiskInfo editor(nullptr);
    insert(editor, file(QStringLiteral("cover.bmp"), picture("BMP", {40, 80}, Qt::green)));
    // The editor is finished before the snapshots are taken, so what closing it may write is
    // already in them.
    editor.done(QDialog::Accepted);
    const QList<QVariantList> before = catalogue();
    // The file's bytes are kept besides the rows, since a write that leaves the rows equal could
    // still change the file.
    const QByteArray fileBefore = readFile(path_);

    RecordingLauncher launcher;
    // The same list of checks for the three kinds of read-only box; `what` names the one that
    // failed.
    const auto check = [&](AttachmentView* box, const char* what) {
        EXPECT_EQ(box->AttachmentName, QStringLiteral("cover.bmp")) << what;
        EXPECT_TRUE(decoded(box)) << what;
        EXPECT_EQ(box->pictureRect(), QRect(30, 0, 40, 80)) << what;
        // The description window makes no such actions and its pointers are null, so they are
        // looked at just where they exist.
        if (box->mnuPicChange) {
            EXPECT_FALSE(box->mnuPicChange->isEnabled()) << what;
            EXPECT_FALSE(box->mnuPicClear->isEnabled()) << what;
        }
        // Even when asked directly: no dialog, no question, no write.
        box->mnuPicChange_Click();
        // The handlers are called past their disabled actions, so the refusal has to be in the
        // handlers too. No answer is queued for them, as no dialog may come.
        box->mnuPicClear_Click();
        // With a source path set, a false from SaveFileToDB comes from the window being read-only
        // and not from having no file to store.
        box->AttachmentSourcePath = file(QStringLiteral("other.txt"), "other");
        EXPECT_FALSE(box->SaveFileToDB()) << what;
        // Opening and saving a copy still work.
        const QString target = dir_.filePath(QStringLiteral("copy.bmp"));
        boxes.answerFile(target);
        box->mnuPicSaveAs->trigger();
        EXPECT_EQ(readFile(target), picture("BMP", {40, 80}, Qt::green)) << what;
        // Removed so that the next box has to write its copy anew and cannot pass on this one.
        QFile::remove(target);
        box->mnuOpen->trigger();
        EXPECT_EQ(launcher.opened.size(), 1) << what;
        launcher.opened.clear();
    };
    Globals::DiskEditMode = false;
    {
        frmDiskInfo w(nullptr);
        check(w.Picture1, "opened read-only");
    }
    {
        frmShowDescription w(nullptr);
        EXPECT_EQ(w.Picture1->mnuPicChange, nullptr);
        EXPECT_EQ(w.Picture1->mnuPicClear, nullptr);
        EXPECT_EQ(w.Picture1->mnuPic->actions().size(), 3) << "Open, a separator, Save File As...";
        check(w.Picture1, "the description window");
    }
    Globals::DiskEditMode = true;
    // Edit mode is on again and just the file is write-protected, so the window itself has to
    // notice that this catalogue cannot be changed.
    QFile::setPermissions(path_, QFileDevice::ReadOwner);
    {
        frmDiskInfo w(nullptr);
        check(w.Picture1, "a write-protected catalogue");
    }
    // Write permission is given back before the rows and bytes are compared with the snapshots.
    QFile::setPermissions(path_, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(catalogue(), before);
    EXPECT_TRUE(readFile(path_) == fileBefore) << "the catalogue file is byte for byte the same";
}

TEST_F(AttachmentTest, WhatThePreviewShows)
{
    // A metafile is drawn; a picture name with bytes that are no picture shows
    // the file's icon and name; another file its icon and name; none "Empty".
    struct Case {
        const char* name;
        QByteArray bytes;
        bool drawn;
    };
    // The kind comes from the name, but the bytes have to bear it out: "scan.gif" holds a valid
    // PNG and is still not drawn, and "broken.jpg" has the first bytes of a JPEG and nothing after
    // them.
    const Case cases[] = {
        {"logo.wmf", wmftest::rectangleMetafile(1440, 1440, 0x00C800), true},
        {"scan.gif", picture("PNG", {8, 8}, Qt::red), false}, // mislabelled: not a GIF
        {"broken.jpg", QByteArray("\xFF\xD8\xFF\xE0 cut short", 14), false},
        {"booklet.pdf", "%PDF-1.4\n", false},
        {"readme", "text", false},
    };
    for (const Case& c : cases) {
        frmDiskInfo w(nullptr);
        insert(w, file(QString::fromUtf8(c.name), c.bytes));
        // The first pass checks the box right after the insert, the second after it has read the
        // attachment back from the catalogue. Both ways have to end in the same view.
        for (int reload = 0; reload < 2; ++reload) {
            AttachmentView* box = w.Picture1;
            ASSERT_TRUE(decoded(box)) << c.name;
            EXPECT_EQ(!box->picBuf.isNull(), c.drawn) << c.name << reload;
            EXPECT_EQ(box->FileIcon->isHidden(), c.drawn) << c.name << reload;
            EXPECT_EQ(box->lbNoPic->isHidden(), c.drawn) << c.name << reload;
            if (!c.drawn) {
                EXPECT_EQ(box->lbNoPic->text(), QString::fromUtf8(c.name)) << c.name;
                // The label carries the name, and the icon beside it must be a real one.
                EXPECT_FALSE(box->FileIcon->pixmap().isNull()) << c.name;
            }
            box->ShowStored(); // as the next window shows it, from the stored bytes
        }
        boxes.answer(Answer::OK);
        // For the metafile, the last ShowStored has just started another drawing, so the removal
        // also comes while one may be under way.
        w.Picture1->mnuPicClear->trigger();
    }
    const QStringList temp = QDir(QLTModule::GetTempFolder()).entryList({QStringLiteral("vrk*")}, QDir::Files);
    EXPECT_TRUE(temp.isEmpty()) << "icons come from the MIME database, not from temporary files";
}

TEST_F(AttachmentTest, AMetafileIsDrawnWhileTheWindowGoesOn)
{
    // Metafiles are drawn by a child process (this one makes the drawing
    // library loop at its own size; the box draws it smaller). The window
    // handles its messages meanwhile, showing the file's icon and name, and
    // the picture comes when the child is done: as the file is inserted and
    // as the window shows it again from the catalogue.
    frmDiskInfo w(nullptr);
    AttachmentView* box = w.Picture1;
    int ticksBeforePicture = 0;
    // With an interval of 0 the timer fires on each turn of the event loop, so its count shows
    // whether the loop was running. It is declared after the window and so destroyed before it;
    // its lambda cannot reach a box that is gone.
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ticksBeforePicture += box->picBuf.isNull() ? 1 : 0; });
    ticker.start(0);
    insert(w, file(QStringLiteral("loops.wmf"), wmftest::loopingMetafile()));
    for (int reload = 0; reload < 2; ++reload) {
        SCOPED_TRACE(reload);
        // Counts from the insert or the pass before must not stand in for this drawing.
        ticksBeforePicture = 0;
        // Checked before the event loop gets a turn. The insert, and ShowStored in the second
        // pass, have to return with the drawing still to come and with no older picture in the
        // box.
        EXPECT_TRUE(box->picBuf.isNull()) << "not drawn yet: the window went on";
        EXPECT_FALSE(box->FileIcon->isHidden());
        EXPECT_EQ(box->lbNoPic->text(), QStringLiteral("loops.wmf"));
        // Waiting runs the event loop, in which the ticker counts and the finished picture
        // arrives.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !box->picBuf.isNull(); }, 60000));
        EXPECT_GT(ticksBeforePicture, 0) << "the window's timers ran while the child drew";
        EXPECT_TRUE(box->FileIcon->isHidden());
        EXPECT_TRUE(box->lbNoPic->isHidden());
        EXPECT_EQ(box->pictureRect().isEmpty(), false);
        // Starts the second pass. After the last pass it leaves a drawing under way, and the
        // window closes on it.
        box->ShowStored();
    }
}

TEST_F(AttachmentTest, ADrawingThatNoLongerMattersIsStopped)
{
    // While a metafile is drawn the attachment changes (another file is
    // inserted, the attachment is removed, another disk's is shown) or the
    // window closes: the drawing is stopped and never shows.
    const QByteArray logo = wmftest::rectangleMetafile(1440, 1440, 0x00C800);
    // One file that takes time to draw and one that is not drawn at all, so a picture that appears
    // later can have come just from the first.
    const QString wmf = file(QStringLiteral("logo.wmf"), logo);
    const QString pdf = file(QStringLiteral("booklet.pdf"), "%PDF-1.4\n");
    // Disk 600 gets a text file of one byte, straight into the row, so that the window can be
    // moved to a disk whose attachment needs no drawing.
    db().exec(QStringLiteral("UPDATE CDS SET FILENAME = 'other.txt', FILE = x'41' WHERE SerialNO = 600"));
    // A drawing started later, to its end: one stopped before says nothing meanwhile.
    const auto anotherDrawing = [&] {
        // Declared before the drawing that refers to it and so destroyed after it.
        bool done = false;
        // Off the window's thread the first function makes the picture, with the stop token to end
        // it early; the second gets the result. The drawing starts after the one under test, so by
        // the time it is done the other would have had its chance to show up.
        const Background<QImage> drawing(
            [&logo](std::stop_token stop) {
                return PicArray().Array2Picture(logo, attachment::kMaxPreviewPixels, QSize(100, 80), stop);
            },
            [&done](const QImage& picture) { done = !picture.isNull(); });
        return QTest::qWaitFor([&] { return done; }, 60000);
    };
    const struct {
        const char* what;
        std::function<void(frmDiskInfo&)> change;
        QString shown; // under the icon afterwards
    } cases[] = {
        {"another file inserted", [&](frmDiskInfo& w) { insert(w, pdf); }, QStringLiteral("booklet.pdf")},
        {"the attachment removed",
         [&](frmDiskInfo& w) {
             boxes.answer(Answer::OK);
             w.Picture1->mnuPicClear->trigger();
         },
         QStringLiteral("Empty")},
        {"another disk's attachment shown",
         [](frmDiskInfo& w) {
             w.Picture1->setDisk(600, false);
             w.Picture1->ShowStored();
         },
         QStringLiteral("other.txt")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        frmDiskInfo w(nullptr);
        insert(w, wmf);
        // If the first drawing were already finished, the case would prove nothing, so the test
        // ends here.
        ASSERT_TRUE(w.Picture1->isDrawing());
        c.change(w);
        // Asked without running the event loop: the change itself has to stop the drawing, not
        // some later message.
        EXPECT_FALSE(w.Picture1->isDrawing());
        ASSERT_TRUE(anotherDrawing());
        EXPECT_TRUE(w.Picture1->picBuf.isNull());
        // The label shows the state after the change, so a late result must not have touched it
        // either.
        EXPECT_EQ(w.Picture1->lbNoPic->text(), c.shown);
    }

    // The window closes while its picture is drawn.
    {
        frmDiskInfo w(nullptr);
        // Leaving the block destroys the window while the child is still drawing. The file has
        // been stored by then, and the next window finds it.
        insert(w, wmf);
    }
    auto closing = std::make_unique<frmDiskInfo>(nullptr);
    ASSERT_TRUE(closing->Picture1->isDrawing()) << "drawn as the window loads";
    // Destroys the window in the middle of the drawing it started by itself while loading.
    closing.reset();
    // Runs the event loop for a while, so that a result for one of the closed windows would be
    // delivered now and do its harm inside the test.
    EXPECT_TRUE(anotherDrawing());
}

TEST_F(AttachmentTest, PicturesUpToThePixelLimitArePreviewedAtTheBoxsSize)
{
    // 7000 × 5000: 35 megapixels, under the program's own limit of 40.
    frmDiskInfo w(nullptr);
    // Large in pixels but made of simple content, so the limit on the preview is tried from below.
    insert(w, file(QStringLiteral("scan.jpg"), test::plainJpeg(7000, 5000)));
    for (int reload = 0; reload < 2; ++reload) {
        SCOPED_TRACE(reload);
        AttachmentView* box = w.Picture1;
        ASSERT_TRUE(decoded(box));
        ASSERT_FALSE(box->picBuf.isNull()) << "a picture, not the file's icon";
        EXPECT_TRUE(box->FileIcon->isHidden());
        // 5000 x 100 / 7000 = 71.4 gives a height of 71, and the top (80 - 71) / 2 = 4.5 goes to
        // the even 4.
        EXPECT_EQ(box->pictureRect(), QRect(0, 4, 100, 71));
        // The box is 100 wide in logical pixels; on a screen with ratio 2 the picture may have up
        // to 200. Keeping all 7000 would cost some 140 MB at four bytes a pixel.
        EXPECT_LE(box->picBuf.width(), 100 * box->devicePixelRatioF()) << "decoded at the box's size";
        EXPECT_EQ(box->picBuf.pixelColor(10, 10), QColor(128, 128, 128));
        box->ShowStored(); // as the next window shows it, from the stored bytes
    }
}

TEST_F(AttachmentTest, TheWindowPaintsThePicture)
{
    frmDiskInfo w(nullptr);
    insert(w, file(QStringLiteral("cover.jpg"), picture("JPEG", {60, 40}, QColor(0, 0, 220))));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // An exposed window may still show the icon, so the picture has to be there before the window
    // is grabbed.
    ASSERT_TRUE(decoded(w.Picture1));
    const QImage shot = w.grab().toImage();
    // The box's corner in the window's coordinates, since the shot is of the whole window.
    const QPoint origin = w.Picture1->mapTo(&w, QPoint(0, 0));
    // The middle of the box, well within the picture's rectangle from y 6 to 72. The limits leave
    // room for JPEG's rounding of the pure colour.
    const QRgb inside = shot.pixel(origin + QPoint(50, 40));
    EXPECT_LT(qRed(inside), 40);
    EXPECT_GT(qBlue(inside), 180);
    // Above the picture: the box's own colour, not the picture's.
    const QRgb above = shot.pixel(origin + QPoint(50, 2));
    // The point at y 2 lies above the picture, which starts at 6. The picture has almost no red,
    // so a high red value has to come from the box.
    EXPECT_GT(qRed(above), 100);
    // With this variable set, the two shots are also saved to the folder it names. The checks do
    // not depend on it.
    const QByteArray folder = qgetenv("TARNELL_SCREENSHOTS");
    if (!folder.isEmpty())
        shot.save(QString::fromLocal8Bit(folder) + QStringLiteral("/diskinfo-attachment.png"));
    w.done(QDialog::Accepted);

    // The description window draws the same picture.
    db().exec(QStringLiteral("UPDATE CDS SET Description = 'A blue cover', Title = 'Blue' WHERE SerialNO = 500"));
    frmShowDescription d(nullptr);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    ASSERT_TRUE(decoded(d.Picture1));
    const QImage described = d.grab().toImage();
    // The same point of the box as before, mapped through the other window, where the box may sit
    // elsewhere.
    const QRgb there = described.pixel(d.Picture1->mapTo(&d, QPoint(50, 40)));
    EXPECT_LT(qRed(there), 40);
    EXPECT_GT(qBlue(there), 180);
    if (!folder.isEmpty())
        described.save(QString::fromLocal8Bit(folder) + QStringLiteral("/description.png"));
}

TEST_F(AttachmentTest, ACraftedJpegIsDecodedWhileTheWindowGoesOn)
{
    // A 270 KB progressive JPEG whose last scan repeats a thousand times: as it
    // is inserted and as each disk window opens on it, its picture is decoded
    // off the window's thread. The window's timers run meanwhile, the box shows
    // the file's icon and name, and then the picture.
    const QString path = file(QStringLiteral("poster.jpg"), test::repeatingScansJpeg());
    // Points to the box of whichever window is open and is null in between; the ticker's lambda
    // checks it, because the timer outlives the three windows.
    AttachmentView* box = nullptr;
    int ticksBeforePicture = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ticksBeforePicture += box && box->picBuf.isNull() ? 1 : 0; });
    ticker.start(0);
    // Shared by the three ways a box comes to show the picture. It has to be called right after
    // the insert or the construction, before events are handled, or the first check could find the
    // picture already there.
    const auto shown = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_TRUE(box->picBuf.isNull()) << "not decoded yet: the window went on";
        EXPECT_FALSE(box->FileIcon->isHidden());
        EXPECT_EQ(box->lbNoPic->text(), QStringLiteral("poster.jpg"));
        // In a lambda, ASSERT leaves just the lambda, so a timeout skips the checks of this window
        // and the test goes on with the next.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !box->picBuf.isNull(); }, 120000));
        EXPECT_GT(ticksBeforePicture, 0) << "the window's timers ran while the picture was decoded";
        EXPECT_TRUE(box->FileIcon->isHidden());
        // A square picture is limited by the height of 80 and centred in the width: (100 - 80) / 2
        // = 10.
        EXPECT_EQ(box->pictureRect(), QRect(10, 0, 80, 80));
        const QColor middle = box->picBuf.pixelColor(box->picBuf.width() / 2, box->picBuf.height() / 2);
        // The middle pixel has to be near red 30 and blue 200. The tolerance of 4 allows for
        // JPEG's rounding.
        EXPECT_LE(std::abs(middle.blue() - 200), 4) << qPrintable(middle.name());
        EXPECT_LE(std::abs(middle.red() - 30), 4) << qPrintable(middle.name());
    };
    {
        frmDiskInfo w(nullptr);
        box = w.Picture1;
        insert(w, path);
        shown("inserted");
        // Cleared before the window goes at the end of the block, so the ticker cannot follow a
        // dangling pointer.
        box = nullptr;
    }
    {
        // The count still holds the ticks of the window before, which would satisfy the check for
        // this one.
        ticksBeforePicture = 0;
        frmDiskInfo w(nullptr);
        // Nothing is inserted here: the constructor alone reads the stored file and starts
        // decoding it.
        box = w.Picture1;
        shown("the details window opened");
        box = nullptr;
    }
    {
        ticksBeforePicture = 0;
        // The description window has its own way of opening on the disk, but the same kind of box,
        // and has to stay just as responsive.
        frmShowDescription d(nullptr);
        box = d.Picture1;
        shown("the description window opened");
        box = nullptr;
    }
}
