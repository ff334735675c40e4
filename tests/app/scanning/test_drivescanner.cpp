// The scanning window end to end: a fixture medium in a fake drive, the real
// folder scanner and file-information plug-ins, a new catalogue, and the
// questions answered by script.

#include "app/scanning/frmdrivescanner.h"
#include "app/scanning/frmshowdeleted.h"
#include "app/scanning/scanlogs.h"
#include "app/shared/medium.h"
#include "folderscanner/filesystem.h"
#include "folderscanner/folderscanner.h"
#include "platform/components/latebinding.h"
#include "platform/components/registry.h"
#include "platform/core/storedpath.h"
#include "tests/app/scanning/scantest.h"
#include "tests/fileinfo/fixtures.h"
#include "tests/support/fakevolumes.h"
#include "tests/support/folderchain.h"
#include "tests/support/scripteddialogs.h"
#include "tests/support/slowmedium.h"
#include "tests/support/stockshell.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QListWidget>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QStorageInfo>
#include <QTest>
#include <QThread>

#include <atomic>
#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tarnell;
using dialogs::Answer;
using test::ScriptedDialogs;
using scanning::ScanLogs;

namespace {

const QString kCaption = QStringLiteral("E: [MOVIES]");
constexpr qint32 kSerial = 0x1234ABCD;
const QString kZeroDate = QStringLiteral("1899-12-30 00:00:00");

// Acts on each reuse dialog as it opens, one action per dialog.
class ReuseScript : public QObject {
public:
    explicit ReuseScript(std::vector<std::function<void(frmShowDeleted&)>> actions) : actions_(std::move(actions))
    {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            auto* dialog = qobject_cast<frmShowDeleted*>(QApplication::activeModalWidget());
            if (!dialog || dialog == last_ || next_ >= actions_.size())
                return;
            last_ = dialog;
            actions_[next_++](*dialog);
        });
        timer_.start();
    }
    ~ReuseScript() override { EXPECT_EQ(next_, actions_.size()) << "a reuse dialog did not open"; }

private:
    std::vector<std::function<void(frmShowDeleted&)>> actions_;
    std::size_t next_ = 0;
    QPointer<frmShowDeleted> last_;
    QTimer timer_;
};

QStringList listed(const QListWidget& list)
{
    QStringList out;
    for (int i = 0; i < list.count(); ++i)
        out << list.item(i)->text();
    return out;
}

QString dateText(const QDateTime& d) { return d.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << qPrintable(path);
    f.write(bytes);
}

// An MP3 of silence with a version 1 tag, made by lame.
void makeMp3(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString raw = path + QStringLiteral(".raw");
    writeFile(raw, QByteArray(44100 * 4 / 5, '\0'));
    const QString error = fixtures::run(QStringLiteral("lame"),
        {"--quiet", "-r", "-s", "44.1", "--bitwidth", "16", "--signed", "--little-endian", "-m", "j", "-b", "128",
         "--cbr", "-t", "--tt", "Song", "--ta", "Band", "--tl", "Album", "--ty", "1999", "--tg", "Rock",
         "--id3v1-only", raw, path});
    QFile::remove(raw);
    ASSERT_TRUE(error.isEmpty()) << qPrintable(error);
}

void makeWave(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString error = fixtures::run(QStringLiteral("sox"), {"-n", "-r", "22050", "-c", "1", "-b", "16", path,
                                                                "synth", "0.05", "sine", "300"});
    ASSERT_TRUE(error.isEmpty()) << qPrintable(error);
}

void makeJpeg(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_TRUE(QImage(16, 8, QImage::Format_RGB32).save(path, "JPEG"));
    const QString error = fixtures::run(QStringLiteral("exiftool"),
                                        {"-q", "-overwrite_original", "-Make=Cam", "-Model=X 100", path});
    ASSERT_TRUE(error.isEmpty()) << qPrintable(error);
}

// What a plug-in says about a file, asked the way the scan asks it.
QString pluginText(const char* id, const QString& path, int index)
{
    auto plugin = components::Registry::program().create(QString::fromLatin1(id));
    return components::call(*plugin, QStringLiteral("GetFileInfo"), {path, index}).toString();
}

class DriveScannerTest : public scantest::CatalogueTest {
protected:
    void SetUp() override
    {
        CatalogueTest::SetUp();
        medium_ = volumes_.addDrive(QLatin1Char('E'), volumes::TypeCdRom, QStringLiteral("MOVIES"), kSerial);
        Globals::ScanDrivePath = QStringLiteral("E:\\");
    }

    // Shows the window as the main window does and waits until it closes;
    // "Close" is pressed when the run leaves the window open.
    void runScanner(const std::function<void(frmDriveScanner&)>& prepare = {}, const QString& caption = kCaption,
                    QWidget* owner = nullptr)
    {
        frmDriveScanner window(caption, owner);
        EXPECT_EQ(Globals::OpenDialogCount, 1);
        if (prepare)
            prepare(window);
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, &window, [&] {
            if (window.Command1->text() == QLatin1String("Close")) {
                closeStateSeen = true;
                errorList = window.Text1->toPlainText();
                // Esc is not bound in this window.
                QTest::keyClick(&window, Qt::Key_Escape);
                EXPECT_TRUE(window.isVisible());
                window.Command1->click();
            }
        });
        poll.start();
        window.exec();
        EXPECT_EQ(Globals::OpenDialogCount, 0);
        EXPECT_FALSE(Globals::UseVirtualSerial);
    }

    QString medium(const QString& relative) const { return medium_ + QLatin1Char('/') + relative; }

    // The one message of a run the full file system stopped: it names the
    // file system and the catalogue.
    void expectOneFullFileSystemBox()
    {
        ASSERT_EQ(boxes_.shown().size(), 1) << qPrintable(boxes_.messages().join(QLatin1Char('|')));
        EXPECT_TRUE(boxes_.shown()[0].text.startsWith(
            QStringLiteral("Disk full: no room is left on the file system at \"%1\" for the catalogue \"%2\".\nCode ")
                .arg(QStorageInfo(dir_.path()).rootPath(), db().path())))
            << qPrintable(boxes_.shown()[0].text);
        EXPECT_EQ(boxes_.shown()[0].icon, dialogs::Icon::Critical);
    }

    // Disk number 1 scanned again, a medium with one file, onto a file system
    // with `free` bytes left; the writes are refused, and that is told once.
    void rescanOntoAFullFileSystem(qint64 free)
    {
        writeFile(medium(QStringLiteral("new.txt")), "abc");
        const auto space = nearlyFull(free);
        boxes_.answer(Answer::OK);
        Globals::RescanDisk = true;
        Globals::RescanDiskID = 1;
        runScanner();
        EXPECT_GT(space->refusals(), 0);
        expectOneFullFileSystemBox();
    }

    test::FakeVolumes volumes_;
    ScriptedDialogs boxes_;
    QString medium_;
    bool closeStateSeen = false;
    QString errorList;
};

} // namespace

