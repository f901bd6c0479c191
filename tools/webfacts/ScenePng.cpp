// SPDX-License-Identifier: GPL-3.0-or-later
#include "ScenePng.h"

#include "ChamberScene.h"
#include "Graphics.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageWriter>
#include <QtEndian>

#include <algorithm>
#include <array>

namespace kvarnel::webfacts {

namespace {

/// Whether `png` is one 8-bit RGB picture whose colours a decoder takes as
/// they stand: no chunk that asks for a gamma or colour-space conversion.
bool PlainRgbPng(const QByteArray& png)
{
    constexpr std::array<unsigned char, 8> signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (png.size() < qsizetype(signature.size()) ||
        !std::equal(signature.begin(), signature.end(), reinterpret_cast<const unsigned char*>(png.constData())))
        return false;
    const auto* bytes = reinterpret_cast<const uchar*>(png.constData());
    bool header = false;
    for (qsizetype at = signature.size(); at + 12 <= png.size();) {
        const quint32 length = qFromBigEndian<quint32>(bytes + at);
        if (length > quint32(png.size() - at - 12))
            return false;
        const QByteArray type = png.mid(at + 4, 4);
        if (type == "IHDR") {
            // Width, height, then bit depth 8 and colour type 2 (RGB).
            header = length == 13 && bytes[at + 16] == 8 && bytes[at + 17] == 2;
            if (!header)
                return false;
        } else if (type == "gAMA" || type == "cHRM" || type == "sRGB" || type == "iCCP") {
            return false;
        } else if (type == "IEND") {
            return header;
        }
        at += 12 + qsizetype(length);
    }
    return false;
}

} // namespace

QImage ScenePixels(const QString& path)
{
    platform::TBitmap scene;
    LoadScenePicture(scene, path);
    return scene.Canvas()->Image().copy(0, 0, ComposedWidth, ComposedHeight);
}

QByteArray ScenePng(const QImage& pixels)
{
    QImage rgb = pixels.convertToFormat(QImage::Format_RGB888);
    rgb.setColorSpace(QColorSpace());
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(rgb) || !PlainRgbPng(png))
        return {};
    return png;
}

} // namespace kvarnel::webfacts
