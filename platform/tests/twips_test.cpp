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

// A window is moved just enough to lie inside the screen's available area.
TEST(TwipsTest, MoveInsideMovesAWindowJustEnough) {
  const QRect screen(0, 0, 960, 540);        // 1920 x 1080 at 200 %
  const QRect below_panel(0, 32, 960, 508);  // a panel along the top
  struct Case {
    const char* what;
    QRect window;
    QRect area;
    QPoint corner;
  };
  const Case cases[] = {
      {"inside already", QRect(93, 66, 299, 207), screen, QPoint(93, 66)},
      {"touching the corner", QRect(661, 333, 299, 207), screen, QPoint(661, 333)},
      {"past the bottom", QRect(290, 295, 500, 299), screen, QPoint(290, 241)},
      {"past the right", QRect(800, 10, 299, 207), screen, QPoint(661, 10)},
      {"past both", QRect(900, 500, 299, 207), screen, QPoint(661, 333)},
      {"above and left", QRect(-40, -5, 299, 207), screen, QPoint(0, 0)},
      {"under a panel", QRect(93, 10, 299, 207), below_panel, QPoint(93, 32)},
      {"taller than the area", QRect(100, 300, 299, 600), screen, QPoint(100, 0)},
      {"wider and taller", QRect(50, 50, 1200, 600), below_panel, QPoint(0, 32)},
      {"no area", QRect(900, 500, 299, 207), QRect(), QPoint(900, 500)},
  };
  for (const Case& c : cases) {
    const QRect moved = MoveInside(c.window, c.area);
    EXPECT_EQ(moved.topLeft(), c.corner) << c.what;
    EXPECT_EQ(moved.size(), c.window.size()) << c.what;
  }
}

}  // namespace
}  // namespace platform
