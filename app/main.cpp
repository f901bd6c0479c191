// SPDX-License-Identifier: GPL-3.0-or-later
// Program main: the session's platform, one stand per display and the
// display guardian first, then the application object, module start-up, the
// main window and the event loop until the window accepts a close or a
// signal asks the program to end.
#include "CommandLine.h"
#include "Contact.h"
#include "EndSignals.h"
#include "Guardian.h"
#include "LabMode.h"
#include "Language.h"
#include "Program.h"
#include "ProgramIcon.h"
#include "RuntimeDir.h"
#include "Session.h"
#include "SingleStand.h"
#include "Thread.h"

#include <QApplication>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// Qt ends the process with exit(1) when its X connection breaks (the server
// went away, or the window was killed), and Xlib does the same for its own
// connections. exit() would then destroy the window's and the model's data
// under a worker that is still drawing a run, and a second exit() from
// another thread would destroy them twice. While the event loop runs, any
// such exit ends the process at once with their status, 1; the display
// guardian puts the display back, as after a crash.
std::atomic<bool> g_inEventLoop{false};

void EndAtOnceFromTheEventLoop()
{
    if (g_inEventLoop.load())
        std::_Exit(1);
}

/// A standard descriptor the caller closed gets /dev/null before anything
/// opens a file or a connection, which would otherwise take its number: an
/// X connection on 2 would carry every warning into the protocol. It is
/// opened for reading only, so a write there still fails as it would have.
void ReopenClosedStandardDescriptors()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF && open("/dev/null", O_RDONLY) != fd)
            std::_Exit(1);
    }
}

} // namespace

int main(int argc, char* argv[])
{
    if (kvarnel::platform::IsDisplayGuardian(argc, argv))
        kvarnel::platform::RunDisplayGuardian();
    ReopenClosedStandardDescriptors();
    // A file-size limit makes a journal write fail with EFBIG, reported like
    // a full disk, instead of killing the stand.
    std::signal(SIGXFSZ, SIG_IGN);
    kvarnel::Options options;
    if (const auto exitCode = kvarnel::HandleCommandLine(argc, argv, options))
        return *exitCode;
    kvarnel::platform::EnsureRuntimeDir();
    kvarnel::KeepDisplay = options.KeepDisplay;
    // Without a display, or with one that Qt cannot open, Qt would abort
    // with a long message; say it in a line.
    if (const auto problem = kvarnel::platform::PrepareSession(argc, argv)) {
        const std::string message = kvarnel::Printable(problem->Message);
        switch (problem->Tail) {
        case kvarnel::platform::SessionProblem::SeeHelp:
            std::fprintf(stderr, "kvarnel: %s (see kvarnel --help)\n", message.c_str());
            break;
        case kvarnel::platform::SessionProblem::RunOnADesktop:
            std::fprintf(stderr,
                         "kvarnel: %s. Run it on a desktop, or without one under Xvfb: "
                         "xvfb-run -s \"-screen 0 800x600x24\" kvarnel\n",
                         message.c_str());
            break;
        case kvarnel::platform::SessionProblem::Nothing:
            std::fprintf(stderr, "kvarnel: %s\n", message.c_str());
            break;
        }
        return problem->ExitCode;
    }
    // A second launch brings the running stand forward and leaves the
    // display alone.
    const bool x11 = kvarnel::platform::SessionOnX11();
    if (x11) {
        std::string notice;
        switch (kvarnel::platform::ClaimStand(notice)) {
        case kvarnel::platform::StandClaim::Claimed:
            break;
        case kvarnel::platform::StandClaim::BroughtForward:
            return 0;
        case kvarnel::platform::StandClaim::Unresponsive:
            std::fprintf(stderr, "kvarnel: %s\n", notice.c_str());
            return 1;
        }
    }
    // While the process still has one thread and Qt has no X connection.
    bool guarded = false;
    if (x11 && !kvarnel::KeepDisplay) {
        guarded = kvarnel::platform::StartDisplayGuardian();
        if (!guarded)
            std::fprintf(stderr, "kvarnel: cannot start the display guardian (%s); the display keeps its resolution\n",
                         std::strerror(errno));
    }

    QApplication app(argc, argv);
    if (!kvarnel::SettleDisplaySwitch(guarded))
        kvarnel::platform::StopDisplayGuardian();
    // From here on a later launch gets its answer, even before the window.
    kvarnel::platform::AnswerLaterLaunches();
    kvarnel::platform::WatchDisplayGuardian();
    kvarnel::UseLanguage(kvarnel::ChooseLanguage(options.Lang));
    QApplication::setWindowIcon(kvarnel::ProgramIcon());
    kvarnel::platform::EndSignals endSignals;
    QObject::connect(&endSignals, &kvarnel::platform::EndSignals::received, &app,
                     [](int signo) { kvarnel::EndBySignal(signo); });
    // Once, before the display is switched: nothing after the switch waits
    // on a settings file, and a bad one is told of only once.
    kvarnel::ReadSiteSettings();
    kvarnel::StartUp();
    if (const int signo = kvarnel::EndingSignal())
        return 128 + signo;
    std::unique_ptr<kvarnel::TKVARNEL> window(kvarnel::CreateMainWindow());
    if (options.Lab)
        kvarnel::StartLabMode(*window, options.Record);
    // Registered last, so that it runs before every destructor registered
    // until now.
    std::atexit(EndAtOnceFromTheEventLoop);
    g_inEventLoop = true;
    int rc = kvarnel::EndingSignal() != 0 ? 0 : QApplication::exec();
    g_inEventLoop = false;
    if (const int signo = kvarnel::EndingSignal())
        rc = 128 + signo;
    // A worker that has handed over its end-of-run step may still be
    // returning; no thread may outlive the window and model it used.
    kvarnel::platform::TThread::WaitUntilIdle(5000);
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return rc;
}
