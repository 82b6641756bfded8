// Multiply: picks the algorithm by the operands' sizes (see cutoffs.h).
//   mul_schoolbook.cpp  rows of limb products, for short operands
#include <memory>

#include "arith/magnitude/cutoffs.h"
#include "arith/magnitude/kernels.h"
#include "arith/magnitude/magnitude.h"

namespace magnitude {
namespace kernels {

void MulAny(Limb* r, const Limb* a, std::size_t an, const Limb* b, std::size_t bn) {
  auto scratch = std::make_unique_for_overwrite<std::uint64_t[]>(MulSchoolbookScratch(an, bn));
  MulSchoolbook(r, a, an, b, bn, scratch.get());
}

}  // namespace kernels

Natural Multiply(const Natural& a, const Natural& b) {
  if (a.empty() || b.empty()) return {};
  Natural r(a.size() + b.size());
  kernels::MulAny(r.data(), a.data(), a.size(), b.data(), b.size());
  while (!r.empty() && r.back() == 0) r.pop_back();
  return r;
}

}  // namespace magnitude
