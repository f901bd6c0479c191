// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Display mode services in the shape start-up relies on, with a replaceable
// back end so tests never touch the real display.
#include <cstdint>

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
/// Changes the primary output's size for the time being. Only width and
/// height are honoured, and the request is made even when the size is
/// already right. The size before the first change is handed to the display
/// guardian until a change brings it back. On success the call returns once
/// Qt's primary screen has the new size (2 s at most). DISP_CHANGE_BADMODE
/// when no listed mode has that size, DISP_CHANGE_FAILED when there is no X
/// display with RandR at all.
long ChangeDisplaySettingsA(DEVMODEA* mode, std::uint32_t flags);
/// The guardian's restore: the primary output to this size through a
/// connection of its own, with no lock, Qt or guardian message, so that it
/// works in a process forked from a running program.
void RestoreSizeDirectly(int width, int height);
/// The primary screen's current size in pixels, read from the server.
int ScreenWidth();
int ScreenHeight();

/// Where the calls above go. The default is the real display.
class DisplayBackend {
public:
    virtual ~DisplayBackend() = default;
    virtual bool EnumMode(std::uint32_t modeNum, DEVMODEA* mode) = 0;
    virtual long ChangeMode(const DEVMODEA& mode, std::uint32_t flags) = 0;
    virtual int ScreenWidth() = 0;
    virtual int ScreenHeight() = 0;
};
/// Replaces the back end; nullptr restores the real one.
void SetDisplayBackend(DisplayBackend* backend);

} // namespace kvarnel::platform
