#include "platform/twips.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

struct TwipsCase {
  int twips;
  double dpi;
  int pixels;
};

TEST(TwipsTest, MapsThroughLogicalDpi) {
  const TwipsCase cases[] = {
      {0, 96, 0},
      {15, 96, 1},
      {7, 96, 0},
      {8, 96, 1},
      {1440, 96, 96},
      {4455, 96, 297},
      {3075, 96, 205},
      {1440, 120, 120},
      {1440, 144, 144},
      {-15, 96, -1},
      {1440, 0, 96},  // an unknown dpi counts as 96
      // 144 and 192 logical dpi (a desktop at 150 % and 200 %): halves round away from zero.
      {15, 144, 2},
      {10, 144, 1},
      {4455, 144, 446},
      {3075, 144, 308},
      {7, 192, 1},
      {15, 192, 2},
      {4455, 192, 594},
      {3075, 192, 410},
  };
  for (const TwipsCase& c : cases) {
    EXPECT_EQ(TwipsToPixels(c.twips, c.dpi), c.pixels) << c.twips << " twips at " << c.dpi;
  }
}

TEST(TwipsTest, RectanglesSharingAnEdgeStayAdjacent) {
  EXPECT_EQ(TwipsRectToPixels(120, 120, 4095, 285, 96), QRect(8, 8, 273, 19));
  EXPECT_EQ(TwipsRectToPixels(120, 120, 4095, 285, 144), QRect(12, 12, 410, 29));
  EXPECT_EQ(TwipsRectToPixels(120, 120, 4095, 285, 192), QRect(16, 16, 546, 38));
  // 7 twips each: individually rounded sizes would leave gaps or overlaps.
  const QRect a = TwipsRectToPixels(0, 0, 22, 22, 96);
  const QRect b = TwipsRectToPixels(22, 0, 22, 22, 96);
  EXPECT_EQ(a.right() + 1, b.left());
}

}  // namespace
}  // namespace platform
