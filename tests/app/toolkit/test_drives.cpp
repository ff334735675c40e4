// The toolkit's drive procedures, media notifications and window size limit,
// over the fake volumes (fixture folders standing for drives).

#include "app/toolkit/qltmodule.h"
#include "app/toolkit/shellnotify.h"

#include "platform/core/error.h"

#include "tests/support/fakevolumes.h"
#include "tests/support/scripteddialogs.h"

#include <QApplication>
#include <QDir>
#include <QWidget>

#include <gtest/gtest.h>

using namespace QLTModule;
using tarnell::test::FakeVolumes;
using tarnell::test::ScriptedDialogs;
namespace vol = tarnell::volumes;

namespace {

// Fields without a parameter here, such as maxNameLength and flags, keep the defaults of
// FakeVolumes::Medium until the caller sets them.
FakeVolumes::Medium medium(const char* label, qint32 serial, const char* fs = "NTFS", qint64 freeBytes = 0)
{
    FakeVolumes::Medium m;
    m.label = QString::fromLatin1(label);
    m.serial = serial;
    m.fileSystem = QString::fromLatin1(fs);
    m.freeBytes = freeBytes;
    return m;
}

// A main window as the program has one: it records each notification and
// whether its own event handling saw the notification afterwards.
class NotifiedWindow : public QWidget, public mShellNotify::ShellNotifyHandler {
public:
    struct Seen {
        QString path;
        QString displayName;
        qint32 event = 0;
        // True if event() had counted any notification before the handler ran, an earlier one
        // included, so it proves the order only for the first notification a window gets.
        bool ownHandlingBefore = false;
    };

    // The items form an array with the drive first and a null after it. Path and name are turned
    // into strings during the call, so the records do not depend on the items later.
    void HandleShellNotify(const mShellDefs::ItemIdList* const* items, qint32 event) override
    {
        seen.append({mShellDefs::GetPidlPath(items[0]), mShellDefs::GetPidlDisplayName(items[0]), event,
                     ownHandling > 0});
        EXPECT_EQ(items[1], nullptr);
    }

    bool event(QEvent* e) override
    {
        // Counts the notification and still hands it to QWidget::event, so the default handling is
        // unchanged.
        if (e->type() == mShellNotify::ShellNotifyEvent::eventType())
            ++ownHandling;
        return QWidget::event(e);
    }

    QList<Seen> seen;
    int ownHandling = 0;
};

} // namespace

TEST(Drives, DriveTypeRewritesThePathToItsDriveRoot)
{
    FakeVolumes fake;
    const QString c = fake.addDrive(QLatin1Char('C'), vol::TypeFixed, QStringLiteral("SYSTEM"), 0x1111);
    fake.addDrive(QLatin1Char('E'), vol::TypeCdRom, QStringLiteral("MOVIES"), 0x2222);
    fake.addEmptyDrive(QLatin1Char('F'));
    fake.addDrive(QLatin1Char('R'), vol::TypeRamDisk, QString(), -1);

    // Apart from the paths of this system below, the first character alone decides: "Exyz" and
    // "c\data" are read as E and C, put in upper case and replaced by letter, colon and backslash.
    // A character that names no drive is rewritten the same way, so the share path becomes "\:\"
    // with TypeNoRoot. An empty drive still has its type.
    const struct {
        const char* in;
        int type;
        const char* rewritten;
    } cases[] = {
        {"E:\\data\\films", vol::TypeCdRom, "E:\\"},
        {"e", vol::TypeCdRom, "E:\\"},
        {"f:", vol::TypeCdRom, "F:\\"},
        {"R:\\", vol::TypeRamDisk, "R:\\"},
        {"Q:\\nothing", vol::TypeNoRoot, "Q:\\"},
        {"Exyz", vol::TypeCdRom, "E:\\"},
        {"c\\data", vol::TypeFixed, "C:\\"},
        {"r.txt", vol::TypeRamDisk, "R:\\"},
        {"1abc", vol::TypeNoRoot, "1:\\"},
        {"\\\\nas\\music", vol::TypeNoRoot, "\\:\\"},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.in);
        // GetDriveType writes the root back through its argument, so each case needs a string of
        // its own that can be changed.
        QString path = QString::fromLatin1(t.in);
        EXPECT_EQ(GetDriveType(path), t.type);
        EXPECT_EQ(path, QString::fromLatin1(t.rewritten));
    }
    // addDrive returned the folder standing for C:, so this path starts with a slash and has to be
    // matched against the drives' folders, not cut to its first character.
    QString local = c + QStringLiteral("/Windows");
    EXPECT_EQ(GetDriveType(local), vol::TypeFixed);
    EXPECT_EQ(local, QStringLiteral("C:\\")) << "a path of this system names the drive it lies on";
    QString outside = QStringLiteral("/proc/self");
    EXPECT_EQ(GetDriveType(outside), vol::TypeNoRoot);
    EXPECT_EQ(outside, QStringLiteral("/proc/self")) << "a path on no drive stays as it was";

    // The current folder belongs to the whole process, so it is changed for this one check and
    // then put back.
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(c));
    QString empty;
    EXPECT_EQ(GetDriveType(empty), vol::TypeFixed) << "an empty path asks for the current folder's drive";
    EXPECT_TRUE(empty.isEmpty());
    QDir::setCurrent(before);
}

