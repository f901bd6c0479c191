// SPDX-License-Identifier: GPL-3.0-or-later
// kvarnel-sim: the settling model without a window, for checks and lectures.
#include "OutputFile.h"
#include "SimCommandLine.h"

#include <QStringList>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char* argv[])
{
    // A reader of an output file that has gone, or a file-size limit, is a
    // write error to report like any other, not a silent death.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);

    // A standard stream the caller closed gets /dev/null, so that no file
    // the program opens can take its number; a closed stdout is still
    // reported as the write error it would be.
    bool stdoutClosed = false;
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            stdoutClosed = stdoutClosed || fd == STDOUT_FILENO;
            if (open("/dev/null", O_RDWR) != fd)
                return kvarnel::sim::ExitFailure;
        }
    }

    // No application object here: only --plot needs one, and it makes its
    // own, off screen, so that the other commands start fast and print
    // nothing but their own output.
    // The arguments' bytes are kept, so that a file name that is not UTF-8
    // names that file and no other.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << kvarnel::sim::ArgumentText(argv[i]);
    auto result = kvarnel::sim::RunCommandLine(arguments);

    if (!result.Out.isEmpty()) {
        const bool written = !stdoutClosed && kvarnel::sim::WriteAll(STDOUT_FILENO, result.Out.constData(),
                                                                     static_cast<std::size_t>(result.Out.size()));
        const int error = stdoutClosed ? EBADF : errno;
        if (!written && error == EPIPE) {
            // The reader has all it wanted (`| head`): end as a filter does.
            std::signal(SIGPIPE, SIG_DFL);
            std::raise(SIGPIPE);
        }
        if (!written || close(STDOUT_FILENO) != 0) {
            result.Err = kvarnel::sim::StdoutFailure(written ? errno : error);
            result.ExitCode = kvarnel::sim::ExitBadInput;
        }
    }
    (void)kvarnel::sim::WriteAll(STDERR_FILENO, result.Err.constData(), static_cast<std::size_t>(result.Err.size()));
    return result.ExitCode;
}
