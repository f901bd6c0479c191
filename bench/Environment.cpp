// SPDX-License-Identifier: GPL-3.0-or-later
#include "Environment.h"

#include "ChamberScene.h"
#include "FakeBackends.h"
#include "TestPlatform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <vector>

namespace kvarnel::bench {

// The fakes are function-local statics, so they outlive this call and InstallFakes can keep
// references to them; a second call resets the same display object.
void UseFakes()
{
    // An 800 x 600 screen that takes every mode asked of it.
    static testing::FakeDisplay display;
    // The flags mark width, height and depth as the fields set in the offered mode.
    display.offered = {platform::DM_PELSWIDTH | platform::DM_PELSHEIGHT | platform::DM_BITSPERPEL, 24, 800, 600, 60};
    display.width = 800;
    display.height = 600;
    static testing::FakePriority priority;
    static std::vector<testing::Seen> seen;
    testing::InstallFakes(display, priority, seen);
}

void DropFakes() { testing::RemoveFakes(); }

QString ScenePicturePath()
{
    // The picture beside the executable is preferred; the built path is returned even if it does
    // not exist, and EnterPictureFolder checks that.
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(ScenePictureFile));
    if (QFileInfo::exists(beside))
        return beside;
    return testing::BuiltScenePicture();
}

bool EnterPictureFolder()
{
    const QString picture = ScenePicturePath();
    if (!QFileInfo::exists(picture)) {
        std::fprintf(stderr, "kvarnel-bench: scene picture not found: %s\n", qPrintable(picture));
        return false;
    }
    // False, with no message, when the folder cannot be entered.
    return QDir::setCurrent(QFileInfo(picture).absolutePath());
}

} // namespace kvarnel::bench
