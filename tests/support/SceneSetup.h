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
    platform::TRect chamber = ChamberWindow; ///< where the band is shown
    long repaints = 0;

    SurfaceTarget() { image.fill(qRgb(255, 255, 255)); }
    unsigned replacements = 0;

    /// A new white surface of `size` that shows the band whole, as a view
    /// that shows the stand scaled has it.
    void ShowWhole(QSize size)
    {
        image = QImage(size, QImage::Format_RGB32);
        image.fill(qRgb(255, 255, 255));
        chamber = {0, 0, size.width(), size.height()};
        ++replacements;
    }
    platform::TCanvas& Surface() override { return canvas; }
    platform::TRect ChamberRect() override { return chamber; }
    unsigned SurfaceReplacements() override { return replacements; }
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
