// Multiplication by number-theoretic transforms: the limbs are convolved modulo three primes
// below 2^30, and the Chinese-remainder step rebuilds each exact column sum and carries it.
//
// Forward transforms are decimation in frequency (natural order in, bit-reversed out), the
// inverse is decimation in time (bit-reversed in, natural out), so no reordering pass is
// needed. Butterflies use Montgomery products with lazy reduction: values stay in [0, 4p),
// which needs 4p < 2^32.
//
// Memory is the bottleneck of long transforms, so a transform of n points runs its stages in
// two parts: the outer stages (butterflies at least kNttBlock apart) each sweep the whole
// array, with their roots made on the fly from a short table per stage; then every block of
// kNttBlock points, which fits the core's cache, takes all its inner stages, the pointwise
// product and the inner stages of the inverse at once. Both parts split across threads.
//
// Transform lengths are powers of two. A product whose column count c lies above a power of
// two n is computed from the cyclic convolution over n points, in which the columns n..c-1
// wrap onto 0..c-1-n, and the top columns of the product of the two operands' top limbs, which
// are exactly those wrapped columns; so the cost grows smoothly with c instead of doubling.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "arith/magnitude/cutoffs.h"
#include "arith/magnitude/kernels.h"
#include "arith/magnitude/threads.h"
#include "arith/magnitude/work.h"

namespace magnitude::kernels {
namespace {

__extension__ using U128 = unsigned __int128;

constexpr std::uint64_t PowMod(std::uint64_t b, std::uint64_t e, std::uint64_t p) {
  std::uint64_t r = 1;
  for (b %= p; e != 0; e >>= 1, b = b * b % p) {
    if ((e & 1) != 0) r = r * b % p;
  }
  return r;
}

// The smallest generator of the multiplicative group modulo the prime p.
constexpr std::uint32_t Generator(std::uint32_t p) {
  for (std::uint32_t g = 2;; ++g) {
    bool ok = true;
    std::uint32_t m = p - 1;
    for (std::uint32_t q = 2; q * q <= m; ++q) {
      if (m % q != 0) continue;
      if (PowMod(g, (p - 1) / q, p) == 1) ok = false;
      while (m % q == 0) m /= q;
    }
    if (m > 1 && PowMod(g, (p - 1) / m, p) == 1) ok = false;
    if (ok) return g;
  }
}

template <std::uint32_t P>
struct Prime {
  static constexpr std::uint32_t p = P;
  static_assert(P < (1u << 30), "lazy reduction needs 4p < 2^32");
  // The longest transform: the largest power of two dividing p - 1.
  static constexpr std::size_t kMaxLength = std::size_t{1} << std::countr_zero(P - 1);
  // -p^-1 mod 2^32, for Montgomery reduction.
  static constexpr std::uint32_t kNegInv = [] {
    std::uint32_t x = P;  // Newton: each step doubles the correct low bits
    for (int i = 0; i < 5; ++i) x *= 2u - P * x;
    return 0u - x;
  }();
  static constexpr std::uint32_t kR2 =  // 2^64 mod p, to enter Montgomery form
      static_cast<std::uint32_t>((U128{1} << 64) % P);
  static constexpr std::uint32_t kGenerator = Generator(P);

