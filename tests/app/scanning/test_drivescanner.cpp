// The scanning window end to end: a fixture medium in a fake drive, the real
// folder scanner and file-information plug-ins, a new catalogue, and the
// questions answered by script.

#include "app/scanning/frmdrivescanner.h"
#include "app/scanning/frmshowdeleted.h"
#include "app/scanning/scanlogs.h"
#include "folderscanner/folderscanner.h"
#include "platform/components/latebinding.h"
#include "platform/components/registry.h"
#include "tests/app/scanning/scantest.h"
#include "tests/fileinfo/fixtures.h"
#include "tests/support/fakevolumes.h"
#include "tests/support/scripteddialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace tarnell;
using dialogs::Answer;
using test::ScriptedDialogs;

namespace {

const QString kCaption = QStringLiteral("E: [MOVIES]");
constexpr qint32 kSerial = 0x1234ABCD;
const QString kZeroDate = QStringLiteral("1899-12-30 00:00:00");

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
    void runScanner(const std::function<void(frmDriveScanner&)>& prepare = {})
    {
        frmDriveScanner window(Globals::VirtualMediaMode ? QString() : kCaption, nullptr);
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