TEST(Drives, VolumeInfoOfMediaEmptyDrivesAndAudioDiscs)
{
    FakeVolumes fake;
    // 0xC0FFEE42 does not fit a positive qint32: the cast gives -1056969150. A negative serial is
    // a real one and must come back as it is; only -1 means that there is none.
    FakeVolumes::Medium stick = medium("HOLIDAY", qint32(0xC0FFEE42u), "FAT32");
    stick.maxNameLength = 255;
    stick.flags = vol::FlagCasePreservedNames | vol::FlagUnicodeOnDisk;
    fake.addDrive(QLatin1Char('G'), vol::TypeRemovable, stick);
    fake.addDrive(QLatin1Char('N'), vol::TypeRemote, QStringLiteral("\\\\nas\\music"), 0x0BADF00D);
    fake.addDrive(QLatin1Char('H'), vol::TypeFixed, medium("ZERO", 0));
    fake.addEmptyDrive(QLatin1Char('E'));
    fake.addAudioCd(QLatin1Char('D'), 0x38D30);

    const volInfo g = GetVolumeInfo(QStringLiteral("G:\\"));
    EXPECT_EQ(g.sVolumeName, QStringLiteral("HOLIDAY"));
    EXPECT_EQ(g.sSerialNo, qint32(0xC0FFEE42u));
    EXPECT_EQ(g.sFileSysType, QStringLiteral("FAT32"));
    EXPECT_EQ(g.sMaxFileLen, 255);
    EXPECT_EQ(g.sFlags, vol::FlagCasePreservedNames | vol::FlagUnicodeOnDisk);
    EXPECT_EQ(GetVolumeName(QStringLiteral("n")), QStringLiteral("\\\\nas\\music")) << "a network drive's share name";
    EXPECT_EQ(GetVolumeInfo(QStringLiteral("H:\\")).sSerialNo, -1) << "a serial of 0 reads as -1";

    // An empty drive and a letter without a drive both give -1, so the serial cannot tell them
    // apart. GetDriveType can: TypeCdRom for an empty drive, TypeNoRoot for a missing one.
    const volInfo empty = GetVolumeInfo(QStringLiteral("E:\\"));
    EXPECT_EQ(empty.sSerialNo, -1);
    EXPECT_TRUE(empty.sVolumeName.isEmpty());
    EXPECT_TRUE(empty.sFileSysType.isEmpty());
    EXPECT_EQ(GetVolumeInfo(QStringLiteral("K:\\")).sSerialNo, -1) << "no such drive";

    // The disc was added with a serial and no label, so the name checked here is not one the test
    // supplied.
    const volInfo audio = GetVolumeInfo(QStringLiteral("D:\\"));
    EXPECT_EQ(audio.sSerialNo, 0x38D30);
    EXPECT_EQ(audio.sVolumeName, QStringLiteral("Audio CD"));
    EXPECT_TRUE(vol::isAudioDisc(QStringLiteral("D")));
    EXPECT_FALSE(vol::isAudioDisc(QStringLiteral("E")));
    EXPECT_FALSE(vol::isAudioDisc(QStringLiteral("G:\\")));
    // An audio disc is never mounted: its root is the folder presenting its tracks.
    EXPECT_FALSE(fake.folder(QLatin1Char('D')).isEmpty());
    // localPath replaces the drive root with the drive's folder and turns the remaining
    // backslashes into slashes, keeping the case of the names.
    EXPECT_EQ(vol::localPath(QStringLiteral("D:\\TRACK01.cda")), fake.folder(QLatin1Char('D')) + QStringLiteral("/TRACK01.cda"));
    EXPECT_EQ(vol::localPath(QStringLiteral("G:\\pics\\a.jpg")), fake.folder(QLatin1Char('G')) + QStringLiteral("/pics/a.jpg"));

    // The list names the types to leave out. N is a remote drive, so it is found; G has the serial
    // asked for next but is removable.
    const auto found = vol::driveWithSerial(0x0BADF00D, {vol::TypeRemovable});
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->letter, QLatin1Char('N'));
    EXPECT_FALSE(vol::driveWithSerial(qint32(0xC0FFEE42u), {vol::TypeRemovable}).has_value())
        << "removable drives skipped when asked";
}

