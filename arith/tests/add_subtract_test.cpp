// AddNumbers and SubtractNumbers: the worked examples, the sign hand-offs, refusals, a sweep
// against the literal steps and long operands.
#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <string>
#include <string_view>

#include "arith/magnitude/cutoffs.h"
#include "arith/module1.h"
#include "arith/tests/reference.h"
#include "arith/tests/text_helpers.h"

namespace {

using arith_test::A;
using arith_test::U;
using Module1::Outcome;

struct Row {
  const char* first;
  const char* second;
  const char* expected;
};

class AddTable : public testing::TestWithParam<Row> {};
TEST_P(AddTable, Sums) {
  const auto& row = GetParam();
  const Module1::Result result = Module1::AddNumbers(U(row.first), U(row.second));
  EXPECT_EQ(A(result.text), row.expected) << row.first << " + " << row.second;
  EXPECT_TRUE(result.accepted());
  EXPECT_EQ(Module1::bytes::AddNumbers(row.first, row.second).text, row.expected)
      << row.first << " + " << row.second << " in bytes";
}
INSTANTIATE_TEST_SUITE_P(
    Examples, AddTable,
    testing::Values(Row{"2", "3", "5,"}, Row{"9", "1", "10,"}, Row{"99,99", "0,01", "100,"},
                    Row{"0,1", "0,2", "0,3"}, Row{"1,5", "2.5", "4,"}, Row{"1.5", "2,5", "4."},
                    Row{"1.5", "2", "3.5"}, Row{"2", "1.5", "3,5"}, Row{"-2", "-3", "-5,"},
                    Row{"-5", "3", "-2,"}, Row{"5", "-3", "2,"}, Row{"123", "-123", "0,"},
                    Row{"12,5", "-12,75", "-0,25"}, Row{"", "", "0,"}, Row{"abc", "1", "1,"},
                    Row{"-0", "-0", "-0,"}, Row{"+5", "1", "6,"}, Row{"--5", "1", "6,"},
                    Row{"999999999999999999", "1", "1000000000000000000,"}, Row{"-", "-", "-0,"},
                    Row{"--5", "-1", "--4,"}));

class SubtractTable : public testing::TestWithParam<Row> {};
TEST_P(SubtractTable, Differences) {
  const auto& row = GetParam();
  const Module1::Result result = Module1::SubtractNumbers(U(row.first), U(row.second));
  EXPECT_EQ(A(result.text), row.expected) << row.first << " - " << row.second;
  EXPECT_TRUE(result.accepted());
  EXPECT_EQ(Module1::bytes::SubtractNumbers(row.first, row.second).text, row.expected)
      << row.first << " - " << row.second << " in bytes";
}
INSTANTIATE_TEST_SUITE_P(
    Examples, SubtractTable,
    testing::Values(Row{"19", "12", "7,"}, Row{"12", "19", "-7,"}, Row{"5", "12", "-7,"},
                    Row{"5", "5", "0,"}, Row{"100", "1", "99,"}, Row{"1", "100", "-99,"},
                    Row{"10", "0,01", "9,99"}, Row{"0,12", "0,19", "-0,07"},
                    Row{"1,50", "1,50", "0,"}, Row{"-5", "-3", "-2,"}, Row{"-3", "-5", "2,"},
                    Row{"-2", "3", "-5,"}, Row{"2", "-3", "5,"}, Row{"1,5", "2.5", "-1."},
                    Row{"-1.5", "2,5", "-4."}, Row{"-0", "0", "-0,"},
                    Row{"1000000000000", "0,000000001", "999999999999,999999999"},
                    // A second "-" is read as a sign again after a hand-off.
                    Row{"--5", "1", "--4,"}, Row{"-1", "--5", "4,"}));

TEST(AddSubtract, RefuseTwoSeparatorsInEitherOperand) {
  for (const char* bad : {"1,2,3", "1.2,3", ",5,3", "-1..", "--,,"}) {
    for (auto operation : {Module1::AddNumbers, Module1::SubtractNumbers}) {
      for (const bool bad_first : {true, false}) {
        const Module1::Result result =
            bad_first ? operation(U(bad), u"4") : operation(u"-4", U(bad));
        EXPECT_EQ(result.outcome, Outcome::kTwoSeparators) << bad;
        EXPECT_TRUE(result.text.empty()) << bad;
      }
    }
  }
}

void ExpectSameAsReference(const std::u16string& a, const std::u16string& b) {
  reference::messages_shown = 0;
  const std::u16string sum = reference::AddNumbers(a, b);
  const bool sum_refused = reference::messages_shown == 1;
  reference::messages_shown = 0;
  const std::u16string difference = reference::SubtractNumbers(a, b);
  const bool difference_refused = reference::messages_shown == 1;
  const Module1::Result fast_sum = Module1::AddNumbers(a, b);
  const Module1::Result fast_difference = Module1::SubtractNumbers(a, b);
  ASSERT_EQ(A(fast_sum.text), A(sum)) << A(a) << " + " << A(b);
  ASSERT_EQ(fast_sum.outcome == Outcome::kTwoSeparators, sum_refused) << A(a) << " + " << A(b);
  ASSERT_EQ(A(fast_difference.text), A(difference)) << A(a) << " - " << A(b);
  ASSERT_EQ(fast_difference.outcome == Outcome::kTwoSeparators, difference_refused)
      << A(a) << " - " << A(b);
  // The same texts as bytes give the same texts in bytes.
  const Module1::ByteResult byte_sum = Module1::bytes::AddNumbers(A(a), A(b));
  const Module1::ByteResult byte_difference = Module1::bytes::SubtractNumbers(A(a), A(b));
  ASSERT_EQ(byte_sum.text, A(sum)) << A(a) << " + " << A(b) << " in bytes";
  ASSERT_EQ(byte_sum.outcome, fast_sum.outcome) << A(a) << " + " << A(b) << " in bytes";
  ASSERT_EQ(byte_difference.text, A(difference)) << A(a) << " - " << A(b) << " in bytes";
  ASSERT_EQ(byte_difference.outcome, fast_difference.outcome)
      << A(a) << " - " << A(b) << " in bytes";
}

TEST(AddSubtractSweep, AllShortPairsMatchTheLiteralSteps) {
  const auto texts = arith_test::AllTexts(3);
  for (const auto& a : texts) {
    for (const auto& b : texts) {
      ASSERT_NO_FATAL_FAILURE(ExpectSameAsReference(a, b));
    }
  }
}

TEST(AddSubtractSweep, RandomPairsMatchTheLiteralSteps) {
  const std::uint64_t seed = arith_test::Seed();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 rng(seed);
  for (int i = 0; i < 100000; ++i) {
    ASSERT_NO_FATAL_FAILURE(
        ExpectSameAsReference(arith_test::RandomText(rng, 7), arith_test::RandomText(rng, 7)));
  }
  // Longer texts of digits and a separator, where carries travel far.
  std::uniform_int_distribution<int> digit(0, 9), length(0, 300), coin(0, 3);
  for (int i = 0; i < 3000; ++i) {
    auto make = [&] {
      std::u16string text;
      if (coin(rng) == 0) text += u'-';
      const int n = length(rng);
      // Runs of nines and zeros carry and borrow across whole blocks of columns.
      const int run = coin(rng);
      for (int k = 0; k < n; ++k) {
        const bool in_run = run != 0 && k > n / 4;
        text += static_cast<char16_t>(u'0' + (in_run ? (run == 1 ? 0 : 9) : digit(rng)));
      }
      if (coin(rng) != 0) {
        std::uniform_int_distribution<std::size_t> at(text.empty() ? 0 : 1, text.size());
        text.insert(at(rng), 1, u',');
      }
      return text;
    };
    ASSERT_NO_FATAL_FAILURE(ExpectSameAsReference(make(), make()));
  }
}

// Carries and borrows that run through whole blocks of columns, and across the separator.
TEST(AddSubtract, CarriesAndBorrowsThroughLongRunsMatchTheLiteralSteps) {
  for (const std::size_t n : {1u, 63u, 64u, 65u, 128u, 129u, 700u}) {
    const std::u16string nines(n, u'9'), zeros(n, u'0');
    const std::u16string texts[] = {nines,
                                    u"1",
                                    u"1" + zeros,
                                    nines + u",9",
                                    u"0,1",
                                    u"0," + zeros + u"1",
                                    u"-" + nines,
                                    u"-1" + zeros,
                                    u"1" + zeros + u"." + nines,
                                    zeros + u"1",
                                    nines + u"8" + nines};
    for (const auto& a : texts) {
      for (const auto& b : texts) ASSERT_NO_FATAL_FAILURE(ExpectSameAsReference(a, b));
    }
  }
}

// Operands that agree on a long run of columns from the left: a difference skips them and a
// sum stops following its run of 9 columns after a few blocks. Runs around those lengths, the
// separator inside the run or after it, characters of equal value that differ ("a" and "0").
TEST(AddSubtract, LongCommonLeadsMatchTheLiteralSteps) {
  // Joined by append: g++ 12 warns falsely on chains of operator+ with a literal in front.
  auto cat = [](std::initializer_list<std::u16string_view> parts) {
    std::u16string text;
    for (const std::u16string_view part : parts) text.append(part);
    return text;
  };
  const std::size_t follow = magnitude::cutoffs::kCarryFollowDigits;
  for (const std::size_t n : std::set<std::size_t>{0, 1, 63, 64, 65, follow - 1, follow, follow + 1,
                                                   follow + 2, 2 * follow + 8}) {
    std::u16string lead;
    for (std::size_t k = 0; k < n; ++k) lead += static_cast<char16_t>(u'0' + (k * 7 + 3) % 10);
    const std::u16string nines(n, u'9'), zeros(n, u'0');
    std::u16string zero_valued = zeros;
    if (n > 2) zero_valued[n / 2] = u'a';
    const std::u16string pairs[][2] = {
        {cat({lead, u"5"}), cat({lead, u"3"})},
        {cat({lead, u"3"}), cat({lead, u"5"})},
        {lead, lead},
        {cat({lead, u",25"}), cat({lead, u",5"})},
        {cat({u"1,", lead, u"7"}), cat({u"1,", lead, u"2"})},
        {cat({u"1,", lead}), cat({u"1,", lead})},
        {cat({u"-", lead, u"4"}), cat({lead, u"4"})},
        {nines, u"1"},
        {cat({nines, u",5"}), u"0,5"},
        {cat({u"4", nines}), u"5"},
        {cat({nines, u"4"}), u"5"},
        {cat({u"7", zero_valued, u"1"}), cat({u"7", zeros, u"1"})},
        {cat({u"1", zeros}), u"1"},
        {cat({u"8", nines}), u"-1"},
    };
    for (const auto& pair : pairs) {
      ASSERT_NO_FATAL_FAILURE(ExpectSameAsReference(pair[0], pair[1]));
      ASSERT_NO_FATAL_FAILURE(ExpectSameAsReference(pair[1], pair[0]));
    }
  }
}

// Texts of bytes: a byte that is not ASCII counts as the unit of the same value does, a
// character worth 0, also inside the blocks of columns the byte loop takes sixteen at a time.
TEST(AddSubtract, BytesThatAreNotAsciiCountAsZeroValuedCharacters) {
  const std::uint64_t seed = arith_test::Seed();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 rng(seed);
  const std::string alphabet = std::string("0123456789\x80\xC3\xFF /:a") + '\0';
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1), length(0, 400);
  for (int i = 0; i < 400; ++i) {
    auto make = [&] {
      std::string text(length(rng), '0');
      for (char& c : text) c = alphabet[pick(rng)];
      if (!text.empty() && i % 3 == 0) text[text.size() / 2] = ',';
      return text;
    };
    const std::string a = make(), b = make();
    auto wide = [](const std::string& bytes) {
      std::u16string units;
      for (const char c : bytes) units += static_cast<char16_t>(static_cast<unsigned char>(c));
      return units;
    };
    EXPECT_EQ(Module1::bytes::AddNumbers(a, b).text, A(Module1::AddNumbers(wide(a), wide(b)).text));
    EXPECT_EQ(Module1::bytes::SubtractNumbers(a, b).text,
              A(Module1::SubtractNumbers(wide(a), wide(b)).text));
  }
}

