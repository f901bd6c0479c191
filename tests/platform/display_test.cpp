// SPDX-License-Identifier: GPL-3.0-or-later
#include "Display.h"
#include "FakeBackends.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using namespace kvarnel::platform;
using kvarnel::testing::FakeDisplay;

namespace {

// Installs the fake as the display backend before each test and clears it afterwards, so every
// call below lands in the fake's fields and a test without this fixture does not find the fake
// still installed.
class DisplayWithFake : public ::testing::Test {
protected:
    FakeDisplay fake;
    void SetUp() override { SetDisplayBackend(&fake); }
    void TearDown() override { SetDisplayBackend(nullptr); }
};

// The fake offers a single mode at index 0, 1280 pixels wide here, and none at index 1. It records
// each enumerated index in order and stores each requested mode as given. A change returns
// whatever changeResult holds, and ScreenWidth and ScreenHeight read its width and height fields.
TEST_F(DisplayWithFake, CallsReachTheBackend)
{
    DEVMODEA mode;
    EXPECT_TRUE(EnumDisplaySettingsA(nullptr, 0, &mode));
    EXPECT_EQ(mode.dmPelsWidth, 1280u);
    EXPECT_FALSE(EnumDisplaySettingsA(nullptr, 1, &mode));
    EXPECT_EQ(fake.enumerated, (std::vector<std::uint32_t>{0, 1}));

    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    mode.dmPelsWidth = 800;
    mode.dmPelsHeight = 600;
    fake.changeResult = DISP_CHANGE_BADMODE;
    EXPECT_EQ(ChangeDisplaySettingsA(&mode, 0), DISP_CHANGE_BADMODE);
    ASSERT_EQ(fake.changes.size(), 1u);
    EXPECT_EQ(fake.changes[0].dmFields, DM_PELSWIDTH | DM_PELSHEIGHT);
    EXPECT_EQ(fake.changes[0].dmPelsWidth, 800u);
    EXPECT_EQ(fake.changes[0].dmPelsHeight, 600u);

    fake.width = 1152;
    fake.height = 864;
    EXPECT_EQ(ScreenWidth(), 1152);
    EXPECT_EQ(ScreenHeight(), 864);
}

// A named device, a null output pointer and a null mode are each refused before the fake is
// reached, as its empty records show; the null mode gives DISP_CHANGE_BADPARAM.
TEST_F(DisplayWithFake, BadArgumentsStopBeforeTheBackend)
{
    DEVMODEA mode;
    EXPECT_FALSE(EnumDisplaySettingsA("\\\\.\\DISPLAY2", 0, &mode));
    EXPECT_FALSE(EnumDisplaySettingsA(nullptr, 0, nullptr));
    EXPECT_EQ(ChangeDisplaySettingsA(nullptr, 0), DISP_CHANGE_BADPARAM);
    EXPECT_TRUE(fake.enumerated.empty());
    EXPECT_TRUE(fake.changes.empty());
}

TEST(DisplayWithoutX, ChangeFailsInGeneralAndTheSizeIsUnknown)
{
    // The test's environment empties DISPLAY; there is no Qt application.
    const char* display = std::getenv("DISPLAY");
    // A non-empty DISPLAY could mean an X server answers, so the test only runs with it unset or
    // empty. Then a change is a general failure, enumeration finds no mode, and both sizes read as
    // zero.
    if (display != nullptr && *display != '\0')
        GTEST_SKIP() << "DISPLAY is set";
    DEVMODEA mode;
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    mode.dmPelsWidth = 800;
    mode.dmPelsHeight = 600;
    EXPECT_EQ(ChangeDisplaySettingsA(&mode, 0), DISP_CHANGE_FAILED);
    EXPECT_FALSE(EnumDisplaySettingsA(nullptr, 0, &mode));
    EXPECT_EQ(ScreenWidth(), 0);
    EXPECT_EQ(ScreenHeight(), 0);
}

} // namespace
