// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The laboratory's readings for the web page: every picture that
// PaintReadings can paint in each part of the stand (the liquid selector,
// the three displays, the flow meter's float, the switch panel), painted by
// that code over each language's stand picture and cut out into one sheet
// per language. The page puts the parts for the current settings together
// over the stand picture, so that it shows what the desktop's laboratory
// paints, pixel for pixel.
#include <QImage>
#include <QJsonObject>
#include <QString>

#include <utility>
#include <vector>

namespace kvarnel::webfacts {

struct ReadingSheets {
    /// Where each part lies on the stand, which setting chooses its picture
    /// and in which order the sheets hold them; the sheets' file names.
    QJsonObject Atlas;
    /// The sheets by file name.
    std::vector<std::pair<QString, QImage>> Pictures;
};

/// Paints both languages' sheets. Raises std::runtime_error when a part's
/// painting reaches outside its area, as a picture put together from the
/// parts would then differ from the desktop's. Leaves Russian in use.
ReadingSheets MakeReadingSheets();

} // namespace kvarnel::webfacts
