/*
 * Checks how AdvanceMap turns character positions into x coordinates and back, using runs of
 * neighbouring characters of equal advance. Each test fills a map with Reset and compares
 * positions, lookups or run counts; two also edit it through Replace. Expected widths come from
 * the same CharWidths the map was built with, so no pixel sizes are fixed here, but the run counts
 * need a font whose digits share one advance.
 */
#include "platform/numberbox/advance_map.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QString>
#include <random>

namespace numberbox {
namespace {

// Positions kept through edits must equal the positions of the edited text measured afresh.
void ExpectSameAsFresh(const AdvanceMap& kept, const QString& text, CharWidths& widths) {
  AdvanceMap fresh;
  fresh.Reset(text, widths);
  ASSERT_EQ(kept.size(), text.size());
  for (qsizetype i = 0; i <= text.size(); ++i) {
    ASSERT_DOUBLE_EQ(kept.X(i), fresh.X(i)) << "at " << i << " of \"" << text.toStdString() << '"';
  }
  // Neighbouring runs of equal advance are always merged.
  for (std::size_t r = 1; r < kept.runs().size(); ++r) {
    ASSERT_NE(kept.runs()[r - 1].advance, kept.runs()[r].advance);
  }
}

TEST(AdvanceMapTest, EditsKeepPositionsOfAFreshMeasure) {
  QFont font(QStringLiteral("DejaVu Sans"));  // proportional: "-", ",", "W" and digits differ
  CharWidths widths(font);
  const QString alphabet = QStringLiteral("0123456789-,.W i");
  const unsigned seed = std::random_device{}();
  std::mt19937 rng(seed);
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  QString text;
  AdvanceMap map;
  map.Reset(text, widths);
  for (int step = 0; step < 400; ++step) {
    const auto n = static_cast<int>(text.size());
    const int pos = std::uniform_int_distribution<int>(0, n)(rng);
    // Keeps the removal inside the text: with n = 5 and pos = 4 at most one character goes, at pos
    // = n none. With count 0 as well, the edit changes nothing.
    const int removed = std::uniform_int_distribution<int>(0, std::min(3, n - pos))(rng);
    QString inserted;
    const int count = std::uniform_int_distribution<int>(0, 4)(rng);
    for (int i = 0; i < count; ++i) {
      inserted += alphabet[std::uniform_int_distribution<int>(0, 15)(rng)];
    }
    // The map is told the edit, not the whole new text, so both calls must get the same pos,
    // removed and inserted to stay in step.
    text.replace(pos, removed, inserted);
    map.Replace(pos, removed, inserted, widths);
    ExpectSameAsFresh(map, text, widths);
  }
}

TEST(AdvanceMapTest, LookupsInsideAndAtTheEdgesOfRuns) {
  CharWidths widths(QFont(QStringLiteral("DejaVu Sans")));
  const QString text = QStringLiteral("-1234,5");
  AdvanceMap map;
  map.Reset(text, widths);
  ASSERT_EQ(map.runs().size(), 4u);  // "-", "1234", ",", "5": equal digits share a run
  const double digit = widths.Advance(u'1');
  for (qsizetype i = 0; i < text.size(); ++i) {
    const double mid = (map.X(i) + map.X(i + 1)) / 2;
    EXPECT_EQ(map.CharAt(mid, 0, text.size()), i);
    EXPECT_EQ(map.NearestBoundary(map.X(i) + 0.2 * (map.X(i + 1) - map.X(i)), 0, text.size()), i);
    EXPECT_EQ(map.NearestBoundary(map.X(i) + 0.8 * (map.X(i + 1) - map.X(i)), 0, text.size()),
              i + 1);
  }
  EXPECT_EQ(map.NearestBoundary(-50, 0, text.size()), 0);
  EXPECT_EQ(map.NearestBoundary(1e9, 0, text.size()), text.size());
  EXPECT_EQ(map.CharAt(1e9, 2, 4), 3);  // clamped to the range asked
  EXPECT_DOUBLE_EQ(map.X(5) - map.X(1), 4 * digit);
}

// Long runs are scanned in blocks: a lone different character anywhere, block edges included,
// still starts a run of its own.
TEST(AdvanceMapTest, ALoneOtherCharacterAnywhereInALongRunIsFound) {
  CharWidths widths(QFont(QStringLiteral("DejaVu Sans")));
  const struct {
    char16_t fill;
    char16_t other;
  } cases[] = {{u'7', u','}, {u'-', u'W'}};
  for (const auto& c : cases) {
    for (qsizetype at = 0; at < 100; ++at) {
      SCOPED_TRACE(testing::Message() << "at " << at);
      QString text(100, QChar(c.fill));
      // (at + 50) % 100 never equals at, so the next line cannot overwrite the 3: at = 70 puts it
      // at 20.
      if (c.fill == u'7') text[(at + 50) % 100] = u'3';  // other digits share the run
      text[at] = QChar(c.other);
      AdvanceMap map;
      map.Reset(text, widths);
      // At either end the other character has fill on one side, which makes two runs. Elsewhere it
      // splits the fill: at = 40 leaves 40 characters before it and 59 after.
      EXPECT_EQ(map.runs().size(), at == 0 || at == 99 ? 2u : 3u);
      EXPECT_DOUBLE_EQ(map.X(at), static_cast<double>(at) * widths.Advance(c.fill));
      EXPECT_DOUBLE_EQ(map.TotalWidth(), 99 * widths.Advance(c.fill) + widths.Advance(c.other));
    }
  }
}

TEST(AdvanceMapTest, TenMillionDigitsAreOneRunAndEditsStayLocal) {
  CharWidths widths(QFont(QStringLiteral("DejaVu Sans")));
  QString text(10'000'000, u'7');
  AdvanceMap map;
  map.Reset(text, widths);
  ASSERT_EQ(map.runs().size(), 1u);
  const double digit = widths.Advance(u'7');
  map.Replace(5'000'000, 0, u",", widths);
  // The comma shifted the second half by one, so this is the first digit after it. A 3 is as wide
  // as a 7, so the runs stay 5'000'000 digits, the comma, 5'000'000 digits.
  map.Replace(5'000'001, 1, u"3", widths);
  EXPECT_EQ(map.runs().size(), 3u);
  EXPECT_DOUBLE_EQ(map.TotalWidth(), 10'000'000 * digit + widths.Advance(u','));
  const double x = map.X(9'000'000);
  EXPECT_EQ(map.NearestBoundary(x + 0.1, 0, map.size()), 9'000'000);
}

}  // namespace
}  // namespace numberbox
