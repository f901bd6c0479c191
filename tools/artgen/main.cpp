// SPDX-License-Identifier: GPL-3.0-or-later
// kvarnel-artgen: draws the stand picture, the chamber scene and the icon.
//
//   kvarnel-artgen --stand stand.png --stand-en stand-en.png --scene Brelt3a.bmp
//                  --icons DIR [--preview preview.png] [--scale N]
//
// --stand-en draws the same stand with its captions in English.
//
// --scale N draws the stand pictures (and the preview) with N x N pixels to
// each of the stand's, for screens of high density (the web page's
// stand@2x.png); the program itself shows the 1:1 ones.
//
// DIR receives kvarnel-SIZE.png for every icon size and kvarnel.svg.
//
// The preview is the stand with a frame of a model run in the chamber and
// every control's rectangle outlined, for checking the layout by eye.
#include "Icon.h"
#include "ModelRun.h"
#include "ModelState.h"
#include "RuntimeDir.h"
#include "ScenePicture.h"
#include "SimulatedClock.h"
#include "Stand.h"
#include "stand/Layout.h"
#include "stand/Paint.h"
#include "stand/Texts.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <QTranslator>

#include <cstdio>

using namespace Qt::StringLiterals;
using namespace artgen;

namespace {

int Fail(const QString& message)
{
    std::fprintf(stderr, "kvarnel-artgen: %s\n", qUtf8Printable(message));
    return 1;
}

bool Save(const QImage& img, const QString& path, QImage::Format format, const char* kind)
{
    return img.convertToFormat(format).save(path, kind);
}

// On the simulator's clock the preview's particles are the same on every run.
class SnapshotHooks : public kvarnel::SimulatedClock {
public:
    SnapshotHooks(const QImage& scene, unsigned atPass)
        : kvarnel::SimulatedClock(43'210'000),
          scene_(scene),
          atPass_(atPass)
    {
    }
    void Frame() override
    {
        if (PassesMade + 1 != atPass_)
            return;
        Frame_ = scene_.copy();
        DrawFrameContent(Frame_);
    }
    bool Terminated() override { return PassesMade >= atPass_; }
    QImage Frame_;

private:
    const QImage& scene_;
    unsigned atPass_;
};

QImage Preview(const QImage& stand, const QImage& scene)
{
    SnapshotHooks hooks(scene, 1400);
    {
        const kvarnel::ModelStateScope model;
        hooks.Install();
        kvarnel::ExecuteRun(hooks);
    }

    QImage img = stand.convertToFormat(QImage::Format_RGB32);
    QPainter p(&img);
    p.drawImage(ChamberWindow.topLeft(), PresentBand(hooks.Frame_));
    p.setPen(QPen(QColor(255, 0, 255, 170), 1.0));
    for (const Placement& pl : Placements()) {
        // Keep the chamber clear so that the frame itself can be judged.
        p.setBrush(pl.Control == ChamberWindow ? QColor(Qt::transparent) : QColor(255, 0, 255, 30));
        p.drawRect(pl.Control.adjusted(-1, -1, 0, 0));
    }
    return img;
}

} // namespace

int main(int argc, char* argv[])
{
    // Pictures are drawn off screen; no display is needed or wanted.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    kvarnel::platform::EnsureRuntimeDir();
    QGuiApplication app(argc, argv);

    QString standPath, englishStandPath, scenePath, iconPath, previewPath, scaleText = u"1"_s;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        QString* target = nullptr;
        if (args[i] == u"--stand"_s)
            target = &standPath;
        else if (args[i] == u"--stand-en"_s)
            target = &englishStandPath;
        else if (args[i] == u"--scene"_s)
            target = &scenePath;
        else if (args[i] == u"--icons"_s)
            target = &iconPath;
        else if (args[i] == u"--preview"_s)
            target = &previewPath;
        else if (args[i] == u"--scale"_s)
            target = &scaleText;
        if (target == nullptr || i + 1 >= args.size())
            return Fail(u"usage: kvarnel-artgen --stand FILE.png --stand-en FILE.png --scene FILE.bmp "
                        "--icons DIR [--preview FILE.png] [--scale N]"_s);
        *target = args[++i];
    }
    bool scaleRead = false;
    const int scale = scaleText.toInt(&scaleRead);
    if (!scaleRead || scale < 1 || scale > 4)
        return Fail(u"--scale takes a whole number from 1 to 4, not "_s + scaleText);
    if (standPath.isEmpty() && englishStandPath.isEmpty() && scenePath.isEmpty() && iconPath.isEmpty() &&
        previewPath.isEmpty())
        return Fail(u"nothing to draw; give --stand, --stand-en, --scene, --icons or --preview"_s);

    if (const QString problem = CheckLayout(); !problem.isEmpty())
        return Fail(u"layout: "_s + problem);
    if (const QString problem = CheckFonts(); !problem.isEmpty())
        return Fail(problem);

    kvarnel::InitChamberGeometry();
    const QImage scene = PaintScene();
    const QImage stand = PaintStand(scene, scale);

    // The program reads the scene with a plain bitmap loader and shows the
    // stand as a 24-bit picture, so neither carries an alpha channel.
    if (!scenePath.isEmpty() && !Save(scene, scenePath, QImage::Format_RGB888, "BMP"))
        return Fail(u"cannot write "_s + scenePath);
    if (!standPath.isEmpty() && !Save(stand, standPath, QImage::Format_RGB888, "PNG"))
        return Fail(u"cannot write "_s + standPath);
    if (!englishStandPath.isEmpty()) {
        QTranslator english;
        if (!LoadEnglishTexts(english) || !QCoreApplication::installTranslator(&english))
            return Fail(u"the English texts are missing"_s);
        const QImage englishStand = PaintStand(scene, scale);
        QCoreApplication::removeTranslator(&english);
        if (!Save(englishStand, englishStandPath, QImage::Format_RGB888, "PNG"))
            return Fail(u"cannot write "_s + englishStandPath);
    }
    if (!iconPath.isEmpty()) {
        for (int size : IconSizes) {
            const QString path = iconPath + u"/kvarnel-%1.png"_s.arg(size);
            if (!Save(PaintIcon(size), path, QImage::Format_ARGB32, "PNG"))
                return Fail(u"cannot write "_s + path);
        }
        if (!WriteIconSvg(iconPath + u"/kvarnel.svg"_s))
            return Fail(u"cannot write "_s + iconPath + u"/kvarnel.svg"_s);
    }
    if (!previewPath.isEmpty() && !Save(Preview(stand, scene), previewPath, QImage::Format_RGB888, "PNG"))
        return Fail(u"cannot write "_s + previewPath);
    return 0;
}
