// The division rungs against algorithm D and GMP, around their cut-offs, with guard limbs
// around the quotient and the remainder.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "arith/magnitude/cutoffs.h"
#include "arith/magnitude/kernels.h"
#include "arith/magnitude/tests/oracle.h"
#include "arith/magnitude/work.h"

namespace magnitude::kernels {
namespace {

using testing::Mpz;
using testing::Operands;
using testing::OracleDigits;
using testing::TestSeed;

constexpr Limb kGuard = 0xC0FFEE11u;
constexpr std::size_t kGuards = 4;

Natural Trimmed(Natural n) {
  while (!n.empty() && n.back() == 0) n.pop_back();
  return n;
}

struct Division {
  Natural quotient, remainder;
  bool operator==(const Division&) const = default;
};

// Runs a division kernel with guarded outputs and checks that the guards and inputs survive.
template <class Kernel>
Division RunDivision(Kernel kernel, const Natural& a, const Natural& b) {
  const Natural a0 = a, b0 = b;
  const std::size_t qn = a.size() - b.size() + 1;
  std::vector<Limb> q(qn + 2 * kGuards, kGuard), r(b.size() + 2 * kGuards, kGuard);
  kernel(q.data() + kGuards, r.data() + kGuards, a.data(), a.size(), b.data(), b.size());
  auto intact = [](const std::vector<Limb>& v) {
    return std::all_of(v.begin(), v.begin() + kGuards, [](Limb l) { return l == kGuard; }) &&
           std::all_of(v.end() - kGuards, v.end(), [](Limb l) { return l == kGuard; });
  };
  EXPECT_TRUE(intact(q) && intact(r)) << a.size() << " / " << b.size();
  EXPECT_EQ(a, a0);
  EXPECT_EQ(b, b0);
  auto inner = [](const std::vector<Limb>& v) {
    return Trimmed(Natural(v.begin() + kGuards, v.end() - kGuards));
  };
  return {inner(q), inner(r)};
}

void Knuth(Limb* q, Limb* r, const Limb* a, std::size_t an, const Limb* b, std::size_t bn) {
  std::vector<Limb> scratch(DivKnuthScratch(an, bn));
  DivKnuth(q, r, a, an, b, bn, scratch.data());
}

// Divisors of one length: random, all 9s, the smallest and largest top limbs.
std::vector<Natural> Divisors(Operands& gen, std::size_t n) {
  Natural low_top = gen.Limbs(n - 1);
  low_top.push_back(1);
  Natural half(n - 1, 0);
  half.push_back(kBase / 2);
  return {gen.Limbs(n), gen.Limbs(n, true), low_top, half};
}

// Dividends for one divisor: random of several lengths, all 9s, q b and q b + b - 1.
std::vector<Natural> Dividends(Operands& gen, const Natural& b) {
  const std::size_t bn = b.size();
  std::vector<Natural> out;
  for (const std::size_t an :
       std::set<std::size_t>{bn, bn + 1, bn + 3, 2 * bn - 1, 2 * bn, 2 * bn + 1, 3 * bn + 5}) {
    out.push_back(gen.Limbs(an));
  }
  out.push_back(gen.Limbs(2 * bn, true));
  Natural qb = Multiply(gen.Limbs(bn + 2), b);
  out.push_back(qb);
  Natural b_minus_1 = b;
  for (std::size_t i = 0; b_minus_1[i]-- == 0; ++i) b_minus_1[i] = kBase - 1;
  Natural qb_max(qb.size() + 1, 0);
  std::copy(qb.begin(), qb.end(), qb_max.begin());
  AddInPlace(qb_max.data(), qb_max.size(), b_minus_1.data(), Trimmed(b_minus_1).size());
  out.push_back(Trimmed(qb_max));
  return out;
}

TEST(ReciprocalTest, WithinTwoOfTheTrueValue) {
  const auto seed = TestSeed();
  LONGHAND_TRACE_SEED(seed);
  Operands gen(seed);
  const std::size_t base = cutoffs::kNewtonReciprocalBase;
  for (const std::size_t n : std::set<std::size_t>{1, 2, base, base + 1, base + 2, 2 * base + 3,
                                                   4 * base + 7, 9 * base}) {
    for (Natural d : Divisors(gen, n)) {
      d.back() = std::max(d.back(), kBase / 2);
      Natural x(n + 1);
      Reciprocal(x.data(), d.data(), n);
      Mpz num, den(OracleDigits(d)), floor_r, got(OracleDigits(Trimmed(x))), diff;
      mpz_ui_pow_ui(num.get(), kBase, 2 * n);
      mpz_fdiv_q(floor_r.get(), num.get(), den.get());
      mpz_sub(diff.get(), got.get(), floor_r.get());
      // x - floor(r) in [-1, 2]
      EXPECT_LE(mpz_cmp_si(diff.get(), 2), 0) << n;
      EXPECT_GE(mpz_cmp_si(diff.get(), -1), 0) << n;
    }
  }
}

// |u - x y| for u within kBase^(need-1) of x y either way, by every modulus ProductResidual
// takes: the whole product, kBase^w - 1 with w >= need, and w the power of two below need
// with the lowest need - w limbs apart, each also with y kept (one kept y for all the cases of
// a shape); operands longer than w (folded), shorter, and of all 9s, against GMP.
TEST(ProductResidualTest, EveryModulusMatchesGmp) {
  const auto seed = TestSeed();
  LONGHAND_TRACE_SEED(seed);
  Operands gen(seed);
  struct Shape {
    std::size_t need, xn, yn;
  };
  for (const Shape& shape : std::vector<Shape>{{3, 2, 2},
                                               {5, 3, 4},
                                               {9, 4, 8},
                                               {12, 6, 10},
                                               {16, 8, 14},
                                               {40, 21, 38},
                                               {41, 12, 39},
                                               {70, 35, 68},
                                               {130, 66, 128},
                                               {200, 100, 198},
                                               {300, 150, 298}}) {
    const std::size_t need = shape.need;
    for (const bool vector : {true, false}) {
      // The wrapped lengths of each transform: the double-precision one's and the integer one's.
      UseVectorTransforms(vector);
      std::vector<std::size_t> wraps{0};
      for (const std::size_t w : {WrappedLengthAtLeast(need), WrappedLengthAtMost(need)}) {
        if (w != 0 && w != need && (w > need || need - w <= w)) wraps.push_back(w);
      }
      if (IsWrappedLength(need)) wraps.push_back(need);
      for (const bool nines : {false, true}) {
        const Natural x = gen.Limbs(shape.xn, nines), y = gen.Limbs(shape.yn, nines);
        // y kept at each wrap (folded where longer), one for all the residuals below.
        std::vector<std::unique_ptr<KeptOperand>> kept;
        for (const std::size_t wrap : wraps) {
          kept.push_back(wrap == 0 ? nullptr : KeepResidualOperand(wrap, y.data(), y.size()));
        }
        Mpz xy, bound, mx(OracleDigits(x)), my(OracleDigits(y));
        mpz_mul(xy.get(), mx.get(), my.get());
        mpz_ui_pow_ui(bound.get(), kBase, need - 1);
        std::vector<Mpz> deltas(6);  // 0, 1, -1, bound - 1, 1 - bound, random below bound
        mpz_set_si(deltas[1].get(), 1);
        mpz_set_si(deltas[2].get(), -1);
        mpz_sub_ui(deltas[3].get(), bound.get(), 1);
        mpz_neg(deltas[4].get(), deltas[3].get());
        Mpz random_part(OracleDigits(gen.Limbs(need)));
        mpz_mod(deltas[5].get(), random_part.get(), bound.get());
        if (gen.Between(0, 1) == 1) mpz_neg(deltas[5].get(), deltas[5].get());
        for (Mpz& delta : deltas) {
          Mpz u;
          mpz_add(u.get(), xy.get(), delta.get());
          if (mpz_sgn(u.get()) < 0) continue;
          Natural un = FromDigits(testing::Wide(u.str()));
          if (mpz_sgn(u.get()) == 0) un.clear();
          un.resize(un.size() + 2, 0);  // zero limbs above are allowed
          for (std::size_t at = 0; at < 2 * wraps.size(); ++at) {
            const std::size_t wrap = wraps[at / 2];
            const KeptOperand* y_kept = at % 2 == 0 ? nullptr : kept[at / 2].get();
            if (at % 2 == 1 && y_kept == nullptr) continue;
            std::vector<Limb> diff(need + kGuards, kGuard);
            const bool above = ProductResidual(diff.data(), need, un.data(), un.size(), x.data(),
                                               x.size(), y.data(), y.size(), wrap, y_kept);
            const std::string what = std::to_string(need) + " " + std::to_string(shape.xn) + "x" +
                                     std::to_string(shape.yn) + " wrap " + std::to_string(wrap) +
                                     (y_kept != nullptr ? " kept" : "") + " delta " + delta.str();
            EXPECT_TRUE(std::all_of(diff.begin() + static_cast<std::ptrdiff_t>(need), diff.end(),
                                    [](Limb l) { return l == kGuard; }))
                << what;
            diff.resize(need);
            Mpz magnitude;
            mpz_abs(magnitude.get(), delta.get());
            EXPECT_EQ(OracleDigits(Trimmed(diff)), magnitude.str()) << what;
            EXPECT_EQ(above, mpz_sgn(delta.get()) < 0) << what;
          }
        }
      }
    }
  }
  UseVectorTransforms(true);
}

// Newton against algorithm D and GMP for divisors around the cut-off, dividends from as long
// as the divisor (short quotients) to several times longer (many quotient blocks).
TEST(DivNewtonTest, MatchesKnuthAndGmp) {
  const auto seed = TestSeed();
  LONGHAND_TRACE_SEED(seed);
  Operands gen(seed);
  const std::size_t cut = std::max<std::size_t>(cutoffs::kNewtonDiv, 2);
  for (const std::size_t bn :
       std::set<std::size_t>{cut, cut + 1, cut + 2, 2 * cut + 1, 3 * cut + 4,
                             // long enough for residuals modulo kBase^w - 1
                             cutoffs::kNttMul + 5, 2 * cutoffs::kNttMul + 3}) {
    for (const Natural& b : Divisors(gen, bn)) {
      for (const Natural& a : Dividends(gen, b)) {
        if (a.size() < b.size()) continue;
        const Division newton = RunDivision(DivNewton, a, b);
        EXPECT_EQ(newton, RunDivision(Knuth, a, b)) << a.size() << " / " << bn;
        Mpz x(OracleDigits(a)), y(OracleDigits(b)), q, r;
        mpz_fdiv_qr(q.get(), r.get(), x.get(), y.get());
        EXPECT_EQ(OracleDigits(newton.quotient), q.str()) << a.size() << " / " << bn;
        EXPECT_EQ(OracleDigits(newton.remainder), r.str()) << a.size() << " / " << bn;
      }
    }
  }
}

// Divisions long enough that the transform keeps its repeated operands (the reciprocal for
// every block's estimate, the divisor for every block's residual, each Newton step's x for its
// two products), lengths of both kinds, against GMP: the quotient and remainder, and the
// rounded quotient. Decimal conversions both ways (OracleDigits is quadratic).
TEST(DivNewtonTest, LongDivisionsMatchGmp) {
  const auto seed = TestSeed();
  LONGHAND_TRACE_SEED(seed);
  Operands gen(seed);
  auto text = [](const Natural& n) { return testing::Narrow(ToDigits(n)); };
  for (const std::size_t bn : {4 * cutoffs::kNttMul + 7, 12 * cutoffs::kNttMul + 1}) {
    for (const bool nines : {false, true}) {
      const Natural b = gen.Limbs(bn, nines);
      for (const std::size_t an : {2 * bn, 2 * bn + 1, 5 * bn + 3}) {
        const Natural a = gen.Limbs(an, nines);
        const std::string what = std::to_string(an) + " / " + std::to_string(bn);
        const Division got = RunDivision(DivNewton, a, b);
        Mpz x(text(a)), y(text(b)), q, r;
        mpz_fdiv_qr(q.get(), r.get(), x.get(), y.get());
        EXPECT_TRUE(text(got.quotient) == q.str()) << what;
        EXPECT_TRUE(text(got.remainder) == r.str()) << what;
        Natural guarded(an + 1, 0);
        std::copy(a.begin(), a.end(), guarded.begin() + 1);
        const RoundingQuotient rounded = DivRoundGuarded(guarded, b);
        EXPECT_TRUE(text(rounded.quotient) == q.str()) << what;
        EXPECT_EQ(rounded.exact, mpz_sgn(r.get()) == 0) << what;
      }
    }
  }
}

// The quotient is read off in as many blocks as the costs choose, so the count changes back and
// forth with the divisor's length (each count keeps other operands at other lengths). At and
// next to the first places where a 2n / n division (as the Divide command takes it, a guard limb
// below the dividend) and a 3n / n one change their count, and one place where each count first
// shows: random divisors, all 9s and a power of kBase, against GMP; the rounded quotient also
// with the guard limb next to 0 (an exact quotient), kBase and one half.
TEST(DivNewtonTest, AroundEveryChangeOfBlockCountMatchesGmp) {
  const auto seed = TestSeed();
  LONGHAND_TRACE_SEED(seed);
  Operands gen(seed);
  auto text = [](const Natural& n) { return testing::Narrow(ToDigits(n)); };
  const std::size_t from = std::max<std::size_t>(cutoffs::kNewtonDiv, cutoffs::kNttMul);
  const std::size_t to = 16 * cutoffs::kNttMul;
  for (const std::size_t times : {std::size_t{2}, std::size_t{3}}) {
    // The quotient limbs of an (times bn + 1) / bn division, as DivNewton counts them: the
    // dividend's top scaled limb may spill over, so both counts are tried.
    auto pos = [times](std::size_t bn, std::size_t spill) { return (times - 1) * bn + 2 + spill; };
    std::set<std::size_t> lengths;
    std::set<std::size_t> counts_seen;
    std::size_t changes = 0;
    for (std::size_t bn = from + 1; bn < to; ++bn) {
      for (const bool remainder : {false, true}) {
        for (const std::size_t spill : {std::size_t{0}, std::size_t{1}}) {
          const std::size_t before = DivNewtonBlocks(pos(bn - 1, spill), bn - 1, remainder);
          const std::size_t now = DivNewtonBlocks(pos(bn, spill), bn, remainder);
          if (before == now) continue;
          if (changes < 3 || counts_seen.insert(now).second) {
            lengths.insert({bn - 1, bn, bn + 1});
          }
          ++changes;
        }
      }
    }
    ASSERT_FALSE(lengths.empty()) << "no change of block count below " << to << " limbs";
    for (const std::size_t bn : lengths) {
      Natural power(bn, 0);
      power.back() = 1;
      for (const Natural& b : {gen.Limbs(bn), gen.Limbs(bn, true), power}) {
        const std::size_t an = times * bn + 1;
        const std::string what = std::to_string(an) + " / " + std::to_string(bn);
        const Natural a = gen.Limbs(an, &b == &power);  // all 9s over a power of kBase
        const Division got = RunDivision(DivNewton, a, b);
        Mpz x(text(a)), y(text(b)), q, r;
        mpz_fdiv_qr(q.get(), r.get(), x.get(), y.get());
        EXPECT_TRUE(text(got.quotient) == q.str()) << what;
        EXPECT_TRUE(text(got.remainder) == r.str()) << what;
        // a kBase, and (q b + rest) kBase for rests that put the guard limb next to 0, one
        // half and kBase: 0, 1, b / 2 and b - 1.
        Natural half = b;
        DivShort(half.data(), b.data(), b.size(), 2);
        Natural b_less(b.size(), 0);
        const Limb one = 1;
        Sub(b_less.data(), b.data(), b.size(), &one, 1);
        const Natural qb = Multiply(gen.Limbs(an - bn), b);
        std::vector<Natural> dividends{a};
        for (const Natural& rest : {Natural{}, Natural{1}, Trimmed(half), Trimmed(b_less)}) {
          Natural sum(qb.size() + 1, 0);
          std::copy(qb.begin(), qb.end(), sum.begin());
          if (!rest.empty()) AddInPlace(sum.data(), sum.size(), rest.data(), rest.size());
          dividends.push_back(Trimmed(sum));
        }
        for (const Natural& dividend : dividends) {
          Natural guarded(dividend.size() + 1, 0);
          std::copy(dividend.begin(), dividend.end(), guarded.begin() + 1);
          const RoundingQuotient rounded = DivRoundGuarded(guarded, b);
          Mpz xd(text(dividend)), qd, rd, twice;
          mpz_fdiv_qr(qd.get(), rd.get(), xd.get(), y.get());
          mpz_mul_ui(twice.get(), rd.get(), 2);
          EXPECT_TRUE(text(rounded.quotient) == qd.str()) << what;
          EXPECT_EQ(rounded.exact, mpz_sgn(rd.get()) == 0) << what;
          EXPECT_EQ(rounded.half_or_more, mpz_cmp(twice.get(), y.get()) >= 0) << what;
        }
      }
    }
  }
}

// The whole ladder, as DivMod runs it, on every divisor length across the cut-offs.
TEST(DivLadderTest, MatchesKnuth) {
  const auto seed = TestSeed();
  LONGHAND_TRACE_SEED(seed);
  Operands gen(seed);
  const std::size_t top = std::max<std::size_t>(cutoffs::kNewtonDiv + 3, 12);
  for (std::size_t bn = 2; bn <= top; bn += (bn < 12 || bn + 4 > cutoffs::kNewtonDiv) ? 1 : 37) {
    const Natural b = gen.Limbs(bn, bn % 3 == 0);
    for (const std::size_t an : {bn, 2 * bn + 1, 4 * bn}) {
      const Natural a = gen.Limbs(an, bn % 2 == 0);
      EXPECT_EQ(RunDivision(DivRec, a, b), RunDivision(Knuth, a, b)) << an << " / " << bn;
    }
  }
}

// The estimate without a remainder is within 3 of the quotient; the rounding division built on
// it agrees with GMP on the quotient, on a zero remainder and on 2r >= b, also where the guard
// limb lies next to 0, one half or kBase and the remainder has to be formed after all.
TEST(DivRoundTest, EstimateAndRoundingMatchGmp) {
  const auto seed = TestSeed();
  LONGHAND_TRACE_SEED(seed);
  Operands gen(seed);
  const std::size_t cut = std::max<std::size_t>(cutoffs::kNewtonDiv, 2);
  for (const std::size_t bn :
       std::set<std::size_t>{2, cut - 1, cut, cut + 3, 2 * cut + 1, cutoffs::kNttMul + 5}) {
    for (const Natural& b : Divisors(gen, bn)) {
      Mpz y(OracleDigits(b));
      for (const std::size_t qn : {1u, 2u, 5u, 40u, 100u, 300u}) {
        Mpz q(OracleDigits(gen.Limbs(qn))), base_q;
        mpz_mul(base_q.get(), q.get(), y.get());
        // Remainders 0, 1, b / 2 - 1 .. b / 2 + 1, b - 1 and a random one.
        std::vector<Mpz> remainders(7);
        mpz_set_ui(remainders[1].get(), 1);
        for (std::size_t k = 0; k < 3; ++k) {
          mpz_fdiv_q_ui(remainders[2 + k].get(), y.get(), 2);
          mpz_add_ui(remainders[2 + k].get(), remainders[2 + k].get(), static_cast<unsigned>(k));
          mpz_sub_ui(remainders[2 + k].get(), remainders[2 + k].get(), 1);
        }
        mpz_sub_ui(remainders[5].get(), y.get(), 1);
        Mpz random_part(OracleDigits(gen.Limbs(bn)));
        mpz_mod(remainders[6].get(), random_part.get(), y.get());
        for (Mpz& rest : remainders) {
          Mpz x, x_times_base, want_q, want_r, twice;
          mpz_add(x.get(), base_q.get(), rest.get());
          mpz_mul_ui(x_times_base.get(), x.get(), kBase);
          mpz_fdiv_qr(want_q.get(), want_r.get(), x.get(), y.get());
          mpz_mul_ui(twice.get(), want_r.get(), 2);
          const Natural a = FromDigits(testing::Wide(x_times_base.str()));
          const RoundingQuotient got = DivRoundGuarded(a, b);
          const std::string what = std::to_string(a.size()) + " / " + std::to_string(bn);
          EXPECT_EQ(OracleDigits(got.quotient), want_q.str()) << what;
          EXPECT_EQ(got.exact, mpz_sgn(want_r.get()) == 0) << what;
          EXPECT_EQ(got.half_or_more, mpz_cmp(twice.get(), y.get()) >= 0) << what;
          if (bn < cutoffs::kNewtonDiv || a.size() < bn) continue;
          std::vector<Limb> estimate(a.size() - bn + 1);
          if (!DivNewtonEstimate(estimate.data(), a.data(), a.size(), b.data(), bn)) continue;
          Mpz e(OracleDigits(Trimmed(Natural(estimate.begin(), estimate.end())))), true_q, gap;
          mpz_fdiv_q(true_q.get(), x_times_base.get(), y.get());
          mpz_sub(gap.get(), e.get(), true_q.get());
          EXPECT_LE(mpz_cmpabs_ui(gap.get(), 3), 0) << what;
        }
      }
    }
  }
}

// An estimate up to 3 off either way, as DivNewtonEstimate leaves it, corrected to the exact
// quotient and remainder: quotients next to a limb boundary, remainders 0, 1 and b - 1.
TEST(DivNewtonCorrectTest, EveryOffsetWithinThree) {
  const auto seed = TestSeed();
  LONGHAND_TRACE_SEED(seed);
  Operands gen(seed);
  const std::size_t cut = std::max<std::size_t>(cutoffs::kNewtonDiv, 2);
  for (const std::size_t bn : {cut, 2 * cut + 1, cutoffs::kNttMul + 5}) {
    for (const Natural& b : Divisors(gen, bn)) {
      Mpz y(OracleDigits(b));
      for (const std::size_t qn : {std::size_t{1}, std::size_t{3}, bn - 1, bn + 2}) {
        for (const int shape : {0, 1, 2}) {
          // q random, q = kBase^qn - 1 (all 9s) or q = kBase^(qn-1) (a 1 and zeros).
          Natural qv = shape == 1 ? gen.Limbs(qn, true) : gen.Limbs(qn);
          if (shape == 2) {
            std::fill(qv.begin(), qv.end(), 0u);
            qv.back() = 1;
          }
          Mpz q(OracleDigits(qv)), x;
          mpz_mul(x.get(), q.get(), y.get());
          const unsigned long rests[] = {0, 1};
          for (int rest = 0; rest < 3; ++rest) {
            Mpz xr;
            if (rest < 2) {
              mpz_add_ui(xr.get(), x.get(), rests[rest]);
            } else {
              mpz_add(xr.get(), x.get(), y.get());
              mpz_sub_ui(xr.get(), xr.get(), 1);
            }
            const Natural a = FromDigits(testing::Wide(xr.str()));
            if (a.size() < bn) continue;
            const std::size_t an = a.size();
            for (int offset = -3; offset <= 3; ++offset) {
              Mpz start;
              if (offset >= 0) {
                mpz_add_ui(start.get(), q.get(), static_cast<unsigned long>(offset));
              } else {
                mpz_sub_ui(start.get(), q.get(), static_cast<unsigned long>(-offset));
              }
              if (mpz_sgn(start.get()) < 0) continue;
              Natural e =
                  mpz_sgn(start.get()) == 0 ? Natural{} : FromDigits(testing::Wide(start.str()));
              if (e.size() > an - bn + 1) continue;
              e.resize(an - bn + 1, 0);
              std::vector<Limb> r(bn + kGuards, kGuard);
              DivNewtonCorrect(e.data(), r.data(), a.data(), an, b.data(), bn);
              EXPECT_TRUE(std::all_of(r.begin() + static_cast<std::ptrdiff_t>(bn), r.end(),
                                      [](Limb l) { return l == kGuard; }));
              r.resize(bn);
              Mpz want_q, want_r;
              mpz_fdiv_qr(want_q.get(), want_r.get(), xr.get(), y.get());
              const std::string what = std::to_string(an) + " / " + std::to_string(bn) +
                                       " offset " + std::to_string(offset);
              EXPECT_EQ(OracleDigits(Trimmed(e)), want_q.str()) << what;
              EXPECT_EQ(OracleDigits(Trimmed(r)), want_r.str()) << what;
            }
          }
        }
      }
    }
  }
}

// A cancelled calculation stops every long kernel at a checkpoint with Cancelled, and the
// unwinding frees what the kernel held (the sanitizer build checks that nothing leaks). The
// same kernels under a live calculation finish, and report their progress up to the end.
TEST(CancelTest, LongKernelsStopAtTheirCheckpoints) {
  Operands gen(7);
  const std::size_t long_limbs = std::max<std::size_t>(8 * cutoffs::kDigitsCheckLimbs, 4096);
  const Natural a = gen.Limbs(long_limbs);
  const Natural b = gen.Limbs(std::max<std::size_t>(cutoffs::kNewtonDiv + 9, 12));
  const Natural knuth_divisor = gen.Limbs(std::max<std::size_t>(cutoffs::kNewtonDiv - 1, 2));
  const std::u16string digits = ToDigits(a);
  struct Case {
    const char* name;
    std::function<void()> run;
  };
  const Case cases[] = {
      {"DivShort",
       [&] {
         std::vector<Limb> q(a.size());
         DivShort(q.data(), a.data(), a.size(), 7);
       }},
      {"DivShortZeros",
       [&] {
         std::vector<Limb> q(a.size());
         DivShortZeros(q.data(), a.size(), 7, 3);
       }},
      {"DivKnuth", [&] { (void)DivMod(a, knuth_divisor); }},
      {"DivNewton", [&] { (void)DivMod(a, b); }},
      {"Reciprocal",
       [&] {
         Natural d = gen.Limbs(4 * cutoffs::kNewtonReciprocalBase + 3);
         d.back() = kBase - 1;
         std::vector<Limb> x(d.size() + 1);
         Reciprocal(x.data(), d.data(), d.size());
       }},
      {"ProductResidual",
       [&] {
         // Past a power of two, so that the cyclic product and the low limbs' both run.
         const Natural x = gen.Limbs(3 * cutoffs::kNttMul), y = gen.Limbs(3 * cutoffs::kNttMul);
         const Natural u = Multiply(x, y);
         const std::size_t need = std::bit_floor(u.size()) + std::bit_floor(u.size()) / 4;
         std::vector<Limb> diff(need);
         ProductResidual(diff.data(), need, u.data(), u.size(), x.data(), x.size(), y.data(),
                         y.size(), std::bit_floor(need));
       }},
      {"FromDigits", [&] { (void)FromDigits(digits); }},
      {"ToDigits", [&] { (void)ToDigits(a); }},
  };
  for (const Case& c : cases) {
    Work cancelled;
    cancelled.Cancel();
    {
      const WorkScope scope(&cancelled);
      EXPECT_THROW(c.run(), Cancelled) << c.name;
    }
    EXPECT_NO_THROW(c.run()) << c.name << " outside the cancelled calculation";
    Work live;
    {
      const WorkScope scope(&live);
      EXPECT_NO_THROW(c.run()) << c.name;
    }
    if (std::string_view(c.name) != "DivKnuth") {
      EXPECT_DOUBLE_EQ(live.Progress(), 1.0) << c.name;
    }
  }
}

}  // namespace
}  // namespace magnitude::kernels
