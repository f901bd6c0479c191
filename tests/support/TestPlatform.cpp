// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestPlatform.h"

namespace kvarnel::testing {

QByteArray OffscreenPlatform() { return QByteArrayLiteral("offscreen:configfile=") + KVARNEL_OFFSCREEN_CONFIG; }

QString BuiltScenePicture() { return QStringLiteral(KVARNEL_SCENE_PICTURE); }

} // namespace kvarnel::testing
