// Multiplication by a transform carried in double precision: two limbs (18 digits) make one
// point, the points are convolved modulo three primes just below 2^50, and the Chinese-
// remainder step rebuilds each exact column sum (below 2^147) and carries it into limbs.
//
// Residues are doubles, integers of either sign below 2^53 in magnitude. A product modulo p
// takes the exact high and low parts of x w (a product and a fused multiply-subtract), a
// quotient estimate rounded from the high part, and one more fused step: about six vector
// instructions for four products, with no integer multiplications at all.
//
// The transform evaluates at the roots of unity in bit-reversed order: the block b of any
// level is split by one root, T[b] (the same table for every level and every length), so a
// forward butterfly is (x, y) -> (x + T[b] y, x - T[b] y) and the inverse one the reverse with
// 1 / T[b]; outputs stay in the transform's own order, which the pointwise product does not
// mind, and no reordering pass is needed. Lengths are 2^k or 3 * 2^k points: the latter splits
// once by the cube roots of unity and twists each third into a cyclic transform of 2^k.
//
// The whole convolution of one prime runs depth first: a block's forward radix-4 pass over both
// operands, its four quarters (each in turn, down to blocks of kLeaf points that stay in the
// core's cache, where the forward levels, the pointwise product and the inverse levels run at
// once), then the block's inverse pass. Only the first passes of a long transform stream from
// memory.
//
// Value bounds (in units of p, p < 2^50): a product x w with |w| <= 0.6 p comes out within
// (0.5 + 0.23 |x| / p) p; a reduction x - p round(x / p) within 0.5 p. Each pass below states
// its bounds; every value stays below 6.5 p < 2^53.
#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "arith/magnitude/cutoffs.h"
#include "arith/magnitude/kernels.h"
#include "arith/magnitude/threads.h"
#include "arith/magnitude/work.h"