  // x y 2^-32 mod p in [0, 2p), for x y < 2^32 p.
  static std::uint32_t Mul(std::uint64_t x, std::uint32_t y) {
    const std::uint64_t t = x * y;
    const std::uint32_t m = static_cast<std::uint32_t>(t) * kNegInv;
    return static_cast<std::uint32_t>((t + std::uint64_t{m} * P) >> 32);
  }
  static std::uint32_t ToMontgomery(std::uint32_t x) { return Mul(x, kR2); }
};

using P0 = Prime<754974721>;  // 45 * 2^24 + 1
using P1 = Prime<167772161>;  // 5 * 2^25 + 1
using P2 = Prime<469762049>;  // 7 * 2^26 + 1

// The longest cyclic transform.
constexpr std::size_t kMaxPoints = kNttMaxOperand;
static_assert(kMaxPoints <= P0::kMaxLength && kMaxPoints <= P1::kMaxLength &&
              kMaxPoints <= P2::kMaxLength);
// A column sum is at most min(an, bn) (kBase - 1)^2 <= kNttMaxOperand * 10^18, which must be
// below p0 p1 p2 for the remainders to determine it.
static_assert(U128{kNttMaxOperand} * (U128{kBase - 1} * (kBase - 1)) < U128{P0::p} * P1::p * P2::p);

// Twiddle factors for transforms up to n points, in Montgomery form: w[len + j] is the j-th
// power of a primitive (2 len)-th root of unity, for len = 1, 2, 4, ..., n / 2 and j < len.
// The longest row is built in blocks of independent products; each shorter row takes every
// second entry of the row above (the square of a root of order 2 len has order len).
template <class F>
void Twiddles(std::uint32_t* w, std::size_t n, bool inverse) {
  if (n < 2) return;
  const std::size_t top = n / 2;
  std::uint64_t root = PowMod(F::kGenerator, (F::p - 1) / (2 * top), F::p);
  if (inverse) root = PowMod(root, F::p - 2, F::p);
  auto reduce = [](std::uint32_t x) { return x >= F::p ? x - F::p : x; };
  const std::uint32_t root_m = F::ToMontgomery(static_cast<std::uint32_t>(root));
  std::uint32_t* row = w + top;
  constexpr std::size_t kBlock = 64;
  const std::size_t first = std::min(top, kBlock);
  row[0] = reduce(F::ToMontgomery(1));
  for (std::size_t j = 1; j < first; ++j) row[j] = reduce(F::Mul(row[j - 1], root_m));
  if (top > kBlock) {
    const std::uint32_t step = reduce(F::Mul(row[kBlock - 1], root_m));  // root^64
    std::uint32_t scale = step;
    for (std::size_t b = kBlock; b < top; b += kBlock) {
      for (std::size_t j = 0; j < kBlock; ++j) row[b + j] = reduce(F::Mul(row[j], scale));
      scale = reduce(F::Mul(scale, step));
    }
  }
  for (std::size_t len = top / 2; len >= 1; len /= 2) {
    for (std::size_t j = 0; j < len; ++j) w[len + j] = w[2 * len + 2 * j];
  }
}

// One butterfly stage of each direction over blocks of 2 len values. L > 0 fixes len at compile
// time, so that for short blocks the compiler vectorises across blocks instead of within them.
template <class F, std::size_t L>
[[gnu::always_inline]] inline void ForwardStage(std::uint32_t* a, std::size_t n, std::size_t len,
                                                const std::uint32_t* wl) {
  constexpr std::uint32_t p2 = 2 * F::p;
  if constexpr (L != 0) len = L;
  for (std::size_t s = 0; s < n; s += 2 * len) {
    std::uint32_t* x = a + s;
    std::uint32_t* y = a + s + len;
    for (std::size_t j = 0; j < len; ++j) {
      const std::uint32_t u = x[j];
      const std::uint32_t v = y[j];
      const std::uint32_t sum = u + v;
      x[j] = std::min(sum, sum - p2);  // sum - 2p wraps above sum when sum < 2p
      y[j] = F::Mul(u + p2 - v, wl[j]);
    }
  }
}

template <class F, std::size_t L>
[[gnu::always_inline]] inline void InverseStage(std::uint32_t* a, std::size_t n, std::size_t len,
                                                const std::uint32_t* wl) {
  constexpr std::uint32_t p2 = 2 * F::p;
  if constexpr (L != 0) len = L;
  for (std::size_t s = 0; s < n; s += 2 * len) {
    std::uint32_t* x = a + s;
    std::uint32_t* y = a + s + len;
    for (std::size_t j = 0; j < len; ++j) {
      const std::uint32_t u0 = x[j];
      const std::uint32_t u = std::min(u0, u0 - p2);
      const std::uint32_t v = F::Mul(y[j], wl[j]);
      x[j] = u + v;
      y[j] = u + p2 - v;
    }
  }
}

#if defined(__x86_64__)
// The same stages with AVX2, eight butterflies at a time. Products use the signed form of
// Montgomery's reduction: with t = x y and m = (t mod 2^32) p^-1 mod 2^32, t - m p is a
// multiple of 2^32, so x y 2^-32 = hi(t) - hi(m p) mod p, which lies in (-p, p); adding p
// gives (0, 2p), as the scalar product does (x < 2^32, y < p).
namespace avx2 {

#define LONGHAND_AVX2 __attribute__((target("avx2")))

struct Consts {
  __m256i p, p2, pinv;
};

template <class F>
LONGHAND_AVX2 inline Consts MakeConsts() {
  constexpr std::uint32_t pinv = 0u - F::kNegInv;  // p^-1 mod 2^32
  return {_mm256_set1_epi32(static_cast<int>(F::p)), _mm256_set1_epi32(static_cast<int>(2 * F::p)),
          _mm256_set1_epi32(static_cast<int>(pinv))};
}

LONGHAND_AVX2 inline __m256i MontMul(__m256i x, __m256i y, const Consts& c) {
  const __m256i t_even = _mm256_mul_epu32(x, y);
  const __m256i t_odd = _mm256_mul_epu32(_mm256_srli_epi64(x, 32), _mm256_srli_epi64(y, 32));
  const __m256i m = _mm256_mullo_epi32(_mm256_mullo_epi32(x, y), c.pinv);
  const __m256i mp_even = _mm256_mul_epu32(m, c.p);
  const __m256i mp_odd = _mm256_mul_epu32(_mm256_srli_epi64(m, 32), c.p);
  const __m256i hi_t = _mm256_blend_epi32(_mm256_srli_epi64(t_even, 32), t_odd, 0xAA);
  const __m256i hi_mp = _mm256_blend_epi32(_mm256_srli_epi64(mp_even, 32), mp_odd, 0xAA);
  return _mm256_add_epi32(_mm256_sub_epi32(hi_t, hi_mp), c.p);
}

// Forward: (u, v) -> (u + v, (u - v) w), values in [0, 2p).
LONGHAND_AVX2 inline void ForwardButterfly(__m256i& u, __m256i& v, __m256i w, const Consts& c) {
  const __m256i sum = _mm256_add_epi32(u, v);
  const __m256i diff = _mm256_sub_epi32(_mm256_add_epi32(u, c.p2), v);
  u = _mm256_min_epu32(sum, _mm256_sub_epi32(sum, c.p2));
  v = MontMul(diff, w, c);
}

// Inverse: (u, v) -> (u + v w, u - v w), u reduced from [0, 4p) to [0, 2p) first.
LONGHAND_AVX2 inline void InverseButterfly(__m256i& u, __m256i& v, __m256i w, const Consts& c) {
  const __m256i x = _mm256_min_epu32(u, _mm256_sub_epi32(u, c.p2));
  const __m256i y = MontMul(v, w, c);
  u = _mm256_add_epi32(x, y);
  v = _mm256_sub_epi32(_mm256_add_epi32(x, c.p2), y);
}

LONGHAND_AVX2 inline __m256i Load(const std::uint32_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
LONGHAND_AVX2 inline void Store(std::uint32_t* p, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// A stage with len >= 8: whole vectors of u and of v.
template <bool kInverse>
LONGHAND_AVX2 inline void WideStage(std::uint32_t* a, std::size_t n, std::size_t len,
                                    const std::uint32_t* wl, const Consts& c) {
  for (std::size_t s = 0; s < n; s += 2 * len) {
    std::uint32_t* x = a + s;
    std::uint32_t* y = a + s + len;
    for (std::size_t j = 0; j < len; j += 8) {
      __m256i u = Load(x + j), v = Load(y + j);
      if constexpr (kInverse) {
        InverseButterfly(u, v, Load(wl + j), c);
      } else {
        ForwardButterfly(u, v, Load(wl + j), c);
      }
      Store(x + j, u);
      Store(y + j, v);
    }
  }
}

// A stage with len 4, 2 or 1, on 16 values at a time: the u and v of two vectors are gathered
// into one vector each by shuffles, and scattered back after the butterflies.
template <bool kInverse, std::size_t kLen>
LONGHAND_AVX2 inline void NarrowStage(std::uint32_t* a, std::size_t n, const std::uint32_t* wl,
                                      const Consts& c) {
  __m256i w;
  if constexpr (kLen == 4) {
    w = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(wl)));
  } else if constexpr (kLen == 2) {
    std::int64_t pair;
    std::memcpy(&pair, wl, sizeof pair);
    w = _mm256_set1_epi64x(pair);
  } else {
    w = _mm256_set1_epi32(static_cast<int>(wl[0]));
  }
  for (std::size_t s = 0; s < n; s += 16) {
    const __m256i va = Load(a + s), vb = Load(a + s + 8);
    __m256i u, v;
    if constexpr (kLen == 4) {
      u = _mm256_permute2x128_si256(va, vb, 0x20);
      v = _mm256_permute2x128_si256(va, vb, 0x31);
    } else if constexpr (kLen == 2) {
      u = _mm256_unpacklo_epi64(va, vb);
      v = _mm256_unpackhi_epi64(va, vb);
    } else {
      const __m256i pa = _mm256_shuffle_epi32(va, 0xD8), pb = _mm256_shuffle_epi32(vb, 0xD8);
      u = _mm256_unpacklo_epi64(pa, pb);
      v = _mm256_unpackhi_epi64(pa, pb);
    }
    if constexpr (kInverse) {
      InverseButterfly(u, v, w, c);
    } else {
      ForwardButterfly(u, v, w, c);
    }
    if constexpr (kLen == 4) {
      Store(a + s, _mm256_permute2x128_si256(u, v, 0x20));
      Store(a + s + 8, _mm256_permute2x128_si256(u, v, 0x31));
    } else if constexpr (kLen == 2) {
      Store(a + s, _mm256_unpacklo_epi64(u, v));
      Store(a + s + 8, _mm256_unpackhi_epi64(u, v));
    } else {
      Store(a + s, _mm256_unpacklo_epi32(u, v));
      Store(a + s + 8, _mm256_unpackhi_epi32(u, v));
    }
  }
}

// The inner stages of a block of m points, 16 <= m <= kNttBlock: butterflies len = m/2 .. 1.
template <class F>
LONGHAND_AVX2 void InnerForward(std::uint32_t* a, std::size_t m, const std::uint32_t* w) {
  const Consts c = MakeConsts<F>();
  for (std::size_t len = m / 2; len >= 8; len /= 2) WideStage<false>(a, m, len, w + len, c);
  NarrowStage<false, 4>(a, m, w + 4, c);
  NarrowStage<false, 2>(a, m, w + 2, c);
  NarrowStage<false, 1>(a, m, w + 1, c);
}

template <class F>
LONGHAND_AVX2 void InnerInverse(std::uint32_t* a, std::size_t m, const std::uint32_t* w) {
  const Consts c = MakeConsts<F>();
  NarrowStage<true, 1>(a, m, w + 1, c);
  NarrowStage<true, 2>(a, m, w + 2, c);
  NarrowStage<true, 4>(a, m, w + 4, c);
  for (std::size_t len = 8; len < m; len *= 2) WideStage<true>(a, m, len, w + len, c);
}

// tw[0..count) = lo[t] hi, reduced below p; count a multiple of 8.
template <class F>
LONGHAND_AVX2 void ChunkRoots(std::uint32_t* tw, const std::uint32_t* lo, std::uint32_t hi,
                              std::size_t count) {
  const Consts c = MakeConsts<F>();
  const __m256i h = _mm256_set1_epi32(static_cast<int>(hi));
  for (std::size_t t = 0; t < count; t += 8) {
    const __m256i x = MontMul(Load(lo + t), h, c);
    Store(tw + t, _mm256_min_epu32(x, _mm256_sub_epi32(x, c.p)));
  }
}

// Butterflies j0 .. j0 + count of a stage `len` apart, over the blocks of 2 len that start in
// [s_begin, s_end); tw[t] is the root of butterfly j0 + t. count a multiple of 8.
template <class F, bool kInverse>
LONGHAND_AVX2 void OuterSpan(std::uint32_t* a, std::size_t len, std::size_t j0, std::size_t count,
                             const std::uint32_t* tw, std::size_t s_begin, std::size_t s_end) {
  const Consts c = MakeConsts<F>();
  for (std::size_t s = s_begin; s < s_end; s += 2 * len) {
    std::uint32_t* x = a + s + j0;
    std::uint32_t* y = x + len;
    for (std::size_t t = 0; t < count; t += 8) {
      __m256i u = Load(x + t), v = Load(y + t);
      if constexpr (kInverse) {
        InverseButterfly(u, v, Load(tw + t), c);
      } else {
        ForwardButterfly(u, v, Load(tw + t), c);
      }
      Store(x + t, u);
      Store(y + t, v);
    }
  }
}

// Two stages at once, butterflies 2L and L apart, over the blocks of 4L that start in
// [s_begin, s_end), for the butterflies j0 .. j0 + count of the first quarter of each block:
// wa[t], wb[t] are the roots of the stage 2L apart at j0 + t and j0 + L + t, wc[t] the root of
// the stage L apart at j0 + t. Forward: the 2L stage first; inverse: the L stage first.
template <class F, bool kInverse>
LONGHAND_AVX2 void OuterSpan4(std::uint32_t* a, std::size_t l, std::size_t j0, std::size_t count,
                              const std::uint32_t* wa, const std::uint32_t* wb,
                              const std::uint32_t* wc, std::size_t s_begin, std::size_t s_end) {
  const Consts c = MakeConsts<F>();
  for (std::size_t s = s_begin; s < s_end; s += 4 * l) {
    std::uint32_t* x = a + s + j0;
    for (std::size_t t = 0; t < count; t += 8) {
      __m256i x0 = Load(x + t), x1 = Load(x + l + t), x2 = Load(x + 2 * l + t),
              x3 = Load(x + 3 * l + t);
      const __m256i ra = Load(wa + t), rb = Load(wb + t), rc = Load(wc + t);
      if constexpr (kInverse) {
        InverseButterfly(x0, x1, rc, c);
        InverseButterfly(x2, x3, rc, c);
        InverseButterfly(x0, x2, ra, c);
        InverseButterfly(x1, x3, rb, c);
      } else {
        ForwardButterfly(x0, x2, ra, c);
        ForwardButterfly(x1, x3, rb, c);
        ForwardButterfly(x0, x1, rc, c);
        ForwardButterfly(x2, x3, rc, c);
      }
      Store(x + t, x0);
      Store(x + l + t, x1);
      Store(x + 2 * l + t, x2);
      Store(x + 3 * l + t, x3);
    }
  }
}

// fa = fa fb k 2^-64 in [0, 2p), m a multiple of 8.
template <class F>
LONGHAND_AVX2 void Pointwise(std::uint32_t* fa, const std::uint32_t* fb, std::size_t m,
                             std::uint32_t k) {
  const Consts c = MakeConsts<F>();
  const __m256i kk = _mm256_set1_epi32(static_cast<int>(k));
  for (std::size_t i = 0; i < m; i += 8) {
    Store(fa + i, MontMul(MontMul(Load(fa + i), Load(fb + i), c), kk, c));
  }
}

}  // namespace avx2

std::atomic<int> g_vector{-1};  // -1: ask the processor and the environment

bool VectorTransforms() {
  int v = g_vector.load(std::memory_order_relaxed);
  if (v < 0) {
    // LONGHAND_VECTOR=0 keeps the portable loops (for testing them on a machine with AVX2).
    const char* env = std::getenv("LONGHAND_VECTOR");
    const bool off = env != nullptr && env[0] == '0';
    __builtin_cpu_init();  // this may run before the program's constructors
    v = !off && __builtin_cpu_supports("avx2") ? 1 : 0;
    g_vector.store(v, std::memory_order_relaxed);
  }
  return v == 1;
}
#else
bool VectorTransforms() { return false; }
#endif

// Runs stage.operator()<K>() for a stage of butterflies `len` apart: K = len for the widths
// 1, 2 and 4, which have their own unrolled loops, else K = 0 (the general loop).
template <class Stage>
[[gnu::always_inline]] inline void ByWidth(std::size_t len, Stage&& stage) {
  switch (len) {
    case 1:
      stage.template operator()<1>();
      break;
    case 2:
      stage.template operator()<2>();
      break;
    case 4:
      stage.template operator()<4>();
      break;
    default:
      stage.template operator()<0>();
      break;
  }
}

// ---- The portable loops ----
namespace portable {

template <class F>
void InnerForward(std::uint32_t* a, std::size_t m, const std::uint32_t* w) {
  for (std::size_t len = m / 2; len >= 1; len /= 2) {
    ByWidth(len, [&]<std::size_t kWidth>() { ForwardStage<F, kWidth>(a, m, len, w + len); });
  }
}

template <class F>
void InnerInverse(std::uint32_t* a, std::size_t m, const std::uint32_t* w) {
  for (std::size_t len = 1; len < m; len *= 2) {
    ByWidth(len, [&]<std::size_t kWidth>() { InverseStage<F, kWidth>(a, m, len, w + len); });
  }
}

template <class F>
std::uint32_t Reduce(std::uint32_t x) {
  return x >= F::p ? x - F::p : x;
}

template <class F>
void ChunkRoots(std::uint32_t* tw, const std::uint32_t* lo, std::uint32_t hi, std::size_t count) {
  for (std::size_t t = 0; t < count; ++t) tw[t] = Reduce<F>(F::Mul(lo[t], hi));
}

template <class F, bool kInverse>
void OuterSpan(std::uint32_t* a, std::size_t len, std::size_t j0, std::size_t count,
               const std::uint32_t* tw, std::size_t s_begin, std::size_t s_end) {
  constexpr std::uint32_t p2 = 2 * F::p;
  for (std::size_t s = s_begin; s < s_end; s += 2 * len) {
    std::uint32_t* x = a + s + j0;
    std::uint32_t* y = x + len;
    for (std::size_t t = 0; t < count; ++t) {
      if constexpr (kInverse) {
        const std::uint32_t u0 = x[t];
        const std::uint32_t u = std::min(u0, u0 - p2);
        const std::uint32_t v = F::Mul(y[t], tw[t]);
        x[t] = u + v;
        y[t] = u + p2 - v;
      } else {
        const std::uint32_t u = x[t], v = y[t];
        const std::uint32_t sum = u + v;
        x[t] = std::min(sum, sum - p2);
        y[t] = F::Mul(u + p2 - v, tw[t]);
      }
    }
  }
}

template <class F, bool kInverse>
void OuterSpan4(std::uint32_t* a, std::size_t l, std::size_t j0, std::size_t count,
                const std::uint32_t* wa, const std::uint32_t* wb, const std::uint32_t* wc,
                std::size_t s_begin, std::size_t s_end) {
  for (std::size_t s = s_begin; s < s_end; s += 4 * l) {
    if constexpr (kInverse) {
      OuterSpan<F, true>(a + s, l, j0, count, wc, 0, 2 * l);
      OuterSpan<F, true>(a + s + 2 * l, l, j0, count, wc, 0, 2 * l);
      OuterSpan<F, true>(a + s, 2 * l, j0, count, wa, 0, 4 * l);
      OuterSpan<F, true>(a + s, 2 * l, j0 + l, count, wb, 0, 4 * l);
    } else {
      OuterSpan<F, false>(a + s, 2 * l, j0, count, wa, 0, 4 * l);
      OuterSpan<F, false>(a + s, 2 * l, j0 + l, count, wb, 0, 4 * l);
      OuterSpan<F, false>(a + s, l, j0, count, wc, 0, 2 * l);
      OuterSpan<F, false>(a + s + 2 * l, l, j0, count, wc, 0, 2 * l);
    }
  }
}

template <class F>
void Pointwise(std::uint32_t* fa, const std::uint32_t* fb, std::size_t m, std::uint32_t k) {
  for (std::size_t i = 0; i < m; ++i) fa[i] = F::Mul(F::Mul(fa[i], fb[i]), k);
}

}  // namespace portable

// f = a mod p, zero-padded to n.
template <class F>
void LoadResidues(std::uint32_t* f, const Limb* a, std::size_t an, std::size_t n) {
  for (std::size_t i = 0; i < an; ++i) f[i] = a[i] % F::p;
  std::fill(f + an, f + n, 0u);
}

// ---- Root tables ----

// Rows of roots in Montgomery form, below p: w[len + j] is the j-th power of a primitive
// (2 len)-th root of unity, for len = 1, 2, 4, ... and j < len. A row does not depend on the
// transform length, so one table serves every transform; rows are built on first need, up to
// kTablePoints (cutoffs::kNttTableRoots; 1.5 MiB for the six tables), and never change after.
constexpr std::size_t kTablePoints = cutoffs::kNttTableRoots;
// Roots of outer stages whose rows lie past the table are made per chunk of this many.
constexpr std::size_t kChunk = 256;
static_assert(cutoffs::kNttBlock >= 32 && std::has_single_bit(cutoffs::kNttBlock) &&
              cutoffs::kNttBlock <= kTablePoints && 2 * kChunk <= kTablePoints &&
              std::has_single_bit(kTablePoints));

struct RootTable {
  std::uint32_t forward[kTablePoints];
  std::uint32_t inverse[kTablePoints];
  std::atomic<std::size_t> built{1};  // rows below this length are there
};

// row[0..count) of the row for len, count <= len.
template <class F>
void BuildRow(std::uint32_t* row, std::size_t len, bool inverse, std::size_t count) {
  std::uint64_t root = PowMod(F::kGenerator, (F::p - 1) / (2 * len), F::p);
  if (inverse) root = PowMod(root, F::p - 2, F::p);
  const std::uint32_t root_m = F::ToMontgomery(static_cast<std::uint32_t>(root));
  const std::size_t first = std::min(count, kChunk);
  row[0] = portable::Reduce<F>(F::ToMontgomery(1));
  for (std::size_t j = 1; j < first; ++j) row[j] = portable::Reduce<F>(F::Mul(row[j - 1], root_m));
  if (count > kChunk) {  // blocks of independent products
    const std::uint32_t step = portable::Reduce<F>(F::Mul(row[kChunk - 1], root_m));
    std::uint32_t scale = step;
    for (std::size_t b = kChunk; b < count; b += kChunk) {
      for (std::size_t j = 0; j < kChunk; ++j)
        row[b + j] = portable::Reduce<F>(F::Mul(row[j], scale));
      scale = portable::Reduce<F>(F::Mul(scale, step));
    }
  }
}

// The roots of one outer stage past the table: lo[t] = w^t for t < kChunk and
// hi[c] = w^(c kChunk), w a primitive (2 len)-th root; kept for later calls.
struct StageRoots {
  std::vector<std::uint32_t> lo, hi;
};

template <class F>
void BuildStage(StageRoots& s, std::size_t len, bool inverse) {
  s.lo.resize(kChunk);
  BuildRow<F>(s.lo.data(), len, inverse, kChunk);
  std::uint64_t root = PowMod(F::kGenerator, (F::p - 1) / (2 * len), F::p);
  if (inverse) root = PowMod(root, F::p - 2, F::p);
  const std::uint32_t step =
      F::ToMontgomery(static_cast<std::uint32_t>(PowMod(root, kChunk, F::p)));
  s.hi.resize(len / kChunk);
  s.hi[0] = portable::Reduce<F>(F::ToMontgomery(1));
  for (std::size_t c = 1; c < s.hi.size(); ++c) {
    s.hi[c] = portable::Reduce<F>(F::Mul(s.hi[c - 1], portable::Reduce<F>(step)));
  }
}

// ---- One prime's kernels, picked once per call ----

struct Kernels {
  std::uint32_t p;
  void (*load)(std::uint32_t*, const Limb*, std::size_t, std::size_t);
  void (*inner_forward)(std::uint32_t*, std::size_t, const std::uint32_t*);
  void (*inner_inverse)(std::uint32_t*, std::size_t, const std::uint32_t*);
  void (*chunk_roots)(std::uint32_t*, const std::uint32_t*, std::uint32_t, std::size_t);
  void (*outer_forward)(std::uint32_t*, std::size_t, std::size_t, std::size_t, const std::uint32_t*,
                        std::size_t, std::size_t);
  void (*outer_inverse)(std::uint32_t*, std::size_t, std::size_t, std::size_t, const std::uint32_t*,
                        std::size_t, std::size_t);
  void (*outer4_forward)(std::uint32_t*, std::size_t, std::size_t, std::size_t,
                         const std::uint32_t*, const std::uint32_t*, const std::uint32_t*,
                         std::size_t, std::size_t);
  void (*outer4_inverse)(std::uint32_t*, std::size_t, std::size_t, std::size_t,
                         const std::uint32_t*, const std::uint32_t*, const std::uint32_t*,
                         std::size_t, std::size_t);
  void (*pointwise)(std::uint32_t*, const std::uint32_t*, std::size_t, std::uint32_t);
  void (*build_rows)(RootTable&, std::size_t, std::size_t);
  void (*build_stage)(StageRoots&, std::size_t, bool);
  std::uint32_t (*scale)(std::size_t);  // n^-1 2^64 mod p
};

template <class F>
void BuildRows(RootTable& t, std::size_t from, std::size_t to) {
  for (std::size_t len = from; len < to; len *= 2) {
    BuildRow<F>(t.forward + len, len, false, len);
    BuildRow<F>(t.inverse + len, len, true, len);
  }
}

template <class F>
std::uint32_t Scale(std::size_t n) {
  return static_cast<std::uint32_t>(PowMod(n % F::p, F::p - 2, F::p) * F::kR2 % F::p);
}

#if defined(__x86_64__)
template <class F>
void VectorInnerForward(std::uint32_t* a, std::size_t m, const std::uint32_t* w) {
  if (m >= 16) return avx2::InnerForward<F>(a, m, w);
  portable::InnerForward<F>(a, m, w);
}
template <class F>
void VectorInnerInverse(std::uint32_t* a, std::size_t m, const std::uint32_t* w) {
  if (m >= 16) return avx2::InnerInverse<F>(a, m, w);
  portable::InnerInverse<F>(a, m, w);
}
template <class F>
void VectorPointwise(std::uint32_t* fa, const std::uint32_t* fb, std::size_t m, std::uint32_t k) {
  if (m >= 16) return avx2::Pointwise<F>(fa, fb, m, k);
  portable::Pointwise<F>(fa, fb, m, k);
}
#endif

template <class F>
constexpr Kernels MakeKernels(bool vector) {
  Kernels k{F::p,
            &LoadResidues<F>,
            &portable::InnerForward<F>,
            &portable::InnerInverse<F>,
            &portable::ChunkRoots<F>,
            &portable::OuterSpan<F, false>,
            &portable::OuterSpan<F, true>,
            &portable::OuterSpan4<F, false>,
            &portable::OuterSpan4<F, true>,
            &portable::Pointwise<F>,
            &BuildRows<F>,
            &BuildStage<F>,
            &Scale<F>};
#if defined(__x86_64__)
  if (vector) {
    k.inner_forward = &VectorInnerForward<F>;
    k.inner_inverse = &VectorInnerInverse<F>;
    k.chunk_roots = &avx2::ChunkRoots<F>;
    k.outer_forward = &avx2::OuterSpan<F, false>;
    k.outer_inverse = &avx2::OuterSpan<F, true>;
    k.outer4_forward = &avx2::OuterSpan4<F, false>;
    k.outer4_inverse = &avx2::OuterSpan4<F, true>;
    k.pointwise = &VectorPointwise<F>;
  }
#else
  (void)vector;
#endif
  return k;
}

constexpr Kernels kPortable[3] = {MakeKernels<P0>(false), MakeKernels<P1>(false),
                                  MakeKernels<P2>(false)};
constexpr Kernels kVector[3] = {MakeKernels<P0>(true), MakeKernels<P1>(true),
                                MakeKernels<P2>(true)};

// The tables of each prime: rows up to table.built, and the roots of the outer stages past the
// table (an entry per log2(len), set once under m and never changed after).
struct PrimeRoots {
  RootTable table;
  std::mutex m;
  std::unique_ptr<StageRoots> forward_stages[32], inverse_stages[32];
};

PrimeRoots g_roots[3];

// The rows for transforms up to one block are built when the program starts (about 0.1 ms), so
// that the first short product pays nothing for them; longer rows come on first need. Not where
// the double-precision transform takes the products.
template <class F>
void Prebuild(std::size_t prime) {
  RootTable& t = g_roots[prime].table;
  BuildRows<F>(t, 1, cutoffs::kNttBlock);
  t.built.store(cutoffs::kNttBlock, std::memory_order_release);
}
[[maybe_unused]] const bool g_prebuilt = [] {
  if (FftInUse()) return false;  // this transform serves only processors without it
  Prebuild<P0>(0);
  Prebuild<P1>(1);
  Prebuild<P2>(2);
  return true;
}();

// Makes sure prime `prime`'s roots serve transforms of n points.
const PrimeRoots& PrepareRoots(const Kernels& k, std::size_t prime, std::size_t n) {
  PrimeRoots& r = g_roots[prime];
  const std::size_t rows = std::min(n, kTablePoints);
  if (r.table.built.load(std::memory_order_acquire) >= rows && n <= kTablePoints) return r;
  std::lock_guard<std::mutex> lock(r.m);
  const std::size_t built = r.table.built.load(std::memory_order_relaxed);
  if (built < rows) {
    k.build_rows(r.table, built, rows);
    r.table.built.store(rows, std::memory_order_release);
  }
  for (std::size_t len = kTablePoints; len < n; len *= 2) {
    const auto at = static_cast<std::size_t>(std::countr_zero(len));
    if (r.forward_stages[at] != nullptr) continue;
    auto f = std::make_unique<StageRoots>(), i = std::make_unique<StageRoots>();
    k.build_stage(*f, len, false);
    k.build_stage(*i, len, true);
    r.forward_stages[at] = std::move(f);
    r.inverse_stages[at] = std::move(i);
  }
  return r;
}

// Garner's step, per column and independent across columns: from the remainders in [0, 4p)
// leaves f0 = x mod p0, f1 = b, f2 = c with x = f0 + p0 (b + p1 c), b < p1, c < p2.
void Garner(std::uint32_t* f0, std::uint32_t* f1, std::uint32_t* f2, std::size_t n) {
  constexpr std::uint32_t p0 = P0::p, p1 = P1::p, p2 = P2::p;
  // Montgomery multipliers: y 2^32 mod p, so that Mul(x, that) = x y mod p.
  constexpr auto mont = [](std::uint64_t y, std::uint64_t p) {
    return static_cast<std::uint32_t>((U128{y} << 32) % p);
  };
  constexpr std::uint32_t k1 = mont(PowMod(p0, p1 - 2, p1), p1);  // p0^-1 mod p1
  constexpr std::uint32_t k2 = mont(PowMod(std::uint64_t{p0} * p1 % p2, p2 - 2, p2), p2);
  constexpr std::uint32_t p0_in_p2 = mont(p0 % p2, p2);
  static_assert(5ull * p1 > p0 && 5ull * p1 + p1 < (1ull << 32) && 5ull * p2 < (1ull << 32));
  auto reduce4 = [](std::uint32_t x, std::uint32_t p) {  // [0, 4p) to [0, p)
    x = std::min(x, x - 2 * p);
    return std::min(x, x - p);
  };
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t r0 = reduce4(f0[i], p0);
    const std::uint32_t r1 = reduce4(f1[i], p1);
    const std::uint32_t r2 = reduce4(f2[i], p2);
    std::uint32_t b = P1::Mul(r1 + 5 * p1 - r0, k1);  // (r1 - r0) / p0 mod p1
    b = std::min(b, b - p1);
    // (r0 + p0 b) mod p2 is below r0 + 2 p2 < 4 p2, so adding 4 p2 keeps the difference positive.
    const std::uint32_t v = r0 + P2::Mul(b, p0_in_p2);
    std::uint32_t c = P2::Mul(r2 + 4 * p2 - v, k2);
    c = std::min(c, c - p2);
    f0[i] = r0;
    f1[i] = b;
    f2[i] = c;
  }
}

// Carries x = r0 + p0 (b + p1 c) into r[0..count); `carry` comes in and goes out.
// Bounds: t = b + p1 c < p1 p2 < 2^57; with t = th 10^9 + tl, x = (r0 + p0 tl) + p0 th 10^9,
// where r0 + p0 tl + carry < 7.6 * 10^17 + 6 * 10^16 fits 64 bits, as does p0 th + the new carry.
void CarryColumns(Limb* r, std::size_t count, const std::uint32_t* f0, const std::uint32_t* f1,
                  const std::uint32_t* f2, std::uint64_t& carry) {
  constexpr std::uint64_t p0 = P0::p, p1 = P1::p;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t t = f1[i] + p1 * f2[i];
    const std::uint64_t th = t / kBase;
    const std::uint64_t tl = t - th * kBase;
    const std::uint64_t low = f0[i] + p0 * tl + carry;
    const std::uint64_t low_hi = low / kBase;
    r[i] = static_cast<Limb>(low - low_hi * kBase);
    carry = low_hi + p0 * th;
  }
}

