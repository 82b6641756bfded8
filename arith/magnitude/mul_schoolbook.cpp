// Schoolbook multiplication and squaring. Two forms of the same sums:
//  - With AVX2 (chosen at run time, like the transform's; UseVectorTransforms): the output
//    columns in blocks of 16, four vectors of four 64-bit sums that stay in registers while
//    every row of the shorter operand adds its products to them (the longer operand widened
//    to 64-bit lanes once, so each row's loads are plain loads), 16 rows at a time (four sets
//    of four rows that share their loads), then split at bit 32 into two sums that cannot
//    overflow. One pass over all columns then cuts each
//    column into base-kBase digits on its own (in double precision, no carry chain) and adds
//    the digits up with carries of at most 2, independent per column but for a rare ripple.
//  - The portable loop: rows of products added to 64-bit column sums in memory, carried
//    through all columns every 18 rows.
#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "arith/magnitude/kernels.h"

namespace magnitude::kernels {
namespace {

// Rows of products added to a 64-bit sum before it is carried or split: each product is at
// most (kBase - 1)^2 and a carried column below kBase, so 18 rows stay below 2^64:
// 18 * (10^9 - 1)^2 + 10^9 < 1.8 * 10^19 < 1.84 * 10^19.
constexpr std::size_t kRowsPerCarry = 18;

// ---- Portable ----

// t[0..n) += ai * b[0..n).
void AddRow(std::uint64_t* t, std::uint64_t ai, const Limb* b, std::size_t n) {
  for (std::size_t j = 0; j < n; ++j) t[j] += ai * b[j];
}

// Carries t[from..n) so that every column is below kBase; t[n - 1] must absorb the last carry.
// Columns from `stop` on are known to be zero, so the pass ends there once nothing is carried.
void CarryColumns(std::uint64_t* t, std::size_t from, std::size_t stop, std::size_t n) {
  std::uint64_t carry = 0;
  for (std::size_t k = from; k < n; ++k) {
    if (k >= stop && carry == 0) break;
    const std::uint64_t x = t[k] + carry;
    carry = x / kBase;
    t[k] = x - carry * kBase;
  }
  if (carry != 0) InternalError("schoolbook column overflow");
}

void MulRows(Limb* r, const Limb* a, std::size_t an, const Limb* b, std::size_t bn,
             std::uint64_t* t) {
  const std::size_t rn = an + bn;
  std::fill(t, t + rn, std::uint64_t{0});
  for (std::size_t i0 = 0; i0 < an; i0 += kRowsPerCarry) {
    const std::size_t i1 = std::min(an, i0 + kRowsPerCarry);
    for (std::size_t i = i0; i < i1; ++i) AddRow(t + i, a[i], b, bn);
    CarryColumns(t, i0, i1 + bn, rn);
  }
  for (std::size_t k = 0; k < rn; ++k) r[k] = static_cast<Limb>(t[k]);
}

void SqrRows(Limb* r, const Limb* a, std::size_t n, std::uint64_t* t) {
  const std::size_t rn = 2 * n;
  std::fill(t, t + rn, std::uint64_t{0});
  // t = the sum of a[i] * a[j] * kBase^(i+j) over i < j.
  for (std::size_t i0 = 0; i0 < n; i0 += kRowsPerCarry) {
    const std::size_t i1 = std::min(n, i0 + kRowsPerCarry);
    for (std::size_t i = i0; i < i1; ++i) AddRow(t + 2 * i + 1, a[i], a + i + 1, n - i - 1);
    CarryColumns(t, 2 * i0 + 1, i1 + n, rn);
  }
  // r = 2t + the squares a[i]^2 * kBase^(2i).
  Limb carry = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t sq = std::uint64_t{a[i]} * a[i];
    const std::uint64_t sq_hi = sq / kBase;
    const std::uint64_t lo = 2 * t[2 * i] + (sq - sq_hi * kBase) + carry;  // < 3 * kBase + 1
    const std::uint64_t lo_carry = lo / kBase;
    r[2 * i] = static_cast<Limb>(lo - lo_carry * kBase);
    const std::uint64_t hi = 2 * t[2 * i + 1] + sq_hi + lo_carry;
    const std::uint64_t hi_carry = hi / kBase;
    r[2 * i + 1] = static_cast<Limb>(hi - hi_carry * kBase);
    carry = static_cast<Limb>(hi_carry);
  }
  if (carry != 0) InternalError("schoolbook square overflow");
}

// ---- AVX2: column blocks ----

#if defined(__x86_64__)
#define LONGHAND_AVX2 __attribute__((target("avx2")))
#define LONGHAND_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

// Output columns per block: four vectors of four.
constexpr std::size_t kBlock = 16;
// Zero lanes on either side of the widened operand, so that every row reads whole vectors.
constexpr std::size_t kPad = kBlock;
// The longest shorter operand the blocks take. Its bounds: a column is the sum of at most
// kMaxRows products, v < 2^16 10^18 < 2^76, kept as hi 2^32 + lo with hi, lo < 2^48 (one
// 32-bit half of a sum of at most 18 products for every group of rows, and a group has at least
// one row); v / kBase < 2^46 is estimated in double
// precision within 2^-5 and the third digit of v, v / kBase^2 < 2^17, leaves each column's
// digit sum below 3 kBase.
constexpr std::size_t kMaxRows = std::size_t{1} << 16;

constexpr std::size_t RoundUp(std::size_t n, std::size_t m) { return (n + m - 1) / m * m; }

// Words of scratch: the widened operand with its padding, and two sums per column.
constexpr std::size_t BlocksScratch(std::size_t xn, std::size_t yn) {
  return 2 * kPad + yn + 2 * RoundUp(xn + yn, kBlock);
}
// At most yn + 2 (xn + yn) + 2 kPad + 30 words (MulSchoolbookScratch for xn <= yn).
static_assert(2 * kPad + 30 <= 64, "MulSchoolbookScratch's allowance for padding and rounding");

LONGHAND_AVX2_INLINE __m256i Load(const std::uint64_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

LONGHAND_AVX2_INLINE __m256i Set64(std::uint64_t x) {
  return _mm256_set1_epi64x(static_cast<long long>(x));
}

// The bits of the double 2^52: they plus an integer v < 2^52 are the double 2^52 + v.
constexpr std::uint64_t kTwo52 = 0x4330'0000'0000'0000;

// Lanes kTwo52 + v (v < 2^52) as the doubles v, exactly.
LONGHAND_AVX2_INLINE __m256d FromBiased(__m256i x) {
  return _mm256_sub_pd(_mm256_castsi256_pd(x), _mm256_set1_pd(0x1p52));
}

// The nearest integers to lanes in [0, 2^51).
LONGHAND_AVX2_INLINE __m256i ToInteger(__m256d x) {
  const __m256d two52 = _mm256_set1_pd(0x1p52);
  return _mm256_sub_epi64(_mm256_castpd_si256(_mm256_add_pd(x, two52)), _mm256_castpd_si256(two52));
}

// For q and d with q kBase + d = v, q = floor(v / kBase) or one more, so that d lies in
// [-kBase, kBase) (its low 32 bits are enough): q and d become the quotient and the remainder
// (d below kBase, its high 32 bits cleared).
LONGHAND_AVX2_INLINE void CorrectDown32(__m256i& q, __m256i& d) {
  const __m256i below32 = _mm256_cmpgt_epi32(_mm256_setzero_si256(), d);
  const __m256i below = _mm256_shuffle_epi32(below32, _MM_SHUFFLE(2, 2, 0, 0));
  d = _mm256_and_si256(_mm256_add_epi32(d, _mm256_and_si256(below, Set64(kBase))),
                       Set64(0xFFFF'FFFF));
  q = _mm256_add_epi64(q, below);
}

// The same for d exact in 64 bits.
LONGHAND_AVX2_INLINE void CorrectDown64(__m256i& q, __m256i& d) {
  const __m256i below = _mm256_cmpgt_epi64(_mm256_setzero_si256(), d);
  d = _mm256_add_epi64(d, _mm256_and_si256(below, Set64(kBase)));
  q = _mm256_add_epi64(q, below);
}

// v = hi 2^32 + lo (hi, lo < 2^51, v / kBase < 2^46; the lanes hold kTwo52 + hi and
// kTwo52 + lo) as d2 kBase^2 + d1 kBase + d0 with d0, d1 < kBase. The estimate e of v / kBase
// in double precision lies within v / kBase 2^-51 < 2^-5 of it, so its nearest integer is
// q = floor(v / kBase) or one more, and that of e / kBase is floor(q / kBase) or one more.
LONGHAND_AVX2_INLINE void CutColumns(__m256i hi, __m256i lo, __m256i& d0, __m256i& d1,
                                     __m256i& d2) {
  const __m256d e =
      _mm256_add_pd(_mm256_mul_pd(FromBiased(hi), _mm256_set1_pd(4294967296.0 / kBase)),
                    _mm256_mul_pd(FromBiased(lo), _mm256_set1_pd(1.0 / kBase)));
  __m256i q = ToInteger(e);
  // v - q kBase modulo 2^32 is lo - q kBase modulo 2^32.
  d0 = _mm256_sub_epi64(lo, _mm256_mul_epu32(q, Set64(kBase)));
  CorrectDown32(q, d0);
  d2 = ToInteger(_mm256_mul_pd(e, _mm256_set1_pd(1.0 / kBase)));
  d1 = _mm256_sub_epi64(q, _mm256_mul_epu32(d2, Set64(kBase)));
  CorrectDown64(d2, d1);
}

// A block's column sums: s for the rows of the current group, hi 2^32 + lo for the groups
// before, each lane of hi and lo plus kTwo52 (Normalize reads them as doubles).
struct Sums {
  __m256i s[4];
  __m256i hi[4];
  __m256i lo[4];
};

// s[c] += x[i] yk[4c - i ..] for rows i in [from, to): products for the columns k0 + 4c + lane
// when yk is the widened operand at k0.
LONGHAND_AVX2_INLINE void AddRows(Sums& t, const Limb* x, std::size_t from, std::size_t to,
                                  const std::uint64_t* yk) {
  for (std::size_t i = from; i < to; ++i) {
    const __m256i xi = _mm256_set1_epi32(static_cast<int>(x[i]));
    const std::uint64_t* p = yk - i;
#pragma GCC unroll 4
    for (std::size_t c = 0; c < 4; ++c) {
      const __m256i y = Load(p + 4 * c);
      t.s[c] = _mm256_add_epi64(t.s[c], _mm256_mul_epu32(xi, y));
    }
  }
}

// Rows of the column blocks taken together (at most kRowsPerCarry): four sets of four.
constexpr std::size_t kRowsPerGroup = 16;

// s += xi y, in 64-bit lanes of 32-bit products.
LONGHAND_AVX2_INLINE void MulAdd(__m256i& s, __m256i xi, __m256i y) {
  s = _mm256_add_epi64(s, _mm256_mul_epu32(xi, y));
}

// AddRows for the kRowsPerGroup rows from g, four at a time (i, i + 4, i + 8, i + 12 for
// i = g .. g + 3): row i + 4s reads for its vector c the words at yk - i + 4 (c - s), so the
// seven vectors at yk - i + 4m (m = -3 .. 3) serve all sixteen products of the four rows, each
// loaded once instead of up to four times (rows one at a time make five loads, the broadcast
// among them, for every four vector products).
// Every load is one that AddRows makes for a row of the group.
LONGHAND_AVX2_INLINE void AddRowGroup(Sums& t, const Limb* x, std::size_t g,
                                      const std::uint64_t* yk) {
  __m256i s0 = t.s[0], s1 = t.s[1], s2 = t.s[2], s3 = t.s[3];
#pragma GCC unroll 1
  for (std::size_t i = g; i < g + 4; ++i) {
    const __m256i x0 = _mm256_set1_epi32(static_cast<int>(x[i]));
    const __m256i x1 = _mm256_set1_epi32(static_cast<int>(x[i + 4]));
    const __m256i x2 = _mm256_set1_epi32(static_cast<int>(x[i + 8]));
    const __m256i x3 = _mm256_set1_epi32(static_cast<int>(x[i + 12]));
    const std::uint64_t* p = yk - i;
    __m256i y = Load(p - 12);
    MulAdd(s0, x3, y);
    y = Load(p - 8);
    MulAdd(s0, x2, y);
    MulAdd(s1, x3, y);
    y = Load(p - 4);
    MulAdd(s0, x1, y);
    MulAdd(s1, x2, y);
    MulAdd(s2, x3, y);
    y = Load(p);
    MulAdd(s0, x0, y);
    MulAdd(s1, x1, y);
    MulAdd(s2, x2, y);
    MulAdd(s3, x3, y);
    y = Load(p + 4);
    MulAdd(s1, x0, y);
    MulAdd(s2, x1, y);
    MulAdd(s3, x2, y);
    y = Load(p + 8);
    MulAdd(s2, x0, y);
    MulAdd(s3, x1, y);
    y = Load(p + 12);
    MulAdd(s3, x0, y);
  }
  t.s[0] = s0;
  t.s[1] = s1;
  t.s[2] = s2;
  t.s[3] = s3;
}

// The square's row i = k0 / 2 + e of the block at k0 (e < 8): only its products a[i] a[j] for
// j = k - i > i, in the columns k > 2i = k0 + 2e: none in the vectors c < e / 2, those of the
// lanes above 2e - 4 (e / 2) (1 to 3 for even e, 3 for odd e) in vector e / 2, and every lane
// of the vectors above.
template <std::size_t e>
LONGHAND_AVX2_INLINE void AddDiagonalRow(Sums& t, const Limb* x, std::size_t i,
                                         const std::uint64_t* yk) {
  constexpr std::size_t c0 = e / 2;
  const __m256i xi = _mm256_set1_epi32(static_cast<int>(x[i]));
  const std::uint64_t* p = yk - i;
  const __m256i above =
      e % 2 == 0 ? _mm256_setr_epi64x(0, -1, -1, -1) : _mm256_setr_epi64x(0, 0, 0, -1);
  t.s[c0] =
      _mm256_add_epi64(t.s[c0], _mm256_and_si256(above, _mm256_mul_epu32(xi, Load(p + 4 * c0))));
#pragma GCC unroll 4
  for (std::size_t c = c0 + 1; c < 4; ++c) {
    t.s[c] = _mm256_add_epi64(t.s[c], _mm256_mul_epu32(xi, Load(p + 4 * c)));
  }
}

// The rows k0 / 2 + e below n (AddDiagonalRow).
LONGHAND_AVX2_INLINE void AddDiagonalRows(Sums& t, const Limb* x, std::size_t n, std::size_t k0,
                                          const std::uint64_t* yk) {
  const std::size_t i = k0 / 2;
  if (i < n) AddDiagonalRow<0>(t, x, i, yk);
  if (i + 1 < n) AddDiagonalRow<1>(t, x, i + 1, yk);
  if (i + 2 < n) AddDiagonalRow<2>(t, x, i + 2, yk);
  if (i + 3 < n) AddDiagonalRow<3>(t, x, i + 3, yk);
  if (i + 4 < n) AddDiagonalRow<4>(t, x, i + 4, yk);
  if (i + 5 < n) AddDiagonalRow<5>(t, x, i + 5, yk);
  if (i + 6 < n) AddDiagonalRow<6>(t, x, i + 6, yk);
  if (i + 7 < n) AddDiagonalRow<7>(t, x, i + 7, yk);
}

LONGHAND_AVX2_INLINE void ClearRows(Sums& t) {
#pragma GCC unroll 4
  for (std::size_t c = 0; c < 4; ++c) t.s[c] = _mm256_setzero_si256();
}

LONGHAND_AVX2_INLINE void ClearBlock(Sums& t) {
#pragma GCC unroll 4
  for (std::size_t c = 0; c < 4; ++c) {
    t.hi[c] = Set64(kTwo52);
    t.lo[c] = Set64(kTwo52);
  }
}

// hi 2^32 + lo += s.
LONGHAND_AVX2_INLINE void SplitRows(Sums& t) {
  const __m256i low = Set64(0xFFFF'FFFF);
#pragma GCC unroll 4
  for (std::size_t c = 0; c < 4; ++c) {
    t.lo[c] = _mm256_add_epi64(t.lo[c], _mm256_and_si256(t.s[c], low));
    t.hi[c] = _mm256_add_epi64(t.hi[c], _mm256_srli_epi64(t.s[c], 32));
  }
}

// The rows [from, to) of a block in groups of kRowsPerGroup, the rest as they come, each group's
// sums split after it.
LONGHAND_AVX2_INLINE void AddAllRows(Sums& t, const Limb* x, std::size_t from, std::size_t to,
                                     const std::uint64_t* yk) {
  std::size_t g = from;
  for (; g + kRowsPerGroup <= to; g += kRowsPerGroup) {
    ClearRows(t);
    AddRowGroup(t, x, g, yk);
    SplitRows(t);
  }
  if (g < to) {
    ClearRows(t);
    AddRows(t, x, g, to, yk);
    SplitRows(t);
  }
}

// Stores the block's sums hi 2^32 + lo.
LONGHAND_AVX2_INLINE void StoreSums(const Sums& t, std::uint64_t* hi, std::uint64_t* lo) {
#pragma GCC unroll 4
  for (std::size_t c = 0; c < 4; ++c) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(hi + 4 * c), t.hi[c]);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(lo + 4 * c), t.lo[c]);
  }
}

// r[0..rn) = the sum of (hi[k] 2^32 + lo[k]) kBase^k for k < RoundUp(rn, 16), each word
// plus kTwo52. Each column v = d0 + d1 kBase + d2 kBase^2 with d0, d1 < kBase is cut on its
// own (d2 < 2^17, kMaxRows above), and the digits kBase^k (d0[k] + d1[k - 1] + d2[k - 2]), below 3
// kBase, are carried with carries of at most 2 from one column to the next, assumed to end there: a
// column that a carry brings to kBase (rare for random limbs, common for runs of nines) is
// carried on afterwards.
LONGHAND_AVX2 void Normalize(Limb* r, std::size_t rn, const std::uint64_t* hi,
                             const std::uint64_t* lo) {
  const __m256i base = Set64(kBase);
  const __m256i pick = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
  // The last vector's d1, d2 and carries with their lanes moved up by one, two and one.
  __m256i d1_up = _mm256_setzero_si256(), d2_up = d1_up, carries_up = d1_up;
  __m256i over = _mm256_setzero_si256();  // the largest limb written
  for (std::size_t k0 = 0; k0 < rn; k0 += 16) {
    // Four vectors of columns cut side by side (a long chain of latencies each), then added.
    __m256i d0[4], d1[4], d2[4];
#pragma GCC unroll 4
    for (std::size_t c = 0; c < 4; ++c) {
      CutColumns(Load(hi + k0 + 4 * c), Load(lo + k0 + 4 * c), d0[c], d1[c], d2[c]);
    }
#pragma GCC unroll 4
    for (std::size_t c = 0; c < 4; ++c) {
      const std::size_t k = k0 + 4 * c;
      if (k >= rn) break;
      const __m256i d1_next = _mm256_permute4x64_epi64(d1[c], _MM_SHUFFLE(2, 1, 0, 3));
      const __m256i d2_next = _mm256_permute4x64_epi64(d2[c], _MM_SHUFFLE(1, 0, 3, 2));
      const __m256i u =
          _mm256_add_epi64(_mm256_add_epi64(d0[c], _mm256_blend_epi32(d1_next, d1_up, 0x03)),
                           _mm256_blend_epi32(d2_next, d2_up, 0x0F));
      d1_up = d1_next;
      d2_up = d2_next;
      const __m256i one = _mm256_cmpgt_epi64(u, Set64(kBase - 1));
      const __m256i two = _mm256_cmpgt_epi64(u, Set64(2 * std::uint64_t{kBase} - 1));
      const __m256i w = _mm256_sub_epi64(_mm256_sub_epi64(u, _mm256_and_si256(one, base)),
                                         _mm256_and_si256(two, base));
      const __m256i carry = _mm256_sub_epi64(_mm256_setzero_si256(), _mm256_add_epi64(one, two));
      const __m256i carry_next = _mm256_permute4x64_epi64(carry, _MM_SHUFFLE(2, 1, 0, 3));
      const __m256i x = _mm256_add_epi64(w, _mm256_blend_epi32(carry_next, carries_up, 0x03));
      carries_up = carry_next;
      over = _mm256_max_epu32(over, x);
      const __m128i limbs = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(x, pick));
      if (k + 4 <= rn) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(r + k), limbs);
      } else {
        alignas(16) Limb last[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(last), limbs);
        std::copy(last, last + (rn - k), r + k);
      }
    }
  }
  const __m256i reached = _mm256_cmpgt_epi32(over, _mm256_set1_epi32(kBase - 1));
  if (_mm256_testz_si256(reached, reached) == 0) {
    Limb carry = 0;
    for (std::size_t k = 0; k < rn; ++k) {
      const Limb x = r[k] + carry;
      carry = x >= kBase ? 1 : 0;
      r[k] = x - carry * kBase;
    }
    if (carry != 0) InternalError("schoolbook column overflow");
  }
}

