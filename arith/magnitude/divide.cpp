// DivMod: picks the algorithm by the divisor's size (see cutoffs.h).
//   div_short.cpp  one-limb divisor, one reciprocal multiply per limb
//   div_knuth.cpp  algorithm D, for divisors of two limbs up
#include <memory>

#include "arith/magnitude/cutoffs.h"
#include "arith/magnitude/kernels.h"
#include "arith/magnitude/magnitude.h"

namespace magnitude {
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
  QuotientRemainder out{Natural(an - bn + 1), Natural(bn == 1 ? 0 : bn)};
  if (bn == 1) {
    const Limb rem = kernels::DivShort(out.quotient.data(), a.data(), an, b[0]);
    if (rem != 0) out.remainder.push_back(rem);
  } else {
    auto scratch = std::make_unique_for_overwrite<Limb[]>(kernels::DivKnuthScratch(an, bn));
    kernels::DivKnuth(out.quotient.data(), out.remainder.data(), a.data(), an, b.data(), bn,
                      scratch.get());
  }
  Trim(out.quotient);
  Trim(out.remainder);
  return out;
}

}  // namespace magnitude
