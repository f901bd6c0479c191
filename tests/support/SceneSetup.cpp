// SPDX-License-Identifier: GPL-3.0-or-later
#include "SceneSetup.h"

#include "Sync.h"

namespace kvarnel::testing {

SceneResources::SceneResources()
{
    // One white picture is copied into both bitmaps, so background and buffer start identical.
    QImage white(800, 300, QImage::Format_RGB32);
    white.fill(qRgb(255, 255, 255));
    background.Canvas()->Image() = white;
    buffer.Canvas()->Image() = white;
    // The globals are set only after both bitmaps are filled.
    Publish();
}

SceneResources::SceneResources(const QString& picture)
{
    LoadScenePicture(background, picture);
    LoadScenePicture(buffer, picture);
    Publish();
}

SceneResources::~SceneResources()
{
    // A test may have closed the lock itself to see a frame skipped.
    if (SceneLock != nullptr)
        platform::CloseHandle(SceneLock);
    // The globals are cleared so that no later code reaches the bitmaps of this object once it is
    // gone.
    SceneLock = nullptr;
    SceneBackground = nullptr;
    SceneBuffer = nullptr;
}

void SceneResources::Publish()
{
    SceneBackground = &background;
    SceneBuffer = &buffer;
    ForgetLastFrame();
    // The lock is unnamed and not owned at first, so the first frame can take it.
    SceneLock = platform::CreateMutexA(nullptr, false, nullptr);
}

} // namespace kvarnel::testing