TEST(Drives, FreeSpaceCountsBeyondFourGigaClusters)
{
    FakeVolumes fake;
    // 5 TiB free: more than a signed 32-bit count of 512-byte clusters can hold.
    const qint64 free = qint64(5) << 40;
    // 5 TiB is 5497558138880 bytes, or 10737418240 clusters of 512, which is past the unsigned
    // 32-bit range too. The byte count lies below 2^53, so a double holds it exactly and can be
    // compared for equality.
    fake.addDrive(QLatin1Char('X'), vol::TypeFixed, medium("BIG", 1, "ext4", free));
    EXPECT_EQ(GetDiskFreeSpace(QStringLiteral("X:\\")), double(free));
    EXPECT_EQ(GetDiskFreeSpace(QStringLiteral("Y:\\")), 0.0);

    // A provider that fails: the description in a critical box, and 0.
    class Failing : public FakeVolumes {
    public:
        qint64 freeBytes(const vol::Drive&) override { throw tarnell::Error(71, QStringLiteral("Disk not ready")); }
    } failing;
    // This provider is created while the first is still alive and must be the one asked from here
    // on. It needs its own X, so that the call gets as far as the freeBytes that throws.
    failing.addDrive(QLatin1Char('X'), vol::TypeFixed, medium("BIG", 1));
    ScriptedDialogs dialogs;
    // The answer is scripted before the call, because the box is shown and answered inside it.
    dialogs.answer(tarnell::dialogs::Answer::OK);
    EXPECT_EQ(GetDiskFreeSpace(QStringLiteral("X:\\")), 0.0);
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(dialogs.shown()[0].text, QStringLiteral("Disk not ready"));
    EXPECT_EQ(dialogs.shown()[0].icon, tarnell::dialogs::Icon::Critical);
}

TEST(Drives, EjectOpensTheTrayOfTheNamedDrive)
{
    FakeVolumes fake;
    fake.addDrive(QLatin1Char('E'), vol::TypeCdRom, QStringLiteral("MOVIES"), 7);
    QStringList removed;
    // A lambda connected without a context object runs directly in the emitting thread, so the
    // list is filled by the time EjectMedia returns, with no event processing in between.
    QObject::connect(&fake.watcher(), &vol::MediaWatcher::removed, [&](const QString& r) { removed << r; });

    EXPECT_EQ(EjectMedia(QStringLiteral("e")), 0);
    EXPECT_EQ(fake.ejected, QList<QChar>{QLatin1Char('E')});
    EXPECT_EQ(removed, QStringList{QStringLiteral("E:\\")});
    EXPECT_EQ(GetVolumeInfo(QStringLiteral("E:\\")).sSerialNo, -1) << "the tray is open";
    EXPECT_NE(EjectMedia(QStringLiteral("Q")), 0) << "no such drive";

    // From here on the fake's eject gives this number, and EjectMedia must pass it through
    // unchanged.
    fake.ejectResult = 263;
    EXPECT_EQ(EjectMedia(QStringLiteral("E")), 263);
}