// Widens y[0..yn) to 64-bit words at scratch + kPad with kPad zero words on either side;
// returns the widened operand.
std::uint64_t* Widen(const Limb* y, std::size_t yn, std::uint64_t* scratch) {
  std::fill(scratch, scratch + kPad, std::uint64_t{0});
  std::uint64_t* yw = scratch + kPad;
  std::copy(y, y + yn, yw);
  std::fill(yw + yn, yw + yn + kPad, std::uint64_t{0});
  return yw;
}

// r[0..xn+yn) = x * y for 1 <= xn <= kMaxRows (the rows) and yn >= 1.
LONGHAND_AVX2 void MulBlocks(Limb* r, const Limb* x, std::size_t xn, const Limb* y, std::size_t yn,
                             std::uint64_t* scratch) {
  const std::size_t rn = xn + yn;
  const std::size_t columns = RoundUp(rn, kBlock);
  const std::uint64_t* yw = Widen(y, yn, scratch);
  std::uint64_t* hi = scratch + 2 * kPad + yn;
  std::uint64_t* lo = hi + columns;
  Sums t;
  for (std::size_t k0 = 0; k0 < columns; k0 += kBlock) {
    // The rows with a product in the block: k0 - i < yn and i < k0 + kBlock.
    const std::size_t from = k0 + 1 > yn ? k0 + 1 - yn : 0;
    const std::size_t to = std::min(xn, k0 + kBlock);
    ClearBlock(t);
    AddAllRows(t, x, from, to, yw + k0);
    StoreSums(t, hi + k0, lo + k0);
  }
  Normalize(r, rn, hi, lo);
}

