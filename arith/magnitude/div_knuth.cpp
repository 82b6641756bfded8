// Long division by a divisor of two or more limbs: Knuth, TAOCP vol. 2, 4.3.1, algorithm D.
#include "arith/magnitude/kernels.h"
#include "arith/magnitude/work.h"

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
    if (j % 1024 == 0) Checkpoint();  // at most 80 limbs of divisor: well under a millisecond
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
    // D4: u[j..j+bn] -= qhat * v. The products are split independently of one another, so the
    // only chain between limbs is `owed`: the previous product's high part plus the borrow.
    std::uint64_t owed = 0;  // at most kBase
    for (std::size_t i = 0; i < bn; ++i) {
      const std::uint64_t p = qhat * v[i];  // below kBase^2
      const std::uint64_t hi = p / B;
      const auto t = static_cast<std::int64_t>(u[i + j]) -
                     static_cast<std::int64_t>(p - hi * B + owed);  // in (-2 kBase, kBase)
      // 1 for t < 0, 2 for t < -kBase, without branches (their outcome is random).
      const std::int64_t borrow = -((t >> 63) + ((t + static_cast<std::int64_t>(B)) >> 63));
      u[i + j] = static_cast<Limb>(t + borrow * static_cast<std::int64_t>(B));
      owed = hi + static_cast<std::uint64_t>(borrow);
    }
    const std::uint64_t top_sub = owed;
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