TEST(ShellNotify, MediaEventsReachTheRegisteredWindowBeforeItsOwnHandling)
{
    FakeVolumes fake;
    fake.addEmptyDrive(QLatin1Char('E'));
    NotifiedWindow window;

    // Two separate steps: subclassing puts the handler in front of the window's own event
    // handling, registering makes media changes arrive at all. The test later undoes them one at a
    // time to tell their effects apart.
    EXPECT_TRUE(mShellNotify::SubclassWindow(&window));
    EXPECT_TRUE(mShellNotify::SubclassWindow(&window)) << "already done";
    ASSERT_TRUE(mShellNotify::RegisterShellNotify(&window));
    EXPECT_FALSE(mShellNotify::RegisterShellNotify(&window)) << "one registration at a time";

    fake.insert(QLatin1Char('E'), vol::TypeCdRom, medium("MOVIES", 42, "CDFS"));
    EXPECT_TRUE(window.seen.isEmpty()) << "delivered through the event queue";
    EXPECT_TRUE(fake.volumeReads.isEmpty()) << "a notification reads the medium only when its name is asked for";
    // The insertion is handled before the medium is taken out again, because the handler reads the
    // name at that moment; with the drive already empty there would be no "MOVIES" to read.
    QApplication::processEvents();
    fake.remove(QLatin1Char('E'));
    QApplication::processEvents();
    ASSERT_EQ(window.seen.size(), 2);
    EXPECT_EQ(window.seen[0].path, QStringLiteral("E:\\"));
    EXPECT_EQ(window.seen[0].displayName, QStringLiteral("MOVIES (E:)"));
    EXPECT_EQ(window.seen[0].event, mShellNotify::SHCNE_MEDIAINSERTED);
    EXPECT_FALSE(window.seen[0].ownHandlingBefore);
    EXPECT_EQ(window.seen[1].path, QStringLiteral("E:\\"));
    EXPECT_EQ(window.seen[1].event, mShellNotify::SHCNE_MEDIAREMOVED);
    EXPECT_EQ(window.ownHandling, 2) << "the window's own handling sees each notification after the handler";

    // Without the filter the window alone sees the notification.
    EXPECT_TRUE(mWndProc::UnsubclassWindow(&window));
    EXPECT_FALSE(mWndProc::UnsubclassWindow(&window));
    // The registration still stands, so this event is delivered: seen stays at 2 while ownHandling
    // goes from 2 to 3.
    fake.insert(QLatin1Char('E'), vol::TypeCdRom, medium("OTHER", 43, "CDFS"));
    QApplication::processEvents();
    EXPECT_EQ(window.seen.size(), 2);
    EXPECT_EQ(window.ownHandling, 3);

    // No window is named, as there is one registration at a time; with none left the call answers
    // false.
    EXPECT_TRUE(mShellNotify::UnregisterShellNotify());
    EXPECT_FALSE(mShellNotify::UnregisterShellNotify());
    fake.remove(QLatin1Char('E'));
    QApplication::processEvents();
    EXPECT_EQ(window.ownHandling, 3) << "nothing arrives once unregistered";
    EXPECT_TRUE(mShellNotify::RegisterShellNotify(&window)) << "a new registration is possible";
    EXPECT_TRUE(mShellNotify::UnregisterShellNotify());

    EXPECT_TRUE(mShellDefs::GetPidlPath(nullptr).isEmpty());
    EXPECT_TRUE(mShellDefs::GetPidlDisplayName(nullptr).isEmpty());
}

