// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestPlatform.h"

#include <QFile>
#include <QTemporaryDir>

namespace kvarnel::testing {

// The offscreen configuration file's path is fixed at build time by KVARNEL_OFFSCREEN_CONFIG.
QByteArray OffscreenPlatform() { return QByteArrayLiteral("offscreen:configfile=") + KVARNEL_OFFSCREEN_CONFIG; }

QString BuiltScenePicture() { return QStringLiteral(KVARNEL_SCENE_PICTURE); }

void UseSettingsFolders(const QString& user, const QString& system)
{
    // Static: one empty folder is created on the first call and shared by every later call, and
    // its path stays valid until the program exits.
    static QTemporaryDir empty;
    // Both variables are set on every call, so folders given earlier do not linger when a later
    // call omits them.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(user.isEmpty() ? empty.path() : user));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(system.isEmpty() ? empty.path() : system));
}

} // namespace kvarnel::testing
