// SPDX-License-Identifier: GPL-3.0-or-later
#include "FakeBackends.h"
#include "Priority.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <poll.h>
#include <set>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace kvarnel::platform;

namespace {

using Clock = std::chrono::steady_clock;

/// A child process with its standard output on a pipe; killed and reaped
/// when it goes out of scope.
class Child {
public:
    Child(std::vector<std::string> args, const std::string& busAddress, bool quiet = false)
    {
        int fds[2];
        // O_CLOEXEC keeps both pipe ends out of the child; the copy that dup2 puts on its standard
        // output does not keep that flag, so the child holds only that one write end.
        if (pipe2(fds, O_CLOEXEC) != 0)
            return;
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            // 24 is the length of "DBUS_SYSTEM_BUS_ADDRESS=". Every inherited copy of the variable
            // is dropped, so the child sees only the address given here, even when that address is
            // empty.
            if (std::strncmp(*e, "DBUS_SYSTEM_BUS_ADDRESS=", 24) != 0)
                env.emplace_back(*e);
        }
        env.push_back("DBUS_SYSTEM_BUS_ADDRESS=" + busAddress);
        std::vector<char*> argv, envp;
        // argv and envp point into the buffers of args and env, which live until the constructor
        // ends and so outlive posix_spawn.
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        if (quiet)
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        // posix_spawn does not search PATH, so args[0] must be a full path. On failure pid_ stays
        // -1 and Started() reports false.
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        // Once the parent's write end is closed, Read sees end of file as soon as the child closes
        // its standard output.
        close(fds[1]);
        out_ = fds[0];
    }
    ~Child()
    {
        // reaped_ keeps the destructor from signalling a pid that Wait has already reaped and that
        // may since belong to another process.
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0)
            close(out_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool Started() const { return pid_ > 0; }

    /// Output up to the first line containing `until` (or the end when
    /// empty), or what came before the deadline.
    std::string Read(const std::string& until, int deadlineMs)
    {
        const auto end = Clock::now() + std::chrono::milliseconds(deadlineMs);
        // text_ builds up across calls, and `until` is searched in all of it. A second call
        // therefore returns at once when an earlier read already held the line. With `until` empty
        // it reads to end of file or to the deadline.
        while (until.empty() || text_.find(until) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            if (left <= 0)
                break;
            pollfd p{out_, POLLIN, 0};
            // A timeout or an interrupted poll just goes back to the deadline check.
            if (poll(&p, 1, static_cast<int>(left)) <= 0)
                continue;
            char buf[4096];
            const ssize_t n = read(out_, buf, sizeof buf);
            // Zero means the child closed its output; less than zero is a read error. Either way
            // the text so far is returned.
            if (n <= 0)
                break;
            text_.append(buf, static_cast<std::size_t>(n));
        }
        return text_;
    }

    /// Exit status, or -1 when it did not end in time.
    int Wait(int deadlineMs)
    {
        const auto end = Clock::now() + std::chrono::milliseconds(deadlineMs);
        int status = 0;
        while (Clock::now() < end) {
            // The child is polled without blocking. A child killed by a signal is reaped but
            // reported as -1, the same as a timeout.
            const pid_t r = waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                reaped_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            pollfd none{-1, 0, 0};
            // poll with no descriptors acts as a 10 ms sleep between checks.
            poll(&none, 0, 10); // no child-exit descriptor to wait on
        }
        return -1;
    }

private:
    // -1 until a spawn succeeds.
    pid_t pid_ = -1;
    int out_ = -1;
    bool reaped_ = false;
    // Everything read from the child so far; Read returns all of it.
    std::string text_;
};

/// A system bus of the test's own, open to every user (an abstract socket,
/// so that the probe can connect after it has become an ordinary user).
class PrivateBus {
public:
    PrivateBus()
    {
        // QTemporaryDir creates the directory for its owner alone. Mode 0755 lets the probe reach
        // what lies inside once it runs as another user.
        chmod(dir_.path().toLocal8Bit().constData(), 0755);
        const QString config = dir_.filePath(QStringLiteral("bus.conf"));
        QFile f(config);
        // If the config cannot be written, address stays empty, and the test asserts on that.
        if (!f.open(QIODevice::WriteOnly))
            return;
        // The policy lets any user connect, own any name and send or receive anything, so both the
        // fake service and the probe running as an ordinary user can use the bus.
        f.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                "<busconfig>\n  <listen>unix:tmpdir=" +
                dir_.path().toLocal8Bit() +
                "</listen>\n  <auth>EXTERNAL</auth>\n"
                "  <policy context=\"default\">\n    <allow user=\"*\"/>\n    <allow own=\"*\"/>\n"
                "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n    <allow receive_sender=\"*\"/>\n"
                "  </policy>\n</busconfig>\n");
        f.close();
        // With --print-address the daemon writes its address and a newline to standard output. An
        // empty address is passed because the daemon itself needs no bus.
        daemon_ = std::make_unique<Child>(std::vector<std::string>{"/usr/bin/dbus-daemon", "--nofork", "--nopidfile",
                                                                   "--print-address",
                                                                   "--config-file=" + config.toStdString()},
                                          "", true); // it complains that it may not raise its file limit
        // If no full line comes within 10 s, address stays empty.
        const std::string out = daemon_->Read("\n", 10000);
        if (const auto nl = out.find('\n'); nl != std::string::npos)
            address = out.substr(0, nl);
    }
    std::string address;

private:
    // Members are destroyed in reverse order, so daemon_ is killed before dir_ removes the
    // directory that holds its config.
    QTemporaryDir dir_;
    std::unique_ptr<Child> daemon_;
};

