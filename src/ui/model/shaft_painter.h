#pragma once

#include "ui/model/model_layout.h"

#include <QFont>
#include <QImage>

namespace zentaro {

// The font of the station numbers: small enough for "23" to fit left of the
// cabin column.
QFont ShaftNumberFont();

// Draws picture into image, an RGB32 image of the picture's size (made so
// when it is not). Lines, outlines and fills are exact pixels, without
// antialiasing.
// Thread: the main thread.
void PaintShaft(QImage& image, const TShaftPicture& picture, const QFont& numberFont = ShaftNumberFont());

}  // namespace zentaro