namespace magnitude::kernels {

#if defined(__x86_64__)

namespace {

__extension__ using U128 = unsigned __int128;

#define LONGHAND_FMA __attribute__((target("avx2,fma")))

constexpr std::uint64_t PowMod(std::uint64_t b, std::uint64_t e, std::uint64_t p) {
  std::uint64_t r = 1;
  for (b %= p; e != 0; e >>= 1, b = static_cast<std::uint64_t>(U128{b} * b % p)) {
    if ((e & 1) != 0) r = static_cast<std::uint64_t>(U128{r} * b % p);
  }
  return r;
}

// The primes: p - 1 has the factors 3 and 2^31, so every length 2^k and 3 * 2^k up to the
// longest has its roots of unity.
constexpr std::uint64_t kPrimes[3] = {1125844072267777, 1125818302464001, 1125798975111169};
// Elements that are neither squares nor cubes, so g^((p - 1) / d) has order exactly d for every
// d dividing 3 * 2^31.
constexpr std::uint64_t kGenerators[3] = {5, 7, 11};

// Longest transforms: 2^kMaxLog points, and 3 * 2^(kMaxLog - 1).
constexpr int kMaxLog = 26;
// Bits of a block index covered by the short root table; the rest by the long one.
constexpr int kLoBits = 12;
constexpr std::size_t kLoSize = std::size_t{1} << kLoBits;
constexpr std::size_t kHiSize = std::size_t{1} << (kMaxLog - 1 - kLoBits);
// Points of a leaf block (a power of two from 16 to kLoSize): its two operands stay in the
// core's second-level cache while all its levels run.
constexpr std::size_t kLeaf = cutoffs::kFftLeaf;
static_assert(kLeaf >= 16 && kLeaf <= kLoSize && std::has_single_bit(kLeaf));

// A column sum of the product is at most min(an, bn) (10^18 - 1)^2 for an, bn points; below
// p0 p1 p2 for every length this file takes.
constexpr std::size_t kMaxPoints = std::size_t{3} << (kMaxLog - 1);
static_assert(U128{kMaxPoints} * 1'000'000'000'000'000'000ull <
              (U128{kPrimes[0]} * kPrimes[1]) / 1'000'000'000'000'000'000ull * kPrimes[2]);

constexpr bool RootsOk(std::uint64_t g, std::uint64_t p) {
  return PowMod(g, (p - 1) / 2, p) != 1 && PowMod(g, (p - 1) / 3, p) != 1;
}
static_assert(RootsOk(kGenerators[0], kPrimes[0]) && RootsOk(kGenerators[1], kPrimes[1]) &&
              RootsOk(kGenerators[2], kPrimes[2]));
static_assert((kPrimes[0] - 1) % (std::uint64_t{3} << 31) == 0 &&
              (kPrimes[1] - 1) % (std::uint64_t{3} << 31) == 0 &&
              (kPrimes[2] - 1) % (std::uint64_t{3} << 31) == 0);

std::atomic<int> g_fft{-1};

bool CpuHasFft() { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"); }

// ---- Arithmetic modulo p in doubles ----

struct Mod {
  double p;
  double pinv;
};

LONGHAND_FMA inline double RoundS(double x) { return __builtin_nearbyint(x); }

// x w mod p, within (-p, p) for the bounds above.
LONGHAND_FMA inline double MulModS(double x, double w, const Mod& m) {
  const double h = x * w;
  const double l = __builtin_fma(x, w, -h);
  const double q = RoundS(h * m.pinv);
  return __builtin_fma(-q, m.p, h) + l;
}

LONGHAND_FMA inline double ReduceS(double x, const Mod& m) {
  return __builtin_fma(-RoundS(x * m.pinv), m.p, x);
}

using V = __m256d;

struct ModV {
  V p;
  V pinv;
};

LONGHAND_FMA inline ModV Broadcast(const Mod& m) {
  return {_mm256_set1_pd(m.p), _mm256_set1_pd(m.pinv)};
}

LONGHAND_FMA inline V Round(V x) {
  return _mm256_round_pd(x, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
}

LONGHAND_FMA inline V Reduce(V x, const ModV& m) {
  return _mm256_fnmadd_pd(Round(_mm256_mul_pd(x, m.pinv)), m.p, x);
}

LONGHAND_FMA inline V MulMod(V x, V w, const ModV& m) {
  const V h = _mm256_mul_pd(x, w);
  const V l = _mm256_fmsub_pd(x, w, h);
  const V q = Round(_mm256_mul_pd(h, m.pinv));
  return _mm256_add_pd(_mm256_fnmadd_pd(q, m.p, h), l);
}

LONGHAND_FMA inline V Load(const double* x) { return _mm256_loadu_pd(x); }
LONGHAND_FMA inline void Store(double* x, V v) { _mm256_storeu_pd(x, v); }

// A store, or with kStream one past the caches (x 32-byte aligned): the first pass over arrays
// far longer than the caches writes lines that are gone from them before they are read again,
// and a line streamed whole needs no read of its old contents first.
template <bool kStream>
LONGHAND_FMA inline void Put(double* x, V v) {
  if constexpr (kStream) {
    _mm256_stream_pd(x, v);
  } else {
    Store(x, v);
  }
}
// Asks for the cache line at x ahead of its use.
inline void Prefetch(const void* x) { _mm_prefetch(static_cast<const char*>(x), _MM_HINT_T0); }
// How far ahead the loading sweeps ask for their limbs, in points: sixteen lines of them, two
// of their runs of 64 columns (32 points, the earlier distance, fell inside the run being
// loaded: 10^8-digit products took 1.12 to 1.14 times as long, medians of two runs).
constexpr std::size_t kPrefetchAhead = 128;

LONGHAND_FMA inline V Add(V a, V b) { return _mm256_add_pd(a, b); }
LONGHAND_FMA inline V Sub(V a, V b) { return _mm256_sub_pd(a, b); }
LONGHAND_FMA inline V Splat(double x) { return _mm256_set1_pd(x); }

// Rows to columns of the 4 x 4 block v0..v3, in place.
LONGHAND_FMA inline void Transpose(V& v0, V& v1, V& v2, V& v3) {
  const V t0 = _mm256_unpacklo_pd(v0, v1);
  const V t1 = _mm256_unpackhi_pd(v0, v1);
  const V t2 = _mm256_unpacklo_pd(v2, v3);
  const V t3 = _mm256_unpackhi_pd(v2, v3);
  v0 = _mm256_permute2f128_pd(t0, t2, 0x20);
  v1 = _mm256_permute2f128_pd(t1, t3, 0x20);
  v2 = _mm256_permute2f128_pd(t0, t2, 0x31);
  v3 = _mm256_permute2f128_pd(t1, t3, 0x31);
}

// ---- Roots ----

// An exact residue in [0, p) as the double of least magnitude.
constexpr double Centered(std::uint64_t x, std::uint64_t p) {
  return x > p / 2 ? -static_cast<double>(p - x) : static_cast<double>(x);
}

// pw[0..count) = the powers of w, exact and centred: a chain of 64, then rows of 64 scaled by
// w^64 (independent products, so the chain is short).
LONGHAND_FMA void Powers(double* pw, std::size_t count, std::uint64_t w, std::uint64_t p,
                         const Mod& m) {
  const double wd = Centered(w, p);
  pw[0] = 1;
  const std::size_t first = std::min<std::size_t>(count, 64);
  for (std::size_t j = 1; j < first; ++j) pw[j] = ReduceS(MulModS(pw[j - 1], wd, m), m);
  if (count <= 64) return;
  const double step = Centered(PowMod(w, 64, p), p);
  double scale = step;
  const ModV mv = Broadcast(m);
  for (std::size_t b = 64; b < count; b += 64) {
    const std::size_t n = std::min<std::size_t>(64, count - b);
    std::size_t j = 0;
    const V sv = Splat(scale);
    for (; j + 4 <= n; j += 4) Store(pw + b + j, Reduce(MulMod(Load(pw + j), sv, mv), mv));
    for (; j < n; ++j) pw[b + j] = ReduceS(MulModS(pw[j], scale, m), m);
    scale = ReduceS(MulModS(scale, step, m), m);
  }
}

// rev[0..2^bits) = the bit reversals of 0 .. 2^bits - 1 over `bits` bits.
void BitReversals(std::vector<std::uint32_t>& rev, int bits) {
  rev.assign(std::size_t{1} << bits, 0);
  for (std::size_t i = 1; i < rev.size(); ++i) {
    rev[i] = (rev[i >> 1] >> 1) | static_cast<std::uint32_t>((i & 1) << (bits - 1));
  }
}

// One prime's constants and roots. T[b] = w^bitrev(b) over kMaxLog - 1 bits, w a primitive
// 2^kMaxLog-th root, is lo[b mod kLoSize] hi[b / kLoSize]; the inverse tables hold 1 / T[b].
struct Prime {
  std::uint64_t p = 0;
  Mod m{};
  const double* lo = nullptr;  // kLoSize entries, made at compile time (ShortRoots)
  const double* lo_inv = nullptr;
  // Built on first need, as far as the longest transform so far reads them: only transforms
  // longer than 2 kLoSize points read them at all, a transform of n points the rows
  // h < n / (2 kLoSize).
  double hi[kHiSize];
  double hi_inv[kHiSize];
  std::atomic<std::size_t> hi_rows{0};
  std::mutex hi_growing;
  std::uint64_t w = 0;  // the primitive 2^kMaxLog-th root behind both
  double cube = 0;      // a primitive cube root of unity
  double cube_inv = 0;  // its inverse
  // Twists of the three-way split, per log2 of the third's length k: w^i for i < 2^k, w a
  // primitive (3 2^k)-th root, as the product of rows lo (i mod kLoSize) and hi (i / kLoSize).
  struct Twist {
    std::vector<double> lo, hi, lo_inv, hi_inv;
  };
  Twist twists[kMaxLog];
  std::once_flag twist_built[kMaxLog];
};

// The short tables of one prime, made at compile time so that the first product of a process
// finds them ready: lo[b] = w^(bitrev_{kMaxLog-1}(b)) = u^(bitrev_kLoBits(b)) for u a primitive
// 2^(kLoBits+1)-th root, and lo_inv[b] its inverse, u^-e = -u^(2^kLoBits - e). Exact residues,
// centred, as Powers makes them.
struct ShortRoots {
  double lo[kLoSize];
  double lo_inv[kLoSize];
};

constexpr ShortRoots MakeShortRoots(std::size_t index) {
  const std::uint64_t p = kPrimes[index];
  const std::uint64_t w = PowMod(kGenerators[index], (p - 1) >> kMaxLog, p);
  const std::uint64_t u = PowMod(w, std::uint64_t{1} << (kMaxLog - 1 - kLoBits), p);
  ShortRoots t{};
  std::uint64_t pw[kLoSize] = {};
  pw[0] = 1;
  for (std::size_t j = 1; j < kLoSize; ++j)
    pw[j] = static_cast<std::uint64_t>(U128{pw[j - 1]} * u % p);
  for (std::size_t b = 0; b < kLoSize; ++b) {
    std::size_t e = 0;
    for (int bit = 0; bit < kLoBits; ++bit) e |= ((b >> bit) & 1) << (kLoBits - 1 - bit);
    t.lo[b] = Centered(pw[e], p);
    t.lo_inv[b] = e == 0 ? 1.0 : -Centered(pw[kLoSize - e], p);
  }
  return t;
}

constexpr ShortRoots kShortRoots[3] = {MakeShortRoots(0), MakeShortRoots(1), MakeShortRoots(2)};

// The constants of one prime that need modular powers, made at compile time too: the roots
// behind the tables, a primitive cube root of unity, and 1 / n for every length n, which each
// product folds into its operand.
struct PrimeConstants {
  std::uint64_t w;  // a primitive 2^kMaxLog-th root
  std::uint64_t cube;
  double inv_two[kMaxLog + 1];    // 1 / 2^k
  double inv_three[kMaxLog + 1];  // 1 / (3 2^k)
  // A primitive (3 2^k)-th root of unity and its inverse, for the three-way split's twists.
  std::uint64_t twist[kMaxLog];
  std::uint64_t twist_inv[kMaxLog];
};

constexpr PrimeConstants MakeConstants(std::size_t index) {
  const std::uint64_t p = kPrimes[index];
  const std::uint64_t g = kGenerators[index];
  PrimeConstants c{};
  c.w = PowMod(g, (p - 1) >> kMaxLog, p);
  c.cube = PowMod(g, (p - 1) / 3, p);
  const std::uint64_t half = (p + 1) / 2;
  std::uint64_t two = 1, three = PowMod(3, p - 2, p);
  for (int k = 0; k <= kMaxLog; ++k) {
    c.inv_two[k] = Centered(two, p);
    c.inv_three[k] = Centered(three, p);
    two = static_cast<std::uint64_t>(U128{two} * half % p);
    three = static_cast<std::uint64_t>(U128{three} * half % p);
  }
  c.twist[kMaxLog - 1] = PowMod(g, (p - 1) / (std::uint64_t{3} << (kMaxLog - 1)), p);
  c.twist_inv[kMaxLog - 1] = PowMod(c.twist[kMaxLog - 1], p - 2, p);
  for (int k = kMaxLog - 1; k > 0; --k) {
    c.twist[k - 1] = static_cast<std::uint64_t>(U128{c.twist[k]} * c.twist[k] % p);
    c.twist_inv[k - 1] = static_cast<std::uint64_t>(U128{c.twist_inv[k]} * c.twist_inv[k] % p);
  }
  return c;
}

constexpr PrimeConstants kConstants[3] = {MakeConstants(0), MakeConstants(1), MakeConstants(2)};

// 1 / n modulo the prime `index`, for a transform length n.
double InverseLength(std::size_t index, std::size_t n) {
  const bool three = !std::has_single_bit(n);
  const int k = std::countr_zero(n);
  return three ? kConstants[index].inv_three[k] : kConstants[index].inv_two[k];
}

void BuildPrime(Prime& q, std::size_t index) {
  const std::uint64_t p = kPrimes[index];
  q.p = p;
  q.m = {static_cast<double>(p), 1.0 / static_cast<double>(p)};
  q.w = kConstants[index].w;
  q.lo = kShortRoots[index].lo;
  q.lo_inv = kShortRoots[index].lo_inv;
  const std::uint64_t cube = kConstants[index].cube;
  q.cube = Centered(cube, p);
  q.cube_inv = Centered(static_cast<std::uint64_t>(U128{cube} * cube % p), p);
}

const Prime& GetPrime(std::size_t index) {
  static Prime* primes = [] {
    // Three primes' constants; their short tables are ready made.
    static Prime storage[3];
    for (std::size_t i = 0; i < 3; ++i) BuildPrime(storage[i], i);
    return storage;
  }();
  return primes[index];
}

// The long tables of one prime, for transforms of n > 2 kLoSize points: hi[h] = T[h kLoSize] =
// w^(bitrev_{kMaxLog-1-kLoBits}(h)), as far as such a transform reads them. The rows below a
// power of two r are the powers of u = w^(kHiSize / r) in the bit-reversed order of log2 r bits,
// so a longer transform adds rows without changing those already read: they are written apart
// from them and published together.
void EnsureLongRoots(std::size_t index, std::size_t n) {
  Prime& q = const_cast<Prime&>(GetPrime(index));
  const std::size_t rows = std::min(kHiSize, std::bit_ceil(std::max<std::size_t>(2, n / kLoSize)));
  if (q.hi_rows.load(std::memory_order_acquire) >= rows) return;
  const std::lock_guard<std::mutex> lock(q.hi_growing);
  const std::size_t have = q.hi_rows.load(std::memory_order_relaxed);
  if (have >= rows) return;
  std::vector<double> pw(rows);
  std::vector<std::uint32_t> rev;
  BitReversals(rev, std::countr_zero(rows));
  for (int inverse = 0; inverse < 2; ++inverse) {
    const std::uint64_t w = inverse != 0 ? PowMod(q.w, q.p - 2, q.p) : q.w;
    Powers(pw.data(), rows, PowMod(w, kHiSize / rows, q.p), q.p, q.m);
    double* hi = inverse != 0 ? q.hi_inv : q.hi;
    for (std::size_t h = have; h < rows; ++h) hi[h] = pw[rev[h]];
  }
  q.hi_rows.store(rows, std::memory_order_release);
}

const Prime::Twist& GetTwist(std::size_t index, int k) {
  Prime& q = const_cast<Prime&>(GetPrime(index));
  std::call_once(q.twist_built[k], [&] {
    Prime::Twist& t = q.twists[k];
    const std::size_t m = std::size_t{1} << k;
    const std::uint64_t p = q.p;
    const std::uint64_t w = kConstants[index].twist[k];
    const std::uint64_t w_inv = kConstants[index].twist_inv[k];
    const std::size_t lo = std::min(m, kLoSize);
    const std::size_t hi = (m + kLoSize - 1) / kLoSize;
    t.lo.resize(lo);
    t.lo_inv.resize(lo);
    t.hi.resize(hi);
    t.hi_inv.resize(hi);
    Powers(t.lo.data(), lo, w, p, q.m);
    Powers(t.lo_inv.data(), lo, w_inv, p, q.m);
    Powers(t.hi.data(), hi, PowMod(w, kLoSize, p), p, q.m);
    Powers(t.hi_inv.data(), hi, PowMod(w_inv, kLoSize, p), p, q.m);
  });
  return q.twists[k];
}

// T[b] and 1 / T[b].
LONGHAND_FMA inline double Root(const Prime& q, std::size_t b) {
  const std::size_t h = b >> kLoBits;
  const double lo = q.lo[b & (kLoSize - 1)];
  return h == 0 ? lo : ReduceS(MulModS(q.hi[h], lo, q.m), q.m);
}
LONGHAND_FMA inline double RootInv(const Prime& q, std::size_t b) {
  const std::size_t h = b >> kLoBits;
  const double lo = q.lo_inv[b & (kLoSize - 1)];
  return h == 0 ? lo : ReduceS(MulModS(q.hi_inv[h], lo, q.m), q.m);
}

// ---- Passes ----
//
// A product modulo p is a chain about 18 cycles deep, and a radix-4 group is three of them in
// a row: one group at a time leaves the core waiting on its own results. So the passes below
// run K independent groups (other columns, the other operand, other blocks) step by step side
// by side; two groups take about a third less time than one after the other.

// One radix-4 group's four vectors, and its three roots.
struct Quad {
  V v[4];
};
struct Roots3 {
  V r, r1, r2;
};

// K forward radix-4 groups on four vectors each (points q apart in one block of 4 q): the
// block's split by r, then its halves' by r1 and r2. Reduced: in 3.4 p (6.3 p on the way), out
// 0.5 p. Lazy: only the first input is reduced, the one that no product brings back within p;
// from inputs within 3.4 p the outputs are again within 1.62 + 0.52 * 3.4 < 3.4 p (the largest
// value on the way, 1.23 * 3.4 + 0.5 < 4.7 p), so passes can follow one another without
// reducing their outputs.
template <bool kReduce, std::size_t K>
LONGHAND_FMA inline void Butterflies4(Quad (&g)[K], const Roots3 (&w)[K], const ModV& m) {
  V m2[K], m3[K], y0[K], y1[K], y2[K], y3[K], n1[K], n3[K];
  for (std::size_t k = 0; k < K; ++k) {
    if constexpr (!kReduce) g[k].v[0] = Reduce(g[k].v[0], m);
    m2[k] = MulMod(g[k].v[2], w[k].r, m);
    m3[k] = MulMod(g[k].v[3], w[k].r, m);
  }
  for (std::size_t k = 0; k < K; ++k) {
    y0[k] = Add(g[k].v[0], m2[k]);
    y2[k] = Sub(g[k].v[0], m2[k]);
    y1[k] = Add(g[k].v[1], m3[k]);
    y3[k] = Sub(g[k].v[1], m3[k]);
  }
  for (std::size_t k = 0; k < K; ++k) {
    n1[k] = MulMod(y1[k], w[k].r1, m);
    n3[k] = MulMod(y3[k], w[k].r2, m);
  }
  for (std::size_t k = 0; k < K; ++k) {
    g[k].v[0] = Add(y0[k], n1[k]);
    g[k].v[1] = Sub(y0[k], n1[k]);
    g[k].v[2] = Add(y2[k], n3[k]);
    g[k].v[3] = Sub(y2[k], n3[k]);
    if constexpr (kReduce) {
      for (V& v : g[k].v) v = Reduce(v, m);
    }
  }
}

// Their inverse (times 4), with the inverse roots. In: 1.0 p; out: 1.0 p.
template <std::size_t K>
LONGHAND_FMA inline void InverseButterflies4(Quad (&g)[K], const Roots3 (&w)[K], const ModV& m) {
  V y0[K], y1[K], y2[K], y3[K];
  for (std::size_t k = 0; k < K; ++k) {
    const V* z = g[k].v;
    y0[k] = Reduce(Add(z[0], z[1]), m);
    y1[k] = MulMod(Sub(z[0], z[1]), w[k].r1, m);
    y2[k] = Reduce(Add(z[2], z[3]), m);
    y3[k] = MulMod(Sub(z[2], z[3]), w[k].r2, m);
  }
  for (std::size_t k = 0; k < K; ++k) {
    g[k].v[0] = Add(y0[k], y2[k]);
    g[k].v[2] = MulMod(Sub(y0[k], y2[k]), w[k].r, m);
    g[k].v[1] = Reduce(Add(y1[k], y3[k]), m);
    g[k].v[3] = MulMod(Sub(y1[k], y3[k]), w[k].r, m);
  }
}

// K groups in memory: the four points q apart from each at[k], all split by the roots w.
template <bool kForward, bool kReduce, std::size_t K>
LONGHAND_FMA inline void Groups4(double* const (&at)[K], std::size_t q, const Roots3& w,
                                 const ModV& m) {
  Quad g[K];
  Roots3 ws[K];
  for (std::size_t k = 0; k < K; ++k) {
    for (std::size_t j = 0; j < 4; ++j) g[k].v[j] = Load(at[k] + j * q);
    ws[k] = w;
  }
  if constexpr (kForward) {
    Butterflies4<kReduce, K>(g, ws, m);
  } else {
    InverseButterflies4<K>(g, ws, m);
  }
  for (std::size_t k = 0; k < K; ++k) {
    for (std::size_t j = 0; j < 4; ++j) Store(at[k] + j * q, g[k].v[j]);
  }
}

// The innermost loops, with everything they call inlined into them: with a function for each
// Pass the compiler's own inlining budget runs out and leaves the butterflies as calls.
#define LONGHAND_FMA_FLAT __attribute__((target("avx2,fma"), flatten))

// A radix-4 pass over the columns [i0, i1) of one block of x and, unless null, of y (the same
// columns of both side by side, or two columns of x at a time).
template <bool kForward, bool kReduce>
LONGHAND_FMA_FLAT void Pass4(double* x, double* y, std::size_t q, std::size_t i0, std::size_t i1,
                             const Roots3& w, const ModV& m) {
  std::size_t i = i0;
  if (y != nullptr) {
    for (; i + 8 <= i1; i += 8) {
      Groups4<kForward, kReduce, 4>({x + i, y + i, x + i + 4, y + i + 4}, q, w, m);
    }
    if (i < i1) Groups4<kForward, kReduce, 2>({x + i, y + i}, q, w, m);
    return;
  }
  for (; i + 16 <= i1; i += 16) {
    Groups4<kForward, kReduce, 4>({x + i, x + i + 4, x + i + 8, x + i + 12}, q, w, m);
  }
  for (; i + 8 <= i1; i += 8) Groups4<kForward, kReduce, 2>({x + i, x + i + 4}, q, w, m);
  if (i < i1) Groups4<kForward, kReduce, 1>({x + i}, q, w, m);
}

// Forward radix-4 over the columns [i0, i1) of one block of x and, unless null, of y. Lazy
// (see Butterflies4): in and out 3.4 p.
LONGHAND_FMA inline void Forward4(double* x, double* y, std::size_t q, std::size_t i0,
                                  std::size_t i1, V r, V r1, V r2, const ModV& m) {
  Pass4<true, false>(x, y, q, i0, i1, {r, r1, r2}, m);
}

// The inverse of Forward4 (times 4), with the inverse roots. In: 1.0 p; out: 1.0 p.
LONGHAND_FMA inline void Inverse4(double* x, std::size_t q, std::size_t i0, std::size_t i1, V r,
                                  V r1, V r2, const ModV& m) {
  Pass4<false, false>(x, nullptr, q, i0, i1, {r, r1, r2}, m);
}

// Radix 2 over the columns [i0, i1) of a block of 2 h points, two columns at a time where it
// can. Forward in: 3.4 p, out: 0.5 p; inverse in: 1.0 p, out: 1.0 p.
template <std::size_t K>
LONGHAND_FMA inline void Forward2At(double* x, std::size_t h, std::size_t i, V r, const ModV& m) {
  V u[K], v[K];
  for (std::size_t k = 0; k < K; ++k) {
    u[k] = Load(x + i + 4 * k);
    v[k] = MulMod(Load(x + i + 4 * k + h), r, m);
  }
  for (std::size_t k = 0; k < K; ++k) {
    Store(x + i + 4 * k, Reduce(Add(u[k], v[k]), m));
    Store(x + i + 4 * k + h, Reduce(Sub(u[k], v[k]), m));
  }
}
template <std::size_t K>
LONGHAND_FMA inline void Inverse2At(double* x, std::size_t h, std::size_t i, V r, const ModV& m) {
  V u[K], v[K];
  for (std::size_t k = 0; k < K; ++k) {
    u[k] = Load(x + i + 4 * k);
    v[k] = Load(x + i + 4 * k + h);
  }
  for (std::size_t k = 0; k < K; ++k) {
    Store(x + i + 4 * k, Reduce(Add(u[k], v[k]), m));
    Store(x + i + 4 * k + h, MulMod(Sub(u[k], v[k]), r, m));
  }
}
LONGHAND_FMA inline void Forward2(double* x, std::size_t h, std::size_t i0, std::size_t i1, V r,
                                  const ModV& m) {
  std::size_t i = i0;
  for (; i + 8 <= i1; i += 8) Forward2At<2>(x, h, i, r, m);
  if (i < i1) Forward2At<1>(x, h, i, r, m);
}
LONGHAND_FMA inline void Inverse2(double* x, std::size_t h, std::size_t i0, std::size_t i1, V r,
                                  const ModV& m) {
  std::size_t i = i0;
  for (; i + 8 <= i1; i += 8) Inverse2At<2>(x, h, i, r, m);
  if (i < i1) Inverse2At<1>(x, h, i, r, m);
}

// ---- Leaves ----

// The roots of a leaf: the block blk of n points, at the level where blocks have n points.
// Level j of the leaf (blocks of n >> j points, 2^j of them) has the roots T[(blk << j) + t],
// stored at f[2^j + t] and their inverses at g[2^j + t]; the deepest level's are stored in
// groups of eight as the evens, then the odds (the order the last two levels read them in).
LONGHAND_FMA void LeafRoots(const Prime& q, std::size_t blk, std::size_t n, double* f, double* g) {
  const ModV m = Broadcast(q.m);
  for (std::size_t count = 1; count < n; count *= 2) {
    const std::size_t b0 = blk * count;  // the level's first block; its run stays in one row
    const std::size_t h = b0 >> kLoBits;
    const double* lo = q.lo + (b0 & (kLoSize - 1));
    const double* lo_inv = q.lo_inv + (b0 & (kLoSize - 1));
    if (count < 4) {
      for (std::size_t t = 0; t < count; ++t) {
        f[count + t] = h == 0 ? lo[t] : ReduceS(MulModS(q.hi[h], lo[t], q.m), q.m);
        g[count + t] = h == 0 ? lo_inv[t] : ReduceS(MulModS(q.hi_inv[h], lo_inv[t], q.m), q.m);
      }
      continue;
    }
    if (h == 0) {
      std::memcpy(f + count, lo, count * sizeof(double));
      std::memcpy(g + count, lo_inv, count * sizeof(double));
    } else {
      const V c = Splat(q.hi[h]), c_inv = Splat(q.hi_inv[h]);
      for (std::size_t t = 0; t < count; t += 4) {
        // Within 0.6 p unreduced, as the passes allow their roots.
        Store(f + count + t, MulMod(c, Load(lo + t), m));
        Store(g + count + t, MulMod(c_inv, Load(lo_inv + t), m));
      }
    }
    if (2 * count == n) {
      for (double* row : {f + count, g + count}) {
        for (std::size_t t = 0; t < count; t += 8) {
          const V a = Load(row + t), b = Load(row + t + 4);
          Store(row + t, _mm256_permute4x64_pd(_mm256_unpacklo_pd(a, b), 0xD8));
          Store(row + t + 4, _mm256_permute4x64_pd(_mm256_unpackhi_pd(a, b), 0xD8));
        }
      }
    }
  }
}

// What a depth-first pass does with its operands x and y: transform both (y null: x twice, a
// square), multiply them pointwise into x and transform x back; only transform x, its points
// left in the transform's own order (the kept operand of a KeptOperand); or the same product
// with y already so transformed, so that only x's forward levels run (y is then only read).
enum class Pass { kProduct, kForward, kKept };

// The bottom of a leaf for G groups of sixteen points at once (from s, the groups t ..
// t + G - 1): the last four forward levels of x's and y's groups in registers (a block of 16,
// then its four blocks of four read as columns after a transpose), the product, and the first
// four inverse levels. The roots of the group t: levels n/16 (one), n/8 (two), n/4 (four) and
// n/2 (eight, evens then odds). In: 3.4 p; out: 1.0 p. Only x's forward levels
// run for a kept operand (kForward: x's points are left as they stand, within 0.5 p, the order
// a kept product reads them back in) and against one (kKept: y holds them).
template <Pass kPass, bool kSquare, std::size_t G>
LONGHAND_FMA inline void BottomGroups(double* x, const double* y, std::size_t n, std::size_t s,
                                      std::size_t t, const double* f, const double* g,
                                      const ModV& m) {
  // x's groups, then y's when both are transformed here.
  constexpr std::size_t K = kSquare || kPass != Pass::kProduct ? G : 2 * G;
  Quad u[K];
  Roots3 w16[K], w4[K];
  for (std::size_t k = 0; k < K; ++k) {
    const std::size_t j = k % G, tj = t + j;
    const double* at = (k < G ? x : y) + s + 16 * j;
    for (std::size_t i = 0; i < 4; ++i) u[k].v[i] = Load(at + 4 * i);
    w16[k] = {Splat(f[n / 16 + tj]), Splat(f[n / 8 + 2 * tj]), Splat(f[n / 8 + 2 * tj + 1])};
    w4[k] = {Load(f + n / 4 + 4 * tj), Load(f + n / 2 + 8 * tj), Load(f + n / 2 + 8 * tj + 4)};
  }
  Butterflies4<false, K>(u, w16, m);
  for (Quad& q : u) Transpose(q.v[0], q.v[1], q.v[2], q.v[3]);
  Butterflies4<true, K>(u, w4, m);
  if constexpr (kPass == Pass::kForward) {
    for (std::size_t j = 0; j < G; ++j) {
      for (std::size_t i = 0; i < 4; ++i) Store(x + s + 16 * j + 4 * i, u[j].v[i]);
    }
    return;
  }
  Quad a[G];
  Roots3 v4[G], v16[G];
  for (std::size_t j = 0; j < G; ++j) {
    if constexpr (kPass == Pass::kKept) {
      for (std::size_t i = 0; i < 4; ++i) {
        a[j].v[i] = MulMod(u[j].v[i], Load(y + s + 16 * j + 4 * i), m);
      }
    } else {
      const Quad& b = u[kSquare ? j : G + j];
      for (std::size_t i = 0; i < 4; ++i) a[j].v[i] = MulMod(u[j].v[i], b.v[i], m);
    }
    const std::size_t tj = t + j;
    v4[j] = {Load(g + n / 4 + 4 * tj), Load(g + n / 2 + 8 * tj), Load(g + n / 2 + 8 * tj + 4)};
    v16[j] = {Splat(g[n / 16 + tj]), Splat(g[n / 8 + 2 * tj]), Splat(g[n / 8 + 2 * tj + 1])};
  }
  InverseButterflies4<G>(a, v4, m);
  for (Quad& q : a) Transpose(q.v[0], q.v[1], q.v[2], q.v[3]);
  InverseButterflies4<G>(a, v16, m);
  for (std::size_t j = 0; j < G; ++j) {
    for (std::size_t i = 0; i < 4; ++i) Store(x + s + 16 * j + 4 * i, a[j].v[i]);
  }
}

// The bottom of a leaf, as kPass says: two groups of
// sixteen at a time.
template <Pass kPass, bool kSquare>
LONGHAND_FMA_FLAT void LeafBottom(double* x, const double* y, std::size_t n, const double* f,
                                  const double* g, const ModV& m) {
  if (n == 16) {
    BottomGroups<kPass, kSquare, 1>(x, y, n, 0, 0, f, g, m);
    return;
  }
  for (std::size_t s = 0, t = 0; s < n; s += 32, t += 2) {
    BottomGroups<kPass, kSquare, 2>(x, y, n, s, t, f, g, m);
  }
}

// A whole leaf: forward levels of x and of y (unless y is null: a square), the pointwise
// product into x, the inverse levels of x; or as kPass says (see Pass). tw: 2 n doubles of
// scratch.
template <Pass kPass>
LONGHAND_FMA void Leaf(const Prime& q, double* x, double* y, std::size_t n, std::size_t blk,
                       double* tw) {
  const ModV m = Broadcast(q.m);
  double* f = tw;
  double* g = tw + n;
  LeafRoots(q, blk, n, f, g);
  // y's forward levels run here only when it comes untransformed.
  double* const yf = kPass == Pass::kProduct ? y : nullptr;
  const int levels = std::countr_zero(n);
  // Levels 0 .. levels-5 in radix-4 pairs, after one radix-2 level when their count is odd;
  // the last four in registers.
  int top = 0;
  if ((levels - 4) % 2 != 0) {
    const V r = Splat(f[1]);
    Forward2(x, n / 2, 0, n / 2, r, m);
    if (yf != nullptr) Forward2(yf, n / 2, 0, n / 2, r, m);
    top = 1;
  }
  for (int j = top; j < levels - 4; j += 2) {
    const std::size_t count = std::size_t{1} << j, size = n >> j, qn = size / 4;
    for (std::size_t t = 0; t < count; ++t) {
      const V r = Splat(f[count + t]), r1 = Splat(f[2 * count + 2 * t]),
              r2 = Splat(f[2 * count + 2 * t + 1]);
      Forward4(x + t * size, yf == nullptr ? nullptr : yf + t * size, qn, 0, qn, r, r1, r2, m);
    }
  }
  if (kPass == Pass::kProduct && y == nullptr) {
    LeafBottom<kPass, true>(x, y, n, f, g, m);
  } else {
    LeafBottom<kPass, false>(x, y, n, f, g, m);
  }
  if constexpr (kPass == Pass::kForward) return;
  for (int j = levels - 6; j >= top; j -= 2) {
    const std::size_t count = std::size_t{1} << j, size = n >> j, qn = size / 4;
    for (std::size_t t = 0; t < count; ++t) {
      Inverse4(x + t * size, qn, 0, qn, Splat(g[count + t]), Splat(g[2 * count + 2 * t]),
               Splat(g[2 * count + 2 * t + 1]), m);
    }
  }
  if (top != 0) Inverse2(x, n / 2, 0, n / 2, Splat(g[1]), m);
}

// ---- Loading ----

// Where a transform's points come from: a's limbs two by two (low first), times s modulo p,
// zero past a's points; plain when s = 1.
struct Loader {
  const Limb* a;
  std::size_t an;
  std::size_t points;  // (an + 1) / 2
  double s;
  bool plain;
};

LONGHAND_FMA inline Loader MakeLoader(const Limb* a, std::size_t an, double s) {
  return {a, an, (an + 1) / 2, s, s == 1.0};
}

// A point lo + 10^9 hi modulo p. 10^9 hi is exact in a double (10^9 = 2^9 1953125, and
// 1953125 hi < 2^51), so one rounded quotient reduces it exactly: within 0.5 p, and the point
// within 0.51 p. Times s (unless plain): within 0.63 p.
LONGHAND_FMA inline V Point(V lo, V hi, const Loader& l, const ModV& m) {
  const V v = Add(lo, Reduce(_mm256_mul_pd(hi, Splat(1e9)), m));
  return l.plain ? v : MulMod(v, Splat(l.s), m);
}

// The points p .. p + 3 (p a multiple of 4). Out: 0.63 p.
LONGHAND_FMA inline V LoadFour(const Loader& l, std::size_t p, const ModV& m) {
  if (2 * p + 8 <= l.an) {
    const __m256i evens_odds = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    const __m256i limbs = _mm256_permutevar8x32_epi32(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(l.a + 2 * p)), evens_odds);
    return Point(_mm256_cvtepi32_pd(_mm256_castsi256_si128(limbs)),
                 _mm256_cvtepi32_pd(_mm256_extracti128_si256(limbs, 1)), l, m);
  }
  if (p >= l.points) return _mm256_setzero_pd();
  alignas(32) double lo[4] = {0, 0, 0, 0}, hi[4] = {0, 0, 0, 0};
  for (std::size_t j = 0; j < 4 && p + j < l.points; ++j) {
    const std::size_t at = 2 * (p + j);
    lo[j] = static_cast<double>(l.a[at]);
    hi[j] = at + 1 < l.an ? static_cast<double>(l.a[at + 1]) : 0.0;
  }
  return Point(_mm256_load_pd(lo), _mm256_load_pd(hi), l, m);
}

// ---- Sweeps of four levels ----

// The roots of the four levels below the block `index`: its own, its halves' (2), its
// quarters' (4) and their halves' (8), forward or inverse, as the radix-16 passes read them.
struct Roots16 {
  V r[15];
};

LONGHAND_FMA inline Roots16 MakeRoots16(const Prime& q, std::size_t index, bool inverse) {
  Roots16 t;
  std::size_t at = 0;
  for (std::size_t count = 1; count <= 8; count *= 2) {
    for (std::size_t j = 0; j < count; ++j) {
      const std::size_t b = index * count + j;
      t.r[at++] = Splat(inverse ? RootInv(q, b) : Root(q, b));
    }
  }
  return t;
}

// Four forward levels over the columns [i0, i1) of one block of 16 q points at x: sixteen
// points q apart per column, in registers (and the stack), so that a sweep over a long block
// takes four levels for one trip through memory. Lazy (see Butterflies4): in and out 3.4 p.
// With a loader (kLoad), the points come from the operand's limbs instead (the points
// from_i + r from_q, rows r = 0 .. 15), and go to x as usual.
template <bool kLoad = false>
LONGHAND_FMA inline void Sweep16(double* x, std::size_t q, std::size_t i, const Roots16& t,
                                 const ModV& m, const Loader* from = nullptr,
                                 std::size_t from_q = 0, std::size_t from_i = 0) {
  // Levels 0 and 1: the block's split and its halves', on the points 4 q apart (the groups j:
  // points j, j + 4, j + 8, j + 12); then levels 2 and 3 in each quarter k (the block
  // 4 index + k: points 4 k .. 4 k + 3), which are the groups' k-th points.
  Quad g[4];
  Roots3 w[4];
  for (std::size_t j = 0; j < 4; ++j) {
    for (std::size_t l = 0; l < 4; ++l) {
      if constexpr (kLoad) {
        g[j].v[l] = LoadFour(*from, from_i + (j + 4 * l) * from_q, m);
      } else {
        g[j].v[l] = Load(x + i + (j + 4 * l) * q);
      }
    }
    w[j] = {t.r[0], t.r[1], t.r[2]};
  }
  Butterflies4<false, 4>(g, w, m);
  Quad h[4];
  for (std::size_t k = 0; k < 4; ++k) {
    for (std::size_t l = 0; l < 4; ++l) h[k].v[l] = g[l].v[k];
    w[k] = {t.r[3 + k], t.r[7 + 2 * k], t.r[8 + 2 * k]};
  }
  Butterflies4<false, 4>(h, w, m);
  for (std::size_t k = 0; k < 4; ++k) {
    for (std::size_t l = 0; l < 4; ++l) Store(x + i + (4 * k + l) * q, h[k].v[l]);
  }
}

// The inverse of Sweep16 (times 16), with the inverse roots. In: 1.0 p; out: 1.0 p.
LONGHAND_FMA inline void InverseSweep16(double* x, std::size_t q, std::size_t i, const Roots16& t,
                                        const ModV& m) {
  Quad h[4];
  Roots3 w[4];
  for (std::size_t k = 0; k < 4; ++k) {
    for (std::size_t l = 0; l < 4; ++l) h[k].v[l] = Load(x + i + (4 * k + l) * q);
    w[k] = {t.r[3 + k], t.r[7 + 2 * k], t.r[8 + 2 * k]};
  }
  InverseButterflies4<4>(h, w, m);
  Quad g[4];
  for (std::size_t j = 0; j < 4; ++j) {
    for (std::size_t l = 0; l < 4; ++l) g[j].v[l] = h[l].v[j];
    w[j] = {t.r[0], t.r[1], t.r[2]};
  }
  InverseButterflies4<4>(g, w, m);
  for (std::size_t j = 0; j < 4; ++j) {
    for (std::size_t l = 0; l < 4; ++l) Store(x + i + (j + 4 * l) * q, g[j].v[l]);
  }
}

// Columns that a sweep over sixteen rows takes through its buffer at a time: eight cache lines
// of each row (8 KB for the sixteen rows). The rows of a long block lie a power of two apart,
// all in one set of the caches, so that four columns at a time would fetch every line twice,
// and runs of eight lines a row keep the memory busy where runs of one leave it waiting
// between them (cyclic products of 2^20 and 2^21 points took 0.87 and 0.91 of the time they
// took with eight columns; 128 columns were no faster).
constexpr std::size_t kSweepColumns = 64;

// Sweep16 (or InverseSweep16) over the W columns i .. i + W - 1 of x's sixteen rows q apart,
// through a small buffer that takes each row's lines whole. i and q multiples of 8.
template <bool kForward, std::size_t W>
LONGHAND_FMA inline void SweepRows(double* x, std::size_t q, std::size_t i, const Roots16& t,
                                   const ModV& m) {
  alignas(64) double rows[16 * W];
  for (std::size_t r = 0; r < 16; ++r) {
    for (std::size_t h = 0; h < W; h += 4) Store(rows + W * r + h, Load(x + r * q + i + h));
  }
  for (std::size_t h = 0; h < W; h += 4) {
    if constexpr (kForward) {
      Sweep16(rows, W, h, t, m);
    } else {
      InverseSweep16(rows, W, h, t, m);
    }
  }
  for (std::size_t r = 0; r < 16; ++r) {
    for (std::size_t h = 0; h < W; h += 4) Store(x + r * q + i + h, Load(rows + W * r + h));
  }
}

// Four forward levels of the block `index` of 16 qn points at x and, unless null, y, over the
// columns [i0, i1) (multiples of 8).
LONGHAND_FMA_FLAT void Forward16(const Prime& q, double* x, double* y, std::size_t qn,
                                 std::size_t i0, std::size_t i1, std::size_t index) {
  const ModV m = Broadcast(q.m);
  const Roots16 t = MakeRoots16(q, index, false);
  std::size_t i = i0;
  for (; i + kSweepColumns <= i1; i += kSweepColumns) {
    SweepRows<true, kSweepColumns>(x, qn, i, t, m);
    if (y != nullptr) SweepRows<true, kSweepColumns>(y, qn, i, t, m);
  }
  for (; i < i1; i += 8) {
    SweepRows<true, 8>(x, qn, i, t, m);
    if (y != nullptr) SweepRows<true, 8>(y, qn, i, t, m);
  }
}

// W columns of a sweep of sixteen rows q apart from the loader, to x: through a small buffer,
// so that each row's lines are written whole at once (the limbs' lines asked for ahead,
// sixteen runs of them being more than the prefetcher follows), and with kStream past the
// caches (an array far longer than they are is gone from them before its blocks come back to
// it, and a line written whole needs no read of its old contents). Apart from SweepRows:
// loading straight into the registers beats storing the loaded points in the buffer first by
// 3-5 % of a 10^7-digit product.
template <bool kStream, std::size_t W>
LONGHAND_FMA inline void LoadSweepRows(double* x, std::size_t q, std::size_t i, const Roots16& t,
                                       const ModV& m, const Loader& from) {
  alignas(64) double rows[16 * W];
  for (std::size_t r = 0; r < 16; ++r) {
    for (std::size_t l = 0; l < W; l += 8) {
      const std::size_t ahead = 2 * (i + kPrefetchAhead + r * q + l);
      if (ahead < from.an) Prefetch(from.a + ahead);
    }
  }
  for (std::size_t h = 0; h < W; h += 4) Sweep16<true>(rows, W, h, t, m, &from, q, i + h);
  for (std::size_t r = 0; r < 16; ++r) {
    for (std::size_t h = 0; h < W; h += 4) Put<kStream>(x + r * q + i + h, Load(rows + W * r + h));
  }
}

// Forward16 over the block of 16 qn points at x (and y) on points loaded from limbs on the
// way (in: 0.63 p): the load and the first four levels in one trip through memory. y's loader
// null: x only. x and y 32-byte aligned, qn a multiple of 8.
template <bool kStream>
LONGHAND_FMA_FLAT void LoadForward16To(const Prime& q, double* x, double* y, std::size_t qn,
                                       std::size_t i0, std::size_t i1, const Loader& lx,
                                       const Loader* ly) {
  const ModV m = Broadcast(q.m);
  const Roots16 t = MakeRoots16(q, 0, false);
  std::size_t i = i0;
  for (; i + kSweepColumns <= i1; i += kSweepColumns) {
    LoadSweepRows<kStream, kSweepColumns>(x, qn, i, t, m, lx);
    if (ly != nullptr) LoadSweepRows<kStream, kSweepColumns>(y, qn, i, t, m, *ly);
  }
  for (; i < i1; i += 8) {
    LoadSweepRows<kStream, 8>(x, qn, i, t, m, lx);
    if (ly != nullptr) LoadSweepRows<kStream, 8>(y, qn, i, t, m, *ly);
  }
  if constexpr (kStream) _mm_sfence();
}
LONGHAND_FMA void LoadForward16(const Prime& q, double* x, double* y, std::size_t qn,
                                std::size_t i0, std::size_t i1, const Loader& lx, const Loader* ly,
                                bool stream) {
  if (stream) {
    LoadForward16To<true>(q, x, y, qn, i0, i1, lx, ly);
  } else {
    LoadForward16To<false>(q, x, y, qn, i0, i1, lx, ly);
  }
}

// The inverse of Forward16 (times 16), on x alone.
LONGHAND_FMA_FLAT void Inverse16(const Prime& q, double* x, std::size_t qn, std::size_t i0,
                                 std::size_t i1, std::size_t index) {
  const ModV m = Broadcast(q.m);
  const Roots16 t = MakeRoots16(q, index, true);
  std::size_t i = i0;
  for (; i + kSweepColumns <= i1; i += kSweepColumns)
    SweepRows<false, kSweepColumns>(x, qn, i, t, m);
  for (; i < i1; i += 8) SweepRows<false, 8>(x, qn, i, t, m);
}

// ---- The depth-first convolution ----

// The whole array a depth-first convolution on the calling thread works through, for its
// progress: the blocks are done in the order they lie in it, so the end of the last one done
// tells how far it is (from 0.1 to 0.9 of the prime's stage; loading and the three-way split
// take the rest).
struct Span {
  const double* base;
  double points;
  void Report(const double* done_to) const {
    ReportProgress(0.1 + 0.8 * static_cast<double>(done_to - base) / points);
  }
};

// x = x * y (y null: x * x) modulo X^n - T[blk]... the block blk of n points at its level:
// forward, product and inverse, depth first; or as kPass says (see Pass). A cancelled
// calculation returns early with x unspecified; the caller's checkpoint throws. Reports
// progress through `span` unless null.
// Whether a block of n points starts with a sweep of four levels (Convolve below).
constexpr bool SweepsFour(std::size_t n) { return n >= 16 * kLeaf && n >= cutoffs::kFftSweep16; }

// `swept`: the block's first four levels have run already (LoadForward16; SweepsFour(n)).
template <Pass kPass>
LONGHAND_FMA void Convolve(const Prime& q, double* x, double* y, std::size_t n, std::size_t blk,
                           double* tw, const Span* span = nullptr, bool swept = false) {
  if (n <= kLeaf) {
    Leaf<kPass>(q, x, y, n, blk, tw);
    return;
  }
  if (n >= (std::size_t{1} << 16) && CancelRequested()) return;
  const ModV m = Broadcast(q.m);
  // y's forward passes run here only when it comes untransformed; it lies as x does.
  double* const yf = kPass == Pass::kProduct ? y : nullptr;
  auto y_at = [y](std::size_t at) { return y == nullptr ? nullptr : y + at; };
  constexpr bool kInverse = kPass != Pass::kForward;
  // Radix 4 down to the leaves, so that the sweeps over long blocks (which stream from memory)
  // each take two levels or four; a block of two leaves goes into four half leaves, whose
  // levels above their last four pair up, where two leaves would each take a radix-2 level
  // and one more would split the block. An odd count of levels leaves one radix-2 level,
  // the leaves' first. Only a block of 32 (leaves of 16, the least a leaf takes) splits in two.
  if (n == 32) {
    const std::size_t h = n / 2;
    const V r = Splat(Root(q, blk));
    Forward2(x, h, 0, h, r, m);
    if (yf != nullptr) Forward2(yf, h, 0, h, r, m);
    Convolve<kPass>(q, x, y, h, 2 * blk, tw);
    Convolve<kPass>(q, x + h, y_at(h), h, 2 * blk + 1, tw);
    if (kInverse) Inverse2(x, h, 0, h, Splat(RootInv(q, blk)), m);
    return;
  }
  // Four levels a sweep while the block is at least sixteen leaves (and long: below that it
  // sits in the cache anyway).
  if (SweepsFour(n)) {
    const std::size_t sn = n / 16;
    if (!swept) Forward16(q, x, yf, sn, 0, sn, blk);
    for (std::size_t t = 0; t < 16; ++t) {
      Convolve<kPass>(q, x + t * sn, y_at(t * sn), sn, 16 * blk + t, tw, span);
      if (span != nullptr) span->Report(x + (t + 1) * sn);
    }
    if (kInverse) Inverse16(q, x, sn, 0, sn, blk);
    return;
  }
  const std::size_t qn = n / 4;
  const V r = Splat(Root(q, blk)), r1 = Splat(Root(q, 2 * blk)), r2 = Splat(Root(q, 2 * blk + 1));
  Forward4(x, yf, qn, 0, qn, r, r1, r2, m);
  for (std::size_t t = 0; t < 4; ++t) {
    Convolve<kPass>(q, x + t * qn, y_at(t * qn), qn, 4 * blk + t, tw, span);
    if (span != nullptr && qn >= cutoffs::kFftSweep16) span->Report(x + (t + 1) * qn);
  }
  if (kInverse) {
    Inverse4(x, qn, 0, qn, Splat(RootInv(q, blk)), Splat(RootInv(q, 2 * blk)),
             Splat(RootInv(q, 2 * blk + 1)), m);
  }
}

// Columns [i0, i1) of the radix-4 passes of the block `index` of 4 qn points, for passes cut
// into pieces.
LONGHAND_FMA void ForwardBlock(const Prime& q, double* x, double* y, std::size_t qn, std::size_t i0,
                               std::size_t i1, std::size_t index) {
  Forward4(x, y, qn, i0, i1, Splat(Root(q, index)), Splat(Root(q, 2 * index)),
           Splat(Root(q, 2 * index + 1)), Broadcast(q.m));
}
LONGHAND_FMA void InverseBlock(const Prime& q, double* x, std::size_t qn, std::size_t i0,
                               std::size_t i1, std::size_t index) {
  Inverse4(x, qn, i0, i1, Splat(RootInv(q, index)), Splat(RootInv(q, 2 * index)),
           Splat(RootInv(q, 2 * index + 1)), Broadcast(q.m));
}

// The twists w^i and w^(2 i) of columns i .. i + 3, from the rows lo and hi. Out: 0.5 p.
LONGHAND_FMA inline void TwistRoots(const double* lo, const double* hi, std::size_t i,
                                    const ModV& m, V& w, V& w2) {
  const std::size_t h = i >> kLoBits;
  w = Load(lo + (i & (kLoSize - 1)));
  if (h != 0) w = Reduce(MulMod(Splat(hi[h]), w, m), m);
  w2 = Reduce(MulMod(w, w, m), m);
}

// The three-way split of X^(3 m) - 1 into X^m - c^j (c a cube root of unity), each third
// twisted by w^(i j) (w^m = c) into a cyclic transform; columns [i0, i1), the points loaded from
// limbs on the way (in: 0.63 p); out: 0.5 p for the first third, 0.85 p for the others.
template <bool kStream>
LONGHAND_FMA void Forward3(const Prime& q, const Prime::Twist& tw, double* x, std::size_t m3,
                           std::size_t i0, std::size_t i1, const Loader& from) {
  const ModV m = Broadcast(q.m);
  const V c = Splat(q.cube);
  for (std::size_t i = i0; i < i1; i += 4) {
    V w, w2;
    TwistRoots(tw.lo.data(), tw.hi.data(), i, m, w, w2);
    const V x0 = LoadFour(from, i, m), x1 = LoadFour(from, i + m3, m),
            x2 = LoadFour(from, i + 2 * m3, m);
    const V t = MulMod(Sub(x1, x2), c, m);
    Put<kStream>(x + i, Reduce(Add(Add(x0, x1), x2), m));
    Put<kStream>(x + i + m3, MulMod(Add(Sub(x0, x2), t), w, m));
    Put<kStream>(x + i + 2 * m3, MulMod(Sub(Sub(x0, x1), t), w2, m));
  }
  if constexpr (kStream) _mm_sfence();
}

LONGHAND_FMA void LoadForward3(const Prime& q, const Prime::Twist& tw, double* x, std::size_t m3,
                               std::size_t i0, std::size_t i1, const Loader& from, bool stream) {
  if (stream) {
    Forward3<true>(q, tw, x, m3, i0, i1, from);
  } else {
    Forward3<false>(q, tw, x, m3, i0, i1, from);
  }
}

// Its inverse (times 3). In: 1.0 p; out: 0.5 p.
LONGHAND_FMA void Inverse3(const Prime& q, const Prime::Twist& tw, double* x, std::size_t m3,
                           std::size_t i0, std::size_t i1) {
  const ModV m = Broadcast(q.m);
  const V c = Splat(q.cube_inv);
  for (std::size_t i = i0; i < i1; i += 4) {
    V w, w2;
    TwistRoots(tw.lo_inv.data(), tw.hi_inv.data(), i, m, w, w2);
    const V y0 = Load(x + i);
    const V z1 = MulMod(Load(x + i + m3), w, m), z2 = MulMod(Load(x + i + 2 * m3), w2, m);
    const V t = MulMod(Sub(z1, z2), c, m);
    Store(x + i, Reduce(Add(Add(y0, z1), z2), m));
    Store(x + i + m3, Reduce(Add(Sub(y0, z2), t), m));
    Store(x + i + 2 * m3, Reduce(Sub(Sub(y0, z1), t), m));
  }
}

// ---- The three-way split with the thirds' first sweeps ----

// For 3 m3 points whose thirds start with a sweep of four levels, the split (Forward3) and
// those sweeps run in one trip through memory, and so do their inverses: one read and one
// write of every array fewer each way. W columns (i .. i + W - 1) of the sixteen rows
// sn = m3 / 16 apart in each third go through a small buffer at a time (sn a multiple of 8).

// Forward: the points loaded from limbs (in: 0.63 p), split and twisted as Forward3 does (out:
// 0.5 p and 0.85 p), then each third's block 0 swept (Sweep16: out 3.4 p), its rows written
// whole, past the caches with kStream.
template <bool kStream, std::size_t W>
LONGHAND_FMA inline void LoadSplitSweepRows(double* x, std::size_t m3, std::size_t i,
                                            const Roots16& t, const Prime::Twist& tw, V c,
                                            const ModV& m, const Loader& from) {
  const std::size_t sn = m3 / 16;
  alignas(64) double rows[3][16 * W];
  for (std::size_t r = 0; r < 16; ++r) {
    const std::size_t at = i + r * sn;
    for (std::size_t j = 0; j < 3; ++j) {
      for (std::size_t l = 0; l < W; l += 8) {
        const std::size_t ahead = 2 * (at + j * m3 + kPrefetchAhead + l);
        if (ahead < from.an) Prefetch(from.a + ahead);
      }
    }
    for (std::size_t h = 0; h < W; h += 4) {
      V w, w2;
      TwistRoots(tw.lo.data(), tw.hi.data(), at + h, m, w, w2);
      const V x0 = LoadFour(from, at + h, m), x1 = LoadFour(from, at + h + m3, m),
              x2 = LoadFour(from, at + h + 2 * m3, m);
      const V u = MulMod(Sub(x1, x2), c, m);
      Store(rows[0] + W * r + h, Reduce(Add(Add(x0, x1), x2), m));
      Store(rows[1] + W * r + h, MulMod(Add(Sub(x0, x2), u), w, m));
      Store(rows[2] + W * r + h, MulMod(Sub(Sub(x0, x1), u), w2, m));
    }
  }
  for (std::size_t j = 0; j < 3; ++j) {
    for (std::size_t h = 0; h < W; h += 4) Sweep16(rows[j], W, h, t, m);
    double* const to = x + j * m3 + i;
    for (std::size_t r = 0; r < 16; ++r) {
      for (std::size_t h = 0; h < W; h += 4) {
        Put<kStream>(to + r * sn + h, Load(rows[j] + W * r + h));
      }
    }
  }
}

// Inverse: each third's sweep undone (InverseSweep16: in 1.0 p, out 1.0 p), then the split
// (as Inverse3: out 0.5 p).
template <std::size_t W>
LONGHAND_FMA inline void SweepJoinRows(double* x, std::size_t m3, std::size_t i, const Roots16& t,
                                       const Prime::Twist& tw, V c, const ModV& m) {
  const std::size_t sn = m3 / 16;
  alignas(64) double rows[3][16 * W];
  for (std::size_t j = 0; j < 3; ++j) {
    const double* const from = x + j * m3 + i;
    for (std::size_t r = 0; r < 16; ++r) {
      for (std::size_t h = 0; h < W; h += 4) Store(rows[j] + W * r + h, Load(from + r * sn + h));
    }
    for (std::size_t h = 0; h < W; h += 4) InverseSweep16(rows[j], W, h, t, m);
  }
  for (std::size_t r = 0; r < 16; ++r) {
    const std::size_t at = i + r * sn;
    for (std::size_t h = 0; h < W; h += 4) {
      V w, w2;
      TwistRoots(tw.lo_inv.data(), tw.hi_inv.data(), at + h, m, w, w2);
      const V y0 = Load(rows[0] + W * r + h);
      const V z1 = MulMod(Load(rows[1] + W * r + h), w, m);
      const V z2 = MulMod(Load(rows[2] + W * r + h), w2, m);
      const V u = MulMod(Sub(z1, z2), c, m);
      Store(x + at + h, Reduce(Add(Add(y0, z1), z2), m));
      Store(x + at + h + m3, Reduce(Add(Sub(y0, z2), u), m));
      Store(x + at + h + 2 * m3, Reduce(Sub(Sub(y0, z1), u), m));
    }
  }
}

// The forward pass over the columns [i0, i1) of the sixteen rows (multiples of 8), for x and,
// unless its loader is null, y.
template <bool kStream>
LONGHAND_FMA_FLAT void LoadSplitSweepTo(const Prime& q, const Prime::Twist& tw, double* x,
                                        double* y, std::size_t m3, std::size_t i0, std::size_t i1,
                                        const Loader& lx, const Loader* ly) {
  const ModV m = Broadcast(q.m);
  const Roots16 t = MakeRoots16(q, 0, false);
  const V c = Splat(q.cube);
  std::size_t i = i0;
  for (; i + kSweepColumns <= i1; i += kSweepColumns) {
    LoadSplitSweepRows<kStream, kSweepColumns>(x, m3, i, t, tw, c, m, lx);
    if (ly != nullptr) LoadSplitSweepRows<kStream, kSweepColumns>(y, m3, i, t, tw, c, m, *ly);
  }
  for (; i < i1; i += 8) {
    LoadSplitSweepRows<kStream, 8>(x, m3, i, t, tw, c, m, lx);
    if (ly != nullptr) LoadSplitSweepRows<kStream, 8>(y, m3, i, t, tw, c, m, *ly);
  }
  if constexpr (kStream) _mm_sfence();
}
LONGHAND_FMA void LoadSplitSweep(const Prime& q, const Prime::Twist& tw, double* x, double* y,
                                 std::size_t m3, std::size_t i0, std::size_t i1, const Loader& lx,
                                 const Loader* ly, bool stream) {
  if (stream) {
    LoadSplitSweepTo<true>(q, tw, x, y, m3, i0, i1, lx, ly);
  } else {
    LoadSplitSweepTo<false>(q, tw, x, y, m3, i0, i1, lx, ly);
  }
}

// The inverse pass over the columns [i0, i1) of the sixteen rows (multiples of 8).
LONGHAND_FMA_FLAT void SweepJoin(const Prime& q, const Prime::Twist& tw, double* x, std::size_t m3,
                                 std::size_t i0, std::size_t i1) {
  const ModV m = Broadcast(q.m);
  const Roots16 t = MakeRoots16(q, 0, true);
  const V c = Splat(q.cube_inv);
  std::size_t i = i0;
  for (; i + kSweepColumns <= i1; i += kSweepColumns) {
    SweepJoinRows<kSweepColumns>(x, m3, i, t, tw, c, m);
  }
  for (; i < i1; i += 8) SweepJoinRows<8>(x, m3, i, t, tw, c, m);
}

// ---- Loading and carrying ----

// x[i0..i1) = the points i0 .. i1 - 1 that l loads (i0 and i1 multiples of 4). Out: 0.63 p.
LONGHAND_FMA void LoadPoints(const Prime& q, double* x, std::size_t i0, std::size_t i1,
                             const Loader& l) {
  const ModV m = Broadcast(q.m);
  std::size_t i = i0;
  for (; i < i1 && i < l.points; i += 4) Store(x + i, LoadFour(l, i, m));
  if (i < i1) std::fill(x + i, x + i1, 0.0);
}

// x[i0..i1) *= s. In: 1.0 p; out: 0.5 p.
LONGHAND_FMA void Scale(const Prime& q, double* x, std::size_t i0, std::size_t i1, double s) {
  const ModV m = Broadcast(q.m);
  const V sv = Splat(s);
  for (std::size_t i = i0; i < i1; i += 4) Store(x + i, Reduce(MulMod(Load(x + i), sv, m), m));
}

// ---- Garner's step and the carries ----
//
// Each column sum s (below 2^147) is rebuilt from its three residues and carried into limbs by
// vector arithmetic in doubles, exact throughout: every value is an integer below 2^53, and a
// product that would not fit is split exactly by fused steps.
//
// Garner's step writes s = x0 + p0 x1 + p0 p1 x2 with digits of either sign: x0 = r0 as it
// stands, x1 = (r1 - x0) / p0 mod p1 unreduced and x2 = (r2 - x0) / (p0 p1) - x1 / p1 mod p2
// reduced. From residues within 2 p (a wrapped product's low columns are differences of two),
// x0 is within 2 p0, x1 within p1 and x2 within p2 / 2 + 1, so the sum is congruent to s modulo
// P = p0 p1 p2 and within P / 2 + 3 p0 p1 of 0; s is below P / 2 - 3 p0 p1, so the two are equal.
static_assert(U128{2} * (kMaxPoints + 1) * 1'000'000'000'000'000'000ull <=
                  (U128{kPrimes[0]} * kPrimes[1]) / 1'000'000'000'000'000'000ull * kPrimes[2] &&
              U128{3} * kPrimes[0] * kPrimes[1] <
                  U128{1'000'000'000'000'000'000ull} * 1'000'000'000'000'000'000ull);

// Columns of one block: x1 and x2 of each (x0 is the residue modulo p0 where it lies).
constexpr std::size_t kBlock = 512;

// x w mod p for a constant w, |w| <= p / 2, with wq = w / p: the quotient is rounded from
// x wq, so the result is exactly x w - q p, within (0.5 + 0.125 |x| / p) p for |x| < 2^52.
LONGHAND_FMA inline V MulModBy(V x, V w, V wq, V p) {
  const V h = _mm256_mul_pd(x, w);
  const V l = _mm256_fmsub_pd(x, w, h);
  const V q = Round(_mm256_mul_pd(x, wq));
  return Add(_mm256_fnmadd_pd(q, p, h), l);
}

// Garner's step on columns [0, count), count a multiple of 4: x1[i] and x2[i] of the column
// whose residues are r[k][i].
LONGHAND_FMA void GarnerColumns(double* x1, double* x2, std::size_t count,
                                const double* const r[3]) {
  constexpr std::uint64_t p0 = kPrimes[0], p1 = kPrimes[1], p2 = kPrimes[2];
  // (p0)^-1 mod p1, (p0 p1)^-1 mod p2 and (p1)^-1 mod p2.
  static constexpr double c01 = Centered(PowMod(p0 % p1, p1 - 2, p1), p1);
  static constexpr double c012 =
      Centered(PowMod(static_cast<std::uint64_t>(U128{p0} * p1 % p2), p2 - 2, p2), p2);
  static constexpr double c12 = Centered(PowMod(p1 % p2, p2 - 2, p2), p2);
  const ModV m2 = Broadcast(GetPrime(2).m);
  const V q1 = Splat(static_cast<double>(p1)), q2 = m2.p;
  const V k01 = Splat(c01), k01q = Splat(c01 / static_cast<double>(p1));
  const V k012 = Splat(c012), k012q = Splat(c012 / static_cast<double>(p2));
  const V k12 = Splat(c12), k12q = Splat(c12 / static_cast<double>(p2));
  for (std::size_t i = 0; i < count; i += 4) {
    const V r0 = Load(r[0] + i), r1 = Load(r[1] + i), r2 = Load(r[2] + i);
    // |r1 - r0| < 4 p: y1 within p1. |r2 - r0| < 4 p and |y1| <= p1: the difference within
    // 1.7 p2, reduced to 0.5 p2.
    const V y1 = MulModBy(Sub(r1, r0), k01, k01q, q1);
    const V y2 = Sub(MulModBy(Sub(r2, r0), k012, k012q, q2), MulModBy(y1, k12, k12q, q2));
    Store(x1 + i, y1);
    Store(x2 + i, Reduce(y2, m2));
  }
}

// The carries of column sums into limbs: the columns k = 0, 1, ... of one run, each worth
// B^(2 k) (B = 10^9), become limbs two by two, two columns at a time.
//
// x1 and x2 are split into halves l + h B (|l| <= B / 2, |h| <= 1.2 10^6), and with p0 =
// a0 + a1 B and p0 p1 = b0 + b1 B + b2 B^2 + b3 B^3 in base B the column spreads over five
// places:
//   C0 = x0 + a0 l1 + b0 l2                    C3 = b2 h2 + b3 l2
//   C1 = a0 h1 + a1 l1 + b0 h2 + b1 l2         C4 = b3 h2
//   C2 = a1 h1 + b1 h2 + b2 l2
// The four products of a low half with a0, b0, b1 and b2 (up to 5 10^17) are each split into
// q B + r (|r| <= B / 2 + 56), q rounded from l (a / B) and r exact by a fused step, and q goes
// to the place above; every other term is below 2^53 as it is. The places of neighbouring
// columns overlap: place 2 k holds E = C0[k] + C2[k-1] + C4[k-2] and place 2 k + 1 holds
// O = C1[k] + C3[k-1], both below 2^52. Each is split again into q B + r (|r| <= B / 2), the
// r taking the q of the place below (within B / 2 + 3 10^6 < B), and a negative one borrows
// one from the next place: limbs in [0, B), but for a limb of 0 that receives a borrow, which
// a short scalar ripple mends (rare for most operands; every other pair in a square of nines).
//
// Quotients are rounded by adding M = 1.5 2^52 in a fused step, and many sums carry M or -M
// along where it cancels later, which saves the subtractions: every such value stays an
// integer of magnitude below 2^53.
class Carrier {
 public:
  Carrier()
      : c4_(_mm_setzero_pd()),
        d_(_mm_setzero_pd()),
        c3_(_mm_set1_pd(kMagic)),
        qo_(_mm_set1_pd(kMagic)),
        borrow_(_mm_setzero_si128()) {}

  // Columns [0, count) (count even, at most kBlock) into the 2 count limbs out[0..): x0[i] the
  // residue modulo p0 of column i, x1[i] and x2[i] its other digits. The next call goes on where
  // this one ends.
  LONGHAND_FMA void Carry(Limb* out, const double* x0, const double* x1, const double* x2,
                          std::size_t count);

  // Whether no borrow is left pending; after columns of zeros one would mean a negative sum.
  bool Drained() const { return _mm_movemask_epi8(borrow_) == 0; }

 private:
  static constexpr double kMagic = 6755399441055744.0;  // M = 1.5 2^52

  // The previous pair's C4, C2 + C4 below, C3 + M and qO + M, and its places' borrows: what its
  // columns pass to the next.
  __m128d c4_, d_, c3_, qo_;
  __m128i borrow_;
};

LONGHAND_FMA void Carrier::Carry(Limb* out, const double* x0, const double* x1, const double* x2,
                                 std::size_t count) {
  using D = __m128d;
  constexpr std::uint64_t B = kBase;
  constexpr U128 p01 = U128{kPrimes[0]} * kPrimes[1];
  static constexpr double a0d = static_cast<double>(kPrimes[0] % B);
  static constexpr double a1d = static_cast<double>(kPrimes[0] / B);
  static constexpr double b0d = static_cast<double>(p01 % B);
  static constexpr double b1d = static_cast<double>(p01 / B % B);
  static constexpr double b2d = static_cast<double>(p01 / B / B % B);
  static constexpr double b3d = static_cast<double>(p01 / B / B / B);
  static_assert(a1d < 1.2e6 && b3d < 2000);
  static constexpr double kB = static_cast<double>(B);
  const D b = _mm_set1_pd(kB), inv_b = _mm_set1_pd(1 / kB);
  const D magic = _mm_set1_pd(kMagic);
  const D magic_b = _mm_set1_pd(kMagic * kB);                // M B: q B from q + M
  const D magic_b_less = _mm_set1_pd(kMagic * kB - kMagic);  // M (B - 1): q B + M from q + M
  const D a0 = _mm_set1_pd(a0d), a1 = _mm_set1_pd(a1d), b0 = _mm_set1_pd(b0d);
  const D b1 = _mm_set1_pd(b1d), b2 = _mm_set1_pd(b2d), b3 = _mm_set1_pd(b3d);
  const D a0q = _mm_set1_pd(a0d / kB), b0q = _mm_set1_pd(b0d / kB);
  const D b1q = _mm_set1_pd(b1d / kB), b2q = _mm_set1_pd(b2d / kB);
  const __m128i base = _mm_set1_epi32(static_cast<int>(B));
  D c4p = c4_, dp = d_, c3p = c3_, qop = qo_;
  __m128i borrow_p = borrow_;
  alignas(16) double es[kBlock], os[kBlock];
  for (std::size_t i = 0; i < count; i += 2) {
    const D y0 = _mm_loadu_pd(x0 + i), y1 = _mm_loadu_pd(x1 + i), y2 = _mm_loadu_pd(x2 + i);
    const D h1 = _mm_sub_pd(_mm_fmadd_pd(y1, inv_b, magic), magic);
    const D l1 = _mm_fnmadd_pd(h1, b, y1);
    const D h2 = _mm_sub_pd(_mm_fmadd_pd(y2, inv_b, magic), magic);
    const D l2 = _mm_fnmadd_pd(h2, b, y2);
    // l a = q B + r for the four large products; r exact from l a - q B.
    const D q1 = _mm_fmadd_pd(l1, a0q, magic);                             // q1 + M
    const D r1 = _mm_fmsub_pd(l1, a0, _mm_fmsub_pd(q1, b, magic_b));       // r1
    const D q2 = _mm_fmsub_pd(l2, b0q, magic);                             // q2 - M
    const D r2 = _mm_fmsub_pd(l2, b0, _mm_fmadd_pd(q2, b, magic_b));       // r2
    const D q3 = _mm_fmadd_pd(l2, b1q, magic);                             // q3 + M
    const D r3 = _mm_fmsub_pd(l2, b1, _mm_fmsub_pd(q3, b, magic_b_less));  // r3 - M
    const D q4 = _mm_fmadd_pd(l2, b2q, magic);                             // q4 + M
    const D r4 = _mm_fmsub_pd(l2, b2, _mm_fmsub_pd(q4, b, magic_b_less));  // r4 - M
    const D c0 = _mm_add_pd(_mm_add_pd(y0, r1), r2);
    const D c1 = _mm_add_pd(_mm_add_pd(_mm_fmadd_pd(a0, h1, q1), _mm_fmadd_pd(b0, h2, q2)),
                            _mm_fmadd_pd(a1, l1, r3));  // C1 - M
    const D c2 = _mm_add_pd(_mm_fmadd_pd(a1, h1, _mm_fmadd_pd(b1, h2, q3)), r4);
    const D c3 = _mm_fmadd_pd(b3, l2, _mm_fmadd_pd(b2, h2, q4));  // C3 + M
    const D c4 = _mm_mul_pd(b3, h2);
    // The places of the pair, with what the columns below pass up.
    const D d = _mm_add_pd(c2, _mm_shuffle_pd(c4p, c4, 1));
    const D e = _mm_add_pd(c0, _mm_shuffle_pd(dp, d, 1));
    const D o = _mm_add_pd(c1, _mm_shuffle_pd(c3p, c3, 1));
    _mm_store_pd(es + i, e);
    _mm_store_pd(os + i, o);
    c4p = c4;
    dp = d;
    c3p = c3;
  }
  // Their splits and borrows, in a pass of its own: two shorter chains of dependent steps
  // than one long one let more pairs run at once.
  for (std::size_t i = 0; i < count; i += 2) {
    const D e = _mm_load_pd(es + i), o = _mm_load_pd(os + i);
    const D qe = _mm_fmadd_pd(e, inv_b, magic);                // qE + M
    const D re = _mm_sub_pd(e, _mm_fmsub_pd(qe, b, magic_b));  // rE
    const D qo = _mm_fmadd_pd(o, inv_b, magic);                // qO + M
    const D ro = _mm_sub_pd(o, _mm_fmsub_pd(qo, b, magic_b));  // rO
    const D te = _mm_add_pd(re, _mm_shuffle_pd(qop, qo, 1));   // tE + M
    const D to = _mm_add_pd(ro, qe);                           // tO + M
    // Places 2 i .. 2 i + 3, each within (-B, B): t + M holds t in the low 32 bits of its
    // mantissa, as a signed integer. A negative place borrows from the next.
    const __m128i t = _mm_shuffle_epi32(
        _mm_castps_si128(_mm_shuffle_ps(_mm_castpd_ps(te), _mm_castpd_ps(to), 0x88)), 0xd8);
    const __m128i borrow = _mm_srai_epi32(t, 31);
    __m128i limbs = _mm_add_epi32(_mm_add_epi32(t, _mm_and_si128(borrow, base)),
                                  _mm_alignr_epi8(borrow, borrow_p, 12));
    borrow_p = borrow;
    if (_mm_movemask_ps(_mm_castsi128_ps(limbs)) != 0) {
      // A limb of -1 (or -2 after an earlier ripple): the borrow ripples on.
      alignas(16) std::int32_t v[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(v), limbs);
      std::int32_t carry = 0;
      for (std::int32_t& limb : v) {
        limb += carry;
        carry = limb < 0 ? -1 : 0;
        limb += carry & static_cast<std::int32_t>(B);
      }
      limbs = _mm_load_si128(reinterpret_cast<const __m128i*>(v));
      borrow_p = _mm_add_epi32(borrow_p, _mm_set_epi32(carry, 0, 0, 0));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), limbs);
    qop = qo;
  }
  c4_ = c4p;
  d_ = dp;
  c3_ = c3p;
  qo_ = qop;
  borrow_ = borrow_p;
}

// ---- Buffers ----

// Long buffers are long blocks (kernels.h), kept between products for the next one: at 10^7
// digits a fresh buffer's page faults cost about a tenth of a product, at 10^8 digits a quarter.
struct FreeDeleter {
  std::size_t bytes = 0;  // long buffers: their size, to be given back
  void operator()(double* p) const noexcept {
    if (bytes != 0) {
      GiveLongBlock(p, bytes);
    } else {
      std::free(p);
    }
  }
};
using Buffer = std::unique_ptr<double[], FreeDeleter>;

// Uninitialised doubles, 64-byte aligned; long ones in a long block.
Buffer Allocate(std::size_t count) {
  const std::size_t bytes = std::max<std::size_t>(count, 1) * sizeof(double);
  if (bytes < kLongBlockBytes) {
    void* p = std::aligned_alloc(64, (bytes + 63) / 64 * 64);
    if (p == nullptr) throw std::bad_alloc();
    return Buffer(static_cast<double*>(p));
  }
  return Buffer(static_cast<double*>(TakeLongBlock(bytes)), FreeDeleter{bytes});
}

// ---- Lengths ----

bool IsLength(std::size_t n) {
  if (n < 64 || n > kMaxPoints) return false;
  return std::has_single_bit(n) || (n % 3 == 0 && std::has_single_bit(n / 3));
}

// The shortest transform length of at least `need` points.
std::size_t LengthAtLeast(std::size_t need) {
  const std::size_t two = std::bit_ceil(std::max<std::size_t>(need, 64));
  const std::size_t three = 3 * std::bit_ceil(std::max<std::size_t>((need + 2) / 3, 32));
  return std::min(two, three);
}

// The cost of a cyclic convolution of n points in microseconds, from a model fitted to the
// cyclic products of 2^7 to 3 2^20 points (one thread, the machine of cutoffs.h): per point,
// 5.7 ns for each of 1.5 units a level (two forward transforms and one inverse, three primes),
// 4 units for loading, the leaf roots and Garner's step, 4 more for the three-way split, and
// 4 us a call. From 3 2^19 points, whose arrays stream from memory, the split costs 2 units:
// it runs in one pass with the thirds' first sweeps, which saves most there (products of
// 1.6 10^7 and 3.2 10^7 digits, whose plans this moves from 2^21 and 2^22 points to 3 2^19 and
// 3 2^20 with wrapped columns, took 0.86 to 0.93 and 0.72 to 0.97 of the time: the least of
// three processes, in each of three runs).
double CyclicCost(std::size_t n) {
  const bool three = !std::has_single_bit(n);
  const std::size_t m = three ? n / 3 : n;
  const double levels = std::countr_zero(m);
  const double split = !three ? 0.0 : n >= (std::size_t{3} << 19) ? 2.0 : 4.0;
  return 4.0 + 0.0057 * static_cast<double>(n) * (1.5 * levels + 4.0 + split);
}

struct Plan {
  std::size_t n = 0;     // transform points
  std::size_t wrap = 0;  // columns above n, computed apart
  double cost = 0;
};

// For a product of ca and cb points (ca + cb - 1 columns): the length at or above the columns,
// or a shorter one (at least max(ca, cb), so neither operand wraps) with the wrapped columns
// taken from a product of the operands' top points, which is at most half as long.
Plan ChoosePlan(std::size_t ca, std::size_t cb) {
  const std::size_t columns = ca + cb - 1;
  Plan best;
  best.n = LengthAtLeast(columns);
  best.cost = CyclicCost(best.n);
  const std::size_t full = best.n;
  for (std::size_t n = LengthAtLeast(std::max(ca, cb)); n < full; n = LengthAtLeast(n + 1)) {
    const std::size_t wrap = columns - n;
    if (wrap > n / 2) continue;
    const double cost = CyclicCost(n) + CyclicCost(LengthAtLeast(2 * wrap - 1));
    if (cost < best.cost) best = {n, wrap, cost};
  }
  return best;
}

// How the passes of one product are cut into tasks: on the pool, or all on the calling thread.
struct Tasks {
  bool threaded = false;
  std::size_t threads = 1;

