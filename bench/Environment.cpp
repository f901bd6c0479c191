// SPDX-License-Identifier: GPL-3.0-or-later
#include "Environment.h"

#include "Dialogs.h"
#include "Display.h"
#include "Priority.h"
#include "Scene.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <vector>

namespace kvarnel::bench {

namespace {

class FakeDisplay : public platform::DisplayBackend {
public:
    bool EnumMode(std::uint32_t n, platform::DEVMODEA* m) override
    {
        if (n != 0)
            return false;
        *m = {platform::DM_PELSWIDTH | platform::DM_PELSHEIGHT | platform::DM_BITSPERPEL, 24, 800, 600, 60};
        return true;
    }
    long ChangeMode(const platform::DEVMODEA&, std::uint32_t) override { return platform::DISP_CHANGE_SUCCESSFUL; }
    int ScreenWidth() override { return 800; }
    int ScreenHeight() override { return 600; }
};

class FakePriority : public platform::PriorityBackend {
public:
    bool RaiseProcess(std::uint32_t) override { return true; }
    bool RaiseThread(int, int) override { return false; }
};

FakeDisplay& Display()
{
    static FakeDisplay display;
    return display;
}

std::vector<QString>& Boxes()
{
    static std::vector<QString> boxes;
    return boxes;
}

} // namespace

void UseFakes()
{
    platform::SetDisplayBackend(&Display());
    static FakePriority priority;
    platform::SetPriorityBackend(&priority);
    platform::SetMessageSink([](platform::MessageKind, const QString& text) { Boxes().push_back(text); });
}

void DropFakes()
{
    platform::SetMessageSink({});
    platform::SetDisplayBackend(nullptr);
    platform::SetPriorityBackend(nullptr);
}

QString ScenePicturePath()
{
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(ScenePictureFile));
    if (QFileInfo::exists(beside))
        return beside;
    return QStringLiteral(KVARNEL_SCENE_PICTURE);
}

bool EnterPictureFolder()
{
    const QString picture = ScenePicturePath();
    if (!QFileInfo::exists(picture)) {
        std::fprintf(stderr, "kvarnel-bench: scene picture not found: %s\n", qPrintable(picture));
        return false;
    }
    return QDir::setCurrent(QFileInfo(picture).absolutePath());
}

} // namespace kvarnel::bench
