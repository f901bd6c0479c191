// SPDX-License-Identifier: GPL-3.0-or-later
#include "LabReadings.h"

#include "LabMode.h"
#include "Language.h"
#include "Settings.h"
#include "stand/StandParts.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>

namespace kvarnel::webfacts {

namespace {

using namespace Qt::StringLiterals;

/// One part of the stand's readings and the settings that paint each of its
/// pictures.
struct Part {
    QString Name;
    QRect Area;
    QString By; ///< the setting (kv_state's name) that chooses the picture
    // Values[i] is the value the atlas gives for the picture painted from Variants[i], so the two
    // grow together with one entry each and row i of the part's column holds that picture.
    QJsonArray Values;
    std::vector<StandSettings> Variants;
};

// Each variant is the start settings with a single setting changed. Its picture differs from the
// start only in that setting's reading. The parts come back in the order their columns take on the
// sheet, left to right.
std::vector<Part> Parts()
{
    const artgen::ReadingAreas areas = artgen::ReadingsAreas();
    const StandSettings start = StartSettings();
    const auto part = [](const QString& name, const QRect& area, const QString& by) {
        return Part{name, area, by, {}, {}};
    };
    Part selector = part(u"selector"_s, areas.Selector, u"liquid"_s);
    for (int i = 0; i < LiquidCount; ++i) {
        StandSettings s = start;
        s.liquid = static_cast<Liquid>(i);
        selector.Values.append(QLatin1String(LiquidInfo(s.liquid).key));
        selector.Variants.push_back(s);
    }
    Part frequency = part(u"frequency"_s, areas.Frequency, u"frequency"_s);
    Part rotameter = part(u"rotameter"_s, areas.Rotameter, u"frequency"_s);
    // The rotameter follows the pump like the frequency display, so each frequency gives both
    // parts the same value and the same settings.
    for (int f = MinPumpFrequency; f <= MaxPumpFrequency; f += PumpFrequencyStep) {
        StandSettings s = start;
        s.pumpFrequency = f;
        for (Part* p : {&frequency, &rotameter}) {
            p->Values.append(f);
            p->Variants.push_back(s);
        }
    }
    // Every density any liquid allows.
    std::int32_t lowest = MaxParticleDensity;
    for (int i = 0; i < LiquidCount; ++i)
        lowest = std::min(lowest, MinParticleDensity(static_cast<Liquid>(i)));
    Part density = part(u"density"_s, areas.ParticleDensity, u"density"_s);
    for (std::int32_t d = lowest; d <= MaxParticleDensity; d += ParticleDensityStep) {
        StandSettings s = start;
        s.particleDensity = d;
        density.Values.append(d);
        density.Variants.push_back(s);
    }
    Part diameter = part(u"diameter"_s, areas.Diameter, u"diameterMm"_s);
    for (int range = MinSizeRange; range <= MaxSizeRange; ++range) {
        StandSettings s = start;
        s.sizeRange = static_cast<std::uint8_t>(range);
        // As kv_state gives it: to the hundredth of a millimetre.
        diameter.Values.append(std::round(MaxDiameterMm(s.sizeRange) * 100) / 100);
        diameter.Variants.push_back(s);
    }
    Part switches = part(u"switches"_s, areas.Switches, u"flow/drag"_s);
    // Flow varies fastest: the four values are both flow models under the stand's drag law, then
    // both under the standard one.
    for (const DragLaw drag : {DragLaw::Stand, DragLaw::Standard})
        for (const FlowModel flow : {FlowModel::Stand, FlowModel::Ideal}) {
            StandSettings s = start;
            s.flow = flow;
            s.drag = drag;
            switches.Values.append(QLatin1String(FlowModelNames(flow).key) + u"/"_s +
                                   QLatin1String(DragLawNames(drag).key));
            switches.Variants.push_back(s);
        }
    return {selector, frequency, density, diameter, rotameter, switches};
}

[[noreturn]] void Refuse(const QString& why) { throw std::runtime_error(why.toStdString()); }

/// Where `a` and `b` differ outside the parts' areas; empty where they do not.
QRect DifferOutside(const QImage& a, const QImage& b, const std::vector<Part>& parts)
{
    // Grows by union into the bounding box of every differing pixel that no part's area holds.
    // Both images are read row by row as 32-bit pixels over a's size, so b must be at least that
    // large in the same format.
    QRect outside;
    for (int y = 0; y < a.height(); ++y) {
        const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (pa[x] == pb[x])
                continue;
            const bool inside =
                std::any_of(parts.begin(), parts.end(), [&](const Part& p) { return p.Area.contains(x, y); });
            if (!inside)
                outside |= QRect(x, y, 1, 1);
        }
    }
    return outside;
}

} // namespace

