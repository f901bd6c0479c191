// SPDX-License-Identifier: GPL-3.0-or-later
#include "RuntimeDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

/// Runs with TMPDIR pointing at a fresh folder and the runtime variable
/// as the case needs; puts both back afterwards.
class RuntimeDirTest : public ::testing::Test {
protected:
    // Both variables are saved, with nullopt for an unset one, so that TearDown can unset them
    // again rather than leave them set to "". mkdtemp replaces the XXXXXX in place, which makes
    // each test's folder new. The folder the code should create is predicted as
    // TMPDIR/runtime-<effective user's name>.
    void SetUp() override
    {
        for (const char* name : {"TMPDIR", "XDG_RUNTIME_DIR"}) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        char pattern[] = "/tmp/kvarnel-runtime-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        tmp_ = pattern;
        setenv("TMPDIR", tmp_.c_str(), 1);
        unsetenv("XDG_RUNTIME_DIR");
        const passwd* user = getpwuid(geteuid());
        ASSERT_NE(user, nullptr);
        expected_ = tmp_ / (std::string("runtime-") + user->pw_name);
    }
    // The variables are restored before the temporary folder is removed, together with whatever
    // the test made inside it.
    void TearDown() override
    {
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        fs::remove_all(tmp_);
    }
    static std::string RuntimeVariable()
    {
        const char* value = std::getenv("XDG_RUNTIME_DIR");
        return value ? value : "";
    }
    // lstat reports a symlink's own mode rather than its target's. The mask keeps the permission
    // bits together with setuid, setgid and sticky, so a stray special bit would also fail the
    // 0700 check.
    static unsigned Mode(const fs::path& p)
    {
        struct stat st {};
        lstat(p.c_str(), &st);
        return st.st_mode & 07777;
    }

    fs::path tmp_;
    fs::path expected_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(RuntimeDirTest, CreatesAPrivateFolderWhenUnset)
{
    kvarnel::platform::EnsureRuntimeDir();
    EXPECT_EQ(RuntimeVariable(), expected_.string());
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(expected_)));
    EXPECT_EQ(Mode(expected_), 0700u);
}

TEST_F(RuntimeDirTest, TightensAnOwnFolderLeftOpen)
{
    ASSERT_EQ(mkdir(expected_.c_str(), 0755), 0);
    // chmod follows mkdir because the umask may have taken bits off mkdir's 0755, and the test
    // needs the folder really left open.
    chmod(expected_.c_str(), 0755);
    kvarnel::platform::EnsureRuntimeDir();
    EXPECT_EQ(RuntimeVariable(), expected_.string());
    EXPECT_EQ(Mode(expected_), 0700u);
}

TEST_F(RuntimeDirTest, RefusesALinkOrAFileInItsPlace)
{
    const fs::path elsewhere = tmp_ / "elsewhere";
    fs::create_directory(elsewhere);
    // Followed through the link, the path is a directory, so the code must look at the link itself
    // to refuse it. An empty variable means the folder was refused.
    fs::create_directory_symlink(elsewhere, expected_);
    kvarnel::platform::EnsureRuntimeDir();
    EXPECT_EQ(RuntimeVariable(), "");

    fs::remove(expected_);
    std::FILE* file = std::fopen(expected_.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    kvarnel::platform::EnsureRuntimeDir();
    EXPECT_EQ(RuntimeVariable(), "");
}

TEST_F(RuntimeDirTest, RefusesAnotherUsersFolder)
{
    // Only root can chown the folder to uid 65534, so the test is skipped for anyone else.
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can hand a folder to another user";
    ASSERT_EQ(mkdir(expected_.c_str(), 0700), 0);
    ASSERT_EQ(chown(expected_.c_str(), 65534, 65534), 0);
    kvarnel::platform::EnsureRuntimeDir();
    EXPECT_EQ(RuntimeVariable(), "");
}

TEST_F(RuntimeDirTest, LeavesAGivenFolderAlone)
{
    // A runtime variable that is already set must be kept as it is, and no folder may be made
    // under TMPDIR.
    setenv("XDG_RUNTIME_DIR", "/run/user/4242", 1);
    kvarnel::platform::EnsureRuntimeDir();
    EXPECT_EQ(RuntimeVariable(), "/run/user/4242");
    EXPECT_FALSE(fs::exists(expected_));
}

} // namespace
