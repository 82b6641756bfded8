// Division by one limb, with a reciprocal instead of a hardware division per limb.
#include "arith/magnitude/kernels.h"

namespace magnitude::kernels {
namespace {
__extension__ using U128 = unsigned __int128;
}  // namespace

Limb DivShort(Limb* q, const Limb* a, std::size_t n, Limb d) {
  // Each step divides x = rem * kBase + a[i] < d * kBase <= 10^18 by d. With
  // inv = floor((2^64 - 1) / d), the estimate floor(x * inv / 2^64) is floor(x / d) or one
  // below it (x / 2^64 < 1/8), so one correction makes it exact.
  const std::uint64_t inv = ~std::uint64_t{0} / d;
  std::uint64_t rem = 0;
  for (std::size_t i = n; i-- > 0;) {
    const std::uint64_t x = rem * kBase + a[i];
    auto qi = static_cast<std::uint64_t>((U128{x} * inv) >> 64);
    rem = x - qi * d;
    if (rem >= d) {
      rem -= d;
      ++qi;
    }
    q[i] = static_cast<Limb>(qi);
  }
  return static_cast<Limb>(rem);
}

}  // namespace magnitude::kernels
