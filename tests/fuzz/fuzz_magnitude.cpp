// The limb kernels at the sizes where their algorithms switch, held against GMP.
//
// Input bytes, in order: the cut-off to straddle, the offset from it, how the other operand's
// size relates, the fill of each operand, the operation, and a seed. Operands are built in
// limbs directly, so any size around any cut-off is a few bytes away; in a build with
// LONGHAND_TEST_CUTOFFS the cut-offs are small and every rung runs on every input.
//
// Checked: Multiply (also of an operand by itself, the squaring path), DivMod and the rounding
// division DivRoundGuarded (also with a dividend built as b q + r with r = b - 1, about b / 2
// or 0, the edges of the quotient's correction and of the rounding, and with a one-limb
// divisor) give GMP's results; every result is a proper Natural (limbs below kBase, no zero at the
// top); FromDigits and ToDigits are exact.
#include <gmp.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "arith/magnitude/cutoffs.h"
#include "arith/magnitude/magnitude.h"
#include "tests/fuzz/fuzz_common.h"

namespace {

using magnitude::kBase;
using magnitude::Limb;
using magnitude::Natural;

// A GMP integer that frees itself.
struct Mpz {
  mpz_t v;
  Mpz() { mpz_init(v); }
  ~Mpz() { mpz_clear(v); }
  Mpz(const Mpz&) = delete;
  Mpz& operator=(const Mpz&) = delete;
};

// Base 10^9 limbs are nine decimal digits each, so the decimal text is the limbs written out.
std::string Decimal(const Natural& n) {
  if (n.empty()) return "0";
  std::string s = std::to_string(n.back());
  for (std::size_t i = n.size() - 1; i-- > 0;) {
    const std::string limb = std::to_string(n[i]);
    s.append(9 - limb.size(), '0');
    s += limb;
  }
  return s;
}

void ToMpz(const Natural& n, Mpz& out) { mpz_set_str(out.v, Decimal(n).c_str(), 10); }

Natural FromMpz(const Mpz& x) {
  char* text = mpz_get_str(nullptr, 10, x.v);
  const std::string s(text);
  std::free(text);
  Natural n;
  for (std::size_t end = s.size(); end > 0;) {
    const std::size_t start = end >= 9 ? end - 9 : 0;
    n.push_back(static_cast<Limb>(std::stoul(s.substr(start, end - start))));
    end = start;
  }
  while (!n.empty() && n.back() == 0) n.pop_back();
  return n;
}

void CheckProper(const Natural& n, const std::string& what) {
  if (!n.empty() && n.back() == 0) fuzz::Fail(what + ": a zero limb at the top");
  for (Limb l : n) {
    if (l >= kBase) fuzz::Fail(what + ": a limb of " + std::to_string(l));
  }
}

std::string Sizes(const Natural& a, const Natural& b) {
  std::string s = "(";  // built up in steps: g++ 12 warns wrongly on "literal" + temporary
  s += std::to_string(a.size());
  s += " and ";
  s += std::to_string(b.size());
  s += " limbs)";
  return s;
}

// An operand of n >= 1 limbs, its top limb not zero.
Natural Fill(std::size_t n, std::uint8_t pattern, fuzz::Lcg& lcg) {
  Natural x(n);
  for (std::size_t i = 0; i < n; ++i) {
    switch (pattern % 5) {
      case 0:
        x[i] = kBase - 1;
        break;  // all nines
      case 1:
        x[i] = lcg.Next() % kBase;
        break;  // random
      case 2:
        x[i] = lcg.Next() % 8 == 0 ? lcg.Next() % kBase : 0;
        break;  // sparse
      case 3:
        x[i] = i + 1 == n ? 1 : 0;
        break;  // a power of the base
      default:
        x[i] = i + 1 == n ? kBase - 1 : lcg.Next() % 2;
        break;  // top-heavy
    }
  }
  if (!x.empty() && x.back() == 0) x.back() = 1;
  return x;
}

void CheckMultiply(const Natural& a, const Natural& b, bool square) {
  const Natural got = square ? magnitude::Multiply(a, a) : magnitude::Multiply(a, b);
  const std::string what =
      std::string(square ? "Multiply(a, a) " : "Multiply ") + (square ? Sizes(a, a) : Sizes(a, b));
  CheckProper(got, what);
  Mpz x, y, want, have;
  ToMpz(a, x);
  ToMpz(square ? a : b, y);
  mpz_mul(want.v, x.v, y.v);
  ToMpz(got, have);
  if (mpz_cmp(want.v, have.v) != 0) {
    fuzz::Fail(what + " differs from GMP; a = " + Decimal(a).substr(0, 60) +
               "..., b = " + Decimal(square ? a : b).substr(0, 60) + "...");
  }
}

void CheckDivMod(const Natural& a, const Natural& b) {
  const magnitude::QuotientRemainder got = magnitude::DivMod(a, b);
  const std::string what = "DivMod " + Sizes(a, b);
  CheckProper(got.quotient, what + " quotient");
  CheckProper(got.remainder, what + " remainder");
  Mpz x, y, q, r, hq, hr;
  ToMpz(a, x);
  ToMpz(b, y);
  mpz_tdiv_qr(q.v, r.v, x.v, y.v);
  ToMpz(got.quotient, hq);
  ToMpz(got.remainder, hr);
  if (mpz_cmp(q.v, hq.v) != 0 || mpz_cmp(r.v, hr.v) != 0) {
    fuzz::Fail(what + " differs from GMP; a = " + Decimal(a).substr(0, 60) +
               "..., b = " + Decimal(b).substr(0, 60) + "...");
  }
  // The rounding division of the same operands, given a kBase: the same quotient, and whether
  // r = 0 and 2 r >= b.
  Natural shifted(a.size() + 1, 0);
  std::copy(a.begin(), a.end(), shifted.begin() + 1);
  if (a.empty()) shifted.clear();
  const magnitude::RoundingQuotient rounded = magnitude::DivRoundGuarded(shifted, b);
  CheckProper(rounded.quotient, "DivRoundGuarded " + Sizes(a, b) + " quotient");
  Mpz rq, twice;
  ToMpz(rounded.quotient, rq);
  mpz_mul_ui(twice.v, r.v, 2);
  if (mpz_cmp(q.v, rq.v) != 0 || rounded.exact != (mpz_sgn(r.v) == 0) ||
      rounded.half_or_more != (mpz_cmp(twice.v, y.v) >= 0)) {
    fuzz::Fail("DivRoundGuarded " + Sizes(a, b) + " differs from GMP; a = " +
               Decimal(a).substr(0, 60) + "..., b = " + Decimal(b).substr(0, 60) + "...");
  }
}

void CheckDigits(const Natural& a, std::size_t zeros) {
  const std::string decimal = Decimal(a);
  const std::u16string digits(decimal.begin(), decimal.end());
  const std::u16string back = magnitude::ToDigits(a);
  if (back != digits) fuzz::Fail("ToDigits of " + std::to_string(a.size()) + " limbs");
  if (magnitude::DigitCount(a) != digits.size()) fuzz::Fail("DigitCount");
  // Leading zeros and a non-digit (read as 0) in front change nothing.
  const Natural read = magnitude::FromDigits(u"0a" + digits, zeros);
  Natural want = a;
  if (zeros > 0) {
    Mpz x, scale;
    ToMpz(a, x);
    mpz_ui_pow_ui(scale.v, 10, zeros);
    mpz_mul(x.v, x.v, scale.v);
    want = FromMpz(x);
  }
  if (read != want) fuzz::Fail("FromDigits of " + std::to_string(digits.size()) + " digits");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace c = magnitude::cutoffs;
  // Every cut-off, and the sizes where Newton's steps (each doubling the reciprocal's length)
  // leave their exact base case.
  static constexpr std::size_t kCutoffs[] = {c::kKaratsubaMul,
                                             c::kKaratsubaSqr,
                                             c::kNttMul,
                                             c::kNttSqr,
                                             c::kNewtonDiv,
                                             2 * c::kNewtonDiv,
                                             c::kNewtonReciprocalBase,
                                             2 * c::kNewtonReciprocalBase + 1,
                                             4 * c::kNewtonReciprocalBase + 3,
                                             c::kNttThreads / 4,
                                             c::kNttBlock / 2 + 1,
                                             c::kNttTableRoots / 2 + 1,
                                             c::kNttTableRoots + 3,
                                             c::kShortDivChains,
                                             6 * c::kShortDivChains + 5,
                                             1,
                                             2};
  fuzz::Input input(data, size);
  const std::size_t cut = kCutoffs[input.Byte() % std::size(kCutoffs)];
  const int offset = input.Byte() % 7 - 3;
  const std::size_t bn =
      static_cast<std::size_t>(std::max<std::int64_t>(1, static_cast<std::int64_t>(cut) + offset));
  const std::uint8_t shape = input.Byte(), extra = input.Byte();
  std::size_t an = bn;
  switch (shape % 5) {
    case 0:
      break;
    case 1:
      an = bn + extra % 8;
      break;
    case 2:
      an = 2 * bn + extra % 5;
      break;
    case 3:
      an = bn * (1 + extra % 6) + extra % 3;
      break;  // far out of balance
    default:
      an = std::max<std::size_t>(1, bn - std::min<std::size_t>(bn, extra % 4));
      break;
  }
  const std::uint8_t fill_a = input.Byte(), fill_b = input.Byte(), op = input.Byte();
  fuzz::Lcg lcg{input.Byte() * 0x9E3779B97F4A7C15ULL + input.Byte()};
  const Natural a = Fill(an, fill_a, lcg);
  const Natural b = Fill(bn, fill_b, lcg);

  switch (op % 6) {
    case 0:
      CheckMultiply(a, b, false);
      break;
    case 1:
      CheckMultiply(a, b, true);
      break;
    case 2:
      CheckDivMod(a, b);
      break;
    case 3: {
      // A dividend just below the next multiple of b (r = b - 1), around one half past a
      // multiple (r = b / 2), or a multiple of it.
      Mpz x, y, q;
      ToMpz(a, q);
      ToMpz(b, y);
      mpz_mul(x.v, q.v, y.v);
      if (extra % 3 == 0) {
        mpz_add(x.v, x.v, y.v);
        mpz_sub_ui(x.v, x.v, 1);
      } else if (extra % 3 == 1) {
        // r = b / 2 or just above: the rounding's edge.
        Mpz half;
        mpz_fdiv_q_ui(half.v, y.v, 2);
        mpz_add(x.v, x.v, half.v);
        mpz_add_ui(x.v, x.v, extra % 2);
      }
      CheckDivMod(FromMpz(x), b);
      break;
    }
    case 4:
      CheckDigits(a, extra % 20);
      break;
    default: {
      // A one-limb divisor, the short division's case, under a dividend of the straddled size.
      const Limb d = fill_b % 3 == 0   ? kBase - 1
                     : fill_b % 3 == 1 ? 1 + lcg.Next() % (kBase - 1)
                                       : 1 + fill_b % 7;
      CheckDivMod(Fill(bn, fill_a, lcg), Natural{d});
      break;
    }
  }
  return 0;
}
