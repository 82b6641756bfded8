// Each multiplication rung against the schoolbook kernel and GMP, over the length pairs
// around every cut-off, with guard limbs around every output.
#include "arith/magnitude/kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "arith/magnitude/cutoffs.h"
#include "arith/magnitude/tests/oracle.h"
#include "arith/magnitude/work.h"

namespace magnitude::kernels {
namespace {

using testing::Mpz;
using testing::Operands;
using testing::OracleDigits;
using testing::TestSeed;

constexpr Limb kGuard = 0xC0FFEE11u;  // not a limb value
constexpr std::size_t kGuards = 4;

// An output span of n limbs with guard limbs on both sides.
class Guarded {
 public:
  explicit Guarded(std::size_t n) : buf_(n + 2 * kGuards, kGuard), n_(n) {}
  Limb* data() { return buf_.data() + kGuards; }
  Natural value() const {
    Natural v(buf_.begin() + kGuards, buf_.begin() + static_cast<std::ptrdiff_t>(kGuards + n_));
    while (!v.empty() && v.back() == 0) v.pop_back();
    return v;
  }
  bool guards_intact() const {
    return std::all_of(buf_.begin(), buf_.begin() + kGuards, [](Limb l) { return l == kGuard; }) &&
           std::all_of(buf_.end() - kGuards, buf_.end(), [](Limb l) { return l == kGuard; });
  }

