// Program main: the application object first, then module start-up, the
// main window and the event loop until the window accepts a close.
#include "CommandLine.h"
#include "Program.h"
#include "ProgramIcon.h"
#include "RuntimeDir.h"
#include "Session.h"

#include <QApplication>

#include <cstdio>
#include <memory>

int main(int argc, char* argv[])
{
    kvarnel::Options options;
    if (const auto exitCode = kvarnel::HandleCommandLine(argc, argv, options))
        return *exitCode;
    kvarnel::platform::EnsureRuntimeDir();
    // Without a display Qt would abort with a long message; say it in a line.
    if (const char* why = kvarnel::platform::NoDisplayReason()) {
        std::fprintf(stderr,
                     "kvarnel: %s. Run it on an X desktop, or headless from its folder: "
                     "xvfb-run -s \"-screen 0 800x600x24\" ./kvarnel\n",
                     why);
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setWindowIcon(kvarnel::ProgramIcon());
    kvarnel::StartUp();
    std::unique_ptr<kvarnel::TKVARNEL> window(kvarnel::CreateMainWindow());
    const int rc = QApplication::exec();
    window.reset();
    // The chart hands some of its parts to deleteLater: release them too.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return rc;
}