struct ProbeResult {
    // Stays -1 when the probe did not exit within Wait's deadline or was killed by a signal.
    int exit = -1;
    bool raised = false;
    std::map<int, int> threads; ///< tid -> nice
    int workerTid = 0, workerNice = 0;
};

ProbeResult RunProbe(const char* arg, const std::string& busAddress)
{
    ProbeResult r;
    // KVARNEL_PRIORITY_PROBE is the full path to the probe binary, which Child needs because
    // posix_spawn does not search PATH.
    Child probe({KVARNEL_PRIORITY_PROBE, arg}, busAddress);
    // The probe's whole output is read up to end of file first, which comes when the probe exits;
    // Wait then only has to reap it.
    std::istringstream out(probe.Read("", 20000));
    r.exit = probe.Wait(5000);
    std::string word;
    // The output is parsed word by word. A repeated tid keeps its last nice, and "raised" is true
    // only for the value 1.
    while (out >> word) {
        if (word == "raised") {
            int v = 0;
            out >> v;
            r.raised = v == 1;
        } else if (word == "thread") {
            int tid = 0, nice = 0;
            out >> tid >> nice;
            r.threads[tid] = nice;
        } else if (word == "worker") {
            out >> r.workerTid >> r.workerNice;
        }
    }
    return r;
}

/// "tid nice" lines the fake service recorded.
std::vector<std::pair<int, int>> Recorded(const QString& file)
{
    std::vector<std::pair<int, int>> calls;
    QFile f(file);
    // A missing file, for example when no service ran, gives no calls.
    if (!f.open(QIODevice::ReadOnly))
        return calls;
    std::istringstream in(f.readAll().toStdString());
    int tid = 0, nice = 0;
    // Reading stops at the first token that is not an integer.
    while (in >> tid >> nice)
        calls.emplace_back(tid, nice);
    return calls;
}

bool MayRaise()
{
    if (geteuid() == 0)
        return true;
    rlimit limit{};
    // With a soft limit of 30 the nice floor is 20 - 30 = -10, the level the probe requires of
    // every thread; a smaller limit cannot reach it.
    return getrlimit(RLIMIT_NICE, &limit) == 0 && (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= 30);
}

// A socket path that cannot exist, so any bus connection fails at once instead of reaching the
// host's system bus.
const std::string NoBus = "unix:path=/nonexistent/kvarnel-test-bus";

TEST(SetPriorityClass, RaisesEveryThreadWhenPermitted)
{
    if (!MayRaise())
        GTEST_SKIP() << "this user may not raise priorities";
    // Any argument other than --ordinary-user keeps the probe's user and limits. Exit 0 means
    // SetPriorityClass succeeded and every thread reached nice -10 or lower.
    EXPECT_EQ(RunProbe("--as-is", NoBus).exit, 0);
}

