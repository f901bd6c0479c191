// SPDX-License-Identifier: GPL-3.0-or-later
// kvarnel-webfacts: exports what the web page takes from the desktop, so
// that no rectangle, caption, text or limit is written twice.
//
//   kvarnel-webfacts --out DIR [--scene Brelt3a.bmp]
//
// DIR receives facts.json (the stand's geometry, its controls and texts in
// Russian and English, the settings' limits, the pictures' names) and
// scene.png (the chamber scene's background, exactly as the desktop
// composes its frames from it). Without --scene the picture is found as the
// window finds it.
#include "ChamberScene.h"
#include "DataFile.h"
#include "Facts.h"
#include "LabReadings.h"
#include "RuntimeDir.h"
#include "ScenePng.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cstdio>
#include <exception>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

int Fail(const QString& message)
{
    std::fprintf(stderr, "kvarnel-webfacts: %s\n", qUtf8Printable(message));
    return 1;
}

/// Writes the whole file or, failing, leaves whatever was there.
bool Write(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

} // namespace

int main(int argc, char* argv[])
{
    // The windows are made but never shown: no display is needed or wanted.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    kvarnel::platform::EnsureRuntimeDir();
    QApplication app(argc, argv);

    QCommandLineParser parser;
    parser.setApplicationDescription(u"Writes the web page's facts.json and scene.png."_s);
    parser.addHelpOption();
    const QCommandLineOption outOption(u"out"_s, u"The folder to write into (made if missing)."_s, u"DIR"_s);
    const QCommandLineOption sceneOption(u"scene"_s, u"The scene picture (default: as the window finds it)."_s,
                                         u"FILE"_s);
    parser.addOption(outOption);
    parser.addOption(sceneOption);
    parser.process(app);
    if (!parser.isSet(outOption) || !parser.positionalArguments().isEmpty())
        return Fail(u"usage: kvarnel-webfacts --out DIR [--scene FILE]"_s);
    const QString out = parser.value(outOption);
    const QString scene = parser.isSet(sceneOption)
                              ? parser.value(sceneOption)
                              : kvarnel::platform::FindDataFile(QString::fromLatin1(kvarnel::ScenePictureFile));

    QByteArray facts, png;
    std::vector<std::pair<QString, QByteArray>> sheets;
    try {
        png = kvarnel::webfacts::ScenePng(kvarnel::webfacts::ScenePixels(scene));
        if (png.isEmpty())
            return Fail(u"the scene could not be written as a plain RGB PNG"_s);
        QJsonObject gathered = kvarnel::webfacts::GatherFacts();
        // The laboratory's readings: their sheets go with the stand's pictures.
        const kvarnel::webfacts::ReadingSheets readings = kvarnel::webfacts::MakeReadingSheets();
        QJsonObject pictures = gathered.value(u"pictures"_s).toObject();
        for (const auto& [name, picture] : readings.Pictures) {
            const QByteArray bytes = kvarnel::webfacts::ScenePng(picture);
            if (bytes.isEmpty())
                return Fail(u"%1 could not be written as a plain RGB PNG"_s.arg(name));
            pictures.insert(name.section(u'.', 0, 0), name);
            sheets.emplace_back(name, bytes);
        }
        gathered.insert(u"pictures"_s, pictures);
        gathered.insert(u"labReadings"_s, readings.Atlas);
        facts = QJsonDocument(gathered).toJson(QJsonDocument::Indented);
    } catch (const std::exception& e) {
        return Fail(QString::fromLocal8Bit(e.what()));
    }
    const QDir dir(out);
    if (!QDir().mkpath(out))
        return Fail(u"cannot make the folder "_s + out);
    sheets.emplace_back(u"facts.json"_s, facts);
    sheets.emplace_back(QString::fromLatin1(kvarnel::webfacts::ScenePngFile), png);
    for (const auto& [name, bytes] : sheets) {
        if (!Write(dir.filePath(name), bytes))
            return Fail(u"cannot write "_s + dir.filePath(name));
    }
    return 0;
}
