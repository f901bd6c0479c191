// SPDX-License-Identifier: GPL-3.0-or-later
#include "Workers.h"

#include "OutputFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <limits>
#include <new>
#include <poll.h>
#include <sched.h>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <type_traits>
#include <unistd.h>
#include <vector>

namespace kvarnel::sim {

namespace {

/// Runs a worker takes at a time: small enough to keep both cores busy to
/// the end, large enough that taking them costs nothing.
constexpr std::uint64_t Batch = 16;

/// Sizes a worker's report can hold: all that SizeRange can name.
constexpr std::size_t MaxSizes = 256;
// SizeRange fits in its own type, so this guarantees every possible SizeRange is below MaxSizes
// and each worker's tallies fit in Report::Counts.
static_assert(MaxSizes > std::numeric_limits<decltype(SizeRange)>::max());
// Tallies are copied as raw bytes into a Report and through a pipe, which is only sound for
// trivially copyable types.
static_assert(std::is_trivially_copyable_v<SizeTally>);

// Shared by the workers through an anonymous shared mapping.
struct Counters {
    // fetch_add by Batch gives each worker a range of runs no other worker takes. Next can pass
    // Runs; a worker that draws a first run at or beyond Runs stops.
    std::atomic<std::uint64_t> Next{0}; ///< first run not yet taken
    // The sum of runs finished by all workers, which the parent polls for progress.
    std::atomic<std::uint64_t> Done{0}; ///< runs finished
};
// The atomics live in memory shared between processes, which requires them to be lock-free rather
// than guarded by a lock in one process.
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

// A worker's last word, read back whole by its own pipe's reader.
struct Report {
    // False until the tallies are complete, so a report filled from a catch carries only Error.
    bool Ok = false;
    SizeTally Counts[MaxSizes] = {};
    // strncpy copies at most 255 characters into the zeroed array, so the message always ends in a
    // zero byte.
    char Error[256] = {};
};
static_assert(std::is_trivially_copyable_v<Report>);

class SharedCounters {
public:
    SharedCounters()
    {
        // A shared anonymous mapping is still shared after fork, so the children's fetch_adds
        // reach the parent. Placement new starts both counters at zero.
        void* p = mmap(nullptr, sizeof(Counters), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::runtime_error(std::string("cannot share the run counter: ") + std::strerror(errno));
        counters_ = new (p) Counters;
    }
    ~SharedCounters() { munmap(counters_, sizeof(Counters)); }
    SharedCounters(const SharedCounters&) = delete;
    SharedCounters& operator=(const SharedCounters&) = delete;
    Counters& operator*() const { return *counters_; }

private:
    Counters* counters_ = nullptr;
};

// What every worker runs: the series and how its runs end.
struct SeriesPlan {
    std::int64_t StartMs;
    std::uint64_t PassMs;
    std::uint64_t Runs;
    bool Drain;
};

// Claims Batch runs at a time until none are left. Example with Runs 40: the claims start at 0, 16
// and 32 and take 16, 16 and 8 runs; the next claim starts at 48 and returns. progress receives
// the total finished across all workers.
void RunBatches(const SeriesPlan& plan, Counters& c, SizeTallies& tally,
                const std::function<void(std::uint64_t)>& progress)
{
    for (;;) {
        const std::uint64_t first = c.Next.fetch_add(Batch);
        if (first >= plan.Runs)
            return;
        const std::uint64_t count = std::min(Batch, plan.Runs - first);
        SimulateRuns(plan.StartMs, plan.PassMs, first, count, tally, plan.Drain);
        const std::uint64_t done = c.Done.fetch_add(count) + count;
        if (progress)
            progress(done);
    }
}

[[noreturn]] void WorkerMain(int out, pid_t parent, const SeriesPlan& plan, Counters& c)
{
    // A worker left without its parent would only waste the machine.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        _exit(1);
    Report report;
    try {
        SizeTallies tally;
        RunBatches(plan, c, tally, {});
        std::copy(tally.begin(), tally.end(), report.Counts);
        report.Ok = true;
    } catch (const std::exception& e) {
        std::strncpy(report.Error, e.what(), sizeof report.Error - 1);
    } catch (...) {
        std::strncpy(report.Error, "unknown error", sizeof report.Error - 1);
    }
    // The report is sent whole; the parent counts the bytes it receives and treats a short report
    // as a failure.
    const bool sent = WriteAll(out, reinterpret_cast<const char*>(&report), sizeof report);
    // Only the model ran here: nothing of the parent's to flush or tear down.
    _exit(sent ? 0 : 1);
}

struct Worker {
    pid_t Pid = -1;
    int Pipe = -1; ///< read end
    Report Result;
    // Bytes of Result read so far; a report can arrive over several reads.
    std::size_t Received = 0;
};

// Starts the workers and makes sure none outlives the call: on any failure
// the ones still running are killed and every one is waited for.
class WorkerGroup {
public:
    // If any fork or pipe fails, the workers already started are killed and reaped before the
    // error propagates.
    WorkerGroup(unsigned jobs, const SeriesPlan& plan, Counters& c)
    {
        workers_.reserve(jobs);
        try {
            for (unsigned i = 0; i < jobs; ++i)
                Start(plan, c);
        } catch (...) {
            Stop();
            throw;
        }
    }
    ~WorkerGroup() { Stop(); }
    WorkerGroup(const WorkerGroup&) = delete;
    WorkerGroup& operator=(const WorkerGroup&) = delete;