// ---- Buffers ----

struct FreeDeleter {
  void operator()(std::uint32_t* p) const noexcept { std::free(p); }
};
using Buffer = std::unique_ptr<std::uint32_t[], FreeDeleter>;

// Uninitialised words; long buffers on huge pages where the system offers them, which takes
// most of the cost of first touching fresh memory away.
Buffer Allocate(std::size_t words) {
  constexpr std::size_t kHuge = std::size_t{2} << 20;
  std::size_t bytes = std::max<std::size_t>(words, 1) * sizeof(std::uint32_t);
  void* p = nullptr;
  if (bytes >= 2 * kHuge) {
    bytes = (bytes + kHuge - 1) / kHuge * kHuge;
    p = std::aligned_alloc(kHuge, bytes);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (p != nullptr) madvise(p, bytes, MADV_HUGEPAGE);
#endif
  } else {
    p = std::malloc(bytes);
  }
  if (p == nullptr) throw std::bad_alloc();
  return Buffer(static_cast<std::uint32_t*>(p));
}

// ---- Passes ----

// How one transform runs: on the pool or on the calling thread.
struct Plan {
  bool threaded;
  std::size_t threads;
  // Pieces a pass of `items` independent items is split into.
  std::size_t Pieces(std::size_t items) const {
    return threaded ? std::clamp<std::size_t>(items, 1, 4 * threads) : 1;
  }
  // The same for a linear pass over `words` words, in pieces of at most 2^20 words even on one
  // thread, so that a cancel request is seen within a few milliseconds.
  std::size_t LinearPieces(std::size_t items, std::size_t words) const {
    return std::max(Pieces(items), (words >> 20) + 1);
  }
};

