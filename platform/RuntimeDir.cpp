// SPDX-License-Identifier: GPL-3.0-or-later
#include "RuntimeDir.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvarnel::platform {
namespace {

// The name Qt itself would give the folder, so that both agree on it.
std::string UserName()
{
    passwd entry{};
    passwd* found = nullptr;
    char buffer[1024];
    if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
        found->pw_name[0] != '\0' && std::string_view(found->pw_name).find('/') == std::string_view::npos)
        return found->pw_name;
    return std::to_string(geteuid());
}

} // namespace

void EnsureRuntimeDir()
{
    if (const char* set = std::getenv("XDG_RUNTIME_DIR"); set != nullptr && *set != '\0')
        return;
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = (tmp != nullptr && *tmp == '/') ? tmp : "/tmp";
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    dir += "/runtime-" + UserName();

    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return;
    // Judge the folder through a descriptor that cannot follow a link
    // another user may have put in its place in a shared /tmp.
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st {};
    const bool ours = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
                      ((st.st_mode & 07777) == 0700 || fchmod(fd, 0700) == 0);
    close(fd);
    if (ours)
        setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
}

} // namespace kvarnel::platform
