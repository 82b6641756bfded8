// Multiplication by number-theoretic transforms: the limbs are convolved modulo three primes
// below 2^30, and the Chinese-remainder step rebuilds each exact column sum and carries it.
//
// Forward transforms are decimation in frequency (natural order in, bit-reversed out), the
// inverse is decimation in time (bit-reversed in, natural out), so no reordering pass is
// needed. Butterflies use Montgomery products with lazy reduction: values stay in [0, 4p),
// which needs 4p < 2^32.
#include <algorithm>
#include <bit>
#include <memory>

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
template <class F>
void Twiddles(std::uint32_t* w, std::size_t n, bool inverse) {
  for (std::size_t len = 1; len < n; len *= 2) {
    std::uint64_t root = PowMod(F::kGenerator, (F::p - 1) / (2 * len), F::p);
    if (inverse) root = PowMod(root, F::p - 2, F::p);
    const std::uint32_t root_m = F::ToMontgomery(static_cast<std::uint32_t>(root));
    std::uint32_t x = F::ToMontgomery(1);
    for (std::size_t j = 0; j < len; ++j) {
      w[len + j] = x;
      x = F::Mul(x, root_m);
      x = x >= F::p ? x - F::p : x;
    }
  }
}

// In place, values in [0, 2p) in and out; output in bit-reversed order.
template <class F>
void Forward(std::uint32_t* a, std::size_t n, const std::uint32_t* w) {
  constexpr std::uint32_t p2 = 2 * F::p;
  for (std::size_t len = n / 2; len >= 1; len /= 2) {
    const std::uint32_t* wl = w + len;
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
}

// In place, bit-reversed input in [0, 2p), natural output in [0, 4p); not yet divided by n.
template <class F>
void Inverse(std::uint32_t* a, std::size_t n, const std::uint32_t* w) {
  constexpr std::uint32_t p2 = 2 * F::p;
  for (std::size_t len = 1; len < n; len *= 2) {
    const std::uint32_t* wl = w + len;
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
}

template <class F>
void Load(std::uint32_t* f, const Limb* a, std::size_t an, std::size_t n) {
  for (std::size_t i = 0; i < an; ++i) f[i] = a[i] % F::p;
  std::fill(f + an, f + n, 0u);
}

template <class F>
void Pointwise(std::uint32_t* fa, const std::uint32_t* fb, std::size_t n) {
  // Montgomery product with R^2 folded in afterwards would cost the same; a plain remainder
  // is exact here since both factors are below 2p < 2^31.
  for (std::size_t i = 0; i < n; ++i) {
    fa[i] = static_cast<std::uint32_t>(std::uint64_t{fa[i]} * fb[i] % F::p);
  }
}

template <class F>
void Square(std::uint32_t* fa, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    fa[i] = static_cast<std::uint32_t>(std::uint64_t{fa[i]} * fa[i] % F::p);
  }
}

// Chinese remainders and carries for r[begin..end): x = r0 + p0 (b + p1 c) exactly, then the
// running carry is added and x is split into limbs. `carry` comes in and goes out.
// Bounds: t = b + p1 c < p1 p2 < 2^57; with t = th 10^9 + tl, x = (r0 + p0 tl) + p0 th 10^9,
// where r0 + p0 tl + carry < 7.6 * 10^17 + 6 * 10^16 fits 64 bits, as does p0 th + the new carry.
void Combine(Limb* r, std::size_t begin, std::size_t end, const std::uint32_t* f0,
             const std::uint32_t* f1, const std::uint32_t* f2, std::size_t n,
             std::uint64_t& carry) {
  constexpr std::uint64_t p0 = P0::p, p1 = P1::p, p2 = P2::p;
  constexpr std::uint64_t inv_p0_mod_p1 = PowMod(p0, p1 - 2, p1);
  constexpr std::uint64_t inv_p0p1_mod_p2 = PowMod(p0 * p1 % p2, p2 - 2, p2);
  const std::uint64_t n0 = PowMod(n % p0, p0 - 2, p0);
  const std::uint64_t n1 = PowMod(n % p1, p1 - 2, p1);
  const std::uint64_t n2 = PowMod(n % p2, p2 - 2, p2);
  for (std::size_t i = begin; i < end; ++i) {
    const std::uint64_t r0 = f0[i] % p0 * n0 % p0;
    const std::uint64_t r1 = f1[i] % p1 * n1 % p1;
    const std::uint64_t r2 = f2[i] % p2 * n2 % p2;
    const std::uint64_t b = (r1 + p1 - r0 % p1) * inv_p0_mod_p1 % p1;
    const std::uint64_t c = (r2 + p2 - (r0 + p0 * b) % p2) * inv_p0p1_mod_p2 % p2;
    const std::uint64_t t = b + p1 * c;
    const std::uint64_t th = t / kBase;
    const std::uint64_t tl = t - th * kBase;
    const std::uint64_t low = r0 + p0 * tl + carry;
    const std::uint64_t low_hi = low / kBase;
    r[i] = static_cast<Limb>(low - low_hi * kBase);
    carry = low_hi + p0 * th;
  }
}

}  // namespace