TEST(ShellNotify, SubclassingNoWindowReportsIt)
{
    ScriptedDialogs dialogs;
    dialogs.answer(tarnell::dialogs::Answer::OK);
    EXPECT_FALSE(mShellNotify::SubclassWindow(nullptr));
    ASSERT_EQ(dialogs.shown().size(), 1);
    // The null window appears as &H0, its handle in hexadecimal. Only the start of the text is
    // compared, so the rest may vary.
    EXPECT_TRUE(dialogs.shown()[0].text.startsWith(QStringLiteral("Error subclassing window &H0")));
    EXPECT_EQ(dialogs.shown()[0].icon, tarnell::dialogs::Icon::Exclamation);
    EXPECT_FALSE(mShellNotify::RegisterShellNotify(nullptr));
}

TEST(RestrictSize, KeepsTheWindowWithinItsLimitsAndGivesItsOwnBack)
{
    QWidget window;
    window.setMinimumSize(100, 80);
    window.resize(300, 200);
    // The limits apply to the frame, while resize() and minimumSize() leave the frame out. The
    // window is shown first so that frameGeometry() can take its frame into account.
    window.show();

    ASSERT_TRUE(RestrictSize::Install(&window));
    ASSERT_TRUE(RestrictSize::Install(&window)) << "already installed";
    // Install enlarges a window that is too small at once. With a frame 16 pixels wider than the
    // content, the content must be at least 704 wide.
    EXPECT_GE(window.width(), 720 - (window.frameGeometry().width() - window.width()));
    window.resize(200, 100);
    EXPECT_EQ(window.frameGeometry().width(), 720) << "dragging smaller stops at 720 x 579";
    EXPECT_EQ(window.frameGeometry().height(), 579);
    // The upper limit is 100000 each way, again with the frame; a larger size is cut down to it,
    // not refused.
    window.resize(150000, 150000);
    EXPECT_EQ(window.frameGeometry().width(), 100000);
    EXPECT_EQ(window.frameGeometry().height(), 100000);

    EXPECT_TRUE(RestrictSize::Remove(&window));
    EXPECT_FALSE(RestrictSize::Remove(&window));
    // This also shows that the second Install did not save the already raised limits as the
    // window's own.
    EXPECT_EQ(window.minimumSize(), QSize(100, 80)) << "the window's own limits are back";
    window.resize(300, 200);
    EXPECT_EQ(window.size(), QSize(300, 200));

    QWidget other;
    EXPECT_TRUE(RestrictSize::Install(&other));
    EXPECT_FALSE(RestrictSize::IsInstalled(&window)) << "each window keeps its own limit";
    EXPECT_TRUE(RestrictSize::IsInstalled(&other));
}

TEST(RestrictSize, NeverLoosensTheWindowsOwnLimits)
{
    QWidget window;
    // Chosen to lie on both sides of the limits: 900 is above 720, 100 is below 579, and 5000 x
    // 4000 is below 100000.
    window.setMinimumSize(900, 100);
    window.setMaximumSize(5000, 4000);
    window.resize(1000, 700);
    window.show();
    ASSERT_TRUE(RestrictSize::Install(&window));
    // Own limits exclude the frame, so 579 has to be reduced by its height before comparing: a
    // frame adding 30 pixels leaves 549.
    const QSize frame = window.frameGeometry().size() - window.size();

    EXPECT_EQ(window.minimumSize(), QSize(900, 579 - frame.height())) << "only the smaller own minimum is raised";
    EXPECT_EQ(window.maximumSize(), QSize(5000, 4000)) << "a smaller own maximum stays";
    // Too small both ways: the width stops at the window's own 900, the height at the installed
    // limit.
    window.resize(200, 100);
    EXPECT_EQ(window.size(), QSize(900, 579 - frame.height()));
    window.resize(150000, 150000);
    EXPECT_EQ(window.size(), QSize(5000, 4000));

    // Both own limits must return, also the minimum height of 100 that Install had raised.
    EXPECT_TRUE(RestrictSize::Remove(&window));
    EXPECT_EQ(window.minimumSize(), QSize(900, 100));
    EXPECT_EQ(window.maximumSize(), QSize(5000, 4000));
}
