// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where tests and the bench take Qt's platform and the scene picture from.
#include <QByteArray>
#include <QString>

namespace kvarnel::testing {

/// QT_QPA_PLATFORM for Qt's offscreen platform with one 800 x 600 screen
/// whose window-system events are delivered at once.
QByteArray OffscreenPlatform();

/// The scene picture the build put beside the programs.
QString BuiltScenePicture();

/// Points the program's settings files, the user's and the administrator's,
/// at empty folders, so that no settings of the machine reach a test; or,
/// with folders given, at those (XDG_CONFIG_HOME and XDG_CONFIG_DIRS). The
/// program reads them again at ReadSiteSettings().
void UseSettingsFolders(const QString& user = {}, const QString& system = {});

} // namespace kvarnel::testing