 private:
  std::vector<Limb> buf_;
  std::size_t n_;
};

Natural Trimmed(Natural n) {
  while (!n.empty() && n.back() == 0) n.pop_back();
  return n;
}

Natural Schoolbook(const Natural& a, const Natural& b) {
  Natural r(a.size() + b.size());
  std::vector<std::uint64_t> scratch(MulSchoolbookScratch(a.size(), b.size()));
  MulSchoolbook(r.data(), a.data(), a.size(), b.data(), b.size(), scratch.data());
  return Trimmed(r);
}

std::string GmpProduct(const Natural& a, const Natural& b) {
  Mpz x(OracleDigits(a)), y(OracleDigits(b)), r;
  mpz_mul(r.get(), x.get(), y.get());
  return r.str();
}

// The same through the decimal conversions, which stay fast for long operands (OracleDigits is
// quadratic).
std::string GmpProductLong(const Natural& a, const Natural& b) {
  Mpz x(testing::Narrow(ToDigits(a))), y(testing::Narrow(ToDigits(b))), r;
  mpz_mul(r.get(), x.get(), y.get());
  return r.str();
}

using MulKernel = std::function<void(Limb*, const Limb*, std::size_t, const Limb*, std::size_t)>;

// Runs `kernel` on a and b (b == nullptr: a squared), checks the guards and the inputs.
Natural RunKernel(const MulKernel& kernel, const Natural& a, const Natural* b) {
  const Natural a_before = a;
  const Natural& bb = b == nullptr ? a : *b;
  Guarded r(a.size() + bb.size());
  kernel(r.data(), a.data(), a.size(), bb.data(), bb.size());
  EXPECT_TRUE(r.guards_intact()) << a.size() << " x " << bb.size();
  EXPECT_EQ(a, a_before);
  return r.value();
}

// Operands of one shape: random, all 9s, and random with runs of zero limbs at the top of the
// low half (which makes Karatsuba's differences short).
std::vector<Natural> Shapes(Operands& gen, std::size_t n) {
  Natural holes = gen.Limbs(n);
  for (std::size_t i = n / 4; i < n / 2; ++i) holes[i] = 0;
  return {gen.Limbs(n), gen.Limbs(n, true), holes};
}

// Lengths near each cut-off, with much shorter and much longer partners.
std::vector<std::pair<std::size_t, std::size_t>> PairsAround(std::size_t cut) {
  std::set<std::size_t> near;
  for (std::size_t d = 0; d <= 3; ++d) {
    if (cut > d) near.insert(cut - d);
    near.insert(cut + d);
  }
  near.insert(2 * cut - 1);
  near.insert(2 * cut + 1);
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  for (const std::size_t x : near) {
    for (const std::size_t y : near) pairs.emplace_back(x, y);
    for (const std::size_t y : {std::size_t{1}, std::size_t{2}, cut / 2 + 1, 3 * cut + 5}) {
      pairs.emplace_back(x, y);
      pairs.emplace_back(y, x);
    }
  }
  return pairs;
}

void ExpectSameAsSchoolbook(const MulKernel& kernel, std::size_t an, std::size_t bn,
                            Operands& gen) {
  const std::vector<Natural> as = Shapes(gen, an);
  const std::vector<Natural> bs = Shapes(gen, bn);
  for (std::size_t k = 0; k < as.size(); ++k) {
    EXPECT_EQ(RunKernel(kernel, as[k], &bs[k]), Schoolbook(as[k], bs[k])) << an << " x " << bn;
    if (an == bn) {
      EXPECT_EQ(RunKernel(kernel, as[k], nullptr), Schoolbook(as[k], as[k])) << an;
    }
  }
}

// Add and Sub against GMP: random limbs, carries and borrows that run through every limb (all 9s
// plus 1, zeros less 1) and out of the top, a shorter second operand, and the result over the
// first operand; the carry or borrow out is the sum's top or the difference's sign.
TEST(AddSubTest, MatchGmp) {
  const auto seed = TestSeed();
  LONGHAND_TRACE_SEED(seed);
  Operands gen(seed);
  for (const std::size_t an : {1u, 2u, 7u, 64u, 301u}) {
    Natural zeros_one(an, 0);
    zeros_one.back() = 1;  // kBase^(an-1): less any b, a borrow through the low limbs
    for (const Natural& a : {gen.Limbs(an), gen.Limbs(an, true), zeros_one}) {
      for (const std::size_t bn : std::set<std::size_t>{1u, an / 2 + 1, an}) {
        Natural one(bn, 0);
        one[0] = 1;
        for (const Natural& b : {gen.Limbs(bn), gen.Limbs(bn, true), one}) {
          const std::string what = std::to_string(an) + " and " + std::to_string(bn);
          Mpz x(OracleDigits(a)), y(OracleDigits(b)), sum, difference;
          mpz_add(sum.get(), x.get(), y.get());
          mpz_sub(difference.get(), x.get(), y.get());
          for (const bool in_place : {false, true}) {
            Natural r = in_place ? a : Natural(an, kGuard);
            const Limb carry = Add(r.data(), a.data(), an, b.data(), bn);
            r.push_back(carry);
            EXPECT_EQ(OracleDigits(r), sum.str()) << what;
            r = in_place ? a : Natural(an, kGuard);
            const Limb borrow = Sub(r.data(), a.data(), an, b.data(), bn);
            EXPECT_EQ(borrow != 0, mpz_sgn(difference.get()) < 0) << what;
            if (borrow == 0) {
              EXPECT_EQ(OracleDigits(r), difference.str()) << what;
            } else {
              // kBase^an + a - b
              Mpz wrapped;
              mpz_ui_pow_ui(wrapped.get(), kBase, an);
              mpz_add(wrapped.get(), wrapped.get(), difference.get());
              EXPECT_EQ(OracleDigits(r), wrapped.str()) << what;
            }
          }
        }
      }
    }
  }
}

// MulLimb against GMP: random limbs and all nines, by the largest limb, one, and random ones,
// with and without a carry in, in place and not: a * m + carry_in in n limbs and the limb above,
// every limb below kBase.
TEST(MulLimbTest, MatchesGmp) {
  const auto seed = TestSeed();
  LONGHAND_TRACE_SEED(seed);
  Operands gen(seed);
  for (const std::size_t n : {1u, 5u, 301u}) {
    for (const Natural& a : {gen.Limbs(n), gen.Limbs(n, true)}) {
      for (const Limb m : {kBase - 1, Limb{1}, Limb{2}, gen.Limbs(1)[0] | 1}) {
        for (const Limb carry_in : {Limb{0}, kBase - 1}) {
          Mpz expected(OracleDigits(a));
          mpz_mul_ui(expected.get(), expected.get(), m);
          mpz_add_ui(expected.get(), expected.get(), carry_in);
          for (const bool in_place : {false, true}) {
            Natural r = in_place ? a : Natural(n, kGuard);
            r.push_back(MulLimb(r.data(), (in_place ? r : a).data(), n, m, carry_in));
            EXPECT_EQ(OracleDigits(r), expected.str()) << n << " limbs by " << m;
            EXPECT_TRUE(std::all_of(r.begin(), r.end(), [](Limb l) { return l < kBase; }));
          }
        }
      }
    }
  }
}

TEST(SchoolbookTest, MatchesGmp) {
  const auto seed = TestSeed();
  LONGHAND_TRACE_SEED(seed);
  Operands gen(seed);
  for (const auto& [an, bn] : std::vector<std::pair<std::size_t, std::size_t>>{
           {1, 1}, {1, 30}, {17, 18}, {19, 19}, {40, 3}, {300, 300}}) {
    for (const Natural& a : Shapes(gen, an)) {
      const Natural b = gen.Limbs(bn, a.back() == kBase - 1);
      EXPECT_EQ(OracleDigits(Schoolbook(a, b)), GmpProduct(a, b)) << an << " x " << bn;
      if (an == bn) {
        Guarded r(2 * an);
        std::vector<std::uint64_t> scratch(SqrSchoolbookScratch(an));
        SqrSchoolbook(r.data(), a.data(), an, scratch.data());
        EXPECT_TRUE(r.guards_intact());
        EXPECT_EQ(OracleDigits(r.value()), GmpProduct(a, a)) << an << " squared";
      }
    }
  }
}

// The schoolbook as a kernel: a square when x and y are the same span.
void SchoolbookKernel(Limb* r, const Limb* x, std::size_t xn, const Limb* y, std::size_t yn) {
  std::vector<std::uint64_t> scratch(MulSchoolbookScratch(xn, yn));
  if (x == y && xn == yn) {
    SqrSchoolbook(r, x, xn, scratch.data());
  } else {
    MulSchoolbook(r, x, xn, y, yn, scratch.data());
  }
}

// Limbs among those that make the largest and the most carrying column sums (0, 1, kBase - 2,
// kBase - 1), with some random ones between.
Natural EdgeLimbs(Operands& gen, std::size_t n) {
  const Natural random = gen.Limbs(n);
  Natural x(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Limb edges[] = {0, 1, kBase - 2, kBase - 1, random[i]};
    x[i] = edges[gen.Between(0, 4)];
  }
  if (x.back() == 0) x.back() = kBase - 1;
  return x;
}

// Every pair of lengths up to 64 limbs, every length up to 200 with itself, one limb and a
// longer partner, and a few longest ones, on random limbs, all nines and edge limbs, squares
// included, against GMP:
// the schoolbook's blocks of columns, its groups of rows and its last limbs fall at every
// offset, and the nines meet the largest column sums.
TEST(SchoolbookTest, EveryLengthMatchesGmp) {
  const auto seed = TestSeed();
  LONGHAND_TRACE_SEED(seed);
  Operands gen(seed);
  std::set<std::pair<std::size_t, std::size_t>> pairs;
  for (std::size_t an = 1; an <= 64; ++an) {
    for (std::size_t bn = an; bn <= 64; ++bn) pairs.emplace(an, bn);
  }
  for (std::size_t n = 1; n <= 200; ++n) {
    pairs.emplace(n, n);
    pairs.emplace(n, 1);
    pairs.emplace(n, n + 37);
  }
  // The longest the ladder gives the schoolbook (below the transform's cut-offs), whose
  // columns add up the most groups of rows.
  for (const auto& pair : {std::pair<std::size_t, std::size_t>{399, 399}, {399, 512}, {679, 679}}) {
    pairs.insert(pair);
  }
  for (const auto& [an, bn] : pairs) {
    const Natural as[] = {gen.Limbs(an), gen.Limbs(an, true), EdgeLimbs(gen, an)};
    const Natural bs[] = {gen.Limbs(bn), gen.Limbs(bn, true), EdgeLimbs(gen, bn)};
    for (std::size_t k = 0; k < 3; ++k) {
      const std::string want = GmpProductLong(as[k], bs[k]);
      EXPECT_TRUE(testing::Narrow(ToDigits(RunKernel(SchoolbookKernel, as[k], &bs[k]))) == want)
          << an << " x " << bn << " shape " << k;
      if (an == bn) {
        EXPECT_TRUE(testing::Narrow(ToDigits(RunKernel(SchoolbookKernel, as[k], nullptr))) ==
                    GmpProductLong(as[k], as[k]))
            << an << " squared, shape " << k;
      }
    }
  }
}

TEST(KaratsubaTest, MatchesSchoolbookAroundCutoffs) {
  const auto seed = TestSeed();
  LONGHAND_TRACE_SEED(seed);
  Operands gen(seed);
  const MulKernel karatsuba = [](Limb* r, const Limb* a, std::size_t an, const Limb* b,
                                 std::size_t bn) {
    std::vector<Limb> scratch(KaratsubaScratch(an, bn));
    MulKaratsuba(r, a, an, b, bn, scratch.data());
  };
  for (const std::size_t cut : {cutoffs::kKaratsubaMul, cutoffs::kKaratsubaSqr}) {
    for (const auto& [an, bn] : PairsAround(cut)) {
      // One Karatsuba level needs the shorter operand above half the longer.
      if (std::max(an, bn) < 2 || 2 * std::min(an, bn) <= std::max(an, bn) + 1) continue;
      ExpectSameAsSchoolbook(karatsuba, std::max(an, bn), std::min(an, bn), gen);
    }
  }
}

TEST(NttTest, MatchesSchoolbookAroundCutoffs) {
  const auto seed = TestSeed();
  LONGHAND_TRACE_SEED(seed);
  Operands gen(seed);
  for (const std::size_t cut : {cutoffs::kNttMul, cutoffs::kNttSqr}) {
    for (const auto& [an, bn] : PairsAround(cut)) ExpectSameAsSchoolbook(MulNtt, an, bn, gen);
  }
  // Transform lengths at and just past powers of two.
  for (const std::size_t n : std::vector<std::size_t>{1, 2, 3, 4, 5, 16, 17, 256, 257}) {
    ExpectSameAsSchoolbook(MulNtt, n, n, gen);
  }
}

// a * b modulo kBase^n - 1 from the whole product, with m itself written as 0.
Natural FoldedProduct(const Natural& a, const Natural& b, std::size_t n) {
  const Natural p = Schoolbook(a, b);
  Natural r(n, 0);
  for (std::size_t at = 0; at < p.size(); at += n) {
    Limb carry = AddInPlace(r.data(), n, p.data() + at, std::min(n, p.size() - at));
    while (carry != 0) {
      const Limb one = 1;
      carry = AddInPlace(r.data(), n, &one, 1);
    }
  }
  if (std::all_of(r.begin(), r.end(), [](Limb l) { return l == kBase - 1; })) r.assign(n, 0);
  return Trimmed(r);
}

using WrappedKernel =
    std::function<void(Limb*, std::size_t, const Limb*, std::size_t, const Limb*, std::size_t)>;

// A wrapped product modulo kBase^n - 1 against the folded whole product, on operands of every
// length relation to n, random and all nines.
void ExpectWrappedMatchesFolded(const WrappedKernel& kernel, std::size_t n, Operands& gen) {
  for (const auto& [an, bn] :
       std::vector<std::pair<std::size_t, std::size_t>>{{n, n},
                                                        {n, 1},
                                                        {n / 2 + 1, n - 1},
                                                        {3 * n / 4, 3 * n / 4},
                                                        {3 * n / 4, 3 * n / 4 - 1}}) {
    if (bn == 0) continue;
    for (const bool nines : {false, true}) {
      const Natural a = gen.Limbs(an, nines), b = gen.Limbs(bn, nines);
      Guarded r(n);
      kernel(r.data(), n, a.data(), an, b.data(), bn);
      EXPECT_TRUE(r.guards_intact());
      Natural got = r.value();
      if (got.size() == n &&
          std::all_of(got.begin(), got.end(), [](Limb l) { return l == kBase - 1; })) {
        got.clear();
      }
      EXPECT_EQ(got, FoldedProduct(a, b, n)) << an << " x " << bn << " mod " << n;
    }
  }
}

TEST(NttTest, WrappedMatchesFoldedProduct) {
  const auto seed = TestSeed();
  LONGHAND_TRACE_SEED(seed);
  Operands gen(seed);
  for (const std::size_t n : std::vector<std::size_t>{2, 4, 32, 256, 2048}) {
    ExpectWrappedMatchesFolded(MulNttWrapped, n, gen);
  }
}

// The whole ladder, as Multiply runs it: every length pair up to a bound, and pairs around
// every cut-off, including a much longer operand cut into pieces.
TEST(LadderTest, MatchesSchoolbook) {
  const auto seed = TestSeed();
  LONGHAND_TRACE_SEED(seed);
  Operands gen(seed);
  const std::size_t bound = std::min<std::size_t>(2 * cutoffs::kKaratsubaMul + 4, 40);
  for (std::size_t an = 1; an <= bound; ++an) {
    for (std::size_t bn = 1; bn <= bound; ++bn) ExpectSameAsSchoolbook(MulAny, an, bn, gen);
  }
  for (const std::size_t cut :
       {cutoffs::kKaratsubaMul, cutoffs::kKaratsubaSqr, cutoffs::kNttMul, cutoffs::kNttSqr}) {
    for (const auto& [an, bn] : PairsAround(cut)) ExpectSameAsSchoolbook(MulAny, an, bn, gen);
  }
  ExpectSameAsSchoolbook(MulAny, 10 * cutoffs::kNttMul + 7, cutoffs::kNttMul + 1, gen);
  ExpectSameAsSchoolbook(MulAny, 7 * cutoffs::kKaratsubaMul + 3, 2 * cutoffs::kKaratsubaMul, gen);
  // Much longer operands, cut into transform pieces that fill a power of two.
  ExpectSameAsSchoolbook(MulAny, 60 * cutoffs::kNttMul + 5, cutoffs::kNttMul + 3, gen);
  ExpectSameAsSchoolbook(MulAny, 9 * cutoffs::kNttTableRoots + 1, cutoffs::kNttMul, gen);
  // A short operand against a much longer one, at and below the length from which such
  // products go to the transform in pieces.
  for (const std::size_t bn :
       {cutoffs::kFftNarrow - 1, cutoffs::kFftNarrow, cutoffs::kFftNarrow + 1}) {
    ExpectSameAsSchoolbook(MulAny, 40 * cutoffs::kFftNarrow + 7, bn, gen);
    ExpectSameAsSchoolbook(MulAny, 4 * bn, bn, gen);
  }
}

// The portable transform loops give the same limbs as the vector ones.
TEST(NttTest, PortableLoopsMatchVector) {
  const auto seed = TestSeed();
  LONGHAND_TRACE_SEED(seed);
  Operands gen(seed);
  // Up to transforms with outer stages, on table rows and on roots made on the fly.
  for (const std::size_t n : std::vector<std::size_t>{
           5, 8, 9, 16, 17, 300, 1025, cutoffs::kNttBlock / 2 + 3, cutoffs::kNttTableRoots + 5}) {
    const Natural a = gen.Limbs(n), b = gen.Limbs(n + 3, true);
    UseVectorTransforms(false);
    const Natural portable = RunKernel(MulNtt, a, &b);
    const Natural portable_sq = RunKernel(MulNtt, a, nullptr);
    UseVectorTransforms(true);
    EXPECT_EQ(RunKernel(MulNtt, a, &b), portable) << n;
    EXPECT_EQ(RunKernel(MulNtt, a, nullptr), portable_sq) << n;
    EXPECT_TRUE(testing::Narrow(ToDigits(portable)) == GmpProductLong(a, b)) << n;
  }
  // The schoolbook rows, on lengths around the vector width.
  for (const std::size_t n : std::vector<std::size_t>{1, 3, 7, 8, 9, 17, 40}) {
    const Natural a = gen.Limbs(n + 5, true), b = gen.Limbs(n);
    const MulKernel schoolbook = SchoolbookKernel;
    UseVectorTransforms(false);
    const Natural portable = RunKernel(schoolbook, a, &b);
    const Natural portable_sq = RunKernel(schoolbook, b, nullptr);
    UseVectorTransforms(true);
    EXPECT_EQ(RunKernel(schoolbook, a, &b), portable) << n;
    EXPECT_EQ(RunKernel(schoolbook, b, nullptr), portable_sq) << n;
    EXPECT_EQ(testing::Narrow(ToDigits(portable)), GmpProduct(a, b)) << n;
    EXPECT_EQ(testing::Narrow(ToDigits(portable_sq)), GmpProduct(b, b)) << n;
  }
}

// The kernel's products of every pair of lengths, random and all nines, and its squares where
// the lengths agree, against GMP.
void ExpectProductsMatchGmp(const MulKernel& kernel,
                            const std::set<std::pair<std::size_t, std::size_t>>& pairs,
                            Operands& gen) {
  for (const auto& [an, bn] : pairs) {
    for (const bool nines : {false, true}) {
      const Natural a = gen.Limbs(an, nines), b = gen.Limbs(bn, nines);
      EXPECT_TRUE(testing::Narrow(ToDigits(RunKernel(kernel, a, &b))) == GmpProductLong(a, b))
          << an << " x " << bn << (nines ? " nines" : "");
      if (an == bn) {
        EXPECT_TRUE(testing::Narrow(ToDigits(RunKernel(kernel, a, nullptr))) ==
                    GmpProductLong(a, a))
            << an << " squared" << (nines ? " nines" : "");
      }
    }
  }
}

// Transforms of every kind of length: the columns at, just below and above a power of two
// (where the product switches to the shorter transform and computes the wrapped columns
// apart), halfway between two, and with one operand far shorter; around the block length and
// the table's end; random and all-nines operands (the largest column sums), and squares.
TEST(NttTest, LengthsAroundPowersOfTwoMatchGmp) {
  const auto seed = TestSeed();
  LONGHAND_TRACE_SEED(seed);
  Operands gen(seed);
  std::set<std::pair<std::size_t, std::size_t>> pairs;
  for (const std::size_t n : {std::size_t{64}, cutoffs::kNttBlock, 2 * cutoffs::kNttBlock,
                              cutoffs::kNttTableRoots, 2 * cutoffs::kNttTableRoots}) {
    // an + bn - 1 columns for n - 1 .. n + 2 columns, balanced and not.
    for (std::size_t columns = n - 1; columns <= n + 2; ++columns) {
      pairs.emplace((columns + 1) / 2, columns + 1 - (columns + 1) / 2);
      pairs.emplace(columns + 1 - 3, 3);
    }
    pairs.emplace(n / 2 + n / 4, n / 2 + n / 4);  // halfway to the next power
    pairs.emplace(n - 1, n - 1);
    pairs.emplace(n, n / 2 + 1);
    pairs.emplace(n + 1, 1);
  }
  ExpectProductsMatchGmp(MulNtt, pairs, gen);
}

// a mod q for q = 2^61 - 1, the limbs read as digits in base kBase.
std::uint64_t ModMersenne(const Limb* a, std::size_t n) {
  constexpr std::uint64_t q = (std::uint64_t{1} << 61) - 1;
  __extension__ using U128 = unsigned __int128;
  std::uint64_t x = 0;
  for (std::size_t i = n; i-- > 0;) x = static_cast<std::uint64_t>((U128{x} * kBase + a[i]) % q);
  return x;
}

// Long products on one transform: an all-nines square of n limbs (every column sum at its
// largest; the product's limbs are known) and random an x bn limbs, checked modulo a large
// prime.
void ExpectLongProducts(const MulKernel& kernel, std::size_t n, std::size_t an, std::size_t bn,
                        Operands& gen) {
  {
    const std::vector<Limb> a(n, kBase - 1);
    std::vector<Limb> r(2 * n);
    kernel(r.data(), a.data(), n, a.data(), n);
    // (kBase^n - 1)^2 = kBase^2n - 2 kBase^n + 1
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < 2 * n; ++i) {
      const Limb want = i == 0 ? 1 : i < n ? 0 : i == n ? kBase - 2 : kBase - 1;
      if (r[i] != want) ++wrong;
    }
    EXPECT_EQ(wrong, 0u) << n << " nines squared";
  }
  constexpr std::uint64_t q = (std::uint64_t{1} << 61) - 1;
  __extension__ using U128 = unsigned __int128;
  const Natural a = gen.Limbs(an), b = gen.Limbs(bn);
  std::vector<Limb> r(an + bn);
  kernel(r.data(), a.data(), an, b.data(), bn);
  const std::uint64_t want =
      static_cast<std::uint64_t>(U128{ModMersenne(a.data(), an)} * ModMersenne(b.data(), bn) % q);
  EXPECT_EQ(ModMersenne(r.data(), an + bn), want) << an << " x " << bn;
  EXPECT_TRUE(std::all_of(r.begin(), r.end(), [](Limb l) { return l < kBase; }));
}

// The longest operands the integer transform takes.
TEST(NttTest, LongestOperands) {
#if defined(LONGHAND_TEST_CUTOFFS)
  const std::size_t n = std::size_t{1} << 18;  // the instrumented build is slower
#else
  const std::size_t n = kNttMaxLimbs / 2;
#endif
  const auto seed = TestSeed();
  LONGHAND_TRACE_SEED(seed);
  Operands gen(seed);
  const std::size_t an = std::min(kNttMaxOperand, 2 * n - 3);
  ExpectLongProducts(MulNtt, n, an, 2 * n - an, gen);
}

// The transforms this processor runs, with the length (limbs) from which each uses threads.
std::vector<std::pair<MulKernel, std::size_t>> Transforms() {
  std::vector<std::pair<MulKernel, std::size_t>> all = {{MulNtt, cutoffs::kNttThreads / 2}};
  if (FftInUse()) all.emplace_back(MulFft, 2 * cutoffs::kFftThreads);
  return all;
}

// A cancelled calculation stops a long product with Cancelled, on one thread and on many,
// whether it was cancelled before the call or from another thread during it; the sanitizer
// build checks that nothing leaks. The progress it reports stays within 0..1.
TEST(TransformTest, CancelledWorkStopsProduct) {
  const auto seed = TestSeed();
  LONGHAND_TRACE_SEED(seed);
  Operands gen(seed);
  const std::size_t n = std::size_t{1} << 20;
  const Natural a = gen.Limbs(n), b = gen.Limbs(n);
  for (const auto& entry : Transforms()) {
    const MulKernel& transform = entry.first;
    for (const unsigned threads : {1u, 0u}) {
      SetThreads(threads);
      {
        Work work;
        work.Cancel();
        const WorkScope scope(&work);
        std::vector<Limb> r(2 * n);
        EXPECT_THROW(transform(r.data(), a.data(), n, b.data(), n), Cancelled);
        EXPECT_THROW(MulAny(r.data(), a.data(), n, b.data(), n / 3), Cancelled);
      }
      Work work;
      std::atomic<bool> started{false};
      bool cancelled = false;
      std::thread runner([&] {
        const WorkScope scope(&work);
        std::vector<Limb> r(2 * n);
        started = true;
        try {
          for (int i = 0; i < 1000; ++i) transform(r.data(), a.data(), n, b.data(), n);
        } catch (const Cancelled&) {
          cancelled = true;
        }
      });
      while (!started) std::this_thread::yield();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      work.Cancel();
      runner.join();
      EXPECT_TRUE(cancelled) << threads;
      EXPECT_LE(work.Progress(), 1.0);
    }
  }
  SetThreads(0);
  // Without a cancel the same product completes and reports its end.
  Work work;
  const WorkScope scope(&work);
  const Natural small_a = gen.Limbs(cutoffs::kNttTableRoots + 9);
  const std::string want = GmpProductLong(small_a, a);
  for (const auto& [transform, threaded] : Transforms()) {
    EXPECT_TRUE(testing::Narrow(ToDigits(RunKernel(transform, small_a, &a))) == want);
    EXPECT_EQ(work.Progress(), 1.0);
  }
}

// A transform long enough for threads gives the same limbs on one thread and on many, and the
// same as GMP.
TEST(TransformTest, ThreadsAgreeWithGmp) {
  const auto seed = TestSeed();
  LONGHAND_TRACE_SEED(seed);
  Operands gen(seed);
  for (const auto& [transform, threaded] : Transforms()) {
    const std::size_t n = threaded + 3;
    const Natural a = gen.Limbs(n);
    const Natural b = gen.Limbs(n - 5, true);
    SetThreads(1);
    const Natural one = RunKernel(transform, a, &b);
    const Natural one_sq = RunKernel(transform, a, nullptr);
    SetThreads(0);
    EXPECT_EQ(RunKernel(transform, a, &b), one);
    EXPECT_EQ(RunKernel(transform, a, nullptr), one_sq);
    Mpz x(testing::Narrow(ToDigits(a))), y(testing::Narrow(ToDigits(b))), p, s;
    mpz_mul(p.get(), x.get(), y.get());
    mpz_mul(s.get(), x.get(), x.get());
    EXPECT_EQ(testing::Narrow(ToDigits(one)), p.str());
    EXPECT_EQ(testing::Narrow(ToDigits(one_sq)), s.str());
  }
}

// Several callers at once share the worker pool (or run inline) and still get exact products.
TEST(NttTest, ConcurrentCallersAgree) {
  const auto seed = TestSeed();
  LONGHAND_TRACE_SEED(seed);
  Operands gen(seed);
  const std::size_t n = cutoffs::kNttThreads / 2 + 11;
  std::vector<Natural> as, bs;
  for (int i = 0; i < 4; ++i) {
    as.push_back(gen.Limbs(n + static_cast<std::size_t>(i)));
    bs.push_back(gen.Limbs(n, i % 2 == 0));
  }
  std::vector<Natural> got(4);
  std::vector<std::thread> callers;
  for (std::size_t i = 0; i < 4; ++i) {
    callers.emplace_back([&, i] {
      Natural r(as[i].size() + bs[i].size());
      MulNtt(r.data(), as[i].data(), as[i].size(), bs[i].data(), bs[i].size());
      got[i] = Trimmed(r);
    });
  }
  for (std::thread& t : callers) t.join();
  SetThreads(1);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(got[i], RunKernel(MulNtt, as[i], &bs[i])) << i;
  SetThreads(0);
}

// The double-precision transform against GMP: operands of 2 (ka + kb - 1) columns at, just
// below and above every kind of length (2^k and 3 2^k points, two limbs a point), where the
// product takes the shorter length and computes its wrapped columns apart; odd and even limb
// counts (an odd operand's top point holds one limb); around the leaf size; random, all nines
// (the largest column sums) and squares.
TEST(FftTest, LengthsMatchGmp) {
  if (!FftInUse()) GTEST_SKIP() << "no AVX2 and FMA";
  const auto seed = TestSeed();
  LONGHAND_TRACE_SEED(seed);
  Operands gen(seed);
  std::set<std::pair<std::size_t, std::size_t>> pairs;
  for (const std::size_t points :
       {std::size_t{64}, std::size_t{96}, std::size_t{128}, cutoffs::kFftLeaf,
        3 * cutoffs::kFftLeaf / 2, 2 * cutoffs::kFftLeaf, 12 * cutoffs::kFftLeaf}) {
    const std::size_t limbs = 2 * points;
    for (std::size_t total = limbs - 3; total <= limbs + 3; ++total) {
      pairs.emplace((total + 1) / 2, total - (total + 1) / 2);
      pairs.emplace(total - 5, 5);
    }
    pairs.emplace(limbs / 2 + limbs / 8, limbs / 2 + limbs / 8);  // wrapping a quarter
    pairs.emplace(limbs - 1, limbs / 2 + 1);
    pairs.emplace(limbs + 1, 2);
  }
  ExpectProductsMatchGmp(MulFft, pairs, gen);
}

// Garner's step and the carries run over blocks of 512 columns, two columns at a time, and end
// each run with its last pair and what lies above it apart: products of 512 k - 2 .. 512 k + 3
// columns (two limbs a column), balanced and not, odd and even limb counts, random and all
// nines (the largest column sums; their products' long runs of zeros take borrows that ripple
// on through limbs of 0).
TEST(FftTest, CarriesAcrossBlocksMatchGmp) {
  if (!FftInUse()) GTEST_SKIP() << "no AVX2 and FMA";
  const auto seed = TestSeed();
  LONGHAND_TRACE_SEED(seed);
  Operands gen(seed);
  std::set<std::pair<std::size_t, std::size_t>> pairs;
  for (const std::size_t block : {std::size_t{512}, std::size_t{1024}, std::size_t{1536}}) {
    for (std::size_t columns = block - 2; columns <= block + 3; ++columns) {
      const std::size_t ca = (columns + 1) / 2, cb = columns + 1 - ca;
      pairs.emplace(2 * ca, 2 * cb - 1);
      pairs.emplace(2 * (columns - 2) - 1, 6);
    }
  }
  ExpectProductsMatchGmp(MulFft, pairs, gen);
}

TEST(FftTest, WrappedMatchesFoldedProduct) {
  if (!FftInUse()) GTEST_SKIP() << "no AVX2 and FMA";
  const auto seed = TestSeed();
  LONGHAND_TRACE_SEED(seed);
  Operands gen(seed);
  // The shortest lengths, and lengths of a few leaves (2 points a limb), both kinds.
  const std::size_t leaves = std::max<std::size_t>(cutoffs::kFftLeaf, 128);
  for (const std::size_t n : std::vector<std::size_t>{128, 192, 256, 384, 4 * leaves, 6 * leaves}) {
    ASSERT_TRUE(FftWrappedLength(n)) << n;
    ExpectWrappedMatchesFolded(MulFftWrapped, n, gen);
  }
}

// Long products on the double-precision transform: 2^24 points for the square, a length of
// 3 2^k points for the random ones.
TEST(FftTest, LongOperands) {
  if (!FftInUse()) GTEST_SKIP() << "no AVX2 and FMA";
#if defined(LONGHAND_TEST_CUTOFFS)
  const std::size_t n = std::size_t{1} << 17;  // the instrumented build is slower
#else
  const std::size_t n = std::size_t{1} << 24;
#endif
  const auto seed = TestSeed();
  LONGHAND_TRACE_SEED(seed);
  Operands gen(seed);
  ExpectLongProducts(MulFft, n, 3 * n / 8 + 5, 3 * n / 8 - 9, gen);
}

// Buffers longer than the kept limit are kept lent to the system, their pages possibly taken
// back: a product whose buffer is lent, a shorter one that takes the lent buffer, and a longer
// one that lets it go; each checked modulo 2^61 - 1.
TEST(FftTest, LentBuffersServeLaterProducts) {
  if (!FftInUse()) GTEST_SKIP() << "no AVX2 and FMA";
  const auto seed = TestSeed();
  LONGHAND_TRACE_SEED(seed);
  Operands gen(seed);
  constexpr std::uint64_t q = (std::uint64_t{1} << 61) - 1;
  __extension__ using U128 = unsigned __int128;
  // Four arrays of doubles a point, two limbs a point: about 32 bytes a limb of one operand.
  const std::size_t lent = 5 * cutoffs::kLongKeepBytes / 4 / 32;
  for (const std::size_t n : {lent, 4 * lent / 5, 3 * lent / 2}) {
    const Natural a = gen.Limbs(n), b = gen.Limbs(n - 7);
    std::vector<Limb> r(a.size() + b.size());
    MulFft(r.data(), a.data(), a.size(), b.data(), b.size());
    const auto want = static_cast<std::uint64_t>(U128{ModMersenne(a.data(), a.size())} *
                                                 ModMersenne(b.data(), b.size()) % q);
    EXPECT_EQ(ModMersenne(r.data(), r.size()), want) << n;
  }
}

// Long blocks given back serve later requests: every block taken is as long as asked for
// (written whole; the sanitizer build sees a byte past it) and no two in use share memory (each
// keeps its own pattern), through reuse of shorter, equal and longer blocks, lent ones included.
TEST(LongBlocksTest, BlocksInUseAreWholeAndApart) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  struct InUse {
    std::uint32_t* p;
    std::size_t bytes;
    std::uint32_t mark;
  };
  std::vector<InUse> in_use;
  std::uint32_t next_mark = 1;
  const auto take = [&](std::size_t bytes) {
    auto* p = static_cast<std::uint32_t*>(TakeLongBlock(bytes));
    std::fill(p, p + bytes / 4, next_mark);
    in_use.push_back({p, bytes, next_mark++});
  };
  const auto give = [&](std::size_t i) {
    const InUse block = in_use[i];
    EXPECT_TRUE(std::all_of(block.p, block.p + block.bytes / 4, [&](std::uint32_t w) {
      return w == block.mark;
    })) << block.bytes;
    GiveLongBlock(block.p, block.bytes);
    in_use.erase(in_use.begin() + static_cast<std::ptrdiff_t>(i));
  };
  // Lengths around the kept limit, so that some blocks are lent.
  const std::size_t keep = cutoffs::kLongKeepBytes;
  for (const std::size_t bytes : {keep / 2, keep, 3 * keep / 2, 5 * kMiB}) take(bytes);
  give(1);
  give(0);
  for (const std::size_t bytes : {keep - kMiB, 5 * kMiB, 2 * keep, keep / 3, 3 * keep / 2 + 1}) {
    take(bytes);
  }
  give(3);
  give(0);
  take(keep + 3);
  take(keep / 2);
  while (!in_use.empty()) give(in_use.size() - 1);
  ReleaseLongBlocks();
}

