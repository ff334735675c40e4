/*
 * Runs one table of drives through Globals::IsAudioCD to pin the order of its checks. A virtual
 * medium answers false whatever else holds, then the forced setting answers true even for a data
 * disc or an empty drive, and only after both does the disc in the drive decide.
 */
#include "app/shared/appsettings.h"
#include "app/shared/shared.h"
#include "tests/support/fakevolumes.h"

#include <gtest/gtest.h>

namespace vol = tarnell::volumes;

TEST(IsAudioCD, VirtualMediumThenForcedSettingThenTheDisc)
{
    tarnell::test::FakeVolumes fake;
    fake.addAudioCd(QLatin1Char('D'), 0x38D30);
    fake.addDrive(QLatin1Char('E'), vol::TypeCdRom, QStringLiteral("DATA"), 0x2222);
    fake.addEmptyDrive(QLatin1Char('F'));

    // Both switches are global and outlive the test, so they are put back at the end; the EXPECT
    // in the loop does not return early.
    const bool savedVirtual = Globals::VirtualMediaMode;
    const bool savedForce = appSettings().sForceAudioCD;
    const struct {
        bool virtualMedium;
        bool forceAudio;
        const char* drive;
        bool expected;
    } cases[] = {
        {true, false, "D:\\", false},
        {true, true, "D:\\", false},
        {false, true, "E:\\", true},
        {false, true, "F:\\", true},
        {false, false, "D:\\", true},
        {false, false, "d", true},
        {false, false, "E:\\", false},
        {false, false, "F:\\", false},
        {false, false, "Q:\\", false},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(testing::Message() << t.drive << " virtual " << t.virtualMedium << " forced " << t.forceAudio);
        Globals::VirtualMediaMode = t.virtualMedium;
        appSettings().sForceAudioCD = t.forceAudio;
        EXPECT_EQ(Globals::IsAudioCD(QString::fromLatin1(t.drive)), t.expected);
    }
    Globals::VirtualMediaMode = savedVirtual;
    appSettings().sForceAudioCD = savedForce;
}
