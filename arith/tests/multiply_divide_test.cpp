// MultiplyNumbers and DivideNumbers: the worked examples, refusals, a sweep of short texts
// against the literal long multiplication, long operands against GMP, and the limits.
#include <gmpxx.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "arith/magnitude/work.h"
#include "arith/module1.h"
#include "arith/tests/reference.h"
#include "arith/tests/text_helpers.h"

namespace {

using arith_test::A;
using arith_test::U;
using Module1::Outcome;

struct MultiplyRow {
  const char* first;
  const char* second;
  const char* expected;
};
class MultiplyTable : public testing::TestWithParam<MultiplyRow> {};
TEST_P(MultiplyTable, Multiplies) {
  const auto& row = GetParam();
  const Module1::Result result = Module1::MultiplyNumbers(U(row.first), U(row.second));
  EXPECT_EQ(A(result.text), row.expected) << row.first << " * " << row.second;
  EXPECT_TRUE(result.accepted());
  EXPECT_EQ(Module1::bytes::MultiplyNumbers(row.first, row.second).text, row.expected)
      << row.first << " * " << row.second << " in bytes";
}
INSTANTIATE_TEST_SUITE_P(
    Examples, MultiplyTable,
    testing::Values(
        MultiplyRow{"12", "3", "36,"}, MultiplyRow{"12", "-3,5", "-42,"},
        MultiplyRow{"-12", "-3.5", "42."}, MultiplyRow{"0,5", "0,5", "0,25"},
        MultiplyRow{"0,1", "0,5", "0,05"}, MultiplyRow{"0,01", "0,5", "0,005"},
        MultiplyRow{"0,002", "0,003", "0,000006"}, MultiplyRow{"1,25", "4", "5,"},
        MultiplyRow{"2", "1.5", "3."}, MultiplyRow{"1,5", "2.5", "3.75"},
        MultiplyRow{"3.", "10", "30,"}, MultiplyRow{"99", "99", "9801,"},
        MultiplyRow{"123456789", "987654321", "121932631112635269,"}, MultiplyRow{"", "", "0"},
        MultiplyRow{"5", "", "0,"}, MultiplyRow{"-5", "0", "-0,"}, MultiplyRow{"abc", "5", "0,"},
        MultiplyRow{"007", "3", "21,"}, MultiplyRow{"-0,5", "0,5", "-0,25"},
        MultiplyRow{"-0,01", "5", "-0,05"}, MultiplyRow{"-2,5", "4", "-10,"},
        // An empty first digit string runs no row: the bare "0", or its separator placed.
        MultiplyRow{",", "5", "0"}, MultiplyRow{"-", "5", "-0"}, MultiplyRow{",", "1.5", "0."},
        MultiplyRow{"1.5", "2,", "3,"},
        MultiplyRow{"999999999999999999999", "999999999999999999999",
                    "999999999999999999998000000000000000000001,"}));

struct DivideRow {
  const char* dividend;
  const char* divisor;
  int precision;
  const char* expected;
};
class DivideTable : public testing::TestWithParam<DivideRow> {};
TEST_P(DivideTable, Divides) {
  const auto& row = GetParam();
  const Module1::Result result =
      Module1::DivideNumbers(U(row.dividend), U(row.divisor), row.precision);
  EXPECT_EQ(A(result.text), row.expected)
      << row.dividend << " / " << row.divisor << " to " << row.precision;
  EXPECT_TRUE(result.accepted());
  EXPECT_EQ(Module1::bytes::DivideNumbers(row.dividend, row.divisor, row.precision).text,
            row.expected)
      << row.dividend << " / " << row.divisor << " to " << row.precision << " in bytes";
}
INSTANTIATE_TEST_SUITE_P(
    Examples, DivideTable,
    testing::Values(
        DivideRow{"1", "3", 5, "0,33333"}, DivideRow{"2", "3", 5, "0,66667"},
        DivideRow{"2", "3", 2, "0,67"}, DivideRow{"3", "7", 5, "0,42857"},
        DivideRow{"22", "7", 5, "3,14286"}, DivideRow{"10", "4", 5, "2,5"},
        DivideRow{"1", "4", 5, "0,25"}, DivideRow{"1", "4", 1, "0,3"},
        DivideRow{"1", "8", 3, "0,125"}, DivideRow{"1", "8", 2, "0,13"},
        DivideRow{"6", "3", 5, "2,"}, DivideRow{"-6", "3", 5, "-2,"},
        DivideRow{"6", "-3", 5, "-2,"}, DivideRow{"-6", "-3", 5, "2,"},
        DivideRow{"-2", "3", 2, "-0,67"}, DivideRow{"7,5", "2,5", 5, "3,"},
        DivideRow{"1,5", "0.5", 5, "3."}, DivideRow{"1.5", "0,5", 5, "3,"},
        DivideRow{"0", "7", 5, "0,"}, DivideRow{"7", "2", -1, "3,"},
        DivideRow{"100", "8", 2, "12,5"}, DivideRow{"3", "29", 2, "0,1"},
        // Rounding carries, precision 0 rounds to a whole number, the numbers are divided.
        DivideRow{"999", "1000", 2, "1,"}, DivideRow{"19", "20", 1, "1,"},
        DivideRow{"7", "3", 0, "2,"}, DivideRow{"7", "2", 0, "4,"}, DivideRow{"1,5", "3", 5, "0,5"},
        DivideRow{"0,5", "1", 5, "0,5"}, DivideRow{"0,05", "0,5", 3, "0,1"},
        DivideRow{"5", "0,025", 1, "200,"}, DivideRow{"-1", "3", -5, "-0,"},
        DivideRow{"-0", "5", 2, "-0,"}, DivideRow{"a5", "5", 2, "1,"},
        DivideRow{"9,99", "1", 1, "10,"},
        DivideRow{"1", "3", 40, "0,3333333333333333333333333333333333333333"}));

TEST(MultiplyDivide, RefuseTwoSeparatorsBeforeAZeroDivisor) {
  for (const char* bad : {"1,2,3", "1.2.3", ",5,", "-1,,"}) {
    const Module1::Result products[] = {Module1::MultiplyNumbers(U(bad), u"4"),
                                        Module1::MultiplyNumbers(u"4", U(bad))};
    const Module1::Result quotients[] = {Module1::DivideNumbers(U(bad), u"4", 5),
                                         Module1::DivideNumbers(u"4", U(bad), 5),
                                         Module1::DivideNumbers(U(bad), u"0", 5)};
    for (const auto& result : products) {
      EXPECT_EQ(result.outcome, Outcome::kTwoSeparators) << bad;
      EXPECT_TRUE(result.text.empty());
    }
    for (const auto& result : quotients) {
      EXPECT_EQ(result.outcome, Outcome::kTwoSeparators) << bad;
      EXPECT_TRUE(result.text.empty());
    }
  }
}

TEST(Divide, RefusesAZeroDivisor) {
  for (const char* zero : {"", "0", "-0", "0,000", ".", "-", "a,b", "--"}) {
    for (const char* dividend : {"1", "0", ""}) {
      const Module1::Result result = Module1::DivideNumbers(U(dividend), U(zero), 5);
      EXPECT_EQ(result.outcome, Outcome::kZeroDivisor) << dividend << " / " << zero;
      EXPECT_TRUE(result.text.empty());
    }
  }
}

TEST(MultiplySweep, ShortTextsMatchTheLiteralLongMultiplication) {
  const auto texts = arith_test::AllTexts(3);
  auto check = [](const std::u16string& a, const std::u16string& b) {
    reference::messages_shown = 0;
    const std::u16string expected = reference::MultiplyNumbers(a, b);
    const Module1::Result result = Module1::MultiplyNumbers(a, b);
    ASSERT_EQ(A(result.text), A(expected)) << A(a) << " * " << A(b);
    ASSERT_EQ(result.outcome == Outcome::kTwoSeparators, reference::messages_shown == 1)
        << A(a) << " * " << A(b);
    const Module1::ByteResult bytes = Module1::bytes::MultiplyNumbers(A(a), A(b));
    ASSERT_EQ(bytes.text, A(expected)) << A(a) << " * " << A(b) << " in bytes";
    ASSERT_EQ(bytes.outcome, result.outcome) << A(a) << " * " << A(b) << " in bytes";
    // And the quotient, the same in both kinds of text.
    const Module1::Result quotient = Module1::DivideNumbers(a, b, 3);
    const Module1::ByteResult byte_quotient = Module1::bytes::DivideNumbers(A(a), A(b), 3);
    ASSERT_EQ(byte_quotient.text, A(quotient.text)) << A(a) << " / " << A(b) << " in bytes";
    ASSERT_EQ(byte_quotient.outcome, quotient.outcome) << A(a) << " / " << A(b) << " in bytes";
  };
  for (const auto& a : texts) {
    for (const auto& b : texts) ASSERT_NO_FATAL_FAILURE(check(a, b));
  }
  const std::uint64_t seed = arith_test::Seed();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 rng(seed);
  for (int i = 0; i < 20000; ++i) {
    ASSERT_NO_FATAL_FAILURE(check(arith_test::RandomText(rng, 7), arith_test::RandomText(rng, 7)));
  }
}

// A random operand of digits only: sign, integer part, separator and fraction, each optional.
struct Operand {
  std::string text;
  std::string digits;  // integer part followed by fraction part
  long fraction = 0;
  bool negative = false;
  char separator = 0;
};

Operand RandomOperand(std::mt19937_64& rng, std::size_t max_digits) {
  std::uniform_int_distribution<std::size_t> length(0, max_digits);
  std::uniform_int_distribution<int> digit(0, 9), coin(0, 3);
  Operand operand;
  operand.negative = coin(rng) == 0;
  auto digits = [&](std::size_t n) {
    std::string s;
    const bool nines = coin(rng) == 0;
    const bool zeros_first = coin(rng) == 0;
    for (std::size_t i = 0; i < n; ++i) {
      s += static_cast<char>('0' + (nines ? 9 : (zeros_first && i < n / 2) ? 0 : digit(rng)));
    }
    return s;
  };
  const std::string integer = digits(length(rng));
  std::string fraction;
  if (coin(rng) != 0) {
    operand.separator = coin(rng) < 2 ? ',' : '.';
    fraction = digits(length(rng) / 4);
  }
  operand.text = (operand.negative ? "-" : "") + integer;
  if (operand.separator != 0) operand.text += operand.separator + fraction;
  operand.digits = integer + fraction;
  operand.fraction = static_cast<long>(fraction.size());
  return operand;
}

mpz_class Value(const std::string& digits) {
  return digits.empty() ? mpz_class(0) : mpz_class(digits, 10);
}

mpz_class PowerOfTen(long exponent) {
  mpz_class power;
  mpz_ui_pow_ui(power.get_mpz_t(), 10, static_cast<unsigned long>(exponent));
  return power;
}

// The text rules written out once more: digits of `value` with the separator `fraction`
// digits from the end, the sign, then the literal normal form.
std::string Expected(const mpz_class& value, long fraction, char separator, bool negative) {
  std::string digits = value.get_str();
  std::string text;
  if (fraction == 0) {
    text = digits + separator;
  } else if (static_cast<long>(digits.size()) >= fraction) {
    const std::size_t whole = digits.size() - static_cast<std::size_t>(fraction);
    text = digits.substr(0, whole) + separator + digits.substr(whole);
  } else {
    text =
        separator + std::string(static_cast<std::size_t>(fraction) - digits.size(), '0') + digits;
  }
  if (negative) text = "-" + text;
  return A(reference::Normalize(U(text)));
}

TEST(MultiplyDivideAgainstGmp, LongOperands) {
  const std::uint64_t seed = arith_test::Seed();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<int> precision(-3, 60);
  for (int i = 0; i < 300; ++i) {
    const std::size_t size = i < 250 ? 60 : 3000;
    const Operand a = RandomOperand(rng, size);
    const Operand b = RandomOperand(rng, size);
    const bool negative = a.negative != b.negative;
    {
      const Module1::Result product = Module1::MultiplyNumbers(U(a.text), U(b.text));
      ASSERT_TRUE(product.accepted());
      const char separator = b.separator ? b.separator : a.separator ? a.separator : ',';
      const long fraction = a.fraction + b.fraction;
      std::string expected = Expected(Value(a.digits) * Value(b.digits), fraction,
                                      fraction == 0 ? ',' : separator, negative);
      if (a.digits.empty() && fraction == 0) expected = negative ? "-0" : "0";
      ASSERT_EQ(A(product.text), expected) << a.text << " * " << b.text;
      ASSERT_EQ(Module1::bytes::MultiplyNumbers(a.text, b.text).text, expected)
          << a.text << " * " << b.text << " in bytes";
    }
    const mpz_class n = Value(a.digits), m = Value(b.digits);
    const int p = precision(rng);
    const Module1::Result quotient = Module1::DivideNumbers(U(a.text), U(b.text), p);
    const Module1::ByteResult byte_quotient = Module1::bytes::DivideNumbers(a.text, b.text, p);
    ASSERT_EQ(byte_quotient.outcome, quotient.outcome) << a.text << " / " << b.text;
    ASSERT_EQ(byte_quotient.text, A(quotient.text)) << a.text << " / " << b.text << " in bytes";
    if (m == 0) {
      ASSERT_EQ(quotient.outcome, Outcome::kZeroDivisor);
      continue;
    }
    // (n / 10^fa) / (m / 10^fb), scaled by 10^p, rounded half up (or cut for p < 0).
    const long kept = p < 0 ? 0 : p;
    const mpz_class numerator = n * PowerOfTen(b.fraction + kept);
    const mpz_class denominator = m * PowerOfTen(a.fraction);
    mpz_class q = numerator / denominator;
    const mpz_class r = numerator - q * denominator;
    if (p >= 0 && 2 * r >= denominator) q += 1;
    ASSERT_TRUE(quotient.accepted());
    ASSERT_EQ(A(quotient.text), Expected(q, kept, b.separator ? b.separator : ',', negative))
        << a.text << " / " << b.text << " to " << p;
  }
}

TEST(DivideLimits, HugePrecision) {
  const Module1::Result exact = Module1::DivideNumbers(u"1", u"4", 2147483647);
  EXPECT_EQ(A(exact.text), "0,25");
  const Module1::Result exact_long = Module1::DivideNumbers(u"-1", u"0,00064", 2147483647);
  EXPECT_EQ(A(exact_long.text), "-1562,5");

  const Module1::Result endless = Module1::DivideNumbers(u"1", u"3", 2147483647);
  EXPECT_EQ(endless.outcome, Outcome::kTooLong);
  EXPECT_TRUE(endless.text.empty());

  const mpz_class expected = (PowerOfTen(50) + 3) / 7;  // 10^30 · 10^20 / 7, rounded half up
  const Module1::Result long_quotient =
      Module1::DivideNumbers(u"1000000000000000000000000000000", u"7", 20);
  EXPECT_EQ(A(long_quotient.text), Expected(expected, 20, ',', false));
}

// An exact quotient 1 / (M·10^fa) has as many fraction digits as M·10^fa has factors 2 or 5
// (whichever are more); the division proves exactness within 4·(dM + fa) + 1 digits. A divisor
// that is a power of 2 needs the most digits for its length: each row is checked at its exact
// length, one digit below, around four times the bound (where the try at the bound starts) and
// at the largest precision, where only the exact quotient fits.
TEST(DivideLimits, ExactQuotientsAtTheirBound) {
  struct Row {
    mpz_class divisor;
    long dividend_fraction;  // the dividend is 10^-fa
  };
  auto power = [](unsigned long base, unsigned long exponent) {
    mpz_class p;
    mpz_ui_pow_ui(p.get_mpz_t(), base, exponent);
    return p;
  };
  const Row rows[] = {{power(2, 103), 0},
                      {power(2, 103), 100},
                      {power(5, 47), 0},
                      {mpz_class(512), 0},
                      {power(2, 10) * power(5, 3), 2},
                      {3 * power(2, 103), 0},
                      {mpz_class(7), 1}};
  for (const Row& row : rows) {
    const std::string divisor = row.divisor.get_str();
    const std::string dividend =
        row.dividend_fraction == 0
            ? "1"
            : "0," + std::string(static_cast<std::size_t>(row.dividend_fraction - 1), '0') + "1";
    const mpz_class denominator = row.divisor * PowerOfTen(row.dividend_fraction);
    // Fraction digits of the exact quotient, or -1 when it has none.
    mpz_class rest = denominator;
    long twos = 0, fives = 0;
    while (rest % 2 == 0) rest /= 2, ++twos;
    while (rest % 5 == 0) rest /= 5, ++fives;
    const long exact_digits = rest == 1 ? std::max(twos, fives) : -1;
    const long bound = 4 * (static_cast<long>(divisor.size()) + row.dividend_fraction) + 1;
    std::vector<long> precisions = {4 * bound - 1, 4 * bound, 4 * bound + 1, bound, bound + 1};
    if (exact_digits > 0) precisions.insert(precisions.end(), {exact_digits - 1, exact_digits});
    for (const long p : precisions) {
      const mpz_class scaled = PowerOfTen(p);
      mpz_class q = scaled / denominator;
      if (2 * (scaled - q * denominator) >= denominator) q += 1;
      const Module1::Result result =
          Module1::DivideNumbers(U(dividend), U(divisor), static_cast<std::int32_t>(p));
      ASSERT_EQ(A(result.text), Expected(q, p, ',', false))
          << dividend << " / " << divisor << " to " << p;
    }
    const Module1::Result widest = Module1::DivideNumbers(U(dividend), U(divisor), 2147483647);
    if (exact_digits < 0) {
      EXPECT_EQ(widest.outcome, Outcome::kTooLong) << dividend << " / " << divisor;
    } else {
      EXPECT_EQ(A(widest.text),
                Expected(PowerOfTen(exact_digits) / denominator, exact_digits, ',', false))
          << dividend << " / " << divisor;
    }
  }
}

// The length the refusal is judged by, at the limit, where the division itself would write
// 4 GB: a row at kMaxTextLength fits, one character more is refused without dividing.
struct LengthRow {
  const char* dividend;
  std::u16string divisor;
  int precision;
  std::uint64_t length;
};
TEST(DivideLimits, QuotientLengthAtTheLimit) {
  using namespace std::string_literals;
  const LengthRow rows[] = {
      {"1", u"3", 2147483645, 2147483647},      // "0," then the digits
      {"1", u"3", 2147483646, 2147483648},      // one more
      {"-1", u"3", 2147483644, 2147483647},     // the sign
      {"10", u"3", 2147483645, 2147483647},     // 3,33..: N < M read as equally long
      {"40", u"3", 2147483644, 2147483647},     // 13,33..: two whole digits
      {"9", u"10", 2147483645, 2147483647},     // 0,9
      {"10", u"10", 2147483645, 2147483647},    // 1,
      {"3", u"3", 2147483645, 2147483647},      // 1,: equal digits
      {"30", u"3", 2147483644, 2147483647},     // 10,
      {"29,9", u"3", 2147483645, 2147483647},   // 9,966..: fraction of the dividend
      {"1", u"0,3", 2147483645, 2147483647},    // 3,33..: fraction of the divisor
      {"0,001", u"7", 2147483645, 2147483647},  // 0,000142..
      {"1000", u"0,0001", -1, 9},               // 10000000,
      {"7", u"2", 0, 3},                        // 4,: 3,5 rounds up (no new digit here)
      {"9,6", u"1", 0, 3},                      // 10,: a carry adds a digit
      {"", u"7", 2147483647, 2},                // 0,: no dividend
      // A fuzz finding: NULs count as zeros, 3·10^11, and the quotient fits exactly.
      {"1", u"3"s + std::u16string(11, u'\0'), 2147483645, 2147483647},
  };
  for (const LengthRow& row : rows) {
    EXPECT_EQ(Module1::QuotientLength(U(row.dividend), row.divisor, row.precision), row.length)
        << row.dividend << " / " << A(row.divisor) << " to " << row.precision;
    if (row.length > 2147483647) {
      EXPECT_EQ(Module1::DivideNumbers(U(row.dividend), row.divisor, row.precision).outcome,
                Outcome::kTooLong)
          << row.dividend << " / " << A(row.divisor) << " to " << row.precision;
    }
  }
  EXPECT_EQ(Module1::QuotientLength(u"1", u"0", 5), 0u);
  EXPECT_EQ(Module1::QuotientLength(u"1,2,3", u"4", 5), 0u);
}

// The length is that of the text the division writes: equal where the normal form dropped no
// fraction zero, longer only by the zeros it dropped (or a precision-0 carry that did not come).
TEST(DivideLimits, QuotientLengthMatchesTheText) {
  const std::uint64_t seed = arith_test::Seed();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<int> precision(-2, 12);
  for (int i = 0; i < 20000; ++i) {
    const std::u16string a = arith_test::RandomText(rng, 7);
    const std::u16string b = arith_test::RandomText(rng, 7);
    const int p = precision(rng);
    const Module1::Result result = Module1::DivideNumbers(a, b, p);
    const std::uint64_t length = Module1::QuotientLength(a, b, p);
    if (!result.accepted()) {
      ASSERT_EQ(length, 0u) << A(a) << " / " << A(b);
      continue;
    }
    const std::size_t separator = result.text.find_first_of(u",.");
    ASSERT_NE(separator, std::u16string::npos) << A(result.text);
    const std::size_t fraction = result.text.size() - separator - 1;
    const bool all_digits = p <= 0 || fraction == static_cast<std::size_t>(p);
    const std::uint64_t written = result.text.size() + (p == 0 ? 1 : 0);
    if (all_digits && p != 0) {
      ASSERT_EQ(length, written) << A(a) << " / " << A(b) << " to " << p;
    } else {
      ASSERT_GE(length, result.text.size()) << A(a) << " / " << A(b) << " to " << p;
      ASSERT_LE(length, written + static_cast<std::uint64_t>(p > 0 ? p : 0))
          << A(a) << " / " << A(b) << " to " << p;
    }
  }
}

// A cancelled calculation is no refusal: Cancelled passes the out-of-memory guard of every
// operation untouched and reaches the caller, whichever kernel's checkpoint threw it.
TEST(Cancelling, PassesTheGuardsToTheCaller) {
  const std::u16string a = U(std::string(600'000, '7') + ",25");
  const std::u16string b = U("3" + std::string(400'000, '1'));
  magnitude::Work work;
  work.Cancel();
  const magnitude::WorkScope scope(&work);
  EXPECT_THROW(Module1::AddNumbers(a, b), magnitude::Cancelled);
  EXPECT_THROW(Module1::SubtractNumbers(a, a), magnitude::Cancelled);
  EXPECT_THROW(Module1::MultiplyNumbers(a, b), magnitude::Cancelled);
  EXPECT_THROW(Module1::DivideNumbers(a, b, 10), magnitude::Cancelled);
  EXPECT_THROW(Module1::DivideNumbers(u"1", u"7", 1'000'000), magnitude::Cancelled);
}

// A calculation that runs out of memory is reported, not thrown. The child process gets a
// small address space; the sanitizers' own reservations do not fit in one, so they skip it.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
TEST(DivideLimits, DISABLED_RunningOutOfMemoryIsReported) {}
#else
[[noreturn]] void DivideInASmallAddressSpace() {
  rlimit limit{};
  limit.rlim_cur = limit.rlim_max = 256u << 20;
  setrlimit(RLIMIT_AS, &limit);
  const Module1::Result result = Module1::DivideNumbers(u"1", u"3", 1'000'000'000);
  std::_Exit(result.outcome == Outcome::kOutOfMemory && result.text.empty() ? 0 : 1);
}

TEST(DivideLimits, RunningOutOfMemoryIsReported) {
  EXPECT_EXIT(DivideInASmallAddressSpace(), testing::ExitedWithCode(0), "");
}
#endif

}  // namespace