TEST_F(DriveScannerTest, AMediumBecomesItsDiskAndRows)
{
    makeMp3(medium(QStringLiteral("song.mp3")));
    writeFile(medium(QStringLiteral("README")), "read me");
    writeFile(medium(QStringLiteral("notes.txt")), "12345");
    QDir().mkpath(medium(QStringLiteral("Empty")));
    makeWave(medium(QStringLiteral("Music/sound.wav")));
    makeJpeg(medium(QStringLiteral("Music/Pictures/photo.jpg")));

    runScanner([](frmDriveScanner& w) {
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Adding \"E: [MOVIES]\" to database..."));
    });
    EXPECT_TRUE(boxes_.shown().isEmpty()) << qPrintable(boxes_.messages().join(QLatin1Char('|')));
    EXPECT_FALSE(closeStateSeen);
    EXPECT_TRUE(Globals::DialogAccepted);
    EXPECT_EQ(Globals::CurrentDiskSerial, kSerial);
    EXPECT_EQ(Globals::LastAddedSerial, kSerial);

    const qint64 mp3Size = QFileInfo(medium(QStringLiteral("song.mp3"))).size();
    const qint64 wavSize = QFileInfo(medium(QStringLiteral("Music/sound.wav"))).size();
    const qint64 jpgSize = QFileInfo(medium(QStringLiteral("Music/Pictures/photo.jpg"))).size();
    const auto disk = rows(QStringLiteral("SELECT nID, SerialNO, Title, DiskType, CatID, ItemsCount, TotalSize, "
                                          "Added IS NOT NULL FROM CDS"));
    EXPECT_EQ(disk, (QList<QVariantList> {{1, kSerial, "MOVIES", "CD-ROM", 1, 5,
                                           double(mp3Size + 7 + 5 + wavSize + jpgSize), 1}}));

    // Folders: numbered depth first, entries by name; the root carries no dates.
    EXPECT_EQ(rows(QStringLiteral("SELECT Path, Filename, RootID, ParentID, HasChilds, SIZE, EXT, Note, Keywords "
                                  "FROM PATHS WHERE ISFolder <> 0 ORDER BY RootID")),
              (QList<QVariantList> {{"\\", "", 0, -1, -1, 0.0, QVariant(), QVariant(), QVariant()},
                                    {"\\Empty\\", "", 1, 0, 0, 0.0, QVariant(), QVariant(), QVariant()},
                                    {"\\Music\\", "", 2, 0, -1, 0.0, QVariant(), QVariant(), QVariant()},
                                    {"\\Music\\Pictures\\", "", 3, 2, 0, 0.0, QVariant(), QVariant(), QVariant()}}));
    EXPECT_EQ(rows(QStringLiteral("SELECT CreatedDate, ModifiedDate FROM PATHS WHERE RootID = 0 AND ISFolder <> 0")),
              (QList<QVariantList> {{kZeroDate, kZeroDate}}));

    // Files: under their folder's number, with the plug-ins' texts where an
    // entry of theirs names the extension.
    const QString mp3 = medium(QStringLiteral("song.mp3"));
    const QString wav = medium(QStringLiteral("Music/sound.wav"));
    const QString jpg = medium(QStringLiteral("Music/Pictures/photo.jpg"));
    const QString mp3Note = pluginText("KVRDEF.FileINFO", mp3, 2);
    const QString mp3Keywords = pluginText("Lexipick.FileINFO", mp3, 0);
    const QString wavNote = pluginText("KVRDEF.FileINFO", wav, 1);
    const QString jpgNote = pluginText("KVRDEF.FileINFO", jpg, 3);
    EXPECT_TRUE(mp3Note.contains(QStringLiteral("Artist: Band"))) << qPrintable(mp3Note);
    EXPECT_TRUE(mp3Keywords.startsWith(QStringLiteral("Song,Band,Rock,1999"))) << qPrintable(mp3Keywords);
    EXPECT_TRUE(wavNote.contains(QStringLiteral("Samples/Second: 22050"))) << qPrintable(wavNote);
    EXPECT_TRUE(jpgNote.contains(QStringLiteral("EQUIPMENT TYPE:Cam"))) << qPrintable(jpgNote);
    EXPECT_EQ(rows(QStringLiteral("SELECT Path, Filename, RootID, ParentID, SIZE, EXT, Note, Keywords, FileVersion, "
                                  "HasChilds FROM PATHS WHERE ISFolder = 0 ORDER BY rowid")),
              (QList<QVariantList> {
                  {"\\", "README", 0, 0, 7.0, "README", QVariant(), QVariant(), QVariant(), 0},
                  {"\\", "notes.txt", 0, 0, 5.0, "txt", QVariant(), QVariant(), QVariant(), 0},
                  {"\\", "song.mp3", 0, 0, double(mp3Size), "mp3", mp3Note, mp3Keywords.left(250), QVariant(), 0},
                  {"\\Music\\", "sound.wav", 2, 0, double(wavSize), "wav", wavNote, QVariant(), QVariant(), 0},
                  {"\\Music\\Pictures\\", "photo.jpg", 3, 0, double(jpgSize), "jpg", jpgNote, QVariant(), QVariant(),
                   0}}));
    const QFileInfo notes(medium(QStringLiteral("notes.txt")));
    const QDateTime created = notes.birthTime().isValid() ? notes.birthTime() : notes.lastModified();
    EXPECT_EQ(rows(QStringLiteral("SELECT CreatedDate, ModifiedDate FROM PATHS WHERE Filename = 'notes.txt'")),
              (QList<QVariantList> {{dateText(created), dateText(notes.lastModified())}}));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM PATHS WHERE SerialNO <> %1").arg(kSerial)), 0);
}

TEST_F(DriveScannerTest, VirtualMediumAndFilesNotScanned)
{
    addDisk(1, 500, QStringLiteral("One"));
    Globals::ScanDrivePath.clear();
    Globals::VirtualMediaMode = true;
    Globals::UseVirtualSerial = true;
    runScanner([](frmDriveScanner& w) { EXPECT_EQ(w.windowTitle(), QStringLiteral("Adding \"Virtual\" to database...")); },
               QStringLiteral("Virtual"));
    EXPECT_TRUE(Globals::DialogAccepted);
    EXPECT_EQ(Globals::CurrentDiskSerial, 2);
    EXPECT_EQ(rows(QStringLiteral("SELECT nID, SerialNO, Title, DiskType, CatID, ItemsCount, TotalSize FROM CDS "
                                  "WHERE nID = 2")),
              (QList<QVariantList> {{2, 2, "Custom", "CUSTOM", 1, 0, 0.0}}));

    // A real drive with the scanning of files switched off: the disk row alone.
    Globals::VirtualMediaMode = false;
    Globals::ScanDrivePath = QStringLiteral("E:\\");
    appSettings().ScanFiles = false;
    writeFile(medium(QStringLiteral("a.txt")), "x");
    runScanner();
    EXPECT_EQ(rows(QStringLiteral("SELECT nID, SerialNO, Title, ItemsCount FROM CDS WHERE nID = 3")),
              (QList<QVariantList> {{3, kSerial, "MOVIES", 0}}));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM PATHS")), 0);
    EXPECT_TRUE(boxes_.shown().isEmpty());
}

TEST_F(DriveScannerTest, DeletedNumbersAreOfferedForReuse)
{
    addDisk(1, 100, QStringLiteral("One"));
    addDisk(3, 300, QStringLiteral("Three"));
    addDisk(5, 500, QStringLiteral("Five"));
    writeFile(medium(QStringLiteral("a.txt")), "x");

    // Yes, then Cancel in the list: the question comes again; Yes, OK without
    // a number, then the number 4.
    boxes_.answer(Answer::Yes).answer(Answer::Yes).answer(Answer::OK);
    ReuseScript script({[](frmShowDeleted& d) {
                            EXPECT_EQ(listed(*d.List1), QStringList({"2", "4"}));
                            EXPECT_EQ(d.List1->currentRow(), 0);
                            EXPECT_EQ(Globals::OpenDialogCount, 2);
                            d.Command2->click();
                        },
                        [](frmShowDeleted& d) {
                            d.List1->clearSelection();
                            d.Command1->click();
                            EXPECT_TRUE(d.isVisible()) << "no number chosen";
                            d.List1->setCurrentRow(1);
                            d.Command1->click();
                        }});
    runScanner();
    const QString question = QStringLiteral("The database contains deleted disk's. Do you want to replace one of the "
                                            "deleted places with this disk?");
    EXPECT_EQ(boxes_.messages(), QStringList({question, question, QStringLiteral("Please select a disk number!")}));
    EXPECT_EQ(boxes_.shown()[0].title, QStringLiteral("Reuse existing record?"));
    EXPECT_EQ(boxes_.shown()[0].buttons, dialogs::Buttons::YesNoCancel);
    EXPECT_EQ(rows(QStringLiteral("SELECT nID, SerialNO FROM CDS WHERE Title = 'MOVIES'")),
              (QList<QVariantList> {{4, kSerial}}));
    EXPECT_EQ(Globals::RescanDiskID, 4);
}

namespace {

// Another program adding a disk: it has written it and holds the catalogue
// until the scan's connection finds it held, then commits (from the scan's
// busy handler: the scan has decided what it decides before it writes).
class AddingMeanwhile {
public:
    AddingMeanwhile(const QString& path, tarnell::db::Connection& scans, const QString& disk) : scans_(scans)
    {
        other_.open(path, tarnell::db::Access::ReadWrite);
        other_.exec(QStringLiteral("BEGIN IMMEDIATE"));
        other_.exec(QStringLiteral("INSERT INTO CDS (nID, SerialNO, Title, CatID) VALUES %1").arg(disk));
        sqlite3_busy_handler(scans_.handle(), &AddingMeanwhile::busy, this);
    }
    ~AddingMeanwhile() { sqlite3_busy_timeout(scans_.handle(), 2000); }
    AddingMeanwhile(const AddingMeanwhile&) = delete;
    AddingMeanwhile& operator=(const AddingMeanwhile&) = delete;

