// Long division by a divisor of two or more limbs: Knuth, TAOCP vol. 2, 4.3.1, algorithm D.
#include "arith/magnitude/kernels.h"

namespace magnitude::kernels {

std::size_t DivKnuthScratch(std::size_t an, std::size_t bn) { return an + 1 + bn; }

void DivKnuth(Limb* q, Limb* r, const Limb* a, std::size_t an, const Limb* b, std::size_t bn,
              Limb* scratch) {
  constexpr std::uint64_t B = kBase;
  // D1: scale both by d so the divisor's top limb is at least kBase / 2.
  const Limb d = kBase / (b[bn - 1] + 1);
  Limb* u = scratch;           // an + 1 limbs, the running remainder
  Limb* v = scratch + an + 1;  // bn limbs
  u[an] = MulLimb(u, a, an, d);
  if (MulLimb(v, b, bn, d) != 0) InternalError("divisor scaling overflowed");
  const std::uint64_t v1 = v[bn - 1];
  const std::uint64_t v2 = v[bn - 2];
  // D2, D7: one quotient limb per step, from the top. Invariant: u[j..j+bn] < v * kBase.
  for (std::size_t j = an - bn + 1; j-- > 0;) {
    // D3: estimate from the top three limbs of u and two of v; afterwards the estimate is the
    // true limb or one above it.
    const std::uint64_t num = std::uint64_t{u[j + bn]} * B + u[j + bn - 1];
    std::uint64_t qhat = num / v1;
    std::uint64_t rhat = num - qhat * v1;
    while (qhat >= B || qhat * v2 > rhat * B + u[j + bn - 2]) {
      --qhat;
      rhat += v1;
      if (rhat >= B) break;
    }
    if (qhat >= B) InternalError("quotient limb estimate out of range");
    // D4: u[j..j+bn] -= qhat * v.
    std::uint64_t carry = 0;
    Limb borrow = 0;
    for (std::size_t i = 0; i < bn; ++i) {
      const std::uint64_t p = qhat * v[i] + carry;
      carry = p / B;
      const auto low = static_cast<Limb>(p - carry * B) + borrow;  // at most kBase
      borrow = u[i + j] < low ? 1 : 0;
      u[i + j] = u[i + j] + (borrow != 0 ? kBase : 0) - low;
    }
    const std::uint64_t top_sub = carry + borrow;
    if (top_sub > u[j + bn]) {
      // D6: the estimate was one too large; add v back once. The window was above -v, so the
      // carry out of the addition cancels the borrow exactly.
      if (top_sub != std::uint64_t{u[j + bn]} + 1) InternalError("quotient limb two too large");
      --qhat;
      if (Add(u + j, u + j, bn, v, bn) != 1) InternalError("add-back left a negative remainder");
      u[j + bn] = 0;
    } else {
      u[j + bn] = static_cast<Limb>(u[j + bn] - top_sub);
    }
    q[j] = static_cast<Limb>(qhat);  // D5
  }
  // D8: unscale the remainder.
  if (DivShort(r, u, bn, d) != 0) InternalError("remainder not divisible by the scale");
}

}  // namespace magnitude::kernels