  bool side_by_side = false;  // the three primes at once

  static Tasks For(std::size_t points) {
    Tasks t;
    t.threads = Threads();
    t.threaded = t.threads > 1 && points >= cutoffs::kFftThreads;
    t.side_by_side = t.threaded && points <= cutoffs::kFftSideBySide;
    return t;
  }
  // Pieces of a linear pass over `count` points (multiples of 4 points each).
  std::size_t Pieces(std::size_t count) const {
    return threaded ? std::clamp<std::size_t>(count / 4096, 1, 2 * threads) : 1;
  }
  // Where piece i of `pieces` starts in a pass over `count` points, at a multiple of `unit`;
  // piece `pieces` starts at the end.
  static std::size_t Cut(std::size_t count, std::size_t pieces, std::size_t i,
                         std::size_t unit = 4) {
    return i == pieces ? count : count / unit * i / pieces * unit;
  }
  void Run(std::size_t count, const std::function<void(std::size_t)>& task) const {
    if (threaded && count > 1) {
      ParallelFor(count, task);
    } else {
      for (std::size_t i = 0; i < count; ++i) task(i);
    }
    Checkpoint();
  }
};

// A block of the transform that still has its levels to go: at `offset` in each prime's
// arrays, the block `index` of its level.
struct Block {
  std::size_t offset;
  std::size_t index;
};

// Residues of the cyclic convolution of the points of a and b over n points, one array of n
// per prime (out[k]); spare[k] holds n more doubles for b's points (unused for a square; the
// three may be one array when the primes run one after another, on one thread).
//
// With Pass::kForward only a's points are transformed, into out[k], and left in the transform's
// own order (b and spare unused); with Pass::kKept spare[k] holds b's points so transformed
// (b unused), read and not written, and only a's forward levels run.
//
// On several threads the three primes go side by side: each pass over whole arrays is cut
// into column ranges, the first levels are taken pass by pass until there are enough blocks
// for the threads, the blocks then run depth first as tasks of their own, and the first
// levels' inverse passes follow, again pass by pass.
void CyclicResidues(const Limb* a, std::size_t an, const Limb* b, std::size_t bn, bool square,
                    std::size_t n, double* const out[3], double* const spare[3], const Tasks& tasks,
                    Pass pass = Pass::kProduct) {
  const bool three = !std::has_single_bit(n);
  const std::size_t m3 = three ? n / 3 : n;
  const std::size_t primes = tasks.side_by_side ? 3 : 1;
  if (pass != Pass::kProduct) square = false;
  // Whether b's points are loaded and transformed here, alongside a's.
  const bool fresh_b = pass == Pass::kProduct && !square;
  for (std::size_t first = 0; first < 3; first += primes) {
    const ProgressStage stage(static_cast<double>(first) / 3,
                              static_cast<double>(first + primes) / 3);
    auto x_of = [&](std::size_t k) { return out[first + k]; };
    auto y_of = [&](std::size_t k) {
      return pass == Pass::kForward || square ? nullptr : spare[first + k];
    };
    // y as the forward passes over whole arrays see it: only an untransformed b.
    auto yf_of = [&](std::size_t k) { return fresh_b ? spare[first + k] : nullptr; };
    double inv_n[3];
    for (std::size_t k = 0; k < primes; ++k) {
      if (m3 > 2 * kLoSize) EnsureLongRoots(first + k, m3);
      inv_n[k] = InverseLength(first + k, n);
    }
    // Linear passes, cut into pieces: task(prime, i0, i1) over every prime and piece.
    auto linear = [&](std::size_t count, auto&& task) {
      const std::size_t pieces = tasks.Pieces(count);
      tasks.Run(primes * pieces, [&](std::size_t t) {
        const std::size_t k = t / pieces, i = t % pieces;
        if (CancelRequested()) return;
        task(k, Tasks::Cut(count, pieces, i), Tasks::Cut(count, pieces, i + 1));
      });
    };
    // 1 / n folds into a's points, or for a square (whose one operand is used twice) into a
    // pass over the product; into a kept operand's points, once for all the products against
    // it, whose own a then loads unscaled (its low limbs without a product). The points are
    // loaded by the first pass over the arrays, on its way: the three-way split, or on one
    // thread the first sweep of four levels (then the blocks start `swept`).
    const bool scaled = !square && pass != Pass::kKept;
    auto loader = [&](std::size_t k, bool of_b) {
      return of_b ? MakeLoader(b, bn, 1.0) : MakeLoader(a, an, scaled ? inv_n[k] : 1.0);
    };
    // Streamed once the operands' arrays are much longer than the last-level cache.
    const bool stream = n >= cutoffs::kFftStream;
    const bool swept = !three && !tasks.threaded && SweepsFour(n);
    // On threads, a first pass of four levels over whole arrays (below) loads them.
    const bool first_pass_loads = !three && tasks.threaded && SweepsFour(n);
    // The three-way split and the thirds' first sweeps in one pass each way, where they sweep.
    const bool split_sweeps = three && SweepsFour(m3);
    // Column ranges of a pass cut into pieces, multiples of 8.
    auto cut = [](std::size_t count, std::size_t pieces, std::size_t i) {
      return Tasks::Cut(count, pieces, i, 8);
    };
    if (split_sweeps) {
      const std::size_t pieces = tasks.Pieces(m3 / 16);
      tasks.Run(primes * pieces, [&](std::size_t t) {
        const std::size_t k = t / pieces, i = t % pieces;
        if (CancelRequested()) return;
        const Loader la = loader(k, false), lb = loader(k, true);
        LoadSplitSweep(GetPrime(first + k), GetTwist(first + k, std::countr_zero(m3)), x_of(k),
                       yf_of(k), m3, cut(m3 / 16, pieces, i), cut(m3 / 16, pieces, i + 1), la,
                       fresh_b ? &lb : nullptr, stream);
      });
    } else if (three) {
      linear(m3, [&](std::size_t k, std::size_t i0, std::size_t i1) {
        const Prime& q = GetPrime(first + k);
        const Prime::Twist& t = GetTwist(first + k, std::countr_zero(m3));
        LoadForward3(q, t, x_of(k), m3, i0, i1, loader(k, false), stream);
        if (fresh_b) LoadForward3(q, t, yf_of(k), m3, i0, i1, loader(k, true), stream);
      });
    } else if (swept) {
      for (std::size_t k = 0; k < primes; ++k) {
        const Loader la = loader(k, false), lb = loader(k, true);
        LoadForward16(GetPrime(first + k), x_of(k), yf_of(k), n / 16, 0, n / 16, la,
                      fresh_b ? &lb : nullptr, stream);
      }
      Checkpoint();
    } else if (!first_pass_loads) {
      linear(n, [&](std::size_t k, std::size_t i0, std::size_t i1) {
        const Prime& q = GetPrime(first + k);
        LoadPoints(q, x_of(k), i0, i1, loader(k, false));
        if (fresh_b) LoadPoints(q, yf_of(k), i0, i1, loader(k, true));
      });
    }
    ReportProgress(0.1);
    // The first levels, pass by pass, while the blocks are too few for the threads.
    std::vector<Block> blocks;
    // Each third (or the whole), or with the split's sweeps each third's sixteen blocks.
    const std::size_t per_third = split_sweeps ? 16 : 1;
    std::size_t size = m3 / per_third;
    for (std::size_t j = 0; j < (three ? 3u : 1u); ++j) {
      for (std::size_t t = 0; t < per_third; ++t) blocks.push_back({j * m3 + t * size, t});
    }
    // Four levels a pass where the blocks sweep (as Convolve's do), else two.
    struct Level {
      std::vector<Block> blocks;
      std::size_t qn;  // the rows' distance: size / 16 or size / 4
      bool sixteen;
    };
    std::vector<Level> levels;
    while (tasks.threaded && primes * blocks.size() < 4 * tasks.threads && size >= 16 * kLeaf) {
      const bool sixteen = SweepsFour(size);
      const std::size_t qn = size / (sixteen ? 16 : 4);
      const std::size_t pieces = std::max<std::size_t>(1, tasks.Pieces(qn) / blocks.size());
      const bool loads = levels.empty() && first_pass_loads;
      tasks.Run(primes * blocks.size() * pieces, [&](std::size_t t) {
        const std::size_t k = t / (blocks.size() * pieces);
        const Block& blk = blocks[t / pieces % blocks.size()];
        const std::size_t i = t % pieces;
        if (CancelRequested()) return;
        const Prime& q = GetPrime(first + k);
        double* const x = x_of(k) + blk.offset;
        double* const y = yf_of(k) == nullptr ? nullptr : yf_of(k) + blk.offset;
        if (!sixteen) {
          ForwardBlock(q, x, y, qn, Tasks::Cut(qn, pieces, i), Tasks::Cut(qn, pieces, i + 1),
                       blk.index);
          return;
        }
        const std::size_t i0 = cut(qn, pieces, i), i1 = cut(qn, pieces, i + 1);
        if (!loads) {
          Forward16(q, x, y, qn, i0, i1, blk.index);
          return;
        }
        const Loader la = loader(k, false), lb = loader(k, true);
        LoadForward16(q, x, y, qn, i0, i1, la, fresh_b ? &lb : nullptr, stream);
      });
      levels.push_back({blocks, qn, sixteen});
      std::vector<Block> next;
      const std::size_t radix = sixteen ? 16 : 4;
      for (const Block& blk : blocks) {
        for (std::size_t t = 0; t < radix; ++t)
          next.push_back({blk.offset + t * qn, radix * blk.index + t});
      }
      blocks = std::move(next);
      size = qn;
    }
    // The blocks, depth first, each a task.
    tasks.Run(primes * blocks.size(), [&](std::size_t t) {
      const std::size_t k = t / blocks.size();
      const Block& blk = blocks[t % blocks.size()];
      alignas(64) double tw[2 * kLeaf];
      double* y = y_of(k);
      double* const x = x_of(k) + blk.offset;
      double* const yb = y == nullptr ? nullptr : y + blk.offset;
      // Progress from inside only on the calling thread alone (the stages are its own).
      const Span span{x_of(k), static_cast<double>(n)};
      const Span* const sp = tasks.threaded ? nullptr : &span;
      const Prime& q = GetPrime(first + k);
      switch (pass) {
        case Pass::kProduct:
          Convolve<Pass::kProduct>(q, x, yb, size, blk.index, tw, sp, swept);
          break;
        case Pass::kForward:
          Convolve<Pass::kForward>(q, x, nullptr, size, blk.index, tw, sp, swept);
          break;
        case Pass::kKept:
          Convolve<Pass::kKept>(q, x, yb, size, blk.index, tw, sp, swept);
          break;
      }
    });
    ReportProgress(0.9);
    if (pass == Pass::kForward) {
      ReportProgress(1);
      continue;
    }
    for (auto level = levels.rbegin(); level != levels.rend(); ++level) {
      const std::vector<Block>& up = level->blocks;
      const std::size_t qn = level->qn;
      const bool sixteen = level->sixteen;
      const std::size_t pieces = std::max<std::size_t>(1, tasks.Pieces(qn) / up.size());
      tasks.Run(primes * up.size() * pieces, [&](std::size_t t) {
        const std::size_t k = t / (up.size() * pieces);
        const Block& blk = up[t / pieces % up.size()];
        const std::size_t i = t % pieces;
        if (CancelRequested()) return;
        const Prime& q = GetPrime(first + k);
        if (sixteen) {
          Inverse16(q, x_of(k) + blk.offset, qn, cut(qn, pieces, i), cut(qn, pieces, i + 1),
                    blk.index);
        } else {
          InverseBlock(q, x_of(k) + blk.offset, qn, Tasks::Cut(qn, pieces, i),
                       Tasks::Cut(qn, pieces, i + 1), blk.index);
        }
      });
    }
    if (split_sweeps) {
      const std::size_t pieces = tasks.Pieces(m3 / 16);
      tasks.Run(primes * pieces, [&](std::size_t t) {
        const std::size_t k = t / pieces, i = t % pieces;
        if (CancelRequested()) return;
        SweepJoin(GetPrime(first + k), GetTwist(first + k, std::countr_zero(m3)), x_of(k), m3,
                  cut(m3 / 16, pieces, i), cut(m3 / 16, pieces, i + 1));
      });
    } else if (three) {
      linear(m3, [&](std::size_t k, std::size_t i0, std::size_t i1) {
        Inverse3(GetPrime(first + k), GetTwist(first + k, std::countr_zero(m3)), x_of(k), m3, i0,
                 i1);
      });
    }
    if (square) {
      linear(n, [&](std::size_t k, std::size_t i0, std::size_t i1) {
        Scale(GetPrime(first + k), x_of(k), i0, i1, inv_n[k]);
      });
    }
    ReportProgress(1);
  }
}

struct Residues {
  Buffer buffer;
  std::size_t stride = 0;
  double* f(std::size_t k) const { return buffer.get() + k * stride; }
};

// The residue arrays of one product, and room for b's points: one more array when the primes
// run one after another, three when they run side by side.
Residues AllocateResidues(std::size_t stride, bool square, const Tasks& tasks) {
  Residues s;
  s.stride = (stride + 7) / 8 * 8;  // every array on a whole cache line (streamed stores)
  s.buffer = Allocate((square ? 3 : tasks.side_by_side ? 6 : 4) * s.stride);
  return s;
}

void Cyclic(const Limb* a, std::size_t an, const Limb* b, std::size_t bn, bool square,
            std::size_t n, const Residues& s, const Tasks& tasks) {
  double* const f[3] = {s.f(0), s.f(1), s.f(2)};
  const bool apart = tasks.side_by_side;
  double* const spare[3] = {s.f(3), s.f(apart ? 4 : 3), s.f(apart ? 5 : 3)};
  CyclicResidues(a, an, b, bn, square, n, f, spare, tasks);
}

void UnwrapTop(const Residues& out, std::size_t n, std::size_t e, const Limb* a, std::size_t an,
               const Limb* b, std::size_t bn, bool square);

// All columns of the product of ca and cb points, modulo each prime, in columns[0..ca+cb-1).
Residues LinearResidues(const Limb* a, std::size_t an, const Limb* b, std::size_t bn, bool square) {
  const std::size_t ca = (an + 1) / 2, cb = (bn + 1) / 2;
  const Plan plan = ChoosePlan(ca, cb);
  const std::size_t columns = ca + cb - 1;
  const Tasks tasks = Tasks::For(plan.n);
  Residues out = AllocateResidues(std::max(plan.n, columns), square, tasks);
  if (plan.wrap == 0) {
    Cyclic(a, an, b, bn, square, plan.n, out, tasks);
    return out;
  }
  const double main_share = CyclicCost(plan.n) / plan.cost;
  {
    const ProgressStage stage(0, main_share);
    Cyclic(a, an, b, bn, square, plan.n, out, tasks);
  }
  const ProgressStage stage(main_share, 1);
  UnwrapTop(out, plan.n, plan.wrap, a, an, b, bn, square);
  return out;
}

// Columns n + t, t < e, of the product of a and b, wrapped onto column t in the cyclic
// residues of n points in `out` (which has room for all columns): the top e columns of the
// product of the top e points of each operand (limbs from 2 (ca - e)), subtracted there and
// set in their own places. An odd operand's top point is one limb.
void UnwrapTop(const Residues& out, std::size_t n, std::size_t e, const Limb* a, std::size_t an,
               const Limb* b, std::size_t bn, bool square) {
  const std::size_t ca = (an + 1) / 2, cb = (bn + 1) / 2;
  const std::size_t a0 = 2 * (ca - e), b0 = 2 * (cb - e);
  const Residues top = LinearResidues(a + a0, an - a0, b + b0, bn - b0, square);
  for (std::size_t k = 0; k < 3; ++k) {
    const double* high = top.f(k) + (e - 1);
    double* col = out.f(k);
    for (std::size_t t = 0; t < e; ++t) {
      col[t] -= high[t];
      col[n + t] = high[t];
    }
  }
  Checkpoint();
}

// Garner's step and the carries over the columns [first, first + count) of s, from a carry of
// 0: their 2 count limbs into out, and what lies above them (at most four limbs).
std::array<Limb, 4> CarryRun(Limb* out, const Residues& s, std::size_t first, std::size_t count) {
  Carrier carrier;
  alignas(32) double x1[kBlock + 12], x2[kBlock + 12];
  std::size_t begin = 0;
  for (; begin + kBlock <= count; begin += kBlock) {
    const double* const r[3] = {s.f(0) + first + begin, s.f(1) + first + begin,
                                s.f(2) + first + begin};
    GarnerColumns(x1, x2, kBlock, r);
    carrier.Carry(out + 2 * begin, r[0], x1, x2, kBlock);
  }
  // The last columns, from copies followed by columns of zeros, so that what is pending drains
  // into limbs of its own: the last pair's and the rest.
  const std::size_t n = count - begin, even = n & ~std::size_t{1};
  const std::size_t padded = (even + 8 + 3) & ~std::size_t{3};
  alignas(32) double pad[3][kBlock + 12];
  for (std::size_t k = 0; k < 3; ++k) {
    std::copy(s.f(k) + first + begin, s.f(k) + first + count, pad[k]);
    std::fill(pad[k] + n, pad[k] + padded, 0.0);
  }
  const double* const r[3] = {pad[0], pad[1], pad[2]};
  GarnerColumns(x1, x2, padded, r);
  carrier.Carry(out + 2 * begin, pad[0], x1, x2, even);
  Limb last[16];
  carrier.Carry(last, pad[0] + even, x1 + even, x2 + even, 8);
  const std::size_t kept = 2 * (n - even);
  std::copy(last, last + kept, out + 2 * (begin + even));
  std::array<Limb, 4> rest;
  std::copy(last + kept, last + kept + rest.size(), rest.begin());
  if (!carrier.Drained() ||
      std::any_of(last + kept + rest.size(), last + 16, [](Limb l) { return l != 0; })) {
    InternalError("transform carry overflow");
  }
  return rest;
}

// Garner's step and the carries over columns [0, count): the limbs of their 2 count places
// into r, and what lies above them into `above`. The columns run in pieces side by side, each
// from a carry of 0; each piece's rest is then added where the next one starts.
void CarryAll(Limb* r, const Residues& s, std::size_t count, std::array<Limb, 6>& above) {
  const Tasks tasks = Tasks::For(count);
  const std::size_t pieces = std::max(tasks.Pieces(count), count / (std::size_t{1} << 20) + 1);
  std::vector<std::array<Limb, 4>> rests(pieces);
  tasks.Run(pieces, [&](std::size_t p) {
    if (CancelRequested()) return;
    const std::size_t c0 = Tasks::Cut(count, pieces, p);
    const std::size_t c1 = Tasks::Cut(count, pieces, p + 1);
    rests[p] = CarryRun(r + 2 * c0, s, c0, c1 - c0);
  });
  above.fill(0);
  const std::size_t limit = 2 * count;
  // Adds v at place `at`, carrying on through r[at..limit) and then `above`.
  auto add_at = [&](std::size_t at, const std::array<Limb, 4>& v) {
    std::uint64_t carry = 0;
    for (std::size_t j = 0; j < v.size() || carry != 0; ++j) {
      const std::size_t place = at + j;
      Limb* limb = place < limit ? r + place : above.data() + (place - limit);
      if (place >= limit + above.size()) InternalError("transform carry overflow");
      const std::uint64_t sum = *limb + (j < v.size() ? v[j] : 0) + carry;
      carry = sum >= kBase ? 1 : 0;
      *limb = static_cast<Limb>(sum - carry * kBase);
    }
  };
  for (std::size_t p = 0; p < pieces; ++p) {
    const std::size_t c1 = Tasks::Cut(count, pieces, p + 1);
    add_at(2 * c1, rests[p]);
  }
}

// r[0..an+bn) = the product whose column sums s holds, (an + 1) / 2 + (bn + 1) / 2 - 1 of them.
void CarryProduct(Limb* r, const Residues& s, std::size_t an, std::size_t bn) {
  const std::size_t columns = (an + 1) / 2 + (bn + 1) / 2 - 1;
  std::array<Limb, 6> above;
  CarryAll(r, s, columns, above);
  // The product has an + bn limbs, of which the columns filled 2 columns.
  std::size_t at = 2 * columns;
  for (const Limb limb : above) {
    if (at < an + bn) {
      r[at++] = limb;
    } else if (limb != 0) {
      InternalError("transform product overflow");
    }
  }
  ReportProgress(1);
}

// r[0..n) = the cyclic product whose n / 2 column sums s holds, modulo kBase^n - 1.
void CarryWrapped(Limb* r, std::size_t n, const Residues& s) {
  std::array<Limb, 6> rest;
  CarryAll(r, s, n / 2, rest);
  // kBase^n = 1 modulo kBase^n - 1: what is carried out of the top comes in at the bottom.
  Limb carry = AddInPlace(r, n, rest.data(), rest.size());
  while (carry != 0) {
    const Limb one[1] = {carry};
    carry = AddInPlace(r, n, one, 1);
  }
  ReportProgress(1);
}

// The costs of a cyclic product of n points against an operand kept transformed (a's loading,
// its forward transform, the product, the inverse and Garner's step) and of the kept operand's
// forward transform, on CyclicCost's scale: least-squares fits to the one-thread times of 2^6 to
// 3 2^19 points on the machine of cutoffs.h (BM_MulFftKept, BM_FftKeep), within 15 % up to
// 2^21 points. The kept product takes 0.7 to 0.8 of a plain one (BM_MulFftCyclic), making the
// kept operand a third.
double KeptCost(std::size_t n) {
  const bool three = !std::has_single_bit(n);
  const double levels = std::countr_zero(three ? n / 3 : n);
  return 4.0 + 0.0057 * static_cast<double>(n) * (0.66 * levels + 7.7 + (three ? 2.1 : 0.0));
}
double KeepCost(std::size_t n) {
  const bool three = !std::has_single_bit(n);
  const double levels = std::countr_zero(three ? n / 3 : n);
  return 4.0 + 0.0057 * static_cast<double>(n) * (0.33 * levels + 3.25 + (three ? 0.55 : 0.0));
}

}  // namespace

bool FftInUse() {
  int v = g_fft.load(std::memory_order_relaxed);
  if (v < 0) {
    v = CpuHasFft() ? 1 : 0;
    g_fft.store(v, std::memory_order_relaxed);
  }
  return v != 0 && VectorTransformsInUse();
}

bool FftTakes(std::size_t an, std::size_t bn) {
  const std::size_t ca = (an + 1) / 2, cb = (bn + 1) / 2;
  // The plan's length is at least either operand's points, which bounds the column sums.
  return an >= 1 && bn >= 1 && ChoosePlan(ca, cb).n <= kMaxPoints;
}

double FftCost(std::size_t an, std::size_t bn) {
  return ChoosePlan((an + 1) / 2, (bn + 1) / 2).cost;
}

void MulFft(Limb* r, const Limb* a, std::size_t an, const Limb* b, std::size_t bn) {
  if (!FftTakes(an, bn)) InternalError("transform operands out of range");
  const bool square = a == b && an == bn;
  Residues s;
  {
    const ProgressStage stage(0, 0.95);
    s = LinearResidues(a, an, b, bn, square);
  }
  CarryProduct(r, s, an, bn);
}

bool FftWrappedLength(std::size_t n) { return n % 2 == 0 && IsLength(n / 2); }

std::size_t FftWrappedAtLeast(std::size_t need) { return 2 * LengthAtLeast((need + 1) / 2); }

double FftWrappedCost(std::size_t n) { return CyclicCost(n / 2); }

void MulFftWrapped(Limb* r, std::size_t n, const Limb* a, std::size_t an, const Limb* b,
                   std::size_t bn) {
  if (!FftWrappedLength(n) || an > n || bn > n || an == 0 || bn == 0) {
    InternalError("wrapped transform out of range");
  }
  const std::size_t points = n / 2;
  const bool square = a == b && an == bn;
  const Tasks tasks = Tasks::For(points);
  const Residues s = AllocateResidues(points, square, tasks);
  {
    const ProgressStage stage(0, 0.95);
    Cyclic(a, an, b, bn, square, points, s, tasks);
  }
  CarryWrapped(r, n, s);
}

double FftKeepCost(std::size_t n) { return KeepCost(n / 2); }
double FftKeptCost(std::size_t n) { return KeptCost(n / 2); }

// b's points transformed, one array of n / 2 per prime, and b's limbs (for the top columns
// of products longer than the length).
struct KeptOperand::Points {
  Buffer buffer;
  std::size_t points = 0;
  std::vector<Limb> limbs;
  double* f(std::size_t k) const { return buffer.get() + k * points; }