    bool committed() const { return committed_; }

private:
    static int busy(void* self, int tries)
    {
        auto* m = static_cast<AddingMeanwhile*>(self);
        if (!m->committed_.exchange(true))
            sqlite3_exec(m->other_.handle(), "COMMIT", nullptr, nullptr, nullptr);
        QThread::msleep(1);
        return tries < 2000 ? 1 : 0;
    }

    tarnell::db::Connection& scans_;
    tarnell::db::Connection other_;
    std::atomic<bool> committed_ = false;
};

} // namespace

// Another program adds a disk while the scan starts, under the next number
// (or the number the user chose to reuse), and perhaps the medium's serial
// or the number as a serial: the scan decides its disk's number and serial
// inside the transaction that writes the disk, so no two disks share either.
TEST_F(DriveScannerTest, ADiskAnotherProgramAddsMeanwhileKeepsItsNumberAndSerial)
{
    const QString serial = QString::number(kSerial);
    const struct {
        const char* what;
        bool virtualMedium;
        bool reuse;
        QString theirs;
        qint32 nID, serial;
    } cases[] = {
        {"the next number", false, false, QStringLiteral("(2, 777, 'Theirs', 1)"), 3, kSerial},
        {"the next number and the medium's serial", false, false, "(2, " + serial + ", 'Theirs', 1)", 3, 3},
        {"a virtual medium", true, false, QStringLiteral("(2, 2, 'Theirs', 1)"), 3, 3},
        {"a number chosen for reuse", false, true, QStringLiteral("(2, 777, 'Theirs', 1)"), 4, kSerial},
    };
    writeFile(medium(QStringLiteral("a.txt")), "x");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        db().exec(QStringLiteral("DELETE FROM CDS; DELETE FROM PATHS"));
        addDisk(1, 100, QStringLiteral("One"));
        if (c.reuse)
            addDisk(3, 300, QStringLiteral("Three"));
        Globals::VirtualMediaMode = Globals::UseVirtualSerial = c.virtualMedium;
        Globals::ScanDrivePath = c.virtualMedium ? QString() : QStringLiteral("E:\\");
        Globals::RescanDiskID = -1;
        std::unique_ptr<ReuseScript> script;
        if (c.reuse) {
            boxes_.answer(Answer::Yes);
            script = std::make_unique<ReuseScript>(std::vector<std::function<void(frmShowDeleted&)>> {
                [](frmShowDeleted& d) {
                    d.List1->setCurrentRow(0); // 2
                    d.Command1->click();
                }});
        }
        {
            AddingMeanwhile other(path_, db(), c.theirs);
            runScanner();
            EXPECT_TRUE(other.committed());
        }
        script.reset();
        EXPECT_TRUE(Globals::DialogAccepted);
        const auto listed = [this](const char* sql) {
            QStringList out;
            for (const QVariantList& row : rows(QString::fromLatin1(sql)))
                out << row.value(0).toString() + QLatin1Char('|') + row.value(1).toString();
            return out.join(QLatin1Char(' ')).toStdString();
        };
        EXPECT_EQ(listed("SELECT nID, SerialNO FROM CDS WHERE Title NOT IN ('One', 'Three', 'Theirs')"),
                  QStringLiteral("%1|%2").arg(c.nID).arg(c.serial).toStdString());
        EXPECT_EQ(Globals::LastAddedSerial, c.serial);
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM CDS WHERE Title = 'Theirs' AND nID = 2")).toInt(), 1);
        EXPECT_EQ(listed("SELECT nID, COUNT(*) FROM CDS GROUP BY nID HAVING COUNT(*) > 1"), "") << "a shared number";
        EXPECT_EQ(listed("SELECT SerialNO, COUNT(*) FROM CDS GROUP BY SerialNO HAVING COUNT(*) > 1"), "")
            << "a shared serial";
    }
}

TEST_F(DriveScannerTest, CancelAtTheReuseQuestionWritesNothing)
{
    addDisk(2, 200, QStringLiteral("Two"));
    writeFile(medium(QStringLiteral("a.txt")), "x");
    Globals::DialogAccepted = true;
    boxes_.answer(Answer::Cancel);
    runScanner();
    EXPECT_FALSE(Globals::DialogAccepted);
    EXPECT_EQ(Globals::LastAddedSerial, -1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM CDS")), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM PATHS")), 0);

    // No: the next number.
    boxes_.answer(Answer::No);
    runScanner();
    EXPECT_EQ(rows(QStringLiteral("SELECT nID, SerialNO FROM CDS WHERE Title = 'MOVIES'")),
              (QList<QVariantList> {{3, kSerial}}));
}

TEST_F(DriveScannerTest, RescanReplacesTheRowsAndKeepsTheDisk)
{
    addDisk(1, kSerial, QStringLiteral("My title"));
    addDisk(3, 300, QStringLiteral("Three")); // a deleted place, not offered for a re-scan
    db().exec(QStringLiteral("UPDATE CDS SET Description = 'Notes', CatID = 2 WHERE nID = 1"));
    db().prepare(QStringLiteral("INSERT INTO PATHS (SerialNO, Filename, Path, ISFolder, ParentID, RootID, HasChilds, "
                                "Keywords) VALUES (?, '', '\\', -1, -1, 0, -1, 'kept')"))
        .bindAll(kSerial)
        .run();
    db().prepare(QStringLiteral("INSERT INTO PATHS (SerialNO, Filename, Path) VALUES (?, 'old.txt', '\\')"))
        .bindAll(kSerial)
        .run();
    writeFile(medium(QStringLiteral("new.txt")), "abc");

    Globals::RescanDisk = true;
    Globals::RescanDiskID = 1;
    runScanner();
    EXPECT_TRUE(boxes_.shown().isEmpty());
    EXPECT_EQ(Globals::CurrentDiskSerial, kSerial);
    EXPECT_EQ(rows(QStringLiteral("SELECT nID, SerialNO, Title, Description, CatID, ItemsCount, TotalSize FROM CDS "
                                  "ORDER BY nID")),
              (QList<QVariantList> {{1, kSerial, "My title", "Notes", 2, 1, 3.0}, {3, 300, "Three", QVariant(), 1,
                                                                                  QVariant(), QVariant()}}));
    EXPECT_EQ(rows(QStringLiteral("SELECT Filename, Keywords FROM PATHS ORDER BY rowid")),
              (QList<QVariantList> {{"", "kept"}, {"new.txt", QVariant()}}));
}

TEST_F(DriveScannerTest, CancelDuringTheWalkKeepsWhatWasWritten)
{
    for (int d = 0; d < 6; ++d) {
        for (int f = 0; f < 5; ++f)
            writeFile(medium(QStringLiteral("d%1/f%2.txt").arg(d).arg(f)), QByteArray(d + 1, 'x'));
    }
    // The close box asks the Cancel question (answered Cancel: the walk goes
    // on); the Cancel button asks it again (OK: the walk stops).
    boxes_.answer(Answer::Cancel).answer(Answer::OK);
    runScanner([](frmDriveScanner& w) {
        QObject::connect(&w, &frmDriveScanner::walkStarting, &w, [&w](QLXFolderScanner::FolderScanner* s) {
            auto folders = std::make_shared<int>(0);
            QObject::connect(s, &QLXFolderScanner::FolderScanner::NewFolder, &w, [&w, folders] {
                EXPECT_TRUE(w.isWalking());
                if (++*folders == 3) {
                    w.close();
                    EXPECT_TRUE(w.isVisible()) << "closing during the walk is Cancel";
                } else if (*folders == 5) {
                    w.Command1->click();
                }
            });
        });
    });
    const QString question = QStringLiteral("Are you sure you want to Cancel ?\n\nThe disk is allready added to the "
                                            "database, and files allready scanned will NOT be lost!");
    EXPECT_EQ(boxes_.messages(), QStringList({question, question}));
    EXPECT_EQ(boxes_.shown()[0].icon, dialogs::Icon::Exclamation);
    EXPECT_EQ(boxes_.shown()[0].buttons, dialogs::Buttons::OKCancel);
    EXPECT_FALSE(closeStateSeen);
    EXPECT_TRUE(Globals::DialogAccepted);
    // The root and d0 to d3 were written; the files of d0 to d2, none of d3's.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM PATHS WHERE ISFolder <> 0")), 5);
    EXPECT_EQ(rows(QStringLiteral("SELECT Path, COUNT(*) FROM PATHS WHERE ISFolder = 0 GROUP BY Path ORDER BY Path")),
              (QList<QVariantList> {{"\\d0\\", 5}, {"\\d1\\", 5}, {"\\d2\\", 5}}));
    EXPECT_EQ(rows(QStringLiteral("SELECT ItemsCount, TotalSize FROM CDS")), (QList<QVariantList> {{15, 30.0}}));
}

