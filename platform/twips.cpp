#include "platform/twips.h"

#include <cmath>

namespace platform {

int TwipsToPixels(int twips, double logical_dpi) {
  if (!(logical_dpi > 0.0)) logical_dpi = 96.0;
  return static_cast<int>(std::lround(static_cast<double>(twips) * logical_dpi / kTwipsPerInch));
}

QRect TwipsRectToPixels(int left, int top, int width, int height, double logical_dpi) {
  const int x = TwipsToPixels(left, logical_dpi);
  const int y = TwipsToPixels(top, logical_dpi);
  const int right = TwipsToPixels(left + width, logical_dpi);
  const int bottom = TwipsToPixels(top + height, logical_dpi);
  return QRect(x, y, right - x, bottom - y);
}

}  // namespace platform