  // The columns above the length in the whole product with an limbs (0 when none), or more
  // than points / 2 when the product does not fit.
  std::size_t Wrap(std::size_t an) const {
    const std::size_t ca = (an + 1) / 2, cb = (limbs.size() + 1) / 2;
    if (an == 0 || ca > points) return points;
    return ca + cb - 1 > points ? ca + cb - 1 - points : 0;
  }

  // The cyclic product of a's points with these, its residues in s, with room for `columns`.
  Residues Cyclic(const Limb* a, std::size_t an, std::size_t columns) const {
    const Tasks tasks = Tasks::For(points);
    Residues s = AllocateResidues(std::max(points, columns), true, tasks);
    double* const out[3] = {s.f(0), s.f(1), s.f(2)};
    double* const kept[3] = {f(0), f(1), f(2)};
    CyclicResidues(a, an, nullptr, 0, false, points, out, kept, tasks, Pass::kKept);
    return s;
  }

  // Every column of the whole product with a, as LinearResidues gives them.
  Residues Linear(const Limb* a, std::size_t an) const {
    const std::size_t e = Wrap(an);
    const std::size_t bn = limbs.size();
    if (e == 0) {
      const ProgressStage stage(0, 0.95);
      return Cyclic(a, an, points);
    }
    const double main_share = 0.95 * KeptCost(points) / (KeptCost(points) + TopCost(e));
    Residues s;
    {
      const ProgressStage stage(0, main_share);
      s = Cyclic(a, an, points + e);
    }
    const ProgressStage stage(main_share, 0.95);
    UnwrapTop(s, points, e, a, an, limbs.data(), bn, false);
    return s;
  }

