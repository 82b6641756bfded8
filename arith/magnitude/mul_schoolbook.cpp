// Schoolbook multiplication with 64-bit column sums.
#include <algorithm>

#include "arith/magnitude/kernels.h"

namespace magnitude::kernels {
namespace {

// Rows of products added to a column before it is carried: each product is at most
// (kBase - 1)^2 and a carried column below kBase, so 18 rows stay below 2^64:
// 18 * (10^9 - 1)^2 + 10^9 < 1.8 * 10^19 < 1.84 * 10^19.
constexpr std::size_t kRowsPerCarry = 18;

}  // namespace

std::size_t MulSchoolbookScratch(std::size_t an, std::size_t bn) { return an + bn; }

void MulSchoolbook(Limb* r, const Limb* a, std::size_t an, const Limb* b, std::size_t bn,
                   std::uint64_t* scratch) {
  const std::size_t rn = an + bn;
  std::uint64_t* t = scratch;
  std::fill(t, t + rn, std::uint64_t{0});
  for (std::size_t i0 = 0; i0 < an; i0 += kRowsPerCarry) {
    const std::size_t i1 = std::min(an, i0 + kRowsPerCarry);
    for (std::size_t i = i0; i < i1; ++i) {
      const std::uint64_t ai = a[i];
      std::uint64_t* ti = t + i;
      for (std::size_t j = 0; j < bn; ++j) ti[j] += ai * b[j];
    }
    // Carry from column i0 up; the columns below i0 are final.
    std::uint64_t carry = 0;
    for (std::size_t k = i0; k < rn; ++k) {
      if (k >= i1 + bn && carry == 0) break;
      const std::uint64_t x = t[k] + carry;
      carry = x / kBase;
      t[k] = x - carry * kBase;
    }
  }
  for (std::size_t k = 0; k < rn; ++k) r[k] = static_cast<Limb>(t[k]);
}

}  // namespace magnitude::kernels