// ---- An operand kept transformed ----

// The wrapped lengths of the transform in use: the shortest, a few leaves (on the double-
// precision transform both kinds, 2^k and 3 2^k points), and one long enough for threads.
std::vector<std::size_t> KeptLengths() {
  const std::size_t leaves = std::max<std::size_t>(2 * cutoffs::kFftLeaf, 256);
  std::vector<std::size_t> lengths;
  for (const std::size_t need : {std::size_t{2}, std::size_t{129}, std::size_t{150}, 2 * leaves,
                                 3 * leaves - 1, 4 * cutoffs::kFftThreads}) {
    const std::size_t n = WrappedLengthAtLeast(need);
    if (n != 0 && std::find(lengths.begin(), lengths.end(), n) == lengths.end()) {
      lengths.push_back(n);
    }
  }
  return lengths;
}

// One kept operand b against several a, random and all nines, odd and even limb counts: the
// wrapped products as MulWrapped gives them, and the whole products (those that fit) as GMP
// gives them; b's limbs are not read after it is made.
void ExpectKeptMatchesPlain(std::size_t n, Operands& gen) {
  for (const std::size_t bn : {n, n / 2 - 1, n / 3, std::size_t{1}}) {
    if (bn == 0) continue;
    for (const bool nines : {false, true}) {
      Natural b = gen.Limbs(bn, nines);
      const Natural b_copy = b;
      const KeptOperand kept(n, b.data(), bn);
      std::fill(b.begin(), b.end(), Limb{7});
      for (const std::size_t an : {n, n - 1, n - bn + 1, n - bn, n / 2 + 1, std::size_t{1}}) {
        if (an == 0 || an > n) continue;
        const Natural a = gen.Limbs(an, nines);
        Guarded wrapped(n), plain(n);
        kept.WrappedProduct(wrapped.data(), a.data(), an);
        MulWrapped(plain.data(), n, a.data(), an, b_copy.data(), bn);
        EXPECT_TRUE(wrapped.guards_intact());
        EXPECT_EQ(wrapped.value(), plain.value())
            << an << " x " << bn << " mod " << n << (nines ? " nines" : "");
        if (!kept.Fits(an)) continue;
        Guarded whole(an + bn);
        kept.Product(whole.data(), a.data(), an);
        EXPECT_TRUE(whole.guards_intact());
        EXPECT_TRUE(testing::Narrow(ToDigits(whole.value())) == GmpProductLong(a, b_copy))
            << an << " x " << bn << " at " << n << (nines ? " nines" : "");
      }
    }
  }
}

