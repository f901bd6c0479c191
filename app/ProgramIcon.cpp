// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProgramIcon.h"

#include <QString>

namespace kvarnel {

QIcon ProgramIcon()
{
    QIcon icon;
    // Each size is a separate resource file, so Qt can use an exact size instead of scaling one.
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/kvarnel-%1.png").arg(size), QSize(size, size));
    return icon;
}

} // namespace kvarnel
