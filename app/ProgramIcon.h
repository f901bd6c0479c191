// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QIcon>

namespace kvarnel {

/// The program's icon in every drawn size, so that a title bar or a task
/// switcher gets a sharp picture instead of a scaled one.
QIcon ProgramIcon();

} // namespace kvarnel
