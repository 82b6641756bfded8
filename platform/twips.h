// Twips (1440 to the inch) to pixels, through the screen's logical dots per inch.
#pragma once

#include <QRect>

namespace platform {

inline constexpr int kTwipsPerInch = 1440;

// The pixel count nearest to `twips` at `logical_dpi` (96 dpi: 15 twips a pixel), halves away
// from zero. A non-positive dpi is taken as 96.
int TwipsToPixels(int twips, double logical_dpi);

// A rectangle given in twips, mapped corner by corner so that neighbours stay adjacent.
QRect TwipsRectToPixels(int left, int top, int width, int height, double logical_dpi);

}  // namespace platform
