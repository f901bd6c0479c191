// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where everything sits on the stand picture. The control rectangles are
// those of the main window's flat keys, texts, chart and buttons; every
// painted element is laid out around them, so a key is always drawn exactly
// under the control that reacts to it.
#include "ChamberLayout.h"

#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>

#include <vector>

namespace artgen {

inline constexpr QSize StandSize{800, 600};
inline constexpr QSize SceneSize{800, 300};
inline constexpr QSize IconSize{256, 256};

// ---- Controls of the main window (client coordinates, pixels) ---------------
inline constexpr QRect StartKey{282, 176, 31, 30};
inline constexpr QRect StopKey{331, 176, 31, 30};
inline constexpr QRect PumpUpKey{252, 97, 23, 21};
inline constexpr QRect PumpDownKey{252, 123, 23, 21};
inline constexpr QRect DensityUpKey{142, 286, 23, 21};
inline constexpr QRect DensityDownKey{142, 312, 23, 21};
inline constexpr QRect DiameterUpKey{275, 286, 23, 21};
inline constexpr QRect DiameterDownKey{275, 313, 23, 21};
inline constexpr QRect BannerText{224, 16, 522, 25};
inline constexpr QRect ChartArea{467, 81, 280, 183};
inline constexpr QRect ZoneButton1{499, 376, 49, 25};
inline constexpr QRect ZoneButton2{562, 376, 49, 25};
inline constexpr QRect ZoneButton3{624, 376, 49, 25};
inline constexpr QRect OutletButton{689, 376, 61, 25};
inline constexpr QRect ExitButton{496, 416, 257, 25};
inline constexpr QRect FlowReading{58, 277, 50, 17};
/// Where the chamber scene is presented: left 280, top 510, right 792,
/// bottom 580 (right and bottom exclusive). The band it shows, BandTop,
/// BandBottom and BandWidth, is in ChamberLayout.h.
inline constexpr QRect ChamberWindow{ChamberWindowLeft, ChamberWindowTop, ChamberWindowWidth, ChamberWindowHeight};

// ---- Painted elements of the stand -------------------------------------------
inline constexpr QRect StandFrame{QPoint(0, 0), StandSize};
inline constexpr QRect BannerStrip{219, 11, 532, 35};
inline constexpr QRect SelectorPanel{8, 8, 164, 212};
inline constexpr QRect PumpPanel{178, 54, 206, 174};
inline constexpr QRect FrequencyDisplay{184, 98, 63, 46};
inline constexpr QRect FlowMeterBody{40, 238, 86, 162};
inline constexpr QRect ParticlePanel{130, 244, 268, 106};
inline constexpr QRect DensityDisplay{171, 287, 97, 46};
inline constexpr QRect DiameterDisplay{304, 287, 86, 47};
inline constexpr QRect Console{446, 54, 326, 404};
inline constexpr QRect MonitorBezel{453, 67, 308, 212};
inline constexpr QRect Keyboard{474, 316, 268, 40};
inline constexpr QRect ButtonPanel{484, 366, 280, 86};
inline constexpr QRect NamePlate{144, 372, 280, 70};
/// In the laboratory a panel of two switches covers the name plate.
inline constexpr QRect LabSwitchPanel{140, 366, 290, 82};
inline constexpr QRect FlowSwitchKey{152, 378, 268, 24};
inline constexpr QRect DragSwitchKey{152, 412, 268, 24};
/// The glass tube of the settling chamber with its end flanges.
inline constexpr QRect ChamberTube{262, 492, 538, 104};

// Feed line from the selector through the flow meter into the chamber.
inline constexpr int FeedX = 83;     ///< centre line of the vertical run
inline constexpr int FeedY = 518;    ///< centre line of the horizontal run
inline constexpr int FeedWidth = 16; ///< outer diameter of the pipe
inline constexpr int FeedBend = 24;  ///< bend radius of the elbow, centre line
/// The flow meter's glass tube on the feed line; the float rides inside it.
inline constexpr QRectF RotameterTube{FeedX - 7.5, 306, 16, 84};

struct Placement {
    QString What;
    QRect Control; ///< the control's rectangle
    QRect Under;   ///< the painted element that must hold it
};

/// Every control with the painted element it lies on.
std::vector<Placement> Placements();

/// Fails (returns a message) if a control leaves the picture or its painted
/// element, or if two keys overlap. An empty string means the layout holds.
QString CheckLayout();

} // namespace artgen
