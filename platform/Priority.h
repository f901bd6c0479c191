// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Process priority in the shape start-up relies on, with a replaceable back
// end so tests never touch the real process. On Linux the high priority
// class is a nice value of -10 on every thread. An ordinary user may not
// lower a nice value; the desktop's priority service (RealtimeKit on the
// system bus) may do it for the program, within the limit it sets.
#include <cstdint>

namespace kvarnel::platform {

using ProcessHandle = int;
inline constexpr std::uint32_t HIGH_PRIORITY_CLASS = 0x00000080u;
ProcessHandle GetCurrentProcess();
/// Raises every existing thread of the process, itself or, when that is
/// refused, through the priority service. False when neither may.
bool SetPriorityClass(ProcessHandle process, std::uint32_t priorityClass);

/// For a thread of this process whose own raise was refused: when the
/// process's priority came from the priority service, asks it to give
/// thread `threadId` (a kernel thread id) nice value `nice`, or the lowest
/// the service allows. False when the priority did not come from the
/// service, or it refused.
bool RaiseThreadThroughService(int threadId, int nice);

/// Where the calls above go. The default is the real process.
class PriorityBackend {
public:
    virtual ~PriorityBackend() = default;
    virtual bool RaiseProcess(std::uint32_t priorityClass) = 0;
    virtual bool RaiseThread(int threadId, int nice) = 0;
};
/// Replaces the back end; nullptr restores the real one.
void SetPriorityBackend(PriorityBackend* backend);

} // namespace kvarnel::platform
