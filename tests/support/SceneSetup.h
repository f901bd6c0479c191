// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The chamber scene's resources and a window surface, without a window.
#include "ChamberScene.h"
#include "Graphics.h"

#include <QImage>
#include <QString>

namespace kvarnel::testing {

/// A surface like the main window's 800 x 600 client area, white at first.
class SurfaceTarget : public FrameTarget {
public:
    QImage image{800, 600, QImage::Format_RGB32};
    platform::TCanvas canvas{&image};
    long repaints = 0;

    SurfaceTarget() { image.fill(qRgb(255, 255, 255)); }
    platform::TCanvas& Surface() override { return canvas; }
    void RequestRepaint() override { ++repaints; }
};

/// The scene's bitmaps and lock as the window creates them, in the scene's
/// globals while the object lives.
class SceneResources {
public:
    /// Both bitmaps a plain white 800 x 300 picture.
    SceneResources();
    /// Both bitmaps loaded as the window loads them; throws as the load does.
    explicit SceneResources(const QString& picture);
    ~SceneResources();
    SceneResources(const SceneResources&) = delete;
    SceneResources& operator=(const SceneResources&) = delete;

    platform::TBitmap background, buffer;

private:
    void Publish();
};

} // namespace kvarnel::testing
