// kvarnel-sim: the settling model without a window, for checks and lectures.
#include "SimCommands.h"

#include <QStringList>

#include <cstdio>

int main(int argc, char* argv[])
{
    // No application object here: only --plot needs one, and it makes its
    // own, off screen, so that the other commands start fast and print
    // nothing but their own output.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const auto result = kvarnel::sim::RunCommandLine(arguments);
    std::fwrite(result.Out.constData(), 1, static_cast<std::size_t>(result.Out.size()), stdout);
    std::fwrite(result.Err.constData(), 1, static_cast<std::size_t>(result.Err.size()), stderr);
    return result.ExitCode;
}
