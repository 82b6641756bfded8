// DivMod and its ladder. The rungs, by the divisor's length (cutoffs.h):
//   div_short.cpp   one limb: one reciprocal multiply per limb
//   div_knuth.cpp   below kNewtonDiv limbs: algorithm D
//   div_newton.cpp  from kNewtonDiv: a Newton reciprocal, quotient blocks read off products
//                   with it (the multiplication ladder), each block made exact by a bounded
//                   correction; a short quotient is found from the operands' top limbs alone
#include <memory>

#include "arith/magnitude/cutoffs.h"
#include "arith/magnitude/kernels.h"
#include "arith/magnitude/magnitude.h"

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
  // Sized at construction: resize() on an empty vector trips g++ 12's null-dereference warning.
  QuotientRemainder out{Natural(an - bn + 1), Natural(bn)};
  kernels::DivRec(out.quotient.data(), out.remainder.data(), a.data(), an, b.data(), bn);
  Trim(out.quotient);
  Trim(out.remainder);
  return out;
}

QuotientRemainder DivModShifted(const Natural& a, std::size_t zero_limbs, Limb b) {
  if (b == 0) kernels::InternalError("division by zero");
  if (a.empty()) return {};
  const std::size_t an = a.size();
  QuotientRemainder out{Natural(an + zero_limbs), Natural{}};
  Limb r = kernels::DivShort(out.quotient.data() + zero_limbs, a.data(), an, b);
  r = kernels::DivShortZeros(out.quotient.data(), zero_limbs, b, r);
  Trim(out.quotient);
  if (r != 0) out.remainder.push_back(r);
  return out;
}

}  // namespace magnitude
