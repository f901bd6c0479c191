// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The chamber scene's background for the web page: the pixels the desktop
// composes every frame from, as a PNG that every browser decodes to exactly
// those pixels.
#include <QByteArray>
#include <QImage>
#include <QString>

namespace kvarnel::webfacts {

/// The file name the page loads the scene from.
inline constexpr const char* ScenePngFile = "scene.png";

/// The scene picture at `path` as the desktop loads it (cut or extended to
/// the composed area), Format_RGB32. Raises platform::EPlatformError when
/// it cannot be read.
QImage ScenePixels(const QString& path);

/// `pixels` as an 8-bit RGB PNG without gamma or colour-space chunks (a
/// browser would otherwise correct the colours it decodes). Empty when the
/// encoder's output is not that.
QByteArray ScenePng(const QImage& pixels);

} // namespace kvarnel::webfacts
