// Division by one limb, with a reciprocal instead of a hardware division per limb. A long
// dividend is cut into segments whose quotients are computed side by side, so their chains of
// dependent multiplications overlap in the processor instead of waiting on each other.
#include "arith/magnitude/cutoffs.h"
#include "arith/magnitude/kernels.h"
#include "arith/magnitude/work.h"

namespace magnitude::kernels {
namespace {
__extension__ using U128 = unsigned __int128;

// One step of the division by d: x = rem * kBase + limb < d * kBase <= 10^18 divided by d.
// With inv = floor((2^64 - 1) / d), the estimate floor(x * inv / 2^64) is floor(x / d) or one
// below it (x / 2^64 < 1/8), so one correction makes it exact. Returns the quotient limb and
// leaves x mod d in rem.
struct ShortDivisor {
  std::uint64_t d;
  std::uint64_t inv;

  Limb Step(std::uint64_t& rem, Limb limb) const {
    const std::uint64_t x = rem * kBase + limb;
    auto qi = static_cast<std::uint64_t>((U128{x} * inv) >> 64);
    rem = x - qi * d;
    if (rem >= d) {
      rem -= d;
      ++qi;
    }
    return static_cast<Limb>(qi);
  }
};

// kBase^e mod d.
std::uint64_t PowerOfBase(std::uint64_t e, std::uint64_t d) {
  std::uint64_t result = 1 % d;
  std::uint64_t square = kBase % d;  // below d < 2^30, so every product fits 64 bits
  for (; e != 0; e >>= 1) {
    if ((e & 1) != 0) result = result * square % d;
    square = square * square % d;
  }
  return result;
}

// q[0..n) = (carry_in * kBase^n + a) / d, returning the remainder; with kZeros, a is n zero
// limbs and is not read.
template <bool kZeros>
Limb DivideByLimb(Limb* q, const Limb* a, std::size_t n, Limb d, Limb carry_in) {
  const ShortDivisor div{d, ~std::uint64_t{0} / d};
  auto limb = [a](std::size_t i) -> Limb {
    if constexpr (kZeros) {
      (void)i;
      return 0;
    } else {
      return a[i];
    }
  };
  if (n < cutoffs::kShortDivChains) {
    std::uint64_t rem = carry_in;
    for (std::size_t i = n; i-- > 0;) q[i] = div.Step(rem, limb(i));
    return static_cast<Limb>(rem);
  }
  // The passes below run over the segments from the top in stretches of kStretch steps, with a
  // check for a cancelled calculation between them.
  constexpr std::size_t kStretch = cutoffs::kShortDivStretch;
  // Segments 1..K-1 hold len limbs each, [s * len + extra, (s + 1) * len + extra); segment 0
  // holds the lowest len + extra limbs.
  // 1. The remainders of segments 1..K-1 alone, side by side (all 0 for zero limbs).
  // 2. The remainder entering each segment: in[K-1] = carry_in, in[s-1] = (in[s] * kBase^len +
  //    mod[s]) mod d.
  // 3. Each segment's quotient from its entering remainder, side by side; segment 0 finishes
  //    its extra limbs alone. Each chain s >= 1 must end at in[s-1]: checked.
  // Six chains: 4, 6 and 8 took 3.0, 2.6 and 2.8 ms for 1.1 million limbs, one chain 5.
  constexpr std::size_t kChains = 6;
  const std::size_t len = n / kChains;
  const std::size_t extra = n - kChains * len;
  std::uint64_t mod[kChains] = {};
  if constexpr (!kZeros) {
    for (std::size_t top = len; top > 0;) {
      const std::size_t bottom = top > kStretch ? top - kStretch : 0;
      for (std::size_t i = top; i-- > bottom;) {
        for (std::size_t s = 1; s < kChains; ++s) div.Step(mod[s], limb(extra + s * len + i));
      }
      top = bottom;
      Checkpoint();
    }
  }
  const std::uint64_t power = PowerOfBase(len, d);
  std::uint64_t in[kChains];
  in[kChains - 1] = carry_in;
  for (std::size_t s = kChains - 1; s > 0; --s) in[s - 1] = (in[s] * power + mod[s]) % d;
  std::uint64_t rem[kChains];
  for (std::size_t s = 0; s < kChains; ++s) rem[s] = in[s];
  for (std::size_t top = len; top > 0;) {
    const std::size_t bottom = top > kStretch ? top - kStretch : 0;
    for (std::size_t i = top; i-- > bottom;) {
      for (std::size_t s = 0; s < kChains; ++s) {
        const std::size_t at = extra + s * len + i;
        q[at] = div.Step(rem[s], limb(at));
      }
    }
    top = bottom;
    Checkpoint();
    ReportProgress(static_cast<double>(len - top) / static_cast<double>(len));
  }
  for (std::size_t s = 1; s < kChains; ++s) {
    if (rem[s] != in[s - 1]) InternalError("short division segments disagree");
  }
  std::uint64_t r0 = rem[0];
  for (std::size_t i = extra; i-- > 0;) q[i] = div.Step(r0, limb(i));
  return static_cast<Limb>(r0);
}

}  // namespace

Limb DivShort(Limb* q, const Limb* a, std::size_t n, Limb d, Limb carry_in) {
  return DivideByLimb<false>(q, a, n, d, carry_in);
}

Limb DivShortZeros(Limb* q, std::size_t n, Limb d, Limb carry_in) {
  return DivideByLimb<true>(q, nullptr, n, d, carry_in);
}

}  // namespace magnitude::kernels
