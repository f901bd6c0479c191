#include "Display.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using namespace kvarnel::platform;

namespace {

struct FakeDisplay : DisplayBackend {
    std::vector<std::uint32_t> enumerated;
    std::vector<DEVMODEA> changes;
    long changeResult = DISP_CHANGE_SUCCESSFUL;

    bool EnumMode(std::uint32_t modeNum, DEVMODEA* mode) override
    {
        enumerated.push_back(modeNum);
        if (modeNum > 0)
            return false;
        mode->dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
        mode->dmBitsPerPel = 32;
        mode->dmPelsWidth = 640;
        mode->dmPelsHeight = 480;
        mode->dmDisplayFrequency = 60;
        return true;
    }
    long ChangeMode(const DEVMODEA& mode, std::uint32_t) override
    {
        changes.push_back(mode);
        return changeResult;
    }
    int ScreenWidth() override { return 1024; }
    int ScreenHeight() override { return 768; }
};

class DisplayWithFake : public ::testing::Test {
protected:
    FakeDisplay fake;
    void SetUp() override { SetDisplayBackend(&fake); }
    void TearDown() override { SetDisplayBackend(nullptr); }
};

TEST_F(DisplayWithFake, CallsReachTheBackend)
{
    DEVMODEA mode;
    EXPECT_TRUE(EnumDisplaySettingsA(nullptr, 0, &mode));
    EXPECT_EQ(mode.dmPelsWidth, 640u);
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

    EXPECT_EQ(ScreenWidth(), 1024);
    EXPECT_EQ(ScreenHeight(), 768);
}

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
