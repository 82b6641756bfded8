// Digit values, the normal form, the alignment and the comparison.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "arith/magnitude/cutoffs.h"
#include "arith/module1.h"
#include "arith/tests/reference.h"
#include "arith/tests/text_helpers.h"

namespace {

using arith_test::A;
using arith_test::U;

// Running to 0x2FF takes in characters such as 0x130 to 0x139, whose low byte equals that of '0'
// to '9'. A lookup that narrowed to a byte would give them a digit value, while the rule is 0 for
// everything outside '0'..'9'.
TEST(DigitValue, DigitsAndEverythingElse) {
  for (char16_t c = 0; c < 0x300; ++c) {
    const int expected = (c >= u'0' && c <= u'9') ? c - u'0' : 0;
    EXPECT_EQ(Module1::DigitValue(c), expected) << static_cast<int>(c);
  }
  EXPECT_EQ(Module1::DigitValue(u'\xFF10'), 0);  // a full-width digit is not a digit
}

// The four refusals differ only in their text; title and icon are checked as the same for each. A
// new refusal in Outcome needs its own row here, because nothing in the loop finds missing ones.
TEST(MessageFor, EveryRefusalHasItsText) {
  using Module1::Outcome;
  const struct {
    Outcome outcome;
    std::u16string_view text;
  } rows[] = {{Outcome::kTwoSeparators, u"You can not enter more than one comma!"},
              {Outcome::kZeroDivisor, u"You can not divide by zero!"},
              {Outcome::kTooLong, u"The result would be too long."},
              {Outcome::kOutOfMemory, u"There is not enough memory for this calculation."}};
  for (const auto& row : rows) {
    const Module1::Message message = Module1::MessageFor(row.outcome);
    EXPECT_EQ(message.text, row.text);
    EXPECT_EQ(message.title, u"Error");
    EXPECT_EQ(message.icon, Module1::MessageIcon::kExclamation);
  }
}

struct NormalizeRow {
  const char* input;
  const char* expected;
};
class NormalizeTable : public testing::TestWithParam<NormalizeRow> {};

TEST_P(NormalizeTable, GivesTheNormalForm) {
  const auto& row = GetParam();
  const std::u16string result = Module1::Normalize(U(row.input));
  EXPECT_EQ(A(result), row.expected) << "input " << row.input;
  // The normal form must be a fixed point: normalizing "0,5", the result for ",5", has to give
  // "0,5" again.
  EXPECT_EQ(Module1::Normalize(result), result) << "not idempotent on " << row.input;
}

// Leading zeros go until the first other character, so "0a0" gives "a0". Only one minus counts as
// the sign: in "--05" the second one ends the search for zeros and the 0 stays. Trailing zeros go
// only behind a separator, so "500" is kept, "1.000" becomes "1." with its separator, and "5,0.00"
// loses just the zeros after the last separator. An empty integer part gets a 0, as in "-," to
// "-0,".
INSTANTIATE_TEST_SUITE_P(Examples, NormalizeTable,
                         testing::Values(NormalizeRow{"007", "7"}, NormalizeRow{"000", "0"},
                                         NormalizeRow{"100", "100"}, NormalizeRow{"-007", "-7"},
                                         NormalizeRow{"1.500", "1.5"}, NormalizeRow{"1.000", "1."},
                                         NormalizeRow{"1,000", "1,"}, NormalizeRow{"10,", "10,"},
                                         NormalizeRow{"-0,50", "-0,5"}, NormalizeRow{"00,5", "0,5"},
                                         NormalizeRow{",5", "0,5"}, NormalizeRow{"0.5", "0.5"},
                                         NormalizeRow{".5", "0.5"}, NormalizeRow{"0,0", "0,"},
                                         NormalizeRow{"0.0", "0."}, NormalizeRow{"-0,", "-0,"},
                                         NormalizeRow{"", "0"}, NormalizeRow{"-", "-0"},
                                         NormalizeRow{"0a0", "a0"}, NormalizeRow{"--05", "--05"},
                                         NormalizeRow{"-,", "-0,"}, NormalizeRow{"0,a00", "0,a"},
                                         NormalizeRow{"500", "500"},
                                         NormalizeRow{"5,0.00", "5,0."}));

struct AlignRow {
  const char* first;
  const char* second;
  const char* aligned_first;
  const char* aligned_second;
  // One-based place of the separator in the second aligned text, not the first: "12,345" with
  // "7,8" gives 2, from "7,800". 0 means refused, and then both aligned texts are empty.
  int position;
};
class AlignTable : public testing::TestWithParam<AlignRow> {};

TEST_P(AlignTable, GivesBothTextsOneSeparatorAndEqualFractions) {
  const auto& row = GetParam();
  const Module1::Alignment alignment = Module1::AlignDecimals(U(row.first), U(row.second));
  EXPECT_EQ(alignment.position, row.position);
  EXPECT_EQ(A(alignment.AlignedFirst), row.aligned_first);
  EXPECT_EQ(A(alignment.AlignedSecond), row.aligned_second);
  EXPECT_EQ(alignment.outcome,
            row.position == 0 ? Module1::Outcome::kTwoSeparators : Module1::Outcome::kAccepted);
}

// A text without a separator gets a comma even when the other uses a point: "2" with "1.5" becomes
// "2,0". The shorter fraction is filled with zeros. A text that starts with its separator gets a 0
// in front, but "-,5" stays as it is, and an empty text becomes a bare ",".
INSTANTIATE_TEST_SUITE_P(
    Examples, AlignTable,
    testing::Values(AlignRow{"1,5", "2", "1,5", "2,0", 2}, AlignRow{"2", "1.5", "2,0", "1.5", 2},
                    AlignRow{"12,345", "7,8", "12,345", "7,800", 2},
                    AlignRow{"100", "0,01", "100,00", "0,01", 2},
                    AlignRow{"7", "123", "7,", "123,", 4}, AlignRow{"", "", ",", ",", 1},
                    AlignRow{",5", ".25", "0,50", "0.25", 2}, AlignRow{"-3", "1", "-3,", "1,", 2},
                    AlignRow{"-,5", "1", "-,5", "1,0", 2},
                    AlignRow{"1,5", "2.25", "1,50", "2.25", 2},
                    AlignRow{"5,", "1,25", "5,00", "1,25", 2}, AlignRow{"1,2,3", "4", "", "", 0},
                    AlignRow{"5", "1.2,3", "", "", 0}, AlignRow{",5,3", "1", "", "", 0},
                    AlignRow{"1..", "2,,", "", "", 0}));

struct CompareRow {
  const char* first;
  const char* second;
  // 1 when the first integer part is larger, 2 when the second is, 3 when they are equal.
  int code;
};
class CompareTable : public testing::TestWithParam<CompareRow> {};

TEST_P(CompareTable, ComparesTheIntegerParts) {
  const auto& row = GetParam();
  EXPECT_EQ(Module1::CompareNumbers(U(row.first), U(row.second)), row.code)
      << row.first << " against " << row.second;
}

// The longer integer part wins before any digit is read, so "007" beats "7" and "" loses to "0".
// At equal length the digit values decide, with other characters counting as 0: "-5" is read as 05
// against 12, and "a1" equals "01". Reading stops at the first separator, so "9,1,2" equals "9.9"
// and a second separator is no refusal here.
INSTANTIATE_TEST_SUITE_P(Examples, CompareTable,
                         testing::Values(CompareRow{"123", "45", 1}, CompareRow{"45", "123", 2},
                                         CompareRow{"123", "124", 2}, CompareRow{"4,", "10,", 2},
                                         CompareRow{"123455", "123456,", 2},
                                         CompareRow{"124,9", "124,1", 3},
                                         CompareRow{"12.5", "12,7", 3}, CompareRow{"007", "7", 1},
                                         CompareRow{",5", "0,9", 2}, CompareRow{"", "", 3},
                                         CompareRow{"", "0", 2}, CompareRow{"30,", "4", 1},
                                         CompareRow{"-5", "12", 2}, CompareRow{"a1", "01", 3},
                                         CompareRow{"9,1,2", "9.9", 3}));

TEST(CompareNumbers, TellsLongTextsApartByTheirLastDigit) {
  std::u16string a(100000, u'7'), b(100000, u'7');
  // Equal lengths and equal leading digits force the comparison to reach the last of 100000
  // places. The separators and fractions added below must not change the result.
  b.back() = u'8';
  EXPECT_EQ(Module1::CompareNumbers(a, b + u","), 2);
  EXPECT_EQ(Module1::CompareNumbers(b, a), 1);
  EXPECT_EQ(Module1::CompareNumbers(a + u",1", a + u".9"), 3);
}

// Every text pair over the sweep alphabet, against the literal steps.
TEST(NumberTextSweep, MatchesTheLiteralSteps) {
  const auto texts = arith_test::AllTexts(3);
  for (const auto& a : texts) {
    ASSERT_EQ(Module1::Normalize(a), reference::Normalize(a)) << A(a);
    for (const auto& b : texts) {
      // The reference reports through globals, so they are reset for each pair. The count then
      // belongs to this pair alone, and the marker texts would fail the comparison if the
      // reference accepted a pair without writing its aligned texts.
      reference::messages_shown = 0;
      reference::AlignedFirst = u"untouched";
      reference::AlignedSecond = u"untouched";
      const std::int32_t position = reference::AlignDecimals(a, b);
      const Module1::Alignment alignment = Module1::AlignDecimals(a, b);
      ASSERT_EQ(alignment.position, position) << A(a) << " | " << A(b);
      if (position != 0) {
        ASSERT_EQ(alignment.AlignedFirst, reference::AlignedFirst) << A(a) << " | " << A(b);
        ASSERT_EQ(alignment.AlignedSecond, reference::AlignedSecond) << A(a) << " | " << A(b);
      } else {
        // One message for each refused pair, even when both texts have two separators.
        ASSERT_EQ(reference::messages_shown, 1);
        ASSERT_TRUE(alignment.AlignedFirst.empty() && alignment.AlignedSecond.empty());
      }
      // Compared for refused pairs too, since the comparison has an answer for every pair.
      ASSERT_EQ(Module1::CompareNumbers(a, b), reference::CompareNumbers(a, b))
          << A(a) << " | " << A(b);
    }
  }
  const std::uint64_t seed = arith_test::Seed();
  // Puts the seed into any failure message, so that the same random texts can be run again.
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 rng(seed);
  for (int i = 0; i < 20000; ++i) {
    const auto a = arith_test::RandomText(rng, 12);
    ASSERT_EQ(Module1::Normalize(a), reference::Normalize(a)) << A(a);
  }
}

// The separator scan skips long runs in blocks: one or two separators at every place of a text
// longer than a few blocks, against the literal steps.
TEST(NumberTextSweep, SeparatorsAnywhereInLongTexts) {
  // Three steps of 32 characters and a rest of 4, so separators also fall into the tail behind the
  // last full step.
  constexpr std::size_t kLength = 100;
  const std::u16string digits(kLength, u'7');
  // i == kLength: no separator; j == i or j == kLength: one.
  for (std::size_t i = 0; i <= kLength; ++i) {
    for (std::size_t j = i; j <= kLength; ++j) {
      std::u16string text = digits;
      // The parity of j picks the first separator and that of i the second, which brings up all
      // four pairings of comma and point over the sweep.
      if (i < kLength) text[i] = j % 2 == 0 ? u',' : u'.';
      if (j > i && j < kLength) text[j] = i % 2 == 0 ? u'.' : u',';
      reference::messages_shown = 0;
      const std::int32_t position = reference::AlignDecimals(text, u"1,5");
      const Module1::Alignment alignment = Module1::AlignDecimals(text, u"1,5");
      ASSERT_EQ(alignment.position, position) << i << " " << j;
      if (position != 0) {
        // The position is counted in the second text, the fixed "1,5", so it only tells accepted
        // from refused. Whether the separator was found in the right place shows in this text.
        ASSERT_EQ(alignment.AlignedFirst, reference::AlignedFirst) << i << " " << j;
      }
      // With a separator at i only i digits count against 100, so the second is larger; without
      // one the two are equal.
      ASSERT_EQ(Module1::CompareNumbers(text, digits), reference::CompareNumbers(text, digits))
          << i << " " << j;
    }
  }
}

// The scan checks for a cancelled calculation between stretches of the text: separators on
// either side of a stretch's end and of the 32-character steps inside it, one or two of them.
TEST(NumberTextSweep, SeparatorsAroundTheScansStretches) {
  // Taken from the scan's own constant, so the places tested move along when it is changed. It
  // must be at least 34, or the unsigned subtraction below wraps around.
  const std::size_t stretch = magnitude::cutoffs::kTextCheckDigits;
  // Two whole stretches and a short third one of 40 characters: one step of 32 and 8 left over.
  const std::size_t length = 2 * stretch + 40;
  std::set<std::size_t> places = {0, 1, 31, 32, 33, length - 1};
  // 34 places on either side reach past a whole step of 32, both before and after the stretch's
  // end.
  for (std::size_t at = stretch - 34; at <= stretch + 34; ++at) places.insert(at);
  for (std::size_t at = 2 * stretch - 2; at <= 2 * stretch + 2; ++at) places.insert(at);
  places.insert(length);  // none
  for (const std::size_t first : places) {
    // A second place at or before the first writes nothing, so those rounds test a single
    // separator, or none when first is length.
    for (const std::size_t second : {first, stretch, stretch + 1, length - 1, length}) {
      std::u16string text(length, u'4');
      if (first < length) text[first] = u',';
      if (second > first && second < length) text[second] = u'.';
      const Module1::DecimalShape shape = Module1::ShapeOf(text);
      const bool two = first < length && second > first && second < length;
      ASSERT_EQ(shape.two_separators, two) << first << " " << second;
      if (!two) {
        ASSERT_EQ(shape.comma_appended, first >= length) << first;
        // The fraction length gives away where the scan found the separator: length - 1 for one at
        // the start, 0 for one at the very end. No separator also gives 0, which is why
        // comma_appended is checked as well.
        ASSERT_EQ(shape.fraction, first >= length ? 0 : length - first - 1) << first;
      }
    }
  }
}

}  // namespace
