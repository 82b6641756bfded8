#include "layouts/layouts.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Module1::Outcome;

// Rows are written with "␣" for a blank, as they read best.
std::u16string Blanks(std::u16string_view s) {
  std::u16string out(s);
  std::replace(out.begin(), out.end(), u'\u2423', u' ');
  return out;
}

struct Row {
  const char16_t* first;
  const char16_t* second;
  const char16_t* result;
  const char16_t* op;
  std::size_t width;  // W: every stacked line is W + 1 characters long
  const char16_t* line1;
  const char16_t* line2;
  const char16_t* rule;
  const char16_t* line4;
  const char16_t* inline_text;
};

void PrintTo(const Row& r, std::ostream* os) {
  auto ascii = [](const char16_t* s) {
    std::string out;
    for (; *s != 0; ++s) out += *s < 0x80 ? static_cast<char>(*s) : '?';
    return out;
  };
  *os << ascii(r.first) << " " << ascii(r.op) << " " << ascii(r.second) << " = " << ascii(r.result);
}

class LayoutTable : public testing::TestWithParam<Row> {};

TEST_P(LayoutTable, StackedAndInline) {
  const Row& r = GetParam();
  const layouts::Layout stacked = layouts::BuildStackedLayout(r.first, r.second, r.result, r.op);
  ASSERT_TRUE(stacked.accepted());
  const std::u16string rule = Blanks(r.rule);
  ASSERT_EQ(rule.size(), r.width + 1);
  EXPECT_EQ(stacked.text, Blanks(r.line1) + u"\r\n" + Blanks(r.line2) + u"\r\n" + rule + u"\r\n" +
                              Blanks(r.line4) + u"\r\n" + rule);

  const layouts::Layout one_line = layouts::BuildInlineLayout(r.first, r.second, r.result, r.op);
  ASSERT_TRUE(one_line.accepted());
  EXPECT_EQ(one_line.text, Blanks(r.inline_text));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LayoutTable,
    testing::Values(
        Row{u"12,5", u"3", u"15,5", u"+", 4, u"␣12,5", u"+␣3,0", u"=====", u"␣15,5",
            u"12,5␣+␣3,0␣=␣15,5"},
        Row{u"99", u"99", u"9801", u"*", 5, u"␣␣␣99,", u"*␣␣99,", u"======", u"␣9801,",
            u"99,␣*␣99,␣=␣9801,"},
        Row{u"7", u"5", u"12,", u"+", 3, u"␣␣7,", u"+␣5,", u"====", u"␣12,", u"7,␣+␣5,␣=␣12,"},
        Row{u"12", u"3,5", u"15,5", u"+", 4, u"␣12,0", u"+␣3,5", u"=====", u"␣15,5",
            u"12,0␣+␣3,5␣=␣15,5"},
        Row{u"1,25", u"0,5", u"0,625", u"*", 6, u"␣␣1,250", u"*␣0,500", u"=======", u"␣␣0,625",
            u"1,250␣*␣0,500␣=␣0,625"},
        Row{u"1.5", u"2,25", u"3.75", u"+", 5, u"␣␣1.50", u"+␣2,25", u"======", u"␣␣3.75",
            u"1.50␣+␣2,25␣=␣3.75"},
        Row{u",5", u"2", u"2,5", u"+", 4, u"␣␣0,5", u"+␣2,0", u"=====", u"␣␣2,5",
            u"0,5␣+␣2,0␣=␣2,5"},
        Row{u"", u"", u"5,", u"-", 3, u"␣␣0,", u"-␣0,", u"====", u"␣␣5,", u"0,␣-␣0,␣=␣5,"},
        Row{u"5", u"3", u"", u"+", 3, u"␣␣5,", u"+␣3,", u"====", u"␣␣␣,", u"5,␣+␣3,␣=␣,"},
        Row{u"-3", u"5", u"2,", u"+", 3, u"␣-3,", u"+␣5,", u"====", u"␣␣2,", u"-3,␣+␣5,␣=␣2,"},
        Row{u"-12,5", u"-3", u"-15,5", u"+", 5, u"␣-12,5", u"+␣-3,0", u"======", u"␣-15,5",
            u"-12,5␣+␣-3,0␣=␣-15,5"},
        Row{u"12345", u"99", u"1222155", u"*", 8, u"␣␣␣12345,", u"*␣␣␣␣␣99,", u"=========",
            u"␣1222155,", u"12345,␣*␣99,␣=␣1222155,"},
        Row{u"100", u"99", u"1,", u"-", 4, u"␣100,", u"-␣99,", u"=====", u"␣␣␣1,",
            u"100,␣-␣99,␣=␣1,"},
        Row{u"10", u"4", u"2,5", u"/", 4, u"␣10,0", u"/␣4,0", u"=====", u"␣␣2,5",
            u"10,0␣/␣4,0␣=␣2,5"},
        // Before the first calculation the operator is empty: its column holds a blank.
        Row{u"0", u"0", u"0", u"", 3, u"␣␣0,", u"␣␣0,", u"====", u"␣␣0,", u"0,␣␣␣0,␣=␣0,"},
        // Letters and blanks are laid out as they stand.
        Row{u"a b", u"x", u"", u"+", 4, u"␣a␣b,", u"+␣␣x,", u"=====", u"␣␣␣␣,", u"a␣b,␣+␣x,␣=␣,"}));

