#include "arith/count/count.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

namespace {

struct Case {
  const char16_t* answer;
  std::int32_t count;
};

// Failures name the answer, with characters outside ASCII as \uXXXX.
void PrintTo(const Case& c, std::ostream* os) {
  *os << '"';
  for (const char16_t* p = c.answer; *p != 0; ++p) {
    if (*p >= 0x20 && *p < 0x7F) {
      *os << static_cast<char>(*p);
    } else {
      *os << "\\u" << std::hex << static_cast<unsigned>(*p) << std::dec;
    }
  }
  *os << "\" -> " << c.count;
}

class CountFromAnswerTest : public testing::TestWithParam<Case> {};

TEST_P(CountFromAnswerTest, ReadsTheLeadingNumber) {
  EXPECT_EQ(count::CountFromAnswer(GetParam().answer), GetParam().count);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, CountFromAnswerTest,
    testing::Values(
        // The default and plain whole numbers, signs, blanks in front.
        Case{u"5", 5}, Case{u"0", 0}, Case{u"-7", -7}, Case{u"  +3", 3}, Case{u" 3", 3},
        Case{u"\t12", 12}, Case{u"007", 7},
        // Halves go to the even neighbour; anything past a half goes up, exactly.
        Case{u"0.5", 0}, Case{u"1.5", 2}, Case{u"2.5", 2}, Case{u"6.5", 6}, Case{u"7.5", 8},
        Case{u"-2.5", -2}, Case{u"-3.5", -4}, Case{u"2.5000000000000000000001", 3},
        Case{u"2.4999999999999999999999", 2}, Case{u"0.50000000000000000000000000001", 1},
        Case{u"-0.6", -1}, Case{u"-0.4", 0}, Case{u".5", 0}, Case{u".51", 1}, Case{u"5.", 5},
        // Exponents, also ones that push the value out of range or below one half.
        Case{u"1e3", 1000}, Case{u"25E-1", 2}, Case{u"35e-1", 4}, Case{u"1.5e+1", 15},
        Case{u"0.000123e6", 123}, Case{u"1e400", 2147483647}, Case{u"-1e400", -2147483647 - 1},
        Case{u"1e-400", 0}, Case{u"1e99999999999999999999", 2147483647},
        Case{u"0e99999999999999999999", 0}, Case{u"5e-1", 0}, Case{u"7e", 7}, Case{u"7e+", 7},
        Case{u"7E-x", 7}, Case{u"2.e1", 20},
        // Clamped to the signed 32-bit range; the edges themselves pass.
        Case{u"99999999999", 2147483647}, Case{u"2147483647", 2147483647},
        Case{u"2147483647.5", 2147483647}, Case{u"-2147483648", -2147483647 - 1},
        Case{u"-2147483648.5", -2147483647 - 1}, Case{u"-99999999999", -2147483647 - 1},
        Case{u"0000000000000000000042", 42},
        // The number ends at the first character that does not fit.
        Case{u"7.5abc", 8}, Case{u"2,9", 2}, Case{u"2 9", 2}, Case{u"3-4", 3}, Case{u"1.2.3", 1},
        Case{u"12e3.5", 12000},
        // No number at all.
        Case{u"", 0}, Case{u"abc", 0}, Case{u"-", 0}, Case{u"+", 0}, Case{u".", 0},
        Case{u"-.e5", 0}, Case{u"e5", 0}, Case{u"nan", 0}, Case{u"inf", 0}, Case{u"-inf", 0},
        Case{u"+-3", 0}, Case{u",5", 0}, Case{u"\u00A05", 0}, Case{u"\uFF15", 0}));

TEST(CountFromAnswer, LongDigitRunsStayExact) {
  // Half a million digits after 2.5 decide the rounding only by their very last one.
  std::u16string tie = u"2.5" + std::u16string(500000, u'0');
  EXPECT_EQ(count::CountFromAnswer(tie), 2);
  EXPECT_EQ(count::CountFromAnswer(tie + u"1"), 3);
  // A long integer part clamps; a long run of leading zeros does not.
  EXPECT_EQ(count::CountFromAnswer(std::u16string(100000, u'9')), 2147483647);
  EXPECT_EQ(count::CountFromAnswer(std::u16string(100000, u'0') + u"17"), 17);
}

}  // namespace