void RunPass(const Plan& plan, std::size_t count, const std::function<void(std::size_t)>& task) {
  if (plan.threaded && count > 1) {
    ParallelFor(count, task);
  } else {
    for (std::size_t i = 0; i < count; ++i) task(i);
  }
  Checkpoint();
}

// The roots of butterflies j0 .. j0 + count of the stage `len` apart: the table's row, or made
// into buf (count <= kChunk, within one chunk).
const std::uint32_t* RowRoots(const Kernels& k, const PrimeRoots& roots, std::size_t len,
                              bool inverse, std::size_t j0, std::size_t count, std::uint32_t* buf) {
  if (len < kTablePoints) return (inverse ? roots.table.inverse : roots.table.forward) + len + j0;
  const StageRoots& stage =
      *(inverse ? roots.inverse_stages : roots.forward_stages)[std::countr_zero(len)];
  k.chunk_roots(buf, stage.lo.data() + j0 % kChunk, stage.hi[j0 / kChunk], count);
  return buf;
}

// Outer stages over a[0..n): one stage with butterflies l apart (radix 2), or two with
// butterflies 2l and l apart in one sweep (radix 4); l >= kNttBlock.
void OuterStage(const Kernels& k, const PrimeRoots& roots, const Plan& plan, std::uint32_t* a,
                std::size_t n, std::size_t l, bool inverse, int radix) {
  const std::size_t span = static_cast<std::size_t>(radix) * l;  // a block
  const std::size_t blocks = n / span;
  const bool table = static_cast<std::size_t>(radix / 2) * l < kTablePoints;
  // The butterflies j < l of every block go in parts, made of whole chunks when the roots are
  // made on the fly; pieces are runs of blocks times runs of parts.
  const std::size_t part_max = table ? l : std::min(l, kChunk);
  const std::size_t pieces = plan.Pieces(blocks * (l / 64));
  std::size_t per_block = 1;
  while (per_block * blocks < pieces && l / per_block > 64) per_block *= 2;
  const std::size_t groups = per_block > 1 ? blocks : std::min(blocks, pieces);
  const std::size_t part = l / per_block;
  const std::size_t chunk = std::min(part, part_max);
  RunPass(plan, groups * per_block, [&](std::size_t u) {
    alignas(32) std::uint32_t ra[kChunk], rb[kChunk], rc[kChunk];
    const std::size_t g = u / per_block, first = u % per_block * part;
    const std::size_t s_begin = g * blocks / groups * span;
    const std::size_t s_end = (g + 1) * blocks / groups * span;
    for (std::size_t j0 = first; j0 < first + part; j0 += chunk) {
      if (CancelRequested()) return;
      if (radix == 2) {
        const std::uint32_t* w = RowRoots(k, roots, l, inverse, j0, chunk, ra);
        (inverse ? k.outer_inverse : k.outer_forward)(a, l, j0, chunk, w, s_begin, s_end);
      } else {
        const std::uint32_t* wa = RowRoots(k, roots, 2 * l, inverse, j0, chunk, ra);
        const std::uint32_t* wb = RowRoots(k, roots, 2 * l, inverse, j0 + l, chunk, rb);
        const std::uint32_t* wc = RowRoots(k, roots, l, inverse, j0, chunk, rc);
        (inverse ? k.outer4_inverse : k.outer4_forward)(a, l, j0, chunk, wa, wb, wc, s_begin,
                                                        s_end);
      }
    }
  });
}