TEST_F(DriveScannerTest, ScannerErrorsLeaveTheWindowOpenWithItsLogs)
{
    MainState::DebugMode = true;
    const QString a(200, QLatin1Char('a'));
    const QString b(60, QLatin1Char('b'));
    const QString c(60, QLatin1Char('c'));
    QDir().mkpath(medium(a + QLatin1Char('/') + b));
    writeFile(medium(a + QLatin1Char('/') + c), "x");
    writeFile(medium(QStringLiteral("ok.txt")), "ok");
    writeFile(ScanLogs::errorLogPath(), "a line of an earlier walk\r\n");
    boxes_.answer(Answer::OK);
    runScanner();

    EXPECT_TRUE(closeStateSeen);
    EXPECT_TRUE(Globals::DialogAccepted);
    ASSERT_EQ(boxes_.shown().size(), 1);
    EXPECT_EQ(boxes_.shown()[0].text,
              QStringLiteral("Some files/folders could not be scanned. An error log was written to :")
                  + ScanLogs::errorLogPath());
    EXPECT_EQ(boxes_.shown()[0].icon, dialogs::Icon::Exclamation);

    const QString tooDeepFile = QStringLiteral("E:\\") + a + QLatin1Char('\\') + c;
    const QString tooDeepFolder = QStringLiteral("E:\\") + a + QLatin1Char('\\') + b + QLatin1Char('\\');
    EXPECT_EQ(errorList, QStringLiteral("1) ") + tooDeepFile + QStringLiteral(" - Path too deep! (Code 9009)\n2) ")
                             + tooDeepFolder + QStringLiteral(" - Path too deep! (Code 9009)"));
    QFile log(ScanLogs::errorLogPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(log.readAll()), tooDeepFile + QStringLiteral(" - Path too deep! (Code 9009)\r\n")
                                                    + tooDeepFolder
                                                    + QStringLiteral(" - Path too deep! (Code 9009)\r\n"));

    // Items too deep get no row; the others are counted.
    EXPECT_EQ(rows(QStringLiteral("SELECT Filename, Path FROM PATHS ORDER BY rowid")),
              (QList<QVariantList> {{"", "\\"}, {"ok.txt", "\\"}, {"", "\\" + a + "\\"}}));
    EXPECT_EQ(rows(QStringLiteral("SELECT ItemsCount, TotalSize FROM CDS")), (QList<QVariantList> {{1, 2.0}}));

    // The debug trace names every item, those too deep included.
    QFile trace(ScanLogs::traceLogPath());
    ASSERT_TRUE(trace.open(QIODevice::ReadOnly));
    QStringList lines = QString::fromUtf8(trace.readAll()).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 11) << qPrintable(lines.join(QLatin1Char('|')));
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Log start:")));
    EXPECT_TRUE(lines[9].startsWith(QStringLiteral("Log end:")));
    EXPECT_EQ(lines[10], QString());
    lines = lines.mid(1, 8);
    lines.replaceInStrings(QRegularExpression(QStringLiteral("ATTRIB:\\d+")), QStringLiteral("ATTRIB:n"));
    EXPECT_EQ(lines, QStringList({"MEDIA:CD-ROM", "TITLE:MOVIES", "SERIAL:" + QString::number(kSerial),
                                  "FO:R:0000P:-0001 ATTRIB:n - E:\\", "FI:R:0000P:---- ATTRIB:n - E:\\ok.txt",
                                  "FO:R:0001P:0000 ATTRIB:n - E:\\" + a + "\\",
                                  "FI:R:0001P:---- ATTRIB:n - " + tooDeepFile, "FO:R:0002P:0001 ATTRIB:n - "
                                      + tooDeepFolder}));
}

TEST_F(DriveScannerTest, TheWindowGrownForItsErrorLogStaysOnTheScreen)
{
    writeFile(medium(QString(200, QLatin1Char('a')) + QLatin1Char('/') + QString(60, QLatin1Char('c'))), "x");
    boxes_.answer(Answer::OK);
    // The main window low on the screen: the scanning window starts near the bottom.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget owner;
    owner.setGeometry(available.left() + 20, available.bottom() - 250, 600, 240);
    owner.show();
    QRect shown;
    QRect grown;
    runScanner([&](frmDriveScanner& w) {
        QObject::connect(w.Text1, &QPlainTextEdit::textChanged, &w, [&] {
            if (grown.isNull())
                grown = w.frameGeometry();
        });
        QTimer::singleShot(0, &w, [&] { shown = w.frameGeometry(); });
    }, kCaption, &owner);
    EXPECT_TRUE(closeStateSeen);
    ASSERT_FALSE(grown.isNull());
    EXPECT_TRUE(available.contains(shown)) << qPrintable(QDebug::toString(shown));
    EXPECT_GT(grown.height(), shown.height());
    EXPECT_TRUE(available.contains(grown)) << qPrintable(QDebug::toString(grown));
}

TEST_F(DriveScannerTest, AnErrorLogThatCannotBeWrittenIsNotNamed)
{
    QFile::remove(ScanLogs::errorLogPath());
    ASSERT_TRUE(QDir().mkpath(ScanLogs::errorLogPath())); // a folder where the log would go
    writeFile(medium(QString(200, QLatin1Char('a')) + QLatin1Char('/') + QString(60, QLatin1Char('c'))), "x");
    boxes_.answer(Answer::OK);
    runScanner();
    QDir(ScanLogs::errorLogPath()).removeRecursively();
    EXPECT_TRUE(closeStateSeen);
    EXPECT_EQ(boxes_.messages(), QStringList({"Some files/folders could not be scanned."}));
    EXPECT_EQ(errorList.count(QStringLiteral("Path too deep!")), 1);
}

TEST_F(DriveScannerTest, ARowThatCannotBeStoredStopsTheWalk)
{
    db().exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON PATHS WHEN NEW.Filename = 'b.txt' "
                             "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    for (const char* name : {"a.txt", "b.txt", "c.txt", "z/d.txt"})
        writeFile(medium(QString::fromLatin1(name)), "12");
    boxes_.answer(Answer::OK);
    runScanner();
    ASSERT_EQ(boxes_.shown().size(), 1);
    EXPECT_TRUE(boxes_.shown()[0].text.contains(QStringLiteral("refused"))) << qPrintable(boxes_.shown()[0].text);
    EXPECT_EQ(boxes_.shown()[0].icon, dialogs::Icon::Critical);
    EXPECT_TRUE(Globals::DialogAccepted);
    EXPECT_EQ(rows(QStringLiteral("SELECT Filename FROM PATHS ORDER BY rowid")),
              (QList<QVariantList> {{""}, {"a.txt"}}));
    EXPECT_EQ(rows(QStringLiteral("SELECT ItemsCount, TotalSize FROM CDS")), (QList<QVariantList> {{1, 2.0}}));
}