// An ordinary user is refused by the kernel and asks the priority service
// for every thread; the box is due only when that fails too.
TEST(SetPriorityClass, OrdinaryUserAsksThePriorityService)
{
    ASSERT_EQ(access("/usr/bin/dbus-daemon", X_OK), 0) << "dbus-daemon missing: run tools/install-deps.sh";
    const bool root = geteuid() == 0; // the fake can then apply what it grants
    struct Case {
        const char* name;
        const char* service; ///< fake_rtkit's mode; null: no service
        bool bus;
        int minNice;
        bool raised;
        int nice; ///< asked for every thread
    } cases[] = {
        {"service grants", "--grant", true, -15, true, -10},
        {"service grants within its limit", "--grant", true, -4, true, -4},
        {"service refuses", "--refuse", true, -15, false, 0},
        {"no service on the bus", nullptr, true, -15, false, 0},
        {"no system bus", nullptr, false, -15, false, 0},
    };
    // In the second case the service's -4 limit applies, so -4 rather than -10 is expected to be
    // asked for every thread.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh directory per case keeps one case's record file out of the next.
        QTemporaryDir dir;
        const QString record = dir.filePath(QStringLiteral("calls"));
        // Both are destroyed at the end of each pass, including on continue; fake is destroyed
        // before bus.
        std::unique_ptr<PrivateBus> bus;
        std::unique_ptr<Child> fake;
        std::string address = NoBus;
        if (c.bus) {
            bus = std::make_unique<PrivateBus>();
            ASSERT_FALSE(bus->address.empty()) << "dbus-daemon did not start";
            address = bus->address;
        }
        if (c.service != nullptr) {
            fake = std::make_unique<Child>(std::vector<std::string>{KVARNEL_FAKE_RTKIT, c.service, "--record",
                                                                    record.toStdString(), "--min-nice",
                                                                    std::to_string(c.minNice)},
                                           address);
            // The probe is started only after the fake has printed "ready".
            ASSERT_NE(fake->Read("ready", 10000).find("ready"), std::string::npos) << "fake service did not start";
        }

        const auto start = Clock::now();
        const ProbeResult r = RunProbe("--ordinary-user", address);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        EXPECT_LT(ms, 10000) << "start-up waited on the bus";
        EXPECT_EQ(r.raised, c.raised);
        // The probe must have listed at least one thread from /proc/self/task, or the checks below
        // would pass vacuously.
        ASSERT_FALSE(r.threads.empty());
        const auto calls = Recorded(record);
        if (!c.raised) {
            EXPECT_EQ(r.exit, 1);
            // The worker asks nobody when the process was not granted.
            for (const auto& [tid, nice] : calls) {
                EXPECT_NE(tid, r.workerTid);
            }
            if (c.service == nullptr) {
                EXPECT_TRUE(calls.empty());
            }
            continue;
        }

        // When a thread was asked for more than once, the last request wins.
        std::map<int, int> asked;
        for (const auto& [tid, nice] : calls)
            asked[tid] = nice;
        for (const auto& [tid, nice] : r.threads) {
            EXPECT_EQ(asked.count(tid), 1u) << "thread " << tid << " was not asked for";
            EXPECT_EQ(asked[tid], c.nice) << "thread " << tid;
            if (root) {
                EXPECT_EQ(nice, c.nice) << "thread " << tid;
            }
        }
        // The run's worker asks for two steps above the process, within the
        // service's limit.
        const int base = root ? c.nice : 0;
        const int workerAsk = std::max(base - 2, c.minNice);
        ASSERT_EQ(asked.count(r.workerTid), 1u) << "the worker did not ask";
        EXPECT_EQ(asked[r.workerTid], workerAsk);
        if (root) {
            EXPECT_EQ(r.workerNice, workerAsk);
            EXPECT_EQ(r.exit, c.nice <= -10 ? 0 : 2); // 2: granted, but only within the service's limit
        }
    }
}

TEST(SetPriorityClass, CallsReachTheBackendOnlyForThisProcess)
{
    kvarnel::testing::FakePriority fake;
    fake.processAllowed = false;
    fake.threadAllowed = true;
    SetPriorityBackend(&fake);
    // A handle other than this process's is refused without reaching the backend.
    EXPECT_FALSE(SetPriorityClass(GetCurrentProcess() + 1, HIGH_PRIORITY_CLASS));
    EXPECT_TRUE(fake.Classes().empty());
    // This call reaches the backend, which records the class and refuses it because processAllowed
    // is false.
    EXPECT_FALSE(SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS));
    EXPECT_TRUE(RaiseThreadThroughService(42, -12));
    SetPriorityBackend(nullptr);
    // Exactly one class was recorded, that of the call for this process.
    EXPECT_EQ(fake.Classes(), (std::vector<std::uint32_t>{HIGH_PRIORITY_CLASS}));
    EXPECT_EQ(fake.Threads(), (std::vector<std::pair<int, int>>{{42, -12}}));
    EXPECT_FALSE(RaiseThreadThroughService(42, -12)); // the real one: nothing was granted
}

} // namespace
