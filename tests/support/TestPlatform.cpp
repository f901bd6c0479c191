// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestPlatform.h"

#include <QSettings>
#include <QTemporaryDir>

namespace kvarnel::testing {

QByteArray OffscreenPlatform() { return QByteArrayLiteral("offscreen:configfile=") + KVARNEL_OFFSCREEN_CONFIG; }

QString BuiltScenePicture() { return QStringLiteral(KVARNEL_SCENE_PICTURE); }

void UseSettingsFolders(const QString& user, const QString& system)
{
    static QTemporaryDir empty;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, user.isEmpty() ? empty.path() : user);
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, system.isEmpty() ? empty.path() : system);
}

} // namespace kvarnel::testing
