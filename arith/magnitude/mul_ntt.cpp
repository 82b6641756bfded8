// Multiplication by number-theoretic transforms: the limbs are convolved modulo three primes
// below 2^30, and the Chinese-remainder step rebuilds each exact column sum and carries it.
//
// Forward transforms are decimation in frequency (natural order in, bit-reversed out), the
// inverse is decimation in time (bit-reversed in, natural out), so no reordering pass is
// needed. Butterflies use Montgomery products with lazy reduction: values stay in [0, 4p),
// which needs 4p < 2^32.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "arith/magnitude/cutoffs.h"
#include "arith/magnitude/kernels.h"
#include "arith/magnitude/threads.h"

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

static_assert(kNttMaxLimbs <= P0::kMaxLength && kNttMaxLimbs <= P1::kMaxLength &&
              kNttMaxLimbs <= P2::kMaxLength);
// A column sum is at most min(an, bn) (kBase - 1)^2 <= kNttMaxLimbs / 2 * 10^18, which must be
// below p0 p1 p2 for the remainders to determine it.
static_assert(U128{kNttMaxLimbs / 2} * (U128{kBase - 1} * (kBase - 1)) <
              U128{P0::p} * P1::p * P2::p);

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

// n >= 16.
template <class F>
LONGHAND_AVX2 void Forward(std::uint32_t* a, std::size_t n, const std::uint32_t* w) {
  const Consts c = MakeConsts<F>();
  for (std::size_t len = n / 2; len >= 8; len /= 2) WideStage<false>(a, n, len, w + len, c);
  NarrowStage<false, 4>(a, n, w + 4, c);
  NarrowStage<false, 2>(a, n, w + 2, c);
  NarrowStage<false, 1>(a, n, w + 1, c);
}

template <class F>
LONGHAND_AVX2 void Inverse(std::uint32_t* a, std::size_t n, const std::uint32_t* w) {
  const Consts c = MakeConsts<F>();
  NarrowStage<true, 1>(a, n, w + 1, c);
  NarrowStage<true, 2>(a, n, w + 2, c);
  NarrowStage<true, 4>(a, n, w + 4, c);
  for (std::size_t len = 8; len < n; len *= 2) WideStage<true>(a, n, len, w + len, c);
}

}  // namespace avx2

std::atomic<int> g_vector{-1};  // -1: ask the processor

