// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The chamber scene: composed off screen in SceneBuffer from the pristine
// SceneBackground, then presented, scaled, into the window's surface. The
// pixels are drawn by SceneFrame.h's plain functions, which the browser
// composes its frames with; the locks, the retries and the redoing of only
// what changed are the desktop's own, here.
//
// Locking. SceneLock serialises whole frames between the worker (frames with
// particles) and the window's thread (redraws without). Inside it a frame
// locks the SceneBackground canvas, then the SceneBuffer canvas, and for the
// copy to the screen the window surface's canvas — always in that order.
// The window's paint takes only the surface's canvas lock, never SceneLock,
// so a worker holding SceneLock and waiting for the surface cannot deadlock
// with it.
#include "Graphics.h"
#include "ModelState.h"
#include "SceneFrame.h"
#include "Sync.h"

#include <QString>

namespace kvarnel {

/// The picture as loaded; nothing draws on it. Owned by the main window.
extern platform::TBitmap* SceneBackground;
/// Where every frame is composed. Owned by the main window.
extern platform::TBitmap* SceneBuffer;
/// Null until the window has created it; null again once the window closes.
extern platform::HANDLE SceneLock;

inline constexpr const char* ScenePictureFile = "Brelt3a.bmp";

/// Where a frame is presented: a canvas, the rectangle of it that shows the
/// band, and a way to ask the window's thread, without waiting, to repaint.
class FrameTarget {
public:
    virtual ~FrameTarget() = default;
    virtual platform::TCanvas& Surface() = 0;
    /// Read under the surface's canvas lock, under which a target may change
    /// it with the surface's image: ChamberWindow on a surface over the
    /// window's client area, or a whole surface of the size that a scaled
    /// view shows the chamber at.
    virtual platform::TRect ChamberRect() { return ChamberWindow; }
    /// How many times the surface's image has been replaced, read under
    /// the same lock: a frame after a replacement presents everything (a
    /// new image's pixels may lie where an old one's were).
    virtual unsigned SurfaceReplacements() { return 0; }
    virtual void RequestRepaint() = 0;
};

/// Loads the composed area of the scene picture into bmp: a larger picture
/// is cut to it, a smaller one extended with white so every frame can
/// restore it whole.
/// Raises platform::EPlatformError when the file cannot be read.
void LoadScenePicture(platform::TBitmap& bmp, const QString& fileName);
/// Extends a loaded picture with white to at least the composed area.
void ExtendToComposedArea(platform::TBitmap& bmp);

/// The same as SceneFrame.h's, on SceneBuffer's canvas and its pen and brush.
void DrawParticle(const Particle& p);
void DrawHopper(const Hopper& h);

enum class FrameKind {
    WithParticles, ///< the worker's frame, once per pass
    SedimentOnly,  ///< the window's redraw; never touches the particle list
};

/// Composes and presents one frame. Skips it whole when SceneLock cannot be
/// taken (missing resources). No lock stays held if drawing raises.
/// After a first whole frame, only the places where the last frame drew or
/// this one draws are composed and presented again; every frame's pixels
/// are those of the whole composition.
void ComposeFrame(FrameKind kind, FrameTarget& target);
/// Makes the next frame compose and present everything: call it when
/// SceneBackground, SceneBuffer or the target's surface was drawn on by
/// anything but ComposeFrame. (Replacing any of them is noticed.)
void ForgetLastFrame();

/// Milliseconds between retries of a failed restore copy.
inline constexpr unsigned WorkerRetryMs = 500;
inline constexpr unsigned WindowRetryMs = 2000;

} // namespace kvarnel
