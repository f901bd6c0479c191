// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Display and priority back ends that change nothing on the machine, and a
// record of what a user would have seen: message boxes and display changes,
// in the order they happened.
#include "Dialogs.h"
#include "Display.h"
#include "Priority.h"

#include <QString>

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace kvarnel::testing {

/// One thing that happened that a user would see: a box or a display change.
struct Seen {
    std::string what; ///< "box" or "display"
    platform::MessageKind kind = platform::MessageKind::Plain;
    QString text;
    platform::DEVMODEA mode{};
    QString title; ///< the title a box of that kind carried when it happened
};

/// Every message box goes to `log` instead of the screen.
void RecordBoxes(std::vector<Seen>& log);
/// Only the boxes of a log.
std::vector<Seen> BoxesIn(const std::vector<Seen>& log);

class FakeDisplay : public platform::DisplayBackend {
public:
    FakeDisplay() = default;
    /// Display changes also go to `log`, among the boxes recorded there.
    explicit FakeDisplay(std::vector<Seen>& log) : log_(&log) {}

    /// The one mode the display lists.
    platform::DEVMODEA offered{platform::DM_BITSPERPEL | platform::DM_PELSWIDTH | platform::DM_PELSHEIGHT |
                                   platform::DM_DISPLAYFREQUENCY,
                               32, 1280, 1024, 60};
    int width = 1024, height = 768; ///< the screen's size, pixels
    long changeResult = platform::DISP_CHANGE_SUCCESSFUL;
    std::vector<std::uint32_t> enumerated; ///< every mode number asked for
    std::vector<platform::DEVMODEA> changes;

    bool EnumMode(std::uint32_t modeNum, platform::DEVMODEA* mode) override;
    long ChangeMode(const platform::DEVMODEA& mode, std::uint32_t flags) override;
    int ScreenWidth() override { return width; }
    int ScreenHeight() override { return height; }
    /// The stand's output shows the stand's own size, as after a switch.
    platform::StandArea area{0, 0, 800, 600};
    platform::StandArea Area() override { return area; }

private:
    std::vector<Seen>* log_ = nullptr;
};

/// Records the requests; the worker's thread asks too, so they are locked.
class FakePriority : public platform::PriorityBackend {
public:
    bool processAllowed = true;
    bool threadAllowed = false;

    bool RaiseProcess(std::uint32_t priorityClass) override;
    bool RaiseThread(int threadId, int nice) override;
    std::vector<std::uint32_t> Classes() const;
    std::vector<std::pair<int, int>> Threads() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::uint32_t> classes_;
    std::vector<std::pair<int, int>> threads_;
};

/// Puts the fakes in place of the real back ends, boxes recorded in `log`.
void InstallFakes(FakeDisplay& display, FakePriority& priority, std::vector<Seen>& log);
/// Back to the real back ends and boxes.
void RemoveFakes();

} // namespace kvarnel::testing
