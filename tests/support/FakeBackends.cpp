// SPDX-License-Identifier: GPL-3.0-or-later
#include "FakeBackends.h"

namespace kvarnel::testing {

void RecordBoxes(std::vector<Seen>& log)
{
    // The sink holds `log` by reference, so the vector must stay alive until the sink is replaced,
    // as RemoveFakes does with an empty one.
    platform::SetMessageSink([&log](platform::MessageKind kind, const QString& text) {
        Seen s;
        s.what = "box";
        s.kind = kind;
        s.text = text;
        // The title is looked up when the box is raised, so a test sees the title that kind had at
        // that moment even if it changes later.
        s.title = platform::MessageBoxTitle(kind);
        log.push_back(s);
    });
}

std::vector<Seen> BoxesIn(const std::vector<Seen>& log)
{
    std::vector<Seen> boxes;
    for (const Seen& s : log)
        if (s.what == "box")
            boxes.push_back(s);
    return boxes;
}

bool FakeDisplay::EnumMode(std::uint32_t modeNum, platform::DEVMODEA* mode)
{
    // Every number asked for is kept, including the one that ends the listing, so a caller listing
    // from 0 leaves {0, 1}.
    enumerated.push_back(modeNum);
    // Only mode 0 exists: any other number reports the end of the list, so a caller sees exactly
    // one mode, `offered`.
    if (modeNum != 0)
        return false;
    *mode = offered;
    return true;
}

long FakeDisplay::ChangeMode(const platform::DEVMODEA& mode, std::uint32_t)
{
    changes.push_back(mode);
    // A FakeDisplay made without a log keeps its changes only in `changes`.
    if (log_ != nullptr) {
        Seen s;
        s.what = "display";
        s.mode = mode;
        log_->push_back(s);
    }
    // A test sets changeResult to make the switch fail while the request is still recorded.
    return changeResult;
}

bool FakePriority::RaiseProcess(std::uint32_t priorityClass)
{
    // The worker's thread calls this too, so every access to the recorded requests takes the same
    // mutex.
    const std::lock_guard<std::mutex> lock(mutex_);
    classes_.push_back(priorityClass);
    return processAllowed;
}

bool FakePriority::RaiseThread(int threadId, int nice)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    threads_.emplace_back(threadId, nice);
    return threadAllowed;
}

std::vector<std::uint32_t> FakePriority::Classes() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    // Returns a copy made under the lock, so a test can read it while the worker keeps appending.
    return classes_;
}

std::vector<std::pair<int, int>> FakePriority::Threads() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return threads_;
}

void InstallFakes(FakeDisplay& display, FakePriority& priority, std::vector<Seen>& log)
{
    // Only the addresses are handed over, so both fakes must outlive every use until RemoveFakes.
    platform::SetDisplayBackend(&display);
    platform::SetPriorityBackend(&priority);
    RecordBoxes(log);
}

void RemoveFakes()
{
    // The empty sink drops the capture of the log before the backends are reset.
    platform::SetMessageSink({});
    platform::SetDisplayBackend(nullptr);
    platform::SetPriorityBackend(nullptr);
}

} // namespace kvarnel::testing
