// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the program finds the files it reads at run time, wherever it was
// installed and whichever folder it was started from.
#include <QString>
#include <QStringList>

namespace kvarnel::platform {

/// The places looked at for data file `name`, in order: the working
/// directory (the name as given), the installed data folder of the prefix
/// the program lives in (`<programDir>/../share/kvarnel`), the program's own
/// folder (the build tree).
QStringList DataFileCandidates(const QString& name, const QString& programDir);

/// The first candidate that is a regular file, or `name` itself (the working
/// directory's file) when none is, so that errors name that one.
QString FindDataFile(const QString& name, const QString& programDir);
/// The same for the running program, found through /proc/self/exe.
QString FindDataFile(const QString& name);

} // namespace kvarnel::platform