TEST(StackedLayout, WorkedExampleCharacterByCharacter) {
  const layouts::Layout l = layouts::BuildStackedLayout(u"12,5", u"3", u"15,5", u"+");
  const char16_t expected[] = {u' ', u'1', u'2', u',', u'5', 13,   10,   u'+', u' ', u'3', u',',
                               u'0', 13,   10,   u'=', u'=', u'=', u'=', u'=', 13,   10,   u' ',
                               u'1', u'5', u',', u'5', 13,   10,   u'=', u'=', u'=', u'=', u'='};
  EXPECT_EQ(l.text, std::u16string(expected, 33));
}

TEST(Layouts, LengthsAtTheLimitOfAText) {
  const std::uint64_t max = Module1::kMaxTextLength;
  const struct {
    std::uint64_t length, expected;
  } cases[] = {
      // Stacked: five lines W + 1 wide, the operator's op - 1 wider, four CR LF.
      {layouts::StackedLength(429496726, 0, 0, 5), max},
      {layouts::StackedLength(429496726, 0, 0, 6), max + 1},
      {layouts::StackedLength(0, 429496725, 0, 5), max},  // the second has the operator's column
      {layouts::StackedLength(0, 429496726, 0, 5), max + 5},
      {layouts::StackedLength(0, 0, 429496726, 5), max},
      {layouts::StackedLength(429496731, 2, 1, 1), 2147483668},  // 429,496,730 digits and ","
      {layouts::StackedLength(max, max, max, max), 6 * max + 17},
      // One line: the three texts, the operator, four blanks and "=".
      {layouts::InlineLength(max - 8, 1, 1, 1), max},
      {layouts::InlineLength(max - 8, 1, 1, 0), max},  // an empty operator is one blank
      {layouts::InlineLength(max - 8, 1, 1, 2), max + 1},
      {layouts::InlineLength(max, max, max, max), 4 * max + 5},
  };
  for (const auto& c : cases) EXPECT_EQ(c.length, c.expected);
  EXPECT_EQ(layouts::BuildStackedLayout(u"1", u"2", u"3", u"<>").text.size(),
            layouts::StackedLength(2, 2, 2, 2));
  EXPECT_EQ(layouts::BuildInlineLayout(u"1", u"2", u"3", u"").text.size(),
            layouts::InlineLength(2, 2, 2, 0));
}