TEST_F(DriveScannerTest, ARowRefusedEarlyInALongWalkStopsItWithOneBox)
{
    // The rows are stored behind the walk; the failure still reaches the user
    // once and the disk keeps exactly the rows stored before it.
    constexpr int kFiles = int(scanning::DiskWriter::kQueueRows) * 2;
    db().exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON PATHS WHEN NEW.Filename = 'f0100.txt' "
                             "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    for (int i = 0; i < kFiles; ++i)
        writeFile(medium(QStringLiteral("f%1.txt").arg(i, 4, 10, QLatin1Char('0'))), "1");
    boxes_.answer(Answer::OK);
    runScanner();
    ASSERT_EQ(boxes_.shown().size(), 1);
    EXPECT_TRUE(boxes_.shown()[0].text.contains(QStringLiteral("refused"))) << qPrintable(boxes_.shown()[0].text);
    EXPECT_EQ(boxes_.shown()[0].icon, dialogs::Icon::Critical);
    EXPECT_TRUE(Globals::DialogAccepted);
    const QVariant stored = scalar(QStringLiteral("SELECT COUNT(*) FROM PATHS WHERE ISFolder = 0"));
    EXPECT_LT(stored.toInt(), kFiles);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM PATHS WHERE Filename = 'f0100.txt'")), 0);
    EXPECT_EQ(rows(QStringLiteral("SELECT ItemsCount, TotalSize FROM CDS")),
              (QList<QVariantList> {{stored, stored.toDouble()}}));
}

TEST_F(DriveScannerTest, AFirstScanOntoAFullFileSystemStopsWithOneMessageAndLeavesNoDisk)
{
    // The disk row fits; its rows do not. The engine rolls their batch back:
    // one message names the file system, and the disk, which has no row
    // committed, is gone again.
    for (int i = 0; i < 600; ++i)
        writeFile(medium(QStringLiteral("%1 %2.txt").arg(QString(150, QLatin1Char('n'))).arg(i)), "12");
    const auto space = nearlyFull(qint64(1) << 30);
    boxes_.answer(Answer::OK);
    runScanner([&space](frmDriveScanner& w) {
        // Room for the journal of a small change only.
        QObject::connect(&w, &frmDriveScanner::walkStarting, &w, [&space] { space->setFree(24 * 1024); });
    });
    EXPECT_GT(space->refusals(), 0);
    expectOneFullFileSystemBox();
    EXPECT_FALSE(closeStateSeen);
    EXPECT_FALSE(Globals::DialogAccepted);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM CDS")), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM PATHS")), 0);
}

TEST_F(DriveScannerTest, ARescanOntoACompletelyFullFileSystemNamesItAndChangesNothing)
{
    // Not even the disk row can be changed: the one message names the file
    // system as a first scan's does, and the disk stays as it was.
    addDisk(1, kSerial, QStringLiteral("Mine"));
    db().prepare(QStringLiteral("INSERT INTO PATHS (SerialNO, Path, Filename, SIZE) VALUES (?, '\\', 'old.txt', 4)"))
        .bindAll(kSerial)
        .run();
    db().exec(QStringLiteral("UPDATE CDS SET ItemsCount = 1, TotalSize = 4"));
    rescanOntoAFullFileSystem(0);
    EXPECT_FALSE(Globals::DialogAccepted);
    EXPECT_EQ(rows(QStringLiteral("SELECT Title, ItemsCount, TotalSize FROM CDS")),
              (QList<QVariantList> {{"Mine", 1, 4.0}}));
    EXPECT_EQ(rows(QStringLiteral("SELECT Filename FROM PATHS")), (QList<QVariantList> {{"old.txt"}}));
}

TEST_F(DriveScannerTest, ARescanThatCannotReplaceTheOldRowsChangesNothing)
{
    // The walk's rows differ from the old ones, which cannot be removed: one
    // message, and the run ends as Cancel does with the disk as it was.
    addDisk(1, kSerial, QStringLiteral("Mine"));
    {
        db::Transaction t(db());
        for (int i = 0; i < 3000; ++i)
            db().prepare(QStringLiteral("INSERT INTO PATHS (SerialNO, Path, Filename, SIZE) VALUES (?, '\\', ?, 1)"))
                .bindAll(kSerial, QStringLiteral("old %1.txt").arg(i))
                .run();
        db().exec(QStringLiteral("UPDATE CDS SET ItemsCount = 3000, TotalSize = 3000"));
        t.commit();
    }
    rescanOntoAFullFileSystem(16 * 1024);
    EXPECT_TRUE(Globals::DialogAccepted);
    EXPECT_EQ(rows(QStringLiteral("SELECT Title, ItemsCount, TotalSize FROM CDS")),
              (QList<QVariantList> {{"Mine", 3000, 3000.0}}));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM PATHS WHERE SerialNO = %1").arg(kSerial)), 3000);
}

// A file-information plug-in that cannot be created (here its folder may be
// changed by others, so the registry refuses it): the window says why, scans
// nothing and adds nothing, and its Cancel closes it at once, without asking
// about a disk "allready added"; the run is not accepted.
TEST_F(DriveScannerTest, APluginThatCannotBeCreatedLeavesAWindowThatCancelCloses)
{
    QTemporaryDir plugins;
    const QString folder = plugins.filePath(QStringLiteral("fileinfo"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    components::Registry untrusted({folder});
    writeFile(medium(QStringLiteral("a.txt")), "x");
    Globals::DialogAccepted = false;
    boxes_.answer(Answer::OK);
    {
        frmDriveScanner window(kCaption, nullptr, &untrusted);
        ASSERT_EQ(boxes_.shown().size(), 1);
        const QString text = boxes_.shown()[0].text;
        EXPECT_TRUE(text.startsWith(QStringLiteral("Cannot create the component \"KVRDEF.FileINFO\""))) << qPrintable(text);
        EXPECT_TRUE(text.endsWith(QStringLiteral("\nCode 429"))) << qPrintable(text);
        EXPECT_EQ(boxes_.shown()[0].icon, dialogs::Icon::Critical);
        EXPECT_FALSE(window.loaded());
        int presses = 0;
        QTimer press;
        press.setInterval(20);
        QObject::connect(&press, &QTimer::timeout, &window, [&] {
            if (!window.isVisible())
                return;
            if (presses++ == 0) {
                QTest::mouseClick(window.Command1, Qt::LeftButton);
            } else {
                ADD_FAILURE() << "Cancel left the window open";
                window.reject();
            }
        });
        press.start();
        window.exec();
        EXPECT_EQ(presses, 1);
        EXPECT_EQ(Globals::OpenDialogCount, 0);
    }
    EXPECT_EQ(boxes_.shown().size(), 1) << qPrintable(boxes_.messages().join(QLatin1Char('|')));
    EXPECT_FALSE(Globals::DialogAccepted);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM CDS")), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM PATHS")), 0);
}

