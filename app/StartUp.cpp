// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up before any window: the display mode recorded and switched, the
// model's parameters set, the priority raised; and what the close puts back.
#include "MainUnit.h"

#include "ChamberScene.h"
#include "Dialogs.h"
#include "Priority.h"
#include "stand/Layout.h"

namespace kvarnel {

using namespace platform;

// WorkMode is the stand's 800 x 600 mode, and SavedMode is the mode that RestoreDisplayMode puts
// back.
DEVMODEA WorkMode;
DEVMODEA SavedMode;
bool KeepDisplay = false;

namespace {
const QString DisplayMessage = QStringLiteral("the program can\"t set the resolution 800x600\rtry to do it manually");
const QString PriorityMessage = QStringLiteral("Error setting priority class");
} // namespace

void InitMainUnit()
{
    EnumDisplaySettingsA(nullptr, 0, &WorkMode);
    EnumDisplaySettingsA(nullptr, 0, &SavedMode);
    // Only width and height are marked as fields, so a mode change applies the pixel size alone.
    WorkMode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    SavedMode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    // The size to restore is taken from the screen as it is before the switch.
    SavedMode.dmPelsWidth = static_cast<std::uint32_t>(ScreenWidth());
    SavedMode.dmPelsHeight = static_cast<std::uint32_t>(ScreenHeight());
    WorkMode.dmPelsWidth = static_cast<std::uint32_t>(artgen::StandSize.width());
    WorkMode.dmPelsHeight = static_cast<std::uint32_t>(artgen::StandSize.height());
    // A failed switch only shows a box; start-up goes on at the current resolution.
    if (!KeepDisplay && ChangeDisplaySettingsA(&WorkMode, 0) == DISP_CHANGE_FAILED)
        ShowMessageBox(MessageKind::Plain, DisplayMessage);
    SetModelParameters();
    if (!SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS))
        ShowMessageBox(MessageKind::Plain, PriorityMessage);
}

void RestoreDisplayMode()
{
    // With KeepDisplay no switch was made, so nothing is put back.
    if (!KeepDisplay)
        ChangeDisplaySettingsA(&SavedMode, 0);
}

void ReleaseSceneResources()
{
    // Each resource is nulled after it is released, so a second call finds nothing to close or
    // delete.
    if (SceneLock != nullptr) {
        CloseHandle(SceneLock);
        SceneLock = nullptr;
    }
    delete SceneBackground;
    SceneBackground = nullptr;
    delete SceneBuffer;
    SceneBuffer = nullptr;
    ForgetLastFrame();
}

} // namespace kvarnel