// f[0..n) = a mod p, zero-padded.
void LoadPass(const Kernels& k, const Plan& plan, std::uint32_t* f, const Limb* a, std::size_t an,
              std::size_t n) {
  const std::size_t pieces = plan.LinearPieces(n / 4096 + 1, n);
  RunPass(plan, pieces, [&](std::size_t i) {
    if (CancelRequested()) return;
    const std::size_t begin = i * n / pieces, end = (i + 1) * n / pieces;
    const std::size_t in = std::min(end, std::max(begin, an));
    k.load(f + begin, a + begin, in - begin, end - begin);
  });
}

// fa = the cyclic convolution of a and b over n points modulo one prime, values in [0, 4p);
// fb (n words) is scratch, unused for a square.
void ConvolvePrime(const Kernels& k, const PrimeRoots& roots, const Plan& plan, const Limb* a,
                   std::size_t an, const Limb* b, std::size_t bn, bool square, std::uint32_t* fa,
                   std::uint32_t* fb, std::size_t n) {
  const std::size_t block = std::min(n, cutoffs::kNttBlock);
  std::size_t outer = 0;
  for (std::size_t len = n / 2; len >= block; len /= 2) ++outer;
  const double passes = static_cast<double>((square ? 2 : 4) + (square ? 2 : 3) * outer);
  double done = 0;
  auto step = [&](double count) {
    done += count;
    ReportProgress(done / passes);
  };
  LoadPass(k, plan, fa, a, an, n);
  if (!square) LoadPass(k, plan, fb, b, bn, n);
  step(square ? 1 : 2);
  for (std::size_t len = n / 2; len >= block;) {
    const int radix = len / 2 >= block ? 4 : 2;
    const std::size_t l = radix == 4 ? len / 2 : len;
    OuterStage(k, roots, plan, fa, n, l, false, radix);
    if (!square) OuterStage(k, roots, plan, fb, n, l, false, radix);
    step(square ? radix / 2 : radix);
    len = l / 2;
  }
  // Each block: the inner stages of both operands, the product and the inverse inner stages.
  const std::uint32_t scale = k.scale(n);
  const std::size_t blocks = n / block;
  const std::size_t pieces = plan.Pieces(blocks);
  RunPass(plan, pieces, [&](std::size_t i) {
    for (std::size_t j = i * blocks / pieces; j < (i + 1) * blocks / pieces; ++j) {
      if (CancelRequested()) return;
      std::uint32_t* x = fa + j * block;
      std::uint32_t* y = square ? x : fb + j * block;
      k.inner_forward(x, block, roots.table.forward);
      if (!square) k.inner_forward(y, block, roots.table.forward);
      k.pointwise(x, y, block, scale);
      k.inner_inverse(x, block, roots.table.inverse);
    }
  });
  step(square ? 1 : 2);
  for (std::size_t len = block; len < n;) {
    const int radix = 4 * len <= n ? 4 : 2;
    OuterStage(k, roots, plan, fa, n, len, true, radix);
    step(radix / 2);
    len *= static_cast<std::size_t>(radix);
  }
}