void MulNtt(Limb* r, const Limb* a, std::size_t an, const Limb* b, std::size_t bn) {
  const std::size_t rn = an + bn;
  if (rn > kNttMaxLimbs) InternalError("transform too long");
  const bool square = a == b && an == bn;
  const std::size_t n = std::bit_ceil(rn - 1);  // the product has at most rn - 1 columns
  const std::size_t arrays = square ? 3 : 4;    // a, (b,) forward and inverse roots
  auto buffer = std::make_unique_for_overwrite<std::uint32_t[]>(3 * arrays * n);
  auto slot = [&](std::size_t prime, std::size_t k) {
    return buffer.get() + (prime * arrays + k) * n;
  };

  // Tasks: the roots (6: forward and inverse per prime), the forward transforms (3 per
  // operand) and the products transformed back (3), each group on threads when long.
  const bool threaded = n >= cutoffs::kNttThreads && Threads() > 1;
  auto roots = [&](std::size_t task) {
    const std::size_t prime = task % 3;
    const bool inverse = task >= 3;
    std::uint32_t* w = slot(prime, arrays - (inverse ? 1 : 2));
    switch (prime) {
      case 0:
        Twiddles<P0>(w, n, inverse);
        break;
      case 1:
        Twiddles<P1>(w, n, inverse);
        break;
      default:
        Twiddles<P2>(w, n, inverse);
        break;
    }
  };
  auto transform = [&](std::size_t task) {
    const std::size_t prime = task % 3;
    const bool of_b = task >= 3;
    std::uint32_t* f = slot(prime, of_b ? 1 : 0);
    const std::uint32_t* tw = slot(prime, arrays - 2);
    switch (prime) {
      case 0:
        Load<P0>(f, of_b ? b : a, of_b ? bn : an, n);
        Forward<P0>(f, n, tw);
        break;
      case 1:
        Load<P1>(f, of_b ? b : a, of_b ? bn : an, n);
        Forward<P1>(f, n, tw);
        break;
      default:
        Load<P2>(f, of_b ? b : a, of_b ? bn : an, n);
        Forward<P2>(f, n, tw);
        break;
    }
  };
  auto back = [&](std::size_t prime) {
    std::uint32_t* fa = slot(prime, 0);
    const std::uint32_t* fb = slot(prime, 1);
    const std::uint32_t* itw = slot(prime, arrays - 1);
    switch (prime) {
      case 0:
        square ? Square<P0>(fa, n) : Pointwise<P0>(fa, fb, n);
        Inverse<P0>(fa, n, itw);
        break;
      case 1:
        square ? Square<P1>(fa, n) : Pointwise<P1>(fa, fb, n);
        Inverse<P1>(fa, n, itw);
        break;
      default:
        square ? Square<P2>(fa, n) : Pointwise<P2>(fa, fb, n);
        Inverse<P2>(fa, n, itw);
        break;
    }
  };
  const std::size_t operands = square ? 1 : 2;
  if (threaded) {
    ParallelFor(6, roots);
    ParallelFor(3 * operands, transform);
    ParallelFor(3, back);
  } else {
    for (std::size_t t = 0; t < 6; ++t) roots(t);
    for (std::size_t t = 0; t < 3 * operands; ++t) transform(t);
    for (std::size_t t = 0; t < 3; ++t) back(t);
  }
  std::uint64_t carry = 0;
  const std::size_t columns = std::min(n, rn);
  Combine(r, 0, columns, slot(0, 0), slot(1, 0), slot(2, 0), n, carry);
  for (std::size_t i = columns; i < rn; ++i) {
    r[i] = static_cast<Limb>(carry % kBase);
    carry /= kBase;
  }
  if (carry != 0) InternalError("transform product overflow");
}

}  // namespace magnitude::kernels
