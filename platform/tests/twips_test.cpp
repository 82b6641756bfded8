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
      {0, 96, 0},       {15, 96, 1},     {7, 96, 0},      {8, 96, 1},
      {1440, 96, 96},   {4455, 96, 297}, {3075, 96, 205}, {1440, 120, 120},
      {1440, 144, 144}, {-15, 96, -1},   {1440, 0, 96},  // an unknown dpi counts as 96
  };
  for (const TwipsCase& c : cases) {
    EXPECT_EQ(TwipsToPixels(c.twips, c.dpi), c.pixels) << c.twips << " twips at " << c.dpi;
  }
}

TEST(TwipsTest, RectanglesSharingAnEdgeStayAdjacent) {
  const QRect box = TwipsRectToPixels(120, 120, 4095, 285, 96);
  EXPECT_EQ(box, QRect(8, 8, 273, 19));
  // 7 twips each: individually rounded sizes would leave gaps or overlaps.
  const QRect a = TwipsRectToPixels(0, 0, 22, 22, 96);
  const QRect b = TwipsRectToPixels(22, 0, 22, 22, 96);
  EXPECT_EQ(a.right() + 1, b.left());
}

}  // namespace
}  // namespace platform
