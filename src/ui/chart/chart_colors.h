#pragma once

#include "core/card/error_codes.h"

#include <QRgb>

namespace zentaro {

// The colour of a stored colour value: a 24-bit value keeps red in its low
// byte; 0xFF0000nn is system colour nn, taken from the application palette
// (Linux has no system colours of its own; unknown numbers are black).
QRgb ResolveColor(TColor color);
// System colour nn as the palette gives it.
QRgb SystemColor(unsigned index);

}  // namespace zentaro
