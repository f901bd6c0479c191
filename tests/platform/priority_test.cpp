#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

/// Exit status of the probe (see priority_probe.cpp), or -1.
int RunProbe(const char* arg)
{
    char* argv[] = {const_cast<char*>(KVARNEL_PRIORITY_PROBE), const_cast<char*>(arg), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, KVARNEL_PRIORITY_PROBE, nullptr, nullptr, argv, environ) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

bool MayRaise()
{
    if (geteuid() == 0)
        return true;
    rlimit limit{};
    return getrlimit(RLIMIT_NICE, &limit) == 0 && (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= 30);
}

TEST(SetPriorityClass, RaisesEveryThreadWhenPermitted)
{
    if (!MayRaise())
        GTEST_SKIP() << "this user may not raise priorities";
    EXPECT_EQ(RunProbe("--as-is"), 0);
}

TEST(SetPriorityClass, ReturnsFalseForAnOrdinaryUser)
{
    EXPECT_EQ(RunProbe("--ordinary-user"), 1);
}

} // namespace
