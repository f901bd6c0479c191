// SPDX-License-Identifier: GPL-3.0-or-later
#include "Layout.h"

namespace artgen {

using namespace Qt::StringLiterals;

std::vector<Placement> Placements()
{
    // Each entry gives a control's name, its rectangle and the painted element it must lie within;
    // CheckLayout's messages use the name.
    return {
        {u"start key"_s, StartKey, PumpPanel},
        {u"stop key"_s, StopKey, PumpPanel},
        {u"pump frequency up"_s, PumpUpKey, PumpPanel},
        {u"pump frequency down"_s, PumpDownKey, PumpPanel},
        {u"density up"_s, DensityUpKey, ParticlePanel},
        {u"density down"_s, DensityDownKey, ParticlePanel},
        {u"diameter up"_s, DiameterUpKey, ParticlePanel},
        {u"diameter down"_s, DiameterDownKey, ParticlePanel},
        {u"banner"_s, BannerText, BannerStrip},
        {u"chart"_s, ChartArea, MonitorBezel},
        {u"zone I button"_s, ZoneButton1, ButtonPanel},
        {u"zone II button"_s, ZoneButton2, ButtonPanel},
        {u"zone III button"_s, ZoneButton3, ButtonPanel},
        {u"outlet button"_s, OutletButton, ButtonPanel},
        {u"exit button"_s, ExitButton, ButtonPanel},
        {u"flow reading"_s, FlowReading, FlowMeterBody},
        {u"chamber window"_s, ChamberWindow, ChamberTube},
    };
}

static QString Describe(const QRect& r)
{
    // The format is left, top, width and height, so StartKey gives "(282,176 31x30)".
    return u"(%1,%2 %3x%4)"_s.arg(r.left()).arg(r.top()).arg(r.width()).arg(r.height());
}

QString CheckLayout()
{
    // The whole stand picture, 800 x 600 from the origin.
    const QRect picture(QPoint(0, 0), StandSize);
    const auto placements = Placements();
    for (const Placement& p : placements) {
        // QRect::contains with a rectangle needs the whole rectangle inside; touching or
        // overlapping is not enough.
        if (!picture.contains(p.Control))
            return u"%1 %2 lies outside the %3x%4 picture"_s.arg(p.What, Describe(p.Control))
                .arg(StandSize.width())
                .arg(StandSize.height());
        if (!picture.contains(p.Under))
            return u"the element under %1 %2 lies outside the picture"_s.arg(p.What, Describe(p.Under));
        // A key that crosses its panel's edge fails here even when both rectangles fit the
        // picture.
        if (!p.Under.contains(p.Control))
            return u"%1 %2 is not inside its painted element %3"_s.arg(p.What, Describe(p.Control), Describe(p.Under));
    }
    // Each unordered pair is tried once, with j after i, so the 17 placements give 136 pairs.
    for (std::size_t i = 0; i < placements.size(); ++i)
        for (std::size_t j = i + 1; j < placements.size(); ++j)
            if (placements[i].Control.intersects(placements[j].Control))
                return u"%1 overlaps %2"_s.arg(placements[i].What, placements[j].What);
    // Displays sit beside their keys, never under them.
    for (const QRect& display : {FrequencyDisplay, DensityDisplay, DiameterDisplay})
        for (const Placement& p : placements)
            if (display.intersects(p.Control))
                return u"a display %1 lies under %2"_s.arg(Describe(display), p.What);
    // Every check returns at its first failure, so an empty string means all of them passed.
    return {};
}

} // namespace artgen
