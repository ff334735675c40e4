// An audio disc's tracks as files: the 44-byte records and the folder the
// volumes layer keeps them in.

#include "platform/volumes/audiotracks.h"
#include "tests/support/fakevolumes.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tarnell::volumes;

namespace {

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (const int v : values)
        out += char(v);
    return out;
}

QByteArray read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(AudioTracks, EachTrackIsTheRecordWindowsShows)
{
    const serial::Toc toc{{0, 300, 710}, 975};
    const quint32 discSerial = 0x1323;
    const QByteArray third = audiotracks::cdaFile(toc, 2, discSerial);
    EXPECT_EQ(third, QByteArray("RIFF") + bytes({36, 0, 0, 0}) + "CDDAfmt " + bytes({24, 0, 0, 0, 1, 0, 3, 0})
                         + bytes({0x23, 0x13, 0, 0})   // the disc's serial
                         + bytes({0xC6, 0x02, 0, 0})   // starts at sector 710
                         + bytes({0x09, 0x01, 0, 0})   // 265 sectors long
                         + bytes({35, 11, 0, 0})       // at 00:11:35 (lead-in included)
                         + bytes({40, 3, 0, 0}));      // 00:03:40 long
    EXPECT_EQ(audiotracks::cdaFile(toc, 0, discSerial).mid(36), bytes({0, 2, 0, 0, 0, 4, 0, 0}));
    EXPECT_TRUE(audiotracks::cdaFile(toc, 3, discSerial).isEmpty());
    EXPECT_EQ(audiotracks::fileName(7), QStringLiteral("TRACK07.cda"));
}

TEST(AudioTracks, TheFolderHoldsExactlyTheDiscsTracks)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("cd/sr0"));
    ASSERT_TRUE(audiotracks::present(folder, {{0, 300, 710}, 975}));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), (QStringList{"TRACK01.cda", "TRACK02.cda", "TRACK03.cda"}));
    EXPECT_EQ(read(folder + QStringLiteral("/TRACK03.cda")), audiotracks::cdaFile({{0, 300, 710}, 975}, 2, 0x1323));
    EXPECT_EQ(QFile::permissions(folder) & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());

    // Another disc: its tracks replace the earlier ones.
    ASSERT_TRUE(audiotracks::present(folder, {{0}, 4500}));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"TRACK01.cda"});
    EXPECT_EQ(read(folder + QStringLiteral("/TRACK01.cda")).mid(32, 4), bytes({0x94, 0x11, 0, 0}));

    // No usable table of contents: nothing is written.
    EXPECT_FALSE(audiotracks::present(folder, {{300, 0}, 975}));

    audiotracks::withdraw(folder);
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
    audiotracks::withdraw(dir.filePath(QStringLiteral("missing"))); // nothing to do
    EXPECT_TRUE(audiotracks::folderFor(QStringLiteral("/dev/sr1")).endsWith(QStringLiteral("/tarnell-audio-cd/sr1")));
}

// Only the folders the program makes for its tracks become private: a folder it
// is handed lies in a folder that others share (the temporary folder, for a
// test's audio CD), whose mode must stay as it was.
TEST(AudioTracks, OnlyTheProgramsOwnFoldersBecomePrivate)
{
    const auto modeOf = [](const QString& path) { return QFileInfo(path).permissions(); };
    const auto privateOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
        | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
    const auto shared = privateOnly | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
        | QFileDevice::ExeOther;
    const serial::Toc toc{{0, 300, 710}, 975};

    QTemporaryDir dir;
    ASSERT_TRUE(QFile::setPermissions(dir.path(), shared));
    const QString handed = dir.filePath(QStringLiteral("drive"));
    ASSERT_TRUE(audiotracks::present(handed, toc));
    EXPECT_EQ(modeOf(dir.path()), shared);
    EXPECT_EQ(modeOf(handed), privateOnly);

    const QString own = dir.filePath(QStringLiteral("tarnell-audio-cd/sr0"));
    ASSERT_TRUE(audiotracks::present(own, toc));
    EXPECT_EQ(modeOf(dir.path()), shared);
    EXPECT_EQ(modeOf(dir.filePath(QStringLiteral("tarnell-audio-cd"))), privateOnly);
    EXPECT_EQ(modeOf(own), privateOnly);

    // A test's audio CD leaves the machine's temporary folder as it was.
    const auto before = modeOf(QDir::tempPath());
    {
        tarnell::test::FakeVolumes drives;
        const QString root = drives.addAudioCd(QLatin1Char('E'), toc);
        EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/TRACK03.cda")));
    }
    EXPECT_EQ(modeOf(QDir::tempPath()), before);
}