// Both transforms: the double-precision one where the processor has it, and the integer one
// (which keeps the limbs) with the vector loops off.
TEST(KeptOperandTest, MatchesPlainProducts) {
  const auto seed = TestSeed();
  LONGHAND_TRACE_SEED(seed);
  Operands gen(seed);
  for (const bool vector : {true, false}) {
    UseVectorTransforms(vector);
    for (const std::size_t n : KeptLengths()) {
      ASSERT_TRUE(IsWrappedLength(n)) << n;
      ExpectKeptMatchesPlain(n, gen);
    }
  }
  // Whole products fit while their columns do and, on the double-precision transform, half as
  // many again (the top ones formed apart); never with a longer than the length. The longest
  // that fits matches GMP.
  for (const bool vector : {true, false}) {
    UseVectorTransforms(vector);
    const std::size_t n = WrappedLengthAtLeast(200);
    const Natural b = gen.Limbs(41, true);
    const KeptOperand kept(n, b.data(), b.size());
    EXPECT_TRUE(kept.Fits(n - 40)) << n;
    EXPECT_FALSE(kept.Fits(n + 1)) << n;
    std::size_t longest = 0;
    while (kept.Fits(longest + 1)) ++longest;
    const Natural a = gen.Limbs(longest, true);
    Guarded whole(longest + b.size());
    kept.Product(whole.data(), a.data(), longest);
    EXPECT_TRUE(whole.guards_intact());
    EXPECT_TRUE(testing::Narrow(ToDigits(whole.value())) == GmpProductLong(a, b)) << longest;
  }
  UseVectorTransforms(true);
}

