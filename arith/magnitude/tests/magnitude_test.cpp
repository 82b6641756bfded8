// The public operations of magnitude.h against GMP and against known answers.
#include "arith/magnitude/magnitude.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arith/magnitude/cutoffs.h"
#include "arith/magnitude/kernels.h"
#include "arith/magnitude/tests/oracle.h"

namespace magnitude {
namespace {

using testing::Mpz;
using testing::Narrow;
using testing::Operands;
using testing::OracleDigits;
using testing::TestSeed;
using testing::Wide;

struct DigitsCase {
  const char* name;
  std::u16string_view text;
  std::size_t zeros;
  Natural limbs;
};

class FromDigitsTest : public ::testing::TestWithParam<DigitsCase> {};

TEST_P(FromDigitsTest, GivesLimbs) {
  const DigitsCase& c = GetParam();
  EXPECT_EQ(FromDigits(c.text, c.zeros), c.limbs);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FromDigitsTest,
    ::testing::Values(DigitsCase{"Empty", u"", 0, {}}, DigitsCase{"EmptyWithZeros", u"", 20, {}},
                      DigitsCase{"AllZeros", u"0000000000000", 0, {}},
                      DigitsCase{"LeadingZeros", u"0000000000007", 0, {7}},
                      DigitsCase{"OneLimbFull", u"999999999", 0, {999999999}},
                      DigitsCase{"TwoLimbs", u"1000000000", 0, {0, 1}},
                      DigitsCase{"NonDigitsAreZero", u"1,5-a 9", 0, {1050009}},
                      DigitsCase{"NonAsciiIsZero", u"1\u00E9\u20AC3", 0, {1003}},
                      DigitsCase{"ZerosWholeLimbs", u"12", 18, {0, 0, 12}},
                      DigitsCase{"ZerosSplitLimb", u"12345", 7, {450000000, 123}},
                      DigitsCase{"ZeroTimesTen", u"0", 5, {}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(DigitsTest, ToDigitsAndDigitCount) {
  const std::vector<std::pair<Natural, std::u16string>> cases = {
      {{}, u"0"},
      {{5}, u"5"},
      {{0, 1}, u"1000000000"},
      {{999999999, 999999999}, u"999999999999999999"},
      {{7, 0, 12}, u"12000000000000000007"},
  };
  for (const auto& [n, text] : cases) {
    EXPECT_EQ(ToDigits(n), text);
    EXPECT_EQ(DigitCount(n), text.size());
  }
}

// Random texts of every length up to a few limbs, and a long one: the limbs match GMP's reading
// and the round trip gives the text back.
TEST(DigitsTest, RoundTripMatchesGmp) {
  const auto seed = TestSeed();
  LONGHAND_TRACE_SEED(seed);
  Operands gen(seed);
  std::vector<std::size_t> lengths;
  for (std::size_t n = 1; n <= 40; ++n) lengths.push_back(n);
  lengths.push_back(5000);
  for (const std::size_t len : lengths) {
    const std::string s = gen.Digits(len);
    const Natural n = FromDigits(Wide(s));
    EXPECT_EQ(OracleDigits(n), s) << len;
    EXPECT_EQ(Narrow(ToDigits(n)), s) << len;
    const std::size_t zeros = gen.Between(0, 30);
    EXPECT_EQ(Narrow(ToDigits(FromDigits(Wide(s), zeros))), s + std::string(zeros, '0'));
  }
}

TEST(DigitsTest, TenMillionDigitsRoundTrip) {
  const auto seed = TestSeed();
  LONGHAND_TRACE_SEED(seed);
  Operands gen(seed);
  const std::u16string s = Wide(gen.Digits(10'000'001));
  const Natural n = FromDigits(s);
  EXPECT_EQ(n.size(), 1'111'112u);
  EXPECT_EQ(ToDigits(n), s);
}

// Texts of every length 0..40 and around 8 and 9 digits times 1..4, with a character that is
// not a digit in each position in turn: the eight-at-a-time reading masks exactly that lane.
// The characters straddle '0'..'9' and the 16-bit sign bit. Held against the plain loop.
TEST(DigitsTest, NonDigitsCountAsZeroInEveryPosition) {
  const auto seed = TestSeed();
  LONGHAND_TRACE_SEED(seed);
  Operands gen(seed);
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n <= 40; ++n) lengths.push_back(n);
  for (std::size_t k = 1; k <= 4; ++k) {
    for (std::size_t base : {8 * k, 9 * k}) {
      for (std::size_t n = base - 1; n <= base + 1; ++n) lengths.push_back(n + 40);
    }
  }
  const char16_t junk[] = {u'/', u':', u',', u'-', 0, 0x7FFF, 0x8000, 0x8030, 0x8039, 0xFFFF};
  auto plain = [](std::u16string_view text) {
    Natural n((text.size() + kLimbDigits - 1) / kLimbDigits, 0);
    for (std::size_t i = 0; i < text.size(); ++i) {
      const std::size_t from_end = text.size() - 1 - i;
      Limb scale = 1;
      for (std::size_t j = 0; j < from_end % kLimbDigits; ++j) scale *= 10;
      const char16_t c = text[i];
      n[from_end / kLimbDigits] += (c >= u'0' && c <= u'9' ? Limb{c} - u'0' : 0) * scale;
    }
    while (!n.empty() && n.back() == 0) n.pop_back();
    return n;
  };
  for (const std::size_t len : lengths) {
    const std::u16string digits = Wide(gen.Digits(len));
    EXPECT_EQ(FromDigits(digits), plain(digits)) << len;
    for (std::size_t at = 0; at < len; ++at) {
      std::u16string text = digits;
      text[at] = junk[at % std::size(junk)];
      EXPECT_EQ(FromDigits(text), plain(text)) << len << " at " << at;
    }
  }
}

// Limbs whose nine digits are hard for the vector quotients (0, 9 and 10 in each place, all
// nines), enough of them to cross the 256-limb blocks ToDigits writes through.
TEST(DigitsTest, ToDigitsOfEveryDigitPattern) {
  std::vector<Limb> patterns = {0, kBase - 1, 1, 99'999'999, 100'000'000, 10'000, 9'999};
  for (Limb p = 1; p < kBase; p *= 10) {
    patterns.push_back(p);
    patterns.push_back(9 * p);
    patterns.push_back(p - 1);
  }
  Natural n;
  for (std::size_t i = 0; i < 700; ++i) n.push_back(patterns[i % patterns.size()]);
  n.push_back(1);
  EXPECT_EQ(Narrow(ToDigits(n)), OracleDigits(n));
}

// The mark lands before the last k digits for every k, also at block edges and at either end,
// after what the text held already.
TEST(DigitsTest, AppendDigitsPlacesTheMark) {
  const auto seed = TestSeed();
  LONGHAND_TRACE_SEED(seed);
  Operands gen(seed);
  const std::string s = gen.Digits(2 * 256 * kLimbDigits + 5);
  const Natural n = FromDigits(Wide(s));
  std::vector<std::size_t> marks;
  for (std::size_t k = 0; k <= 20; ++k) marks.push_back(k);
  for (std::size_t edge : {std::size_t{5}, std::size_t{5 + 256 * kLimbDigits}}) {
    for (std::size_t at = edge - 2; at <= edge + 2; ++at) marks.push_back(s.size() - at);
  }
  marks.push_back(s.size());
  for (const std::size_t k : marks) {
    std::u16string text = u"-";
    AppendDigits(n, text, u',', k);
    std::string expected = s;
    expected.insert(s.size() - k, 1, ',');
    expected.insert(0, 1, '-');
    EXPECT_EQ(Narrow(text), expected) << k;
  }
  std::u16string zero = u"x";
  AppendDigits({}, zero, u'.', 1);
  EXPECT_EQ(zero, u"x.0");
  AppendDigits({}, zero);
  EXPECT_EQ(zero, u"x.00");
}

TEST(NaturalTest, CompareAndIncrement) {
  EXPECT_EQ(Compare({}, {}), 0);
  EXPECT_EQ(Compare({}, {1}), -1);
  EXPECT_EQ(Compare({0, 1}, {999999999}), 1);
  EXPECT_EQ(Compare({5, 2}, {6, 2}), -1);
  EXPECT_EQ(Compare({6, 2}, {6, 2}), 0);
  EXPECT_TRUE(IsZero({}));
  EXPECT_FALSE(IsZero({1}));

  const std::vector<std::pair<Natural, Natural>> steps = {
      {{}, {1}},
      {{41}, {42}},
      {{999999999}, {0, 1}},
      {{999999999, 999999999}, {0, 0, 1}},
      {{999999999, 5}, {0, 6}},
  };
  for (auto [n, next] : steps) {
    Increment(n);
    EXPECT_EQ(n, next);
  }
}

std::string GmpProduct(const std::string& a, const std::string& b) {
  Mpz x(a), y(b), r;
  mpz_mul(r.get(), x.get(), y.get());
  return r.str();
}

// Products of random and all-9 operands of many shapes, zero and one-limb operands included.
TEST(MultiplyTest, MatchesGmp) {
  const auto seed = TestSeed();
  LONGHAND_TRACE_SEED(seed);
  Operands gen(seed);
  const std::vector<std::pair<std::size_t, std::size_t>> shapes = {
      {1, 1}, {1, 9}, {9, 9}, {10, 1}, {17, 30}, {100, 3}, {3000, 2999}, {4000, 20}, {1, 4000}};
  for (const auto& [ad, bd] : shapes) {
    for (const bool nines : {false, true}) {
      const std::string a = nines ? std::string(ad, '9') : gen.Digits(ad);
      const std::string b = nines ? std::string(bd, '9') : gen.Digits(bd);
      const Natural an = FromDigits(Wide(a));
      const Natural bn = FromDigits(Wide(b));
      EXPECT_EQ(OracleDigits(Multiply(an, bn)), GmpProduct(a, b)) << ad << " x " << bd;
      EXPECT_EQ(OracleDigits(Multiply(an, an)), GmpProduct(a, a)) << ad << " squared";
    }
  }
  EXPECT_EQ(Multiply({}, {5}), Natural{});
  EXPECT_EQ(Multiply({5, 6}, {}), Natural{});
}

void ExpectDivModMatchesGmp(const Natural& a, const Natural& b) {
  Mpz x(OracleDigits(a)), y(OracleDigits(b)), q, r;
  mpz_fdiv_qr(q.get(), r.get(), x.get(), y.get());
  const QuotientRemainder got = DivMod(a, b);
  EXPECT_EQ(OracleDigits(got.quotient), q.str()) << a.size() << " / " << b.size();
  EXPECT_EQ(OracleDigits(got.remainder), r.str()) << a.size() << " / " << b.size();
  EXPECT_TRUE(got.quotient.empty() || got.quotient.back() != 0);
  EXPECT_TRUE(got.remainder.empty() || got.remainder.back() != 0);
}

// Random and all-9 operands of many shapes: one-limb divisors, divisors longer than the
// dividend, equal lengths, and remainders of zero.
TEST(DivModTest, MatchesGmp) {
  const auto seed = TestSeed();
  LONGHAND_TRACE_SEED(seed);
  Operands gen(seed);
  const std::vector<std::pair<std::size_t, std::size_t>> shapes = {
      {1, 1}, {2, 1}, {40, 1}, {2, 2}, {3, 2}, {5, 3}, {3, 5}, {50, 49}, {120, 7}, {400, 200}};
  for (const auto& [an, bn] : shapes) {
    for (const bool nines : {false, true}) {
      const Natural a = gen.Limbs(an, nines);
      const Natural b = gen.Limbs(bn, nines);
      ExpectDivModMatchesGmp(a, b);
      ExpectDivModMatchesGmp(Multiply(a, b), b);  // remainder 0
      ExpectDivModMatchesGmp(Multiply(a, b), a);
    }
  }
  ExpectDivModMatchesGmp({}, {7});
  ExpectDivModMatchesGmp({5}, {999999999});
}

// Short division at the ends of the limb range, where the reciprocal estimate is off by one.
TEST(DivModTest, OneLimbDivisors) {
  const auto seed = TestSeed();
  LONGHAND_TRACE_SEED(seed);
  Operands gen(seed);
  for (const Limb d : {Limb{1}, Limb{2}, Limb{3}, kBase / 2, kBase / 2 + 1, kBase - 1}) {
    for (const bool nines : {false, true}) {
      ExpectDivModMatchesGmp(gen.Limbs(1000, nines), {d});
      ExpectDivModMatchesGmp(gen.Limbs(1, nines), {d});
    }
  }
}

// Dividends of every length up past the cut to the segments divided side by side (so every
// remainder of the length by the segment count), dense and sparse (a one then zero limbs, as
// for 1 / 7 to many digits, also without storing the zeros), and one divided in place.
TEST(DivModTest, OneLimbDivisorsAcrossSegments) {
  const auto seed = TestSeed();
  LONGHAND_TRACE_SEED(seed);
  Operands gen(seed);
  for (std::size_t n = 1; n <= cutoffs::kShortDivChains + 24; ++n) {
    for (const Limb d : {Limb{7}, Limb{3}, kBase - 1}) {
      ExpectDivModMatchesGmp(gen.Limbs(n), {d});
      Natural sparse(n, 0);
      sparse.back() = 1;
      ExpectDivModMatchesGmp(sparse, {d});
    }
  }
  // Zero limbs that are not stored, after digits that leave a remainder to carry in.
  for (std::size_t zeros = 0; zeros <= cutoffs::kShortDivChains + 14; ++zeros) {
    for (const Natural& top : {Natural{}, Natural{1}, gen.Limbs(3)}) {
      Natural shifted(zeros, 0);
      shifted.insert(shifted.end(), top.begin(), top.end());
      if (top.empty()) shifted.clear();
      const QuotientRemainder expected = DivMod(shifted, {7});
      const QuotientRemainder got = DivModShifted(top, zeros, 7);
      EXPECT_EQ(got.quotient, expected.quotient) << zeros;
      EXPECT_EQ(got.remainder, expected.remainder) << zeros;
    }
  }
  const Natural a = gen.Limbs(1001);
  Natural in_place = a;
  const Limb r = kernels::DivShort(in_place.data(), in_place.data(), in_place.size(), 7);
  const QuotientRemainder qr = DivMod(a, {7});
  while (!in_place.empty() && in_place.back() == 0) in_place.pop_back();
  EXPECT_EQ(in_place, qr.quotient);
  EXPECT_EQ(r, qr.remainder.empty() ? 0 : qr.remainder[0]);
}

// Operands for which algorithm D's two-limb estimate passes its test yet is one too large, so
// the add-back step runs: v = (h * kBase^2) + (kBase - 1) and u = q * v - 1, whose quotient
// q - 1 sits one below the estimate from the top limbs. Plus divisor top limbs that need the
// largest and the smallest scale.
TEST(DivModTest, QuotientLimbCorrections) {
  const Natural v = {kBase - 1, 0, kBase / 2};
  for (const Limb q : {Limb{2}, Limb{12345}, Limb{kBase / 2 - 1}}) {
    Natural u = Multiply(v, {q});
    for (std::size_t i = 0; u[i]-- == 0; ++i) u[i] = kBase - 1;  // u - 1
    ExpectDivModMatchesGmp(u, v);
    ExpectDivModMatchesGmp(Multiply(u, {0, 0, 1}), v);
  }
  const auto seed = TestSeed();
  LONGHAND_TRACE_SEED(seed);
  Operands gen(seed);
  for (const Limb top : {Limb{1}, Limb{2}, kBase / 2 - 1, kBase / 2, kBase - 1}) {
    for (int rep = 0; rep < 20; ++rep) {
      Natural b = gen.Limbs(gen.Between(2, 6));
      b.back() = top;
      ExpectDivModMatchesGmp(gen.Limbs(gen.Between(b.size(), 14)), b);
    }
  }
}

// Operands long enough for the transform and the Newton division, through the digit texts.
TEST(LargeTest, MultiplyAndDivModMatchGmp) {
  const auto seed = TestSeed();
  LONGHAND_TRACE_SEED(seed);
  Operands gen(seed);
  const std::string a = gen.Digits(400'003), b = gen.Digits(180'001);
  Mpz x(a), y(b), p, q, r;
  mpz_mul(p.get(), x.get(), y.get());
  mpz_fdiv_qr(q.get(), r.get(), x.get(), y.get());
  const Natural an = FromDigits(Wide(a)), bn = FromDigits(Wide(b));
  EXPECT_EQ(Narrow(ToDigits(Multiply(an, bn))), p.str());
  const QuotientRemainder qr = DivMod(an, bn);
  EXPECT_EQ(Narrow(ToDigits(qr.quotient)), q.str());
  EXPECT_EQ(Narrow(ToDigits(qr.remainder)), r.str());
}

}  // namespace
}  // namespace magnitude