// Another program deletes the disk while it is being scanned, between two of
// the scan's commits (here its row alone, so the rows committed before stay
// until the scan removes them): the scan notices at its next commit, stops
// the walk, says so once and removes every row it wrote for the serial, so no
// file row is left without a disk; the run is not accepted, so no details
// window follows. For a new disk and for a disk scanned again.
TEST_F(DriveScannerTest, ADiskDeletedMeanwhileGetsNoRows)
{
    // Enough rows between the steps that the threads take some each time.
    constexpr int kFiles = 1500;
    constexpr int kDeleteAt = 700;
    constexpr int kCommitAt = 1100;
    for (int i = 0; i < kFiles; ++i)
        writeFile(medium(QStringLiteral("d/f%1.txt").arg(i, 4, 10, QLatin1Char('0'))), "12");
    const auto count = [](db::Connection& c, const QString& sql) {
        db::Statement s = c.prepare(sql);
        s.bind(1, kSerial);
        s.step();
        return s.integer(0);
    };
    // The scan's writes of its totals, which each commit makes, once the disk is gone.
    struct Totals {
        std::atomic<bool> counting = false;
        std::atomic<int> written = 0;
    } totals;
    const auto trace = [](unsigned, void* self, void*, void* sql) {
        auto* t = static_cast<Totals*>(self);
        if (t->counting && std::strncmp(static_cast<const char*>(sql), "UPDATE CDS SET ItemsCount", 25) == 0)
            ++t->written;
        return 0;
    };
    for (const bool rescan : {false, true}) {
        SCOPED_TRACE(rescan ? "a disk scanned again" : "a new disk");
        db().exec(QStringLiteral("DELETE FROM CDS; DELETE FROM PATHS"));
        if (rescan) {
            addDisk(1, kSerial, QStringLiteral("Mine"));
            db().prepare(QStringLiteral("INSERT INTO PATHS (SerialNO, Path, Filename, SIZE) VALUES (?, '\\', 'old.txt', 4)"))
                .bindAll(kSerial)
                .run();
        }
        Globals::RescanDisk = rescan;
        Globals::RescanDiskID = rescan ? 1 : -1;
        Globals::DialogAccepted = true;
        closeStateSeen = false;
        totals.counting = false;
        totals.written = 0;
        ScriptedDialogs boxes;
        boxes.answer(Answer::OK);

        db::Connection other;
        other.open(path_, db::Access::ReadWrite);
        sqlite3_busy_timeout(other.handle(), 60000);
        bool deleted = false;
        int files = 0;
        sqlite3_trace_v2(db().handle(), SQLITE_TRACE_STMT, trace, &totals);
        runScanner([&](frmDriveScanner& w) {
            QObject::connect(&w, &frmDriveScanner::walkStarting, &w, [&](QLXFolderScanner::FolderScanner* s) {
                QObject::connect(s, &QLXFolderScanner::FolderScanner::NewFile, &w, [&] {
                    if (++files == kDeleteAt) {
                        // Once the scan has committed its first rows (what another program sees).
                        const QString committed =
                            QStringLiteral("SELECT COUNT(*) FROM PATHS WHERE SerialNO = ? AND Filename = 'f0000.txt'");
                        EXPECT_TRUE(QTest::qWaitFor([&] { return count(other, committed) > 0; }, 60000));
                        other.prepare(QStringLiteral("DELETE FROM CDS WHERE SerialNO = ?")).bindAll(kSerial).run();
                        deleted = other.changes() == 1;
                        totals.counting = true;
                    } else if (files == kCommitAt) {
                        // Until the scan's next commit, which its batch makes within a second.
                        EXPECT_TRUE(QTest::qWaitFor([&] { return totals.written > 0; }, 60000));
                    }
                });
            });
        });
        sqlite3_trace_v2(db().handle(), 0, nullptr, nullptr);
        ASSERT_TRUE(deleted);
        EXPECT_LT(files, kFiles) << "the walk stopped";
        ASSERT_EQ(boxes.shown().size(), 1) << qPrintable(boxes.messages().join(QLatin1Char('|')));
        EXPECT_EQ(boxes.shown()[0].text, Globals::DiskNotInCatalogue().boxText());
        EXPECT_EQ(boxes.shown()[0].icon, dialogs::Icon::Critical);
        EXPECT_FALSE(closeStateSeen);
        EXPECT_FALSE(Globals::DialogAccepted) << "no details window follows";
        EXPECT_EQ(count(db(), QStringLiteral("SELECT COUNT(*) FROM CDS WHERE SerialNO = ?")), 0);
        EXPECT_EQ(count(db(), QStringLiteral("SELECT COUNT(*) FROM PATHS WHERE SerialNO = ?")), 0);
    }
}

TEST_F(DriveScannerTest, ASlowMediumSlowsEveryReadTheScanMakes)
{
    // The slow medium of the scan benchmark: every read the scan makes of
    // the medium goes through it, whoever makes it: listing its folders, the
    // facts of every item, and the bytes the plug-ins read of the files they
    // describe (so their notes are there).
    makeMp3(medium(QStringLiteral("music/song.mp3")));
    makeWave(medium(QStringLiteral("music/live/sound.wav")));
    makeJpeg(medium(QStringLiteral("photo.jpg")));
    writeFile(medium(QStringLiteral("music/plain.txt")), "text");
    QHash<QByteArray, test::SlowMedium::Reads> reads;
    {
        test::SlowMedium slow(medium_, std::chrono::microseconds(200));
        runScanner();
        reads = slow.reads();
    }
    EXPECT_TRUE(boxes_.shown().isEmpty()) << qPrintable(boxes_.messages().join(QLatin1Char('|')));
    for (const char* folder : {"", "music", "music/live"})
        EXPECT_GT(reads.value(folder).listings, 0) << folder;
    for (const char* item : {"music", "music/live", "music/song.mp3", "music/live/sound.wav", "photo.jpg",
                             "music/plain.txt"})
        EXPECT_GT(reads.value(item).facts, 0) << item;
    for (const char* described : {"music/song.mp3", "music/live/sound.wav", "photo.jpg"}) {
        EXPECT_GT(reads.value(described).opens, 0) << described;
        EXPECT_GT(reads.value(described).bytes, 0) << described;
    }
    EXPECT_EQ(reads.value("music/plain.txt").bytes, 0) << "no plug-in reads it";
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM PATHS WHERE length(Note) > 0")), 3);
}

TEST_F(DriveScannerTest, PicturesMadeElsewhereCostTheScanWhatTheirSizeJustifies)
{
    // Files a medium may hold under a picture's name: a camera raw file whose
    // heaps nest deep and a PNG whose text chunk declares 100 MB of a sparse
    // file, both named .jpg; a JPEG whose colour profile comes in 20
    // segments; a 9 MB TIFF whose entries declare 240 MB. The scan goes
    // through with one read of each of the first two, a few of the others,
    // and the notes of the pictures that have fields.
    writeFile(medium(QStringLiteral("raw.jpg")), fixtures::ciffOfNestedHeaps(1000));
    ASSERT_TRUE(fixtures::writePngDeclaringText(medium(QStringLiteral("text.jpg")), 100'000'000u, 120'000'000));
    writeFile(medium(QStringLiteral("profile.jpg")), fixtures::jpegWithProfileSegments(20, 65535));
    writeFile(medium(QStringLiteral("scans/entries.tif")), fixtures::tiffOfLargeEntries(60, 4'000'000, 9'000'000));
    makeJpeg(medium(QStringLiteral("photo.jpg")));
    QHash<QByteArray, test::SlowMedium::Reads> reads;
    {
        test::SlowMedium counted(medium_, std::chrono::microseconds(0));
        runScanner();
        reads = counted.reads();
    }
    EXPECT_TRUE(boxes_.shown().isEmpty()) << qPrintable(boxes_.messages().join(QLatin1Char('|')));
    EXPECT_FALSE(closeStateSeen);
    for (const char* name : {"raw.jpg", "text.jpg"})
        EXPECT_EQ(reads.value(name).bytes, 1) << name;
    for (const char* name : {"profile.jpg", "scans/entries.tif", "photo.jpg"})
        EXPECT_LT(reads.value(name).bytes, 40) << name;
    const auto note = [&](const char* name) {
        return scalar(QStringLiteral("SELECT Note FROM PATHS WHERE Filename = '%1'").arg(QLatin1String(name)));
    };
    EXPECT_EQ(note("raw.jpg").toString(), QString());
    EXPECT_EQ(note("text.jpg").toString(), QString());
    EXPECT_TRUE(note("profile.jpg").toString().contains(QStringLiteral("EQUIPMENT MODEL:X 100\r\n")));
    EXPECT_TRUE(note("entries.tif").toString().contains(QStringLiteral("EQUIPMENT TYPE:Scanner\r\n")));
    EXPECT_EQ(note("photo.jpg"), pluginText("KVRDEF.FileINFO", medium(QStringLiteral("photo.jpg")), 3));
}

TEST_F(DriveScannerTest, SwitchesChooseWhatThePluginsAreAskedAbout)
{
    makeMp3(medium(QStringLiteral("a.mp3")));
    makeWave(medium(QStringLiteral("b.wav")));
    appSettings().FileInfoPlugin.fill(false);
    appSettings().FileInfoPlugin[1] = true; // notes of WAVE files only
    runScanner();
    const auto files = rows(QStringLiteral("SELECT Filename, Note IS NULL, Keywords IS NULL FROM PATHS "
                                           "WHERE ISFolder = 0 ORDER BY Filename"));
    EXPECT_EQ(files, (QList<QVariantList> {{"a.mp3", 1, 0}, {"b.wav", 0, 1}}));
}

namespace {

// Files that are gone by the time the walk reads them: their folder still
// lists them, their facts cannot be read.
class VanishingFiles : public QLXFolderScanner::FileSystem {
public:
    QSet<QByteArray> gone;
    int stat(int dirFd, const char* name, int flags, unsigned int mask, struct statx* out) override
    {
        if (gone.contains(QByteArray(name)))
            return -ENOENT;
        return FileSystem::stat(dirFd, name, flags, mask, out);
    }
};

} // namespace