// r[0..2n) = a^2 for 1 <= n <= kMaxRows.
LONGHAND_AVX2 void SqrBlocks(Limb* r, const Limb* a, std::size_t n, std::uint64_t* scratch) {
  const std::size_t rn = 2 * n;
  const std::size_t columns = RoundUp(rn, kBlock);
  const std::uint64_t* aw = Widen(a, n, scratch);
  std::uint64_t* hi = scratch + 2 * kPad + n;
  std::uint64_t* lo = hi + columns;
  const __m256i low = Set64(0xFFFF'FFFF);
  Sums t;
  for (std::size_t k0 = 0; k0 < columns; k0 += kBlock) {
    // The products a[i] a[j] for i < j, j = k - i: the rows from k0 - i < n with 2i < k0 have
    // j > i in every column; the eight rows from k0 / 2 on have the diagonal in the block (a
    // group of their own).
    const std::size_t from = k0 + 1 > n ? k0 + 1 - n : 0;
    const std::size_t below = std::min(n, k0 / 2);
    ClearBlock(t);
    AddAllRows(t, a, from, below, aw + k0);
    ClearRows(t);
    AddDiagonalRows(t, a, n, k0, aw + k0);
    SplitRows(t);
    // Twice the sums, and the squares a[k / 2]^2 in the even columns.
#pragma GCC unroll 4
    for (std::size_t c = 0; c < 4; ++c) {
      const __m128i pair = _mm_loadu_si128(reinterpret_cast<const __m128i*>(aw + (k0 + 4 * c) / 2));
      const __m256i d = _mm256_cvtepu32_epi64(pair);  // a[m], 0, a[m + 1], 0 for m = (k0 + 4c) / 2
      const __m256i sq = _mm256_mul_epu32(d, d);
      const __m256i lo2 = _mm256_add_epi64(t.lo[c], _mm256_sub_epi64(t.lo[c], Set64(kTwo52)));
      const __m256i hi2 = _mm256_add_epi64(t.hi[c], _mm256_sub_epi64(t.hi[c], Set64(kTwo52)));
      t.lo[c] = _mm256_add_epi64(lo2, _mm256_and_si256(sq, low));
      t.hi[c] = _mm256_add_epi64(hi2, _mm256_srli_epi64(sq, 32));
    }
    StoreSums(t, hi + k0, lo + k0);
  }
  Normalize(r, rn, hi, lo);
}
#endif

}  // namespace

void MulSchoolbook(Limb* r, const Limb* a, std::size_t an, const Limb* b, std::size_t bn,
                   std::uint64_t* scratch) {
#if defined(__x86_64__)
  if (VectorTransformsInUse() && std::min(an, bn) <= kMaxRows) {
    // The shorter operand gives the rows: a block then reads at most that many.
    if (an <= bn) return MulBlocks(r, a, an, b, bn, scratch);
    return MulBlocks(r, b, bn, a, an, scratch);
  }
#endif
  MulRows(r, a, an, b, bn, scratch);
}

void SqrSchoolbook(Limb* r, const Limb* a, std::size_t n, std::uint64_t* scratch) {
#if defined(__x86_64__)
  if (VectorTransformsInUse() && n <= kMaxRows) return SqrBlocks(r, a, n, scratch);
#endif
  SqrRows(r, a, n, scratch);
}

}  // namespace magnitude::kernels
