// Twips (1440 to the inch) to pixels, through the screen's logical dots per inch, and keeping a
// window's rectangle on its screen.
#pragma once

#include <QRect>

namespace platform {

inline constexpr int kTwipsPerInch = 1440;

// The pixel count nearest to `twips` at `logical_dpi` (96 dpi: 15 twips a pixel), halves away
// from zero. A non-positive dpi is taken as 96.
int TwipsToPixels(int twips, double logical_dpi);

// A rectangle given in twips, mapped corner by corner so that neighbours stay adjacent.
QRect TwipsRectToPixels(int left, int top, int width, int height, double logical_dpi);

// `window` moved just enough to lie inside `area`, its size kept. A window wider or taller than
// the area is put at the area's left or top edge, so its corner (where its first controls are)
// stays in view. An empty area leaves the window where it is.
QRect MoveInside(const QRect& window, const QRect& area);

}  // namespace platform