// Leading "-" beyond the first are read as signs again when a magnitude is handed on, until
// the alignment pads that operand with zeros in front.
TEST(AddSubtract, ManyLeadingSignsMatchTheLiteralStepsAndStayLinear) {
  for (int signs = 0; signs <= 7; ++signs) {
    for (int other = 0; other <= 3; ++other) {
      const std::u16string a = std::u16string(static_cast<std::size_t>(signs), u'-') + u"5";
      const std::u16string b = std::u16string(static_cast<std::size_t>(other), u'-') + u"1,5";
      ASSERT_NO_FATAL_FAILURE(ExpectSameAsReference(a, b));
      ASSERT_NO_FATAL_FAILURE(ExpectSameAsReference(b, a));
    }
  }
  const std::u16string many = std::u16string(1'000'000, u'-') + u"5";
  // From two "-" on, the literal steps give the same texts whatever the count.
  EXPECT_EQ(A(Module1::AddNumbers(many, u"1").text), "6,");
  EXPECT_EQ(A(Module1::SubtractNumbers(u"1", many).text), "-4,");
  EXPECT_EQ(A(Module1::AddNumbers(many, many).text), "0,");
  EXPECT_EQ(A(Module1::SubtractNumbers(many, many).text), "0,");
}

}  // namespace
