// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Display mode services in the shape start-up relies on, with a replaceable
// back end so tests never touch the real display.
#include <cstdint>
#include <string>

namespace kvarnel::platform {

inline constexpr std::uint32_t DM_BITSPERPEL = 0x00040000u;
inline constexpr std::uint32_t DM_PELSWIDTH = 0x00080000u;
inline constexpr std::uint32_t DM_PELSHEIGHT = 0x00100000u;
inline constexpr std::uint32_t DM_DISPLAYFREQUENCY = 0x00400000u;

/// A display-mode record. Only the fields this program reads or sets, plus
/// the ones an enumeration fills.
struct DEVMODEA {
    std::uint32_t dmFields = 0;
    std::uint32_t dmBitsPerPel = 0;
    std::uint32_t dmPelsWidth = 0;
    std::uint32_t dmPelsHeight = 0;
    std::uint32_t dmDisplayFrequency = 0;
};

inline constexpr long DISP_CHANGE_SUCCESSFUL = 0;
inline constexpr long DISP_CHANGE_RESTART = 1;
inline constexpr long DISP_CHANGE_FAILED = -1;
inline constexpr long DISP_CHANGE_BADMODE = -2;
inline constexpr long DISP_CHANGE_NOTUPDATED = -3;
inline constexpr long DISP_CHANGE_BADFLAGS = -4;
inline constexpr long DISP_CHANGE_BADPARAM = -5;

/// Fills *mode with mode number `modeNum` of the default display (device
/// must be null). False when there is no such mode or no display.
bool EnumDisplaySettingsA(const char* device, std::uint32_t modeNum, DEVMODEA* mode);
/// Changes the stand's output (the primary one, else the one at the
/// screen's origin, else the first lit one) for the time being, together
/// with every output mirrored from its origin, whatever its size. Only width
/// and height are honoured.
/// Before the first change, every CRTC it changes is recorded exactly (mode,
/// position, rotation, transform) with the screen's size and primary output,
/// and the record goes to the display guardian; a later request for the size
/// found then puts that record back and nothing else (an output that has
/// meanwhile lost the recorded mode from its list is given it back). A later
/// request for the size found when nothing was changed touches nothing.
/// DISP_CHANGE_BADMODE when an output that must change has no mode of that
/// size or is rotated or transformed (nothing is changed then),
/// DISP_CHANGE_FAILED when there is no X display with RandR at all or the
/// server refused.
long ChangeDisplaySettingsA(DEVMODEA* mode, std::uint32_t flags);
/// The size of StandOutputArea in pixels, read from the server.
int ScreenWidth();
int ScreenHeight();

/// A rectangle of the screen, in device pixels.
struct StandArea {
    int x = 0, y = 0, width = 0, height = 0;
};
/// Where the stand is shown: what the stand's output and every output
/// mirrored from its origin all show on the X screen as it is now, else Qt's
/// primary screen.
StandArea StandOutputArea();

/// Puts back a record that a display change handed to the guardian, on the
/// display named by DISPLAY; false when it could not.
bool RestoreDisplayRecord(const std::string& record);

/// Where the calls above go. The default is the real display.
class DisplayBackend {
public:
    virtual ~DisplayBackend() = default;
    virtual bool EnumMode(std::uint32_t modeNum, DEVMODEA* mode) = 0;
    virtual long ChangeMode(const DEVMODEA& mode, std::uint32_t flags) = 0;
    virtual int ScreenWidth() = 0;
    virtual int ScreenHeight() = 0;
    virtual StandArea Area() { return {0, 0, ScreenWidth(), ScreenHeight()}; }
};
/// Replaces the back end; nullptr restores the real one.
void SetDisplayBackend(DisplayBackend* backend);

} // namespace kvarnel::platform