bool VectorTransforms() {
  int v = g_vector.load(std::memory_order_relaxed);
  if (v < 0) {
    v = __builtin_cpu_supports("avx2") ? 1 : 0;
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

// In place, values in [0, 2p) in and out; output in bit-reversed order.
template <class F>
[[gnu::always_inline]] inline void Forward(std::uint32_t* a, std::size_t n,
                                           const std::uint32_t* w) {
#if defined(__x86_64__)
  if (n >= 16 && VectorTransforms()) return avx2::Forward<F>(a, n, w);
#endif
  for (std::size_t len = n / 2; len >= 1; len /= 2) {
    ByWidth(len, [&]<std::size_t kWidth>() { ForwardStage<F, kWidth>(a, n, len, w + len); });
  }
}

// In place, bit-reversed input in [0, 2p), natural output in [0, 4p).
template <class F>
[[gnu::always_inline]] inline void Inverse(std::uint32_t* a, std::size_t n,
                                           const std::uint32_t* w) {
#if defined(__x86_64__)
  if (n >= 16 && VectorTransforms()) return avx2::Inverse<F>(a, n, w);
#endif
  for (std::size_t len = 1; len < n; len *= 2) {
    ByWidth(len, [&]<std::size_t kWidth>() { InverseStage<F, kWidth>(a, n, len, w + len); });
  }
}

// f = a mod p, zero-padded to n.
template <class F>
[[gnu::always_inline]] inline void Load(std::uint32_t* f, const Limb* a, std::size_t an,
                                        std::size_t n) {
  for (std::size_t i = 0; i < an; ++i) f[i] = a[i] % F::p;
  std::fill(f + an, f + n, 0u);
}

// fa = fa fb / n mod p in [0, 2p), for fa, fb in [0, 2p); k = n^-1 2^64 mod p.
template <class F>
[[gnu::always_inline]] inline void Pointwise(std::uint32_t* fa, const std::uint32_t* fb,
                                             std::size_t n, std::uint32_t k) {
  for (std::size_t i = 0; i < n; ++i) fa[i] = F::Mul(F::Mul(fa[i], fb[i]), k);
}

// The per-prime steps; prime picks P0, P1 or P2. (No target_clones here: its ifunc resolvers
// run before sanitizer runtimes start, and these linear passes gain nothing measurable.)
void LoadForward(int prime, std::uint32_t* f, const Limb* a, std::size_t an, std::size_t n,
                 const std::uint32_t* w) {
  switch (prime) {
    case 0:
      Load<P0>(f, a, an, n);
      Forward<P0>(f, n, w);
      break;
    case 1:
      Load<P1>(f, a, an, n);
      Forward<P1>(f, n, w);
      break;
    default:
      Load<P2>(f, a, an, n);
      Forward<P2>(f, n, w);
      break;
  }
}

void MultiplyInverse(int prime, std::uint32_t* fa, const std::uint32_t* fb, std::size_t n,
                     const std::uint32_t* w) {
  switch (prime) {
    case 0:
      Pointwise<P0>(
          fa, fb, n,
          static_cast<std::uint32_t>(PowMod(n % P0::p, P0::p - 2, P0::p) * P0::kR2 % P0::p));
      Inverse<P0>(fa, n, w);
      break;
    case 1:
      Pointwise<P1>(
          fa, fb, n,
          static_cast<std::uint32_t>(PowMod(n % P1::p, P1::p - 2, P1::p) * P1::kR2 % P1::p));
      Inverse<P1>(fa, n, w);
      break;
    default:
      Pointwise<P2>(
          fa, fb, n,
          static_cast<std::uint32_t>(PowMod(n % P2::p, P2::p - 2, P2::p) * P2::kR2 % P2::p));
      Inverse<P2>(fa, n, w);
      break;
  }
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

}  // namespace

namespace {

// Forward and inverse roots of prime `prime` for transforms up to n points.
void MakeRoots(std::size_t prime, std::uint32_t* forward, std::uint32_t* inverse, std::size_t n) {
  switch (prime) {
    case 0:
      Twiddles<P0>(forward, n, false);
      Twiddles<P0>(inverse, n, true);
      break;
    case 1:
      Twiddles<P1>(forward, n, false);
      Twiddles<P1>(inverse, n, true);
      break;
    default:
      Twiddles<P2>(forward, n, false);
      Twiddles<P2>(inverse, n, true);
      break;
  }
}

// Root tables do not depend on the transform length (row len serves every length above 2 len),
// so the tables for transforms up to kCachedRootPoints are built once per prime, on first use,
// and kept: 6 tables of 256 KiB. Longer transforms build theirs per call.
constexpr std::size_t kCachedRootPoints = std::size_t{1} << 16;

struct CachedRoots {
  std::vector<std::uint32_t> forward, inverse;
};

const CachedRoots& Cached(std::size_t prime) {
  static CachedRoots tables[3];
  static std::once_flag once[3];
  std::call_once(once[prime], [prime] {
    CachedRoots& t = tables[prime];
    t.forward.resize(kCachedRootPoints);
    t.inverse.resize(kCachedRootPoints);
    MakeRoots(prime, t.forward.data(), t.inverse.data(), kCachedRootPoints);
  });
  return tables[prime];
}

// The cyclic convolution of a and b over n points (an, bn <= n), left as Garner's f0, f1, f2.
// Memory: the three primes' results (3n words) and, per prime in flight, b's transform and the
// two root tables (3n words): 6n words on one thread, 12n when the primes run side by side.
// Everything is allocated before any thread starts, so running out of memory throws
// std::bad_alloc in the caller's thread.
class Convolution {
 public:
  Convolution(const Limb* a, std::size_t an, const Limb* b, std::size_t bn, std::size_t n);
  const std::uint32_t* f(std::size_t prime) const { return result(prime); }

 private:
  std::uint32_t* result(std::size_t prime) const { return buffer_.get() + prime * n_; }
  // Work array k (0: b, 1: forward roots, 2: inverse roots) of work set `set`.
  std::uint32_t* work(std::size_t set, std::size_t k) const {
    return buffer_.get() + (3 + set * 3 + k) * n_;
  }
  std::size_t n_;
  std::unique_ptr<std::uint32_t[]> buffer_;
};

Convolution::Convolution(const Limb* a, std::size_t an, const Limb* b, std::size_t bn,
                         std::size_t n)
    : n_(n) {
  const bool square = a == b && an == bn;
  const bool threaded = n >= cutoffs::kNttThreads && Threads() > 1;
  buffer_ = std::make_unique_for_overwrite<std::uint32_t[]>((3 + (threaded ? 9 : 3)) * n);
  // Everything for one prime, in the work set given.
  auto run = [&](std::size_t prime, std::size_t set) {
    std::uint32_t* fb = square ? result(prime) : work(set, 0);
    const std::uint32_t* roots = nullptr;
    const std::uint32_t* inverse_roots = nullptr;
    if (n <= kCachedRootPoints) {
      const CachedRoots& cached = Cached(prime);
      roots = cached.forward.data();
      inverse_roots = cached.inverse.data();
    } else {
      MakeRoots(prime, work(set, 1), work(set, 2), n);
      roots = work(set, 1);
      inverse_roots = work(set, 2);
    }
    const int p = static_cast<int>(prime);
    LoadForward(p, result(prime), a, an, n, roots);
    if (!square) LoadForward(p, fb, b, bn, n, roots);
    MultiplyInverse(p, result(prime), fb, n, inverse_roots);
  };
  if (threaded) {
    // One round of threads, one per prime: starting threads costs more than a finer split
    // into six transforms saves.
    ParallelFor(3, [&](std::size_t prime) { run(prime, prime); });
    // Garner's step is independent per column; split it where that outweighs waking workers.
    const std::size_t parts = n >= 4 * cutoffs::kNttThreads ? 8 : 1;
    const std::size_t chunk = (n + parts - 1) / parts;
    ParallelFor(parts, [&](std::size_t i) {
      const std::size_t begin = std::min(n, i * chunk);
      const std::size_t end = std::min(n, begin + chunk);
      Garner(result(0) + begin, result(1) + begin, result(2) + begin, end - begin);
    });
  } else {
    for (std::size_t prime = 0; prime < 3; ++prime) run(prime, 0);
    Garner(result(0), result(1), result(2), n);
  }
}

}  // namespace

void UseVectorTransforms(bool on) {
#if defined(__x86_64__)
  g_vector.store(on && __builtin_cpu_supports("avx2") ? 1 : 0, std::memory_order_relaxed);
#else
  (void)on;
#endif
}

void MulNtt(Limb* r, const Limb* a, std::size_t an, const Limb* b, std::size_t bn) {
  const std::size_t rn = an + bn;
  if (rn > kNttMaxLimbs) InternalError("transform too long");
  // The product has rn - 1 columns, so a cyclic convolution this long does not wrap.
  const std::size_t n = std::bit_ceil(rn - 1);
  const Convolution c(a, an, b, bn, n);
  const std::size_t columns = std::min(n, rn);
  std::uint64_t carry = 0;
  CarryColumns(r, columns, c.f(0), c.f(1), c.f(2), carry);
  for (std::size_t i = columns; i < rn; ++i) {
    r[i] = static_cast<Limb>(carry % kBase);
    carry /= kBase;
  }
  if (carry != 0) InternalError("transform product overflow");
}

void MulNttWrapped(Limb* r, std::size_t n, const Limb* a, std::size_t an, const Limb* b,
                   std::size_t bn) {
  if (!std::has_single_bit(n) || n < 2 || n > kNttMaxLimbs / 2 || an > n || bn > n) {
    InternalError("wrapped transform out of range");
  }
  const Convolution c(a, an, b, bn, n);
  std::uint64_t carry = 0;
  CarryColumns(r, n, c.f(0), c.f(1), c.f(2), carry);
  // kBase^n = 1 modulo kBase^n - 1: what is carried out of the top comes in at the bottom.
  while (carry != 0) {
    const Limb in[2] = {static_cast<Limb>(carry % kBase), static_cast<Limb>(carry / kBase)};
    carry = AddInPlace(r, n, in, 2);
  }
}

}  // namespace magnitude::kernels
