// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Start-up to the first chamber frame, measured from outside: the bench
// starts itself again as a child that makes program main's steps.
#include "Report.h"

#include <QByteArray>

namespace kvarnel::bench {

/// The child's argument, and its body: program main's steps, then the time
/// to the first frame on stdout.
inline constexpr const char* StartupChildArgument = "--startup-child";
int StartupChild(int argc, char** argv);

/// `children` children on the Qt platform `platformSpec`; false, with a line
/// on stderr, when one shows no frame.
bool MeasureStartup(Report& report, const QByteArray& platformSpec, int children);

} // namespace kvarnel::bench