namespace {

// The real file system, counting the folders opened (from any thread).
class CountedFolders : public QLXFolderScanner::FileSystem {
public:
    bool threadSafe() const override { return true; }
    int openAt(int dirFd, const char* name, int flags) override
    {
        if (flags & O_DIRECTORY)
            ++opened;
        return FileSystem::openAt(dirFd, name, flags);
    }
    std::atomic<int> opened = 0;
};

} // namespace

// A chain of folders thousands deep on a hard disk: the first folder whose
// path is too deep is one error for its whole sub-tree, which is neither
// walked nor read (the readers ahead of the walk stop there too). Each folder
// below it once was an error of its own with its full path, and the walk read
// on to the end: time and memory grew with the square of the depth.
TEST_F(DriveScannerTest, AFolderChainPastThePathLimitIsOneErrorForItsSubTree)
{
    const QString fixed = volumes_.addDrive(QLatin1Char('F'), volumes::TypeFixed, QStringLiteral("DEEP"), 0x0DEE9);
    Globals::ScanDrivePath = QStringLiteral("F:\\");
    // "F:\" and "a\" for each level: the 127th level is the first of 256 characters.
    constexpr int kStored = 126;
    const QString tooDeep = QStringLiteral("F:\\") + QStringLiteral("a\\").repeated(kStored + 1);
    for (const int depth : {400, 1500}) {
        SCOPED_TRACE(depth);
        db().exec(QStringLiteral("DELETE FROM CDS; DELETE FROM PATHS"));
        closeStateSeen = false;
        errorList.clear();
        const test::FolderChain chain(fixed, depth);
        ASSERT_TRUE(chain.made());
        CountedFolders fs;
        boxes_.answer(Answer::OK);
        runScanner([&fs](frmDriveScanner& w) {
            QObject::connect(&w, &frmDriveScanner::walkStarting, &w,
                             [&fs](QLXFolderScanner::FolderScanner* s) { s->setFileSystem(&fs); });
        });
        EXPECT_TRUE(closeStateSeen);
        EXPECT_TRUE(Globals::DialogAccepted);
        // Compared whole, shown by their size and start (a walk to the end writes megabytes).
        const auto same = [](const QString& seen, const QString& expected) -> ::testing::AssertionResult {
            if (seen == expected)
                return ::testing::AssertionSuccess();
            return ::testing::AssertionFailure() << seen.size() << " characters: " << qPrintable(seen.left(400));
        };
        const QString error = tooDeep + QStringLiteral(" - Path too deep! (Code 9009)");
        EXPECT_TRUE(same(errorList, QStringLiteral("1) ") + error));
        QFile log(ScanLogs::errorLogPath());
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        EXPECT_TRUE(same(QString::fromUtf8(log.readAll()), error + QStringLiteral("\r\n")));
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM PATHS WHERE ISFolder <> 0")).toInt(), kStored + 1);
        // The folders stored, the one too deep, and at most a window of 128 read
        // ahead of the walk (and one per reader): the same at any depth.
        EXPECT_GT(fs.opened, kStored);
        EXPECT_LT(fs.opened, kStored + 200);
    }
}

TEST_F(DriveScannerTest, AFileGoneBeforeItIsReadIsLeftOutQuietlyAndTraced)
{
    MainState::DebugMode = true;
    writeFile(medium(QStringLiteral("a.txt")), "1");
    writeFile(medium(QStringLiteral("gone.txt")), "22");
    writeFile(medium(QStringLiteral("z.txt")), "333");
    VanishingFiles fs;
    fs.gone.insert("gone.txt");
    runScanner([&fs](frmDriveScanner& w) {
        QObject::connect(&w, &frmDriveScanner::walkStarting, &w,
                         [&fs](QLXFolderScanner::FolderScanner* s) { s->setFileSystem(&fs); });
    });
    EXPECT_TRUE(boxes_.shown().isEmpty()) << qPrintable(boxes_.messages().join(QLatin1Char('|')));
    EXPECT_FALSE(closeStateSeen) << "no error: the window closes by itself";
    EXPECT_TRUE(Globals::DialogAccepted);
    EXPECT_FALSE(QFile::exists(ScanLogs::errorLogPath()));
    EXPECT_EQ(rows(QStringLiteral("SELECT Filename FROM PATHS WHERE ISFolder = 0 ORDER BY rowid")),
              (QList<QVariantList> {{"a.txt"}, {"z.txt"}}));
    EXPECT_EQ(rows(QStringLiteral("SELECT ItemsCount, TotalSize FROM CDS")), (QList<QVariantList> {{2, 4.0}}));

    QFile trace(ScanLogs::traceLogPath());
    ASSERT_TRUE(trace.open(QIODevice::ReadOnly));
    QStringList lines = QString::fromUtf8(trace.readAll()).split(QStringLiteral("\r\n"));
    lines.replaceInStrings(QRegularExpression(QStringLiteral("ATTRIB:\\d+")), QStringLiteral("ATTRIB:n"));
    ASSERT_GE(lines.size(), 9);
    EXPECT_EQ(lines.mid(5, 3), (QStringList{"FI:R:0000P:---- ATTRIB:n - E:\\a.txt",
                                            "SKIPPED:E:\\gone.txt - File not found (Code 53)",
                                            "FI:R:0000P:---- ATTRIB:n - E:\\z.txt"}));
}

TEST_F(DriveScannerTest, NamesThatAreNoUtf8AreStoredReadablyAndThePluginsReadThem)
{
    // Media written in another code page: the stored names read as meant and
    // keep the bytes, so the plug-ins open the real files.
    makeJpeg(medium(QStringLiteral("photo.jpg")));
    makeMp3(medium(QStringLiteral("song.mp3")));
    const QString jpgNote = pluginText("KVRDEF.FileINFO", medium(QStringLiteral("photo.jpg")), 3);
    const QString mp3Note = pluginText("KVRDEF.FileINFO", medium(QStringLiteral("song.mp3")), 2);
    ASSERT_FALSE(jpgNote.isEmpty());
    ASSERT_FALSE(mp3Note.isEmpty());
    const QByteArray root = QFile::encodeName(medium_);
    ASSERT_EQ(::mkdir(QByteArray(root + "/M\xFCsik").constData(), 0755), 0);
    ASSERT_EQ(::rename(QByteArray(root + "/photo.jpg").constData(), QByteArray(root + "/M\xFCsik/caf\xE9.jpg").constData()), 0);
    ASSERT_EQ(::rename(QByteArray(root + "/song.mp3").constData(), QByteArray(root + "/M\xFCsik/\xE9t\xE9.mp3").constData()),
              0);

    runScanner();
    EXPECT_TRUE(boxes_.shown().isEmpty()) << qPrintable(boxes_.messages().join(QLatin1Char('|')));
    const QString folder = QStringLiteral("\\") + storedpath::nameFromNative("M\xFCsik") + QStringLiteral("\\");
    EXPECT_EQ(rows(QStringLiteral("SELECT Path FROM PATHS WHERE ISFolder <> 0 ORDER BY RootID")),
              (QList<QVariantList> {{"\\"}, {folder}}));
    EXPECT_EQ(rows(QStringLiteral("SELECT Path, Filename, EXT, Note, Keywords IS NOT NULL FROM PATHS "
                                  "WHERE ISFolder = 0 ORDER BY rowid")),
              (QList<QVariantList> {{folder, storedpath::nameFromNative("caf\xE9.jpg"), "jpg", jpgNote, 0},
                                    {folder, storedpath::nameFromNative("\xE9t\xE9.mp3"), "mp3", mp3Note, 1}}));
}