// An operand kept on one thread serves products on many and the other way round, with the same
// limbs as the plain product.
TEST(KeptOperandTest, ThreadsAgree) {
  const auto seed = TestSeed();
  LONGHAND_TRACE_SEED(seed);
  Operands gen(seed);
  const std::size_t n = WrappedLengthAtLeast(4 * cutoffs::kFftThreads + 10);
  const Natural a = gen.Limbs(n - 3), b = gen.Limbs(n / 2 + 1, true);
  Natural want(n);
  SetThreads(1);
  MulWrapped(want.data(), n, a.data(), a.size(), b.data(), b.size());
  const KeptOperand one(n, b.data(), b.size());
  SetThreads(0);
  const KeptOperand many(n, b.data(), b.size());
  for (const unsigned threads : {0u, 1u}) {
    SetThreads(threads);
    for (const KeptOperand* kept : {&one, &many}) {
      Natural got(n);
      kept->WrappedProduct(got.data(), a.data(), a.size());
      EXPECT_EQ(got, want) << threads;
    }
  }
  SetThreads(0);
}

// A cancelled calculation stops the making of a kept operand and its products with Cancelled,
// one thread and many; the operand stays as it was made and its next product is exact.
TEST(KeptOperandTest, CancelStopsProducts) {
  const auto seed = TestSeed();
  LONGHAND_TRACE_SEED(seed);
  Operands gen(seed);
  const std::size_t n = WrappedLengthAtLeast(std::size_t{1} << 19);
  const Natural a = gen.Limbs(n), b = gen.Limbs(n - 1);
  Natural want(n);
  MulWrapped(want.data(), n, a.data(), n, b.data(), b.size());
  for (const unsigned threads : {1u, 0u}) {
    SetThreads(threads);
    const KeptOperand kept(n, b.data(), b.size());
    {
      Work work;
      work.Cancel();
      const WorkScope scope(&work);
      EXPECT_THROW(KeptOperand(n, b.data(), b.size()), Cancelled);
      Natural r(n);
      EXPECT_THROW(kept.WrappedProduct(r.data(), a.data(), n), Cancelled);
    }
    Work work;
    std::atomic<bool> started{false};
    bool cancelled = false;
    std::thread runner([&] {
      const WorkScope scope(&work);
      Natural r(n);
      started = true;
      try {
        for (int i = 0; i < 1000; ++i) kept.WrappedProduct(r.data(), a.data(), n);
      } catch (const Cancelled&) {
        cancelled = true;
      }
    });
    while (!started) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    work.Cancel();
    runner.join();
    EXPECT_TRUE(cancelled) << threads;
    EXPECT_LE(work.Progress(), 1.0);
    Natural r(n);
    kept.WrappedProduct(r.data(), a.data(), n);
    EXPECT_EQ(r, want) << threads;
  }
  SetThreads(0);
}

}  // namespace
}  // namespace magnitude::kernels