Plan PlanFor(std::size_t n) {
  const unsigned threads = Threads();
  return {n >= cutoffs::kNttThreads && threads > 1, threads};
}

const Kernels* PickKernels() { return VectorTransforms() ? kVector : kPortable; }

// Three primes' residues of some columns: prime k's at f(k)[0..).
struct Residues {
  Buffer buffer;
  std::size_t stride = 0;
  std::uint32_t* f(std::size_t k) const { return buffer.get() + k * stride; }
};

// The cyclic convolution over n points (an, bn <= n) into out.f(k)[0..n), out.stride >= n.
void Cyclic(const Limb* a, std::size_t an, const Limb* b, std::size_t bn, bool square,
            std::size_t n, const Residues& out) {
  const Kernels* kernels = PickKernels();
  const Plan plan = PlanFor(n);
  Buffer fb = square ? Buffer() : Allocate(n);
  for (std::size_t prime = 0; prime < 3; ++prime) {
    const ProgressStage stage(static_cast<double>(prime) / 3, static_cast<double>(prime + 1) / 3);
    const Kernels& k = kernels[prime];
    const PrimeRoots& roots = PrepareRoots(k, prime, n);
    ConvolvePrime(k, roots, plan, a, an, b, bn, square, out.f(prime), fb.get(), n);
  }
}