ReadingSheets MakeReadingSheets()
{
    // Each part's cut must hold its own reading alone; with overlapping areas, one column's
    // pictures would carry pieces of another part's reading.
    const std::vector<Part> parts = Parts();
    for (std::size_t i = 0; i < parts.size(); ++i)
        for (std::size_t j = i + 1; j < parts.size(); ++j)
            if (parts[i].Area.intersects(parts[j].Area))
                Refuse(u"the readings' parts %1 and %2 overlap"_s.arg(parts[i].Name, parts[j].Name));

    // Parts sit side by side, so width is the sum of their widths. Each part's variants stack down
    // its column, so height is the tallest column: an area 40 high with 3 variants needs 120 rows.
    int width = 0, height = 0;
    QJsonArray atlasParts;
    for (const Part& p : parts) {
        // sheetX is the column's left edge, taken before this part's width is added.
        atlasParts.append(QJsonObject{{u"part"_s, p.Name},
                                      {u"rect"_s, QJsonArray{p.Area.x(), p.Area.y(), p.Area.width(), p.Area.height()}},
                                      {u"sheetX"_s, width},
                                      {u"by"_s, p.By},
                                      {u"values"_s, p.Values}});
        width += p.Area.width();
        height = std::max(height, p.Area.height() * static_cast<int>(p.Variants.size()));
    }

    ReadingSheets sheets;
    QJsonObject names;
    for (const auto& [language, code, file] : {std::tuple{Language::Russian, u"ru"_s, u"lab-readings.png"_s},
                                               std::tuple{Language::English, u"en"_s, u"lab-readings-en.png"_s}}) {
        UseLanguage(language);
        // RGB32 lets the rows be read and copied as QRgb, matching the sheet's own format.
        const QImage stand = QImage(StandPictureResource()).convertToFormat(QImage::Format_RGB32);
        if (stand.isNull())
            Refuse(u"the stand picture %1 cannot be read"_s.arg(StandPictureResource()));
        QImage sheet(width, height, QImage::Format_RGB32);
        // Black fills the rows below any column shorter than the tallest.
        sheet.fill(Qt::black);
        int x = 0;
        for (const Part& p : parts) {
            for (std::size_t i = 0; i < p.Variants.size(); ++i) {
                // A fresh copy for each variant keeps one painting's readings from showing in the
                // next.
                QImage painted = stand.copy();
                artgen::PaintReadings(painted, ReadingsFor(p.Variants[i]));
                // Paint outside every part would be lost in the cut and would make the page's
                // stand differ from the desktop's.
                if (const QRect outside = DifferOutside(painted, stand, parts); !outside.isEmpty())
                    Refuse(u"the readings for a %1 picture paint outside their parts, within %2,%3 %4x%5"_s.arg(p.Name)
                               .arg(outside.x())
                               .arg(outside.y())
                               .arg(outside.width())
                               .arg(outside.height()));
                const QImage cut = painted.copy(p.Area);
                for (int y = 0; y < cut.height(); ++y)
                    std::copy_n(reinterpret_cast<const QRgb*>(cut.constScanLine(y)), cut.width(),
                                reinterpret_cast<QRgb*>(sheet.scanLine(static_cast<int>(i) * p.Area.height() + y)) + x);
            }
            x += p.Area.width();
        }
        names.insert(code, file);
        sheets.Pictures.emplace_back(file, sheet);
    }
    // Ends in Russian whichever language was current before, as GatherFacts also does.
    UseLanguage(Language::Russian);
    // Both languages' sheets share one layout, since the parts, widths and columns were fixed once
    // before the loop.
    sheets.Atlas = QJsonObject{{u"pictures"_s, names}, {u"parts"_s, atlasParts}};
    return sheets;
}

} // namespace kvarnel::webfacts