    /// Waits until every worker has sent its report and ended, calling
    /// `tick` at least every `tickMs`.
    void Wait(int tickMs, const std::function<void()>& tick)
    {
        // Polls the pipes of the workers not yet reaped, and returns once all are reaped. The
        // timeout makes tick run at least every tickMs. EINTR only leads to another round. A
        // worker's exit closes its pipe, which also wakes poll, so Receive sees the EOF.
        std::vector<pollfd> fds;
        for (;;) {
            fds.clear();
            for (const auto& w : workers_)
                if (w.Pid > 0)
                    fds.push_back({w.Pipe, POLLIN, 0});
            if (fds.empty())
                return;
            const int n = poll(fds.data(), fds.size(), tickMs);
            if (n < 0 && errno != EINTR)
                throw std::runtime_error(std::string("waiting for the workers: ") + std::strerror(errno));
            if (tick)
                tick();
            for (const auto& f : fds)
                if (f.revents != 0)
                    Receive(WorkerOn(f.fd));
        }
    }

    // Valid only after Wait has returned normally, when every Result holds a complete report.
    SizeTallies Sum() const
    {
        SizeTallies sum(SizeRange);
        for (const auto& w : workers_)
            for (unsigned s = 0; s < SizeRange; ++s) {
                sum[s].Made += w.Result.Counts[s].Made;
                for (int z = 0; z < ZoneCount; ++z)
                    sum[s].Caught[z] += w.Result.Counts[s].Caught[z];
            }
        return sum;
    }

private:
    void Start(const SeriesPlan& plan, Counters& c)
    {
        // Taken before fork, so the child can check that its parent is still this process.
        const pid_t self = getpid();
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
            throw std::runtime_error(std::string("cannot start a worker: ") + std::strerror(errno));
        const pid_t pid = fork();
        if (pid == 0) {
            close(ends[0]);
            // WorkerMain never returns, so the child never runs the parent's code below.
            WorkerMain(ends[1], self, plan, c);
        }
        // errno is saved before close can change it.
        const int error = errno;
        // The parent closes its write end, so a read returns EOF once the worker's copy closes at
        // exit. Without this, a worker that died would never be noticed.
        close(ends[1]);
        if (pid < 0) {
            close(ends[0]);
            throw std::runtime_error(std::string("cannot start a worker: ") + std::strerror(error));
        }
        Worker w;
        w.Pid = pid;
        w.Pipe = ends[0];
        workers_.push_back(w);
    }

    // Kills and reaps every worker still unreaped, then closes all pipes. After a normal Wait all
    // are already reaped, so only the pipes are closed.
    void Stop()
    {
        for (auto& w : workers_) {
            if (w.Pid > 0) {
                kill(w.Pid, SIGKILL);
                Reap(w);
            }
            close(w.Pipe);
        }
        workers_.clear();
    }

    Worker& WorkerOn(int fd)
    {
        for (auto& w : workers_)
            if (w.Pipe == fd)
                return w;
        throw std::logic_error("no worker reads this pipe");
    }

    static int Reap(Worker& w)
    {
        int status = 0;
        // Retries on EINTR; setting Pid to −1 keeps Stop and Wait from killing or waiting on the
        // process again.
        while (waitpid(w.Pid, &status, 0) < 0 && errno == EINTR) {
        }
        w.Pid = -1;
        return status;
    }

    void Receive(Worker& w)
    {
        auto* bytes = reinterpret_cast<char*>(&w.Result);
        const ssize_t n = read(w.Pipe, bytes + w.Received, sizeof(Report) - w.Received);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                return;
            throw std::runtime_error(std::string("reading a worker's result: ") + std::strerror(errno));
        }
        w.Received += static_cast<std::size_t>(n);
        // A partial report waits for more bytes. A full report, or EOF (n == 0), reaps the worker,
        // which exits right after writing.
        if (n > 0 && w.Received < sizeof(Report))
            return;
        const int status = Reap(w);
        // EOF before the full report means the worker died, whether by a signal or by exiting
        // without writing.
        if (w.Received < sizeof(Report)) {
            if (WIFSIGNALED(status))
                throw std::runtime_error(std::string("a worker ended on signal ") + strsignal(WTERMSIG(status)));
            throw std::runtime_error("a worker ended without its result");
        }
        if (!w.Result.Ok)
            throw std::runtime_error(std::string(w.Result.Error, strnlen(w.Result.Error, sizeof w.Result.Error)));
    }

    std::vector<Worker> workers_;
};

} // namespace

// Counts the CPUs this process may run on. If the affinity mask cannot be read, it uses the number
// of processors online, and it always returns at least 1.
unsigned AvailableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<unsigned>(n) : 1;
}

SizeTallies TallyRuns(std::int64_t startMs, std::uint64_t passMs, std::uint64_t runs, unsigned jobs, bool drain,
                      const std::function<void(std::uint64_t)>& progress)
{
    const SeriesPlan plan{startMs, passMs, runs, drain};
    // jobs is clamped to 1..runs, so no worker starts without a run to take. Example: jobs 8 with
    // 3 runs gives 3 workers; 0 runs gives 0 and takes the single-process path.
    jobs = static_cast<unsigned>(std::min<std::uint64_t>(std::max(jobs, 1u), runs));
    if (jobs <= 1) {
        // A single job runs in this process with a private counter, and progress is called after
        // each batch.
        Counters counters;
        SizeTallies tally(SizeRange);
        RunBatches(plan, counters, tally, progress);
        return tally;
    }
    const SharedCounters counters;
    WorkerGroup group(jobs, plan, *counters);
    // Reports progress from the shared Done count at least every 200 ms. If Wait throws, group's
    // destructor kills and reaps the remaining workers.
    group.Wait(200, [&] {
        if (progress)
            progress((*counters).Done.load());
    });
    return group.Sum();
}

} // namespace kvarnel::sim