// ---- Lengths ----

// The cost of a cyclic convolution of 2^k points, in microseconds on one thread: measured with
// BM_MulNttCyclic (kernel_bench) on the machine of cutoffs.h, under a load of other work (which
// inflates all of them alike). The length choice below compares only their ratios.
constexpr double kCyclicCost[25] = {
    1.5, 1.57, 2.26, 2.26, 2.3,   2.99,  6.5,   8.46,   16.6,   34.5,   71.8,    151,    318,
    690, 1410, 3001, 6470, 14425, 30006, 67585, 140034, 309404, 594297, 1293711, 2740285};
static_assert(std::size(kCyclicCost) > static_cast<std::size_t>(std::countr_zero(kMaxPoints)));

double CyclicCost(std::size_t n) { return kCyclicCost[std::countr_zero(n)]; }

struct Length {
  std::size_t n;  // the cyclic convolution's length
  double cost;
};

// The transform length for the product of an and bn limbs (an + bn - 1 columns): the power of
// two at or above the columns, or the one below with the wrapped columns computed apart, which
// needs n >= max(an, bn) so that neither operand itself wraps. The wrapped part is kept to at
// most n / 2 columns, so that its own product is shorter than the main one.
Length ChooseLength(std::size_t an, std::size_t bn) {
  const std::size_t columns = an + bn - 1;
  const std::size_t up = std::bit_ceil(columns);
  Length best{up, up <= kMaxPoints ? CyclicCost(up) : std::numeric_limits<double>::infinity()};
  const std::size_t down = std::bit_floor(columns);
  if (down < columns && down <= kMaxPoints && down >= std::max(an, bn) &&
      columns - down <= down / 2) {
    const std::size_t e = columns - down;
    const double cost = CyclicCost(down) + ChooseLength(e, e).cost;
    if (cost < best.cost) best = {down, cost};
  }
  return best;
}