  // The cost of the top columns' product: e points of each operand.
  static double TopCost(std::size_t e) { return ChoosePlan(e, e).cost; }
};

KeptOperand::KeptOperand(std::size_t n, const Limb* b, std::size_t bn) : n_(n), bn_(bn) {
  if (!IsWrappedLength(n) || bn == 0 || bn > n) InternalError("kept operand out of range");
  if (!FftInUse()) {
    limbs_.assign(b, b + bn);
    return;
  }
  auto points = std::make_unique<Points>();
  points->points = n / 2;
  points->limbs.assign(b, b + bn);
  points->buffer = Allocate(3 * points->points);
  double* const out[3] = {points->f(0), points->f(1), points->f(2)};
  CyclicResidues(b, bn, nullptr, 0, false, points->points, out, nullptr, Tasks::For(points->points),
                 Pass::kForward);
  points_ = std::move(points);
}

KeptOperand::~KeptOperand() = default;
KeptOperand::KeptOperand(KeptOperand&&) noexcept = default;
KeptOperand& KeptOperand::operator=(KeptOperand&&) noexcept = default;

bool KeptOperand::Fits(std::size_t an) const {
  if (an == 0) return false;
  if (points_ == nullptr) return an + bn_ - 1 <= n_;
  return points_->Wrap(an) <= points_->points / 2;
}

void KeptOperand::Product(Limb* r, const Limb* a, std::size_t an) const {
  if (!Fits(an)) InternalError("kept product too long");
  if (points_ == nullptr) {
    MulNtt(r, a, an, limbs_.data(), bn_);
    return;
  }
  CarryProduct(r, points_->Linear(a, an), an, bn_);
}

void KeptOperand::WrappedProduct(Limb* r, const Limb* a, std::size_t an) const {
  if (an == 0 || an > n_) InternalError("kept wrapped product out of range");
  if (points_ == nullptr) {
    MulNttWrapped(r, n_, a, an, limbs_.data(), bn_);
    return;
  }
  Residues s;
  {
    const ProgressStage stage(0, 0.95);
    s = points_->Cyclic(a, an, points_->points);
  }
  CarryWrapped(r, n_, s);
}

double FftKeptProductCost(std::size_t n, std::size_t an, std::size_t bn) {
  const std::size_t points = n / 2, ca = (an + 1) / 2, cb = (bn + 1) / 2;
  if (!FftWrappedLength(n) || an == 0 || bn == 0 || ca > points || cb > points) {
    return std::numeric_limits<double>::infinity();
  }
  const std::size_t e = ca + cb - 1 > points ? ca + cb - 1 - points : 0;
  if (e > points / 2) return std::numeric_limits<double>::infinity();
  return KeptCost(points) + (e == 0 ? 0.0 : ChoosePlan(e, e).cost);
}

#else  // no x86-64: the three-prime integer transform serves alone

bool FftInUse() { return false; }
bool FftTakes(std::size_t, std::size_t) { return false; }
double FftCost(std::size_t, std::size_t) { return 0; }
void MulFft(Limb*, const Limb*, std::size_t, const Limb*, std::size_t) {
  InternalError("no double-precision transform on this processor");
}
bool FftWrappedLength(std::size_t) { return false; }
std::size_t FftWrappedAtLeast(std::size_t need) { return need; }
double FftWrappedCost(std::size_t) { return 0; }
void MulFftWrapped(Limb*, std::size_t, const Limb*, std::size_t, const Limb*, std::size_t) {
  InternalError("no double-precision transform on this processor");
}
double FftKeepCost(std::size_t) { return 0; }
double FftKeptCost(std::size_t) { return 0; }
double FftKeptProductCost(std::size_t, std::size_t, std::size_t) { return 0; }

struct KeptOperand::Points {};

KeptOperand::KeptOperand(std::size_t n, const Limb* b, std::size_t bn)
    : n_(n), bn_(bn), limbs_(b, b + bn) {
  if (!IsWrappedLength(n) || bn == 0 || bn > n) InternalError("kept operand out of range");
}
KeptOperand::~KeptOperand() = default;
KeptOperand::KeptOperand(KeptOperand&&) noexcept = default;
KeptOperand& KeptOperand::operator=(KeptOperand&&) noexcept = default;
bool KeptOperand::Fits(std::size_t an) const { return an != 0 && an + bn_ - 1 <= n_; }
void KeptOperand::Product(Limb* r, const Limb* a, std::size_t an) const {
  if (!Fits(an)) InternalError("kept product too long");
  MulNtt(r, a, an, limbs_.data(), bn_);
}
void KeptOperand::WrappedProduct(Limb* r, const Limb* a, std::size_t an) const {
  if (an == 0 || an > n_) InternalError("kept wrapped product out of range");
  MulNttWrapped(r, n_, a, an, limbs_.data(), bn_);
}

#endif

}  // namespace magnitude::kernels