TEST_F(DriveScannerTest, LongNamesThatAreNoUtf8AreStoredAndOpenThatVeryFile)
{
    // Names of 128 to 255 Latin-1 bytes, which the file system holds, are
    // stored whole, in a folder so named too (each byte as the character
    // shown and its invisible tag); they open with their very bytes, take the
    // user's note and keep it over a re-scan. Only a path too deep as it is
    // seen is told so, and the walk goes on.
    const QByteArray fotos = QFile::encodeName(medium(QStringLiteral("Fotos")));
    const QByteArray folder = fotos + '/' + QByteArray(200, '\xE8');
    const QByteArray file = fotos + '/' + QByteArray(196, '\xE9') + ".jpg";
    const QByteArray inFolder = folder + "/a.txt";
    const QByteArray tooDeep = fotos + '/' + QByteArray(255, '\xFC');
    ASSERT_EQ(::mkdir(fotos.constData(), 0755), 0);
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    for (const QByteArray& path : {file, inFolder, tooDeep}) {
        FILE* f = std::fopen(path.constData(), "w");
        ASSERT_NE(f, nullptr) << std::strerror(errno);
        std::fputs(path == file ? "12" : "abc", f);
        std::fclose(f);
    }
    const QString storedFolder = QStringLiteral("\\Fotos\\") + storedpath::nameFromNative(QByteArray(200, '\xE8'))
        + QLatin1Char('\\');
    const QString storedName = storedpath::nameFromNative(QByteArray(196, '\xE9') + ".jpg");
    const QList<QVariantList> stored {{"\\", "", 1},
                                      {"\\Fotos\\", "", 1},
                                      {"\\Fotos\\", storedName, 0},
                                      {storedFolder, "", 1},
                                      {storedFolder, "a.txt", 0}};
    const QString tooDeepError = QStringLiteral("1) E:\\Fotos\\") + storedpath::nameFromNative(QByteArray(255, '\xFC'))
        + QStringLiteral(" - Path too deep! (Code 9009)");
    const QString byName =
        QStringLiteral("SELECT Path, Filename, -ISFolder FROM PATHS ORDER BY RootID, ISFolder = 0, rowid");

    boxes_.answer(Answer::OK);
    runScanner();
    EXPECT_EQ(rows(byName), stored);
    EXPECT_TRUE(closeStateSeen);
    EXPECT_EQ(errorList, tooDeepError);
    EXPECT_EQ(rows(QStringLiteral("SELECT ItemsCount, TotalSize FROM CDS")), (QList<QVariantList> {{2, 5.0}}));

    // Opened from the catalogue: the file system's own bytes, and the file's content.
    const auto opened = [](const QString& target) {
        const QByteArray bytes = storedpath::encodeName(target);
        QByteArray content(8, '\0');
        const int fd = ::open(bytes.constData(), O_RDONLY | O_CLOEXEC);
        content.resize(fd < 0 ? 0 : std::max<ssize_t>(::read(fd, content.data(), content.size()), 0));
        if (fd >= 0)
            ::close(fd);
        return std::pair(bytes, content);
    };
    const auto located = [](const QString& path, const QString& name, medium::Target target) {
        return medium::locate(kSerial, {path, name, false, 0, {}}, target);
    };
    EXPECT_EQ(opened(located(QStringLiteral("\\Fotos\\"), storedName, medium::Target::File)),
              std::pair(file, QByteArray("12")));
    EXPECT_EQ(opened(located(storedFolder, QStringLiteral("a.txt"), medium::Target::File)),
              std::pair(inFolder, QByteArray("abc")));
    EXPECT_EQ(storedpath::encodeName(located(storedFolder, {}, medium::Target::Folder)), folder + '/');

    // The user's note on it, kept by a re-scan.
    db().prepare(QStringLiteral("UPDATE PATHS SET Note = 'mine' WHERE Filename = ?")).bindAll(storedName).run();
    Globals::RescanDisk = true;
    Globals::RescanDiskID = 1;
    closeStateSeen = false;
    boxes_.answer(Answer::OK);
    runScanner();
    EXPECT_EQ(rows(byName), stored);
    EXPECT_EQ(errorList, tooDeepError);
    EXPECT_EQ(rows(QStringLiteral("SELECT Filename FROM PATHS WHERE Note = 'mine'")),
              (QList<QVariantList> {{storedName}}));
}

// Names that are no UTF-8 keep their bytes as the character shown and a tag
// (two characters to any SQLite tool): the catalogue holding the longest of
// them is sound to the stock shell, which dumps it and reads the dump back
// whole, and changes those rows.
TEST_F(DriveScannerTest, NamesThatAreNoUtf8LeaveACatalogueEverySqliteToolTakes)
{
    const QByteArray fotos = QFile::encodeName(medium(QStringLiteral("Fotos")));
    const QByteArray folder = fotos + '/' + QByteArray(200, '\xE8');
    const QByteArray longExtension = fotos + "/a." + QByteArray(130, '\xE4');
    ASSERT_EQ(::mkdir(fotos.constData(), 0755), 0);
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    for (const QByteArray& path : {fotos + '/' + QByteArray(196, '\xE9') + ".jpg", longExtension, folder + "/a.txt"}) {
        FILE* f = std::fopen(path.constData(), "w");
        ASSERT_NE(f, nullptr) << std::strerror(errno);
        std::fclose(f);
    }
    runScanner();
    EXPECT_TRUE(boxes_.shown().isEmpty()) << qPrintable(boxes_.messages().join(QLatin1Char('|')));
    // Each stored text the engine's own length() counts beyond 255 characters.
    EXPECT_EQ(rows(QStringLiteral("SELECT max(length(Path)), max(length(Filename)), max(length(EXT)), count(*) "
                                  "FROM PATHS")),
              (QList<QVariantList> {{408, 396, 260, 6}}));

    const QString catalogue = db().path();
    EXPECT_EQ(test::stockshell::integrityCheck(catalogue), QStringLiteral("ok"));
    const QString reloaded = dir_.filePath(QStringLiteral("reloaded.kvr"));
    EXPECT_EQ(test::stockshell::reload(catalogue, reloaded), QString());
    const QByteArray dumped = test::stockshell::dump(catalogue);
    EXPECT_EQ(dumped.count("INSERT INTO PATHS VALUES"), 6);
    EXPECT_EQ(test::stockshell::dump(reloaded), dumped);

    EXPECT_EQ(test::stockshell::run(catalogue, "UPDATE PATHS SET Note = 'changed elsewhere';\n"), QString());
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM PATHS WHERE Note = 'changed elsewhere'")), 6);
}

TEST_F(DriveScannerTest, ARescanKeepsTheUsersNotesAndTakesThePluginsFreshOnes)
{
    addDisk(1, kSerial, QStringLiteral("Mine"));
    const auto old = [&](const QString& path, const QString& name, bool folder, qint32 parent, const QVariant& note,
                         const QVariant& keywords) {
        db().prepare(QStringLiteral("INSERT INTO PATHS (SerialNO, Path, Filename, ISFolder, ParentID, Note, Keywords) "
                                    "VALUES (?, ?, ?, ?, ?, ?, ?)"))
            .bindAll(kSerial, path, name, folder, parent, note, keywords)
            .run();
    };
    old(QStringLiteral("\\"), QString(), true, -1, QVariant(), QStringLiteral("disk words"));
    old(QStringLiteral("\\"), QStringLiteral("notes.txt"), false, 0, QStringLiteral("my note"), QStringLiteral("mine"));
    old(QStringLiteral("\\"), QStringLiteral("NOTES.TXT"), false, 0, QStringLiteral("the other one"), QVariant());
    old(QStringLiteral("\\"), QStringLiteral("photo.jpg"), false, 0, QStringLiteral("stale camera text"),
        QStringLiteral("holiday"));
    old(QStringLiteral("\\Docs\\"), QString(), true, 0, QStringLiteral("folder note"), QVariant());
    writeFile(medium(QStringLiteral("notes.txt")), "a");
    writeFile(medium(QStringLiteral("NOTES.TXT")), "b");
    writeFile(medium(QStringLiteral("new.txt")), "c");
    makeJpeg(medium(QStringLiteral("photo.jpg")));
    QDir().mkpath(medium(QStringLiteral("Docs")));
    const QString jpgNote = pluginText("KVRDEF.FileINFO", medium(QStringLiteral("photo.jpg")), 3);

    Globals::RescanDisk = true;
    Globals::RescanDiskID = 1;
    runScanner();
    EXPECT_TRUE(boxes_.shown().isEmpty()) << qPrintable(boxes_.messages().join(QLatin1Char('|')));
    EXPECT_EQ(rows(QStringLiteral("SELECT Path, Filename, Note, Keywords FROM PATHS ORDER BY RootID, Filename COLLATE BINARY")),
              (QList<QVariantList> {{"\\", "", QVariant(), "disk words"},
                                    {"\\", "NOTES.TXT", "the other one", QVariant()},
                                    {"\\", "new.txt", QVariant(), QVariant()},
                                    {"\\", "notes.txt", "my note", "mine"},
                                    {"\\", "photo.jpg", jpgNote, "holiday"},
                                    {"\\Docs\\", "", "folder note", QVariant()}}));
}
