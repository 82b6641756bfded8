// DivMod and its ladder. The rungs, by the divisor's length (cutoffs.h):
//   div_short.cpp   one limb: one reciprocal multiply per limb
//   div_knuth.cpp   below kNewtonDiv limbs: algorithm D
//   div_newton.cpp  from kNewtonDiv: a Newton reciprocal, quotient blocks read off products
//                   with it (the multiplication ladder), each block made exact by a bounded
//                   correction; a short quotient is found from the operands' top limbs alone
#include <algorithm>
#include <memory>

#include "arith/magnitude/cutoffs.h"
#include "arith/magnitude/kernels.h"
#include "arith/magnitude/magnitude.h"
#include "arith/magnitude/work.h"

namespace magnitude {
namespace kernels {

void DivRec(Limb* q, Limb* r, const Limb* a, std::size_t an, const Limb* b, std::size_t bn) {
  if (bn == 1) {
    r[0] = DivShort(q, a, an, b[0]);
  } else if (bn < cutoffs::kNewtonDiv) {
    auto scratch = std::make_unique_for_overwrite<Limb[]>(DivKnuthScratch(an, bn));
    DivKnuth(q, r, a, an, b, bn, scratch.get());
  } else {
    DivNewton(q, r, a, an, b, bn);
  }
}

}  // namespace kernels

namespace {

void Trim(Natural& n) {
  while (!n.empty() && n.back() == 0) n.pop_back();
}

}  // namespace

QuotientRemainder DivMod(const Natural& a, const Natural& b) {
  if (b.empty()) kernels::InternalError("division by zero");
  if (Compare(a, b) < 0) return {Natural{}, a};
  const std::size_t an = a.size();
  const std::size_t bn = b.size();
  QuotientRemainder out{kernels::ZeroLimbs(an - bn + 1), kernels::ZeroLimbs(bn)};
  kernels::DivRec(out.quotient.data(), out.remainder.data(), a.data(), an, b.data(), bn);
  Trim(out.quotient);
  Trim(out.remainder);
  return out;
}

RoundingQuotient DivRoundGuarded(const Natural& a_times_base, const Natural& b) {
  if (b.empty()) kernels::InternalError("division by zero");
  if (!a_times_base.empty() && a_times_base[0] != 0) kernels::InternalError("no guard limb");
  RoundingQuotient out;
  const Natural& a = a_times_base;
  // a kBase = (Q kBase + g) b + r' for the quotient Q and remainder r of a / b, g < kBase and
  // r' < b; then r kBase = g b + r', so r = 0 exactly when g = 0 and r' = 0, and 2 r >= b
  // exactly when g >= kBase / 2.
  auto split = [&](Natural& guarded) {
    const Limb g = guarded.empty() ? 0 : guarded[0];
    out.half_or_more = g >= kBase / 2;
    if (!guarded.empty()) guarded.erase(guarded.begin());
    out.quotient = std::move(guarded);
    Trim(out.quotient);
    return g;
  };
  if (b.size() >= cutoffs::kNewtonDiv && a.size() >= b.size()) {
    // The estimate is within 3 of Q kBase + g: a guard limb at least 4 from 0, from kBase and
    // from one half leaves Q, r != 0 and the rounding as the estimate shows them.
    Natural q = kernels::ZeroLimbs(a.size() - b.size() + 1);
    if (kernels::DivNewtonEstimate(q.data(), a.data(), a.size(), b.data(), b.size())) {
      const Limb g = q[0];
      constexpr Limb kHalf = kBase / 2;
      const bool clear = g >= 4 && g <= kBase - 5 && (g >= kHalf + 3 || g + 4 <= kHalf);
      if (clear) {
        split(q);
        out.exact = false;
        return out;
      }
      // Near a boundary (an exact quotient among them) the remainder settles it: formed from
      // the estimate, without dividing again. The readout stays where the estimate left it.
      Natural r = kernels::ZeroLimbs(b.size());
      {
        const ProgressStage stage(1.0, 1.0);
        kernels::DivNewtonCorrect(q.data(), r.data(), a.data(), a.size(), b.data(), b.size());
      }
      Trim(r);
      const Limb exact_guard = split(q);
      out.exact = exact_guard == 0 && r.empty();
      return out;
    }
  }
  QuotientRemainder qr = DivMod(a, b);
  const Limb g = split(qr.quotient);
  out.exact = g == 0 && qr.remainder.empty();
  return out;
}

QuotientRemainder DivModShifted(const Natural& a, std::size_t zero_limbs, Limb b) {
  if (b == 0) kernels::InternalError("division by zero");
  if (a.empty()) return {};
  const std::size_t an = a.size();
  // The quotient's memory is first touched in stretches with a check for a cancelled
  // calculation between them (a billion digits are 444 MB).
  QuotientRemainder out;
  out.quotient.reserve(an + zero_limbs);
  while (out.quotient.size() < an + zero_limbs) {
    out.quotient.resize(std::min(an + zero_limbs, out.quotient.size() + (std::size_t{1} << 20)));
    Checkpoint();
  }
  Limb r = kernels::DivShort(out.quotient.data() + zero_limbs, a.data(), an, b);
  r = kernels::DivShortZeros(out.quotient.data(), zero_limbs, b, r);
  Trim(out.quotient);
  if (r != 0) out.remainder.push_back(r);
  return out;
}

}  // namespace magnitude