// A stacked layout of a 429,496,730-character number would be 2,147,483,668 characters long,
// though every aligned text fits: refused at once, with nothing built. The number is memory
// never written, which reads as zeros and costs no memory of its own.
TEST(Layouts, ALayoutLongerThanATextIsRefusedBeforeItIsBuilt) {
  const std::size_t length = 429496730;
  void* memory =
      mmap(nullptr, length * sizeof(char16_t), PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(memory, MAP_FAILED);
  madvise(memory, length * sizeof(char16_t), MADV_HUGEPAGE);  // reads map one zero page a 2 MB
  const std::u16string_view number(static_cast<const char16_t*>(memory), length);
  const layouts::Layout l = layouts::BuildStackedLayout(number, u"", u"", u"+");
  EXPECT_EQ(l.outcome, Outcome::kTooLong);
  EXPECT_TRUE(l.text.empty());
  munmap(memory, length * sizeof(char16_t));
}

TEST(Layouts, TwoSeparatorsRefuseTheBuild) {
  // The first alignment refuses a bad first or second text, the second a bad result.
  const char16_t* const bad[][3] = {{u"1,2,3", u"4", u"5"},
                                    {u"4", u"1.2,3", u"5"},
                                    {u"1,2,3", u",5,", u"5"},
                                    {u"4", u"5", u"9,0,"}};
  for (const auto& t : bad) {
    for (auto build : {&layouts::BuildStackedLayout, &layouts::BuildInlineLayout}) {
      const layouts::Layout l = build(t[0], t[1], t[2], u"+");
      EXPECT_EQ(l.outcome, Outcome::kTwoSeparators) << l.text.size();
      EXPECT_TRUE(l.text.empty());
    }
  }
}

// Both layouts against their definition, three AlignDecimals calls and the lines put together
// by hand, over every triple of short texts: catches a shape worked out differently from what
// the alignments would build (an empty text, a leading separator, the longest fraction).
TEST(Layouts, MatchTheThreeAlignmentsOnEveryShortTriple) {
  const std::u16string alphabet = u"1,.-a";
  std::vector<std::u16string> texts{u""};
  for (std::size_t begin = 0, length = 1; length <= 2; ++length) {
    const std::size_t end = texts.size();
    for (std::size_t i = begin; i < end; ++i) {
      for (char16_t c : alphabet) texts.push_back(texts[i] + c);
    }
    begin = end;
  }
  for (const auto& first : texts) {
    for (const auto& second : texts) {
      for (const auto& result : texts) {
        std::u16string f = first, s = second, r = result;
        Outcome outcome = Outcome::kAccepted;
        for (int call = 0; call < 3 && outcome == Outcome::kAccepted; ++call) {
          std::u16string& other = call == 1 ? r : s;
          Module1::Alignment a = Module1::AlignDecimals(f, other);
          outcome = a.outcome;
          f = std::move(a.AlignedFirst);
          other = std::move(a.AlignedSecond);
        }
        const layouts::Layout stacked = layouts::BuildStackedLayout(first, second, result, u"*");
        const layouts::Layout one_line = layouts::BuildInlineLayout(first, second, result, u"*");
        ASSERT_EQ(stacked.outcome, outcome);
        ASSERT_EQ(one_line.outcome, outcome);
        if (outcome != Outcome::kAccepted) continue;
        const std::size_t width = std::max({f.size(), s.size() + 1, r.size()}) + 1;
        const std::u16string rule(width, u'=');
        const std::u16string line1 = std::u16string(width - f.size(), u' ') + f;
        std::u16string line2(width - s.size(), u' ');
        line2[0] = u'*';
        line2 += s;
        const std::u16string line4 = std::u16string(width - r.size(), u' ') + r;
        ASSERT_EQ(stacked.text,
                  line1 + u"\r\n" + line2 + u"\r\n" + rule + u"\r\n" + line4 + u"\r\n" + rule);
        ASSERT_EQ(one_line.text, f + u" * " + s + u" = " + r);
        ASSERT_EQ(stacked.text.size(), layouts::StackedLength(f.size(), s.size(), r.size(), 1));
        ASSERT_EQ(one_line.text.size(), layouts::InlineLength(f.size(), s.size(), r.size(), 1));
      }
    }
  }
}

}  // namespace
