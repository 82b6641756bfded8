/*
 * Converts twips to pixels by rounding edges rather than sizes, and shifts a window into an area
 * by clamping each axis separately.
 */
#include "platform/twips.h"

#include <algorithm>
#include <cmath>

namespace platform {

int TwipsToPixels(int twips, double logical_dpi) {
  // Written as a negation so that NaN also falls back to 96.
  if (!(logical_dpi > 0.0)) logical_dpi = 96.0;
  return static_cast<int>(std::lround(static_cast<double>(twips) * logical_dpi / kTwipsPerInch));
}

QRect TwipsRectToPixels(int left, int top, int width, int height, double logical_dpi) {
  const int x = TwipsToPixels(left, logical_dpi);
  const int y = TwipsToPixels(top, logical_dpi);
  // At 96 dpi, left 22 and width 22 give edges 1 and 3, so width 2, though 22 twips alone round to
  // 1.
  const int right = TwipsToPixels(left + width, logical_dpi);
  const int bottom = TwipsToPixels(top + height, logical_dpi);
  return QRect(x, y, right - x, bottom - y);
}

QRect MoveInside(const QRect& window, const QRect& area) {
  if (area.isEmpty()) return window;
  // Along one axis: the start that keeps [start, start + length) inside [low, high), or low.
  const auto fit = [](int start, int length, int low, int high) {
    // The outer max lets the low edge win when the window is too long: 600 in 0..540 gives -60,
    // then 0.
    return std::max(low, std::min(start, high - length));
  };
  return QRect(QPoint(fit(window.left(), window.width(), area.left(), area.left() + area.width()),
                      fit(window.top(), window.height(), area.top(), area.top() + area.height())),
               window.size());
}

}  // namespace platform
