// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The simulator's command line, behind one entry point so that tests can run
// it in-process: the arguments in, what would go to stdout and stderr and
// the exit code out. Output is held back until the command has succeeded, so
// a failing command writes nothing to stdout and leaves no partial file.
#include <QByteArray>
#include <QStringList>

namespace kvarnel::sim {

inline constexpr int ExitOk = 0;
inline constexpr int ExitFailure = 1;  ///< unexpected failure inside the model
inline constexpr int ExitBadInput = 2; ///< bad command line or unwritable output

struct CommandOutput {
    int ExitCode = ExitOk;
    QByteArray Out; ///< UTF-8, for stdout
    QByteArray Err; ///< UTF-8, for stderr
};

/// `arguments` as QCoreApplication::arguments() gives them: the program
/// first. `--plot` uses the QApplication if there is one, else makes its own
/// on the off-screen platform.
CommandOutput RunCommandLine(const QStringList& arguments);

/// The one line a failed write of standard output leaves on stderr.
QByteArray StdoutFailure(int error);

} // namespace kvarnel::sim