// All an + bn - 1 columns of a * b modulo each prime, in [0, 4p).
Residues Linear(const Limb* a, std::size_t an, const Limb* b, std::size_t bn, bool square) {
  const std::size_t columns = an + bn - 1;
  const Length length = ChooseLength(an, bn);
  const std::size_t n = length.n;
  Residues out;
  out.stride = std::max(n, columns);
  out.buffer = Allocate(3 * out.stride);
  if (n >= columns) {
    Cyclic(a, an, b, bn, square, n, out);
    return out;
  }
  // Columns n + t, t < e, wrapped onto column t. They are the top e columns of the product of
  // the top e limbs of each operand (a column at or above n takes both factors from those).
  const std::size_t e = columns - n;
  const double main_share = CyclicCost(n) / length.cost;
  {
    const ProgressStage stage(0, main_share);
    Cyclic(a, an, b, bn, square, n, out);
  }
  const ProgressStage stage(main_share, 1);
  const Residues top = Linear(a + an - e, e, b + bn - e, e, square);
  const std::uint32_t ps[3] = {P0::p, P1::p, P2::p};
  for (std::size_t prime = 0; prime < 3; ++prime) {
    const std::uint32_t p = ps[prime];
    auto reduce4 = [p](std::uint32_t x) {
      x = std::min(x, x - 2 * p);
      return std::min(x, x - p);
    };
    std::uint32_t* f = out.f(prime);
    const std::uint32_t* high = top.f(prime) + (e - 1);
    for (std::size_t t = 0; t < e; ++t) {
      const std::uint32_t h = reduce4(high[t]);
      const std::uint32_t d = reduce4(f[t]) + p - h;
      f[t] = std::min(d, d - p);
      f[n + t] = h;
    }
  }
  Checkpoint();
  return out;
}

// Garner's step over columns [0, count), split across threads for long ones.
void GarnerPass(const Residues& s, std::size_t count) {
  const Plan plan = PlanFor(count);
  const std::size_t pieces = plan.LinearPieces(count / 8192 + 1, count);
  RunPass(plan, pieces, [&](std::size_t i) {
    if (CancelRequested()) return;
    const std::size_t begin = i * count / pieces, end = (i + 1) * count / pieces;
    Garner(s.f(0) + begin, s.f(1) + begin, s.f(2) + begin, end - begin);
  });
}

}  // namespace

void UseVectorTransforms(bool on) {
#if defined(__x86_64__)
  g_vector.store(on && __builtin_cpu_supports("avx2") ? 1 : 0, std::memory_order_relaxed);
#else
  (void)on;
#endif
}

bool VectorTransformsInUse() { return VectorTransforms(); }

double NttCost(std::size_t an, std::size_t bn) { return ChooseLength(an, bn).cost; }

double NttWrappedCost(std::size_t n) { return CyclicCost(n); }

void MulNtt(Limb* r, const Limb* a, std::size_t an, const Limb* b, std::size_t bn) {
  if (an == 0 || bn == 0 || an > kNttMaxOperand || bn > kNttMaxOperand || an + bn > kNttMaxLimbs) {
    InternalError("transform operands out of range");
  }
  const bool square = a == b && an == bn;
  const std::size_t columns = an + bn - 1;
  Residues s;
  {
    const ProgressStage stage(0, 0.95);
    s = Linear(a, an, b, bn, square);
  }
  GarnerPass(s, columns);
  // The columns carried in runs side by side, each from a carry of 0; then each run's carry out
  // is added where the next run starts (it rarely travels more than a few limbs).
  const Plan plan = PlanFor(columns);
  const std::size_t pieces = plan.LinearPieces(columns / 65536 + 1, columns);
  std::vector<std::uint64_t> carries(pieces);
  RunPass(plan, pieces, [&](std::size_t i) {
    if (CancelRequested()) return;
    const std::size_t begin = i * columns / pieces, end = (i + 1) * columns / pieces;
    std::uint64_t carry = 0;
    CarryColumns(r + begin, end - begin, s.f(0) + begin, s.f(1) + begin, s.f(2) + begin, carry);
    carries[i] = carry;
  });
  r[columns] = 0;
  for (std::size_t i = 0; i < pieces; ++i) {
    // carry < p0 * 2^57 / kBase + 1 < 2^56, so r[at] + carry fits 64 bits.
    std::uint64_t carry = carries[i];
    for (std::size_t at = (i + 1) * columns / pieces; carry != 0; ++at) {
      if (at > columns) InternalError("transform product overflow");
      const std::uint64_t x = r[at] + carry;
      carry = x / kBase;
      r[at] = static_cast<Limb>(x - carry * kBase);
    }
  }
  ReportProgress(1);
}

void MulNttWrapped(Limb* r, std::size_t n, const Limb* a, std::size_t an, const Limb* b,
                   std::size_t bn) {
  if (!std::has_single_bit(n) || n < 2 || n > kNttMaxOperand || an > n || bn > n || an == 0 ||
      bn == 0) {
    InternalError("wrapped transform out of range");
  }
  Residues s;
  s.stride = n;
  s.buffer = Allocate(3 * n);
  {
    const ProgressStage stage(0, 0.95);
    Cyclic(a, an, b, bn, a == b && an == bn, n, s);
  }
  GarnerPass(s, n);
  std::uint64_t carry = 0;
  CarryColumns(r, n, s.f(0), s.f(1), s.f(2), carry);
  // kBase^n = 1 modulo kBase^n - 1: what is carried out of the top comes in at the bottom.
  while (carry != 0) {
    const Limb in[2] = {static_cast<Limb>(carry % kBase), static_cast<Limb>(carry / kBase)};
    carry = AddInPlace(r, n, in, 2);
  }
  ReportProgress(1);
}

}  // namespace magnitude::kernels
