// Schoolbook multiplication and squaring with 64-bit column sums. The row of products is the
// whole cost: with AVX2 (chosen at run time, like the transform's; UseVectorTransforms) four
// 32 x 32 -> 64-bit products and sums at a time, else the portable loop.
#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "arith/magnitude/kernels.h"

namespace magnitude::kernels {
namespace {

// t[0..n) += ai * b[0..n).
void AddRowPortable(std::uint64_t* t, std::uint64_t ai, const Limb* b, std::size_t n) {
  for (std::size_t j = 0; j < n; ++j) t[j] += ai * b[j];
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void AddRowAvx2(std::uint64_t* t, std::uint64_t ai, const Limb* b,
                                                std::size_t n) {
  const __m256i va = _mm256_set1_epi64x(static_cast<long long>(ai));
  std::size_t j = 0;
  for (; j + 8 <= n; j += 8) {
    const __m256i b0 =
        _mm256_cvtepu32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + j)));
    const __m256i b1 =
        _mm256_cvtepu32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + j + 4)));
    __m256i* t0 = reinterpret_cast<__m256i*>(t + j);
    __m256i* t1 = reinterpret_cast<__m256i*>(t + j + 4);
    _mm256_storeu_si256(t0, _mm256_add_epi64(_mm256_loadu_si256(t0), _mm256_mul_epu32(va, b0)));
    _mm256_storeu_si256(t1, _mm256_add_epi64(_mm256_loadu_si256(t1), _mm256_mul_epu32(va, b1)));
  }
  for (; j < n; ++j) t[j] += ai * b[j];
}
#endif

void AddRow(bool vector, std::uint64_t* t, std::uint64_t ai, const Limb* b, std::size_t n) {
#if defined(__x86_64__)
  if (vector) return AddRowAvx2(t, ai, b, n);
#else
  (void)vector;
#endif
  AddRowPortable(t, ai, b, n);
}

// Rows of products added to a column before it is carried: each product is at most
// (kBase - 1)^2 and a carried column below kBase, so 18 rows stay below 2^64:
// 18 * (10^9 - 1)^2 + 10^9 < 1.8 * 10^19 < 1.84 * 10^19.
constexpr std::size_t kRowsPerCarry = 18;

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

}  // namespace

std::size_t MulSchoolbookScratch(std::size_t an, std::size_t bn) { return an + bn; }

void MulSchoolbook(Limb* r, const Limb* a, std::size_t an, const Limb* b, std::size_t bn,
                   std::uint64_t* scratch) {
  const std::size_t rn = an + bn;
  std::uint64_t* t = scratch;
  std::fill(t, t + rn, std::uint64_t{0});
  const bool vector = VectorTransformsInUse();
  for (std::size_t i0 = 0; i0 < an; i0 += kRowsPerCarry) {
    const std::size_t i1 = std::min(an, i0 + kRowsPerCarry);
    for (std::size_t i = i0; i < i1; ++i) AddRow(vector, t + i, a[i], b, bn);
    CarryColumns(t, i0, i1 + bn, rn);
  }
  for (std::size_t k = 0; k < rn; ++k) r[k] = static_cast<Limb>(t[k]);
}

void SqrSchoolbook(Limb* r, const Limb* a, std::size_t n, std::uint64_t* scratch) {
  const std::size_t rn = 2 * n;
  std::uint64_t* t = scratch;
  std::fill(t, t + rn, std::uint64_t{0});
  const bool vector = VectorTransformsInUse();
  // t = the sum of a[i] * a[j] * kBase^(i+j) over i < j.
  for (std::size_t i0 = 0; i0 < n; i0 += kRowsPerCarry) {
    const std::size_t i1 = std::min(n, i0 + kRowsPerCarry);
    for (std::size_t i = i0; i < i1; ++i) AddRow(vector, t + 2 * i + 1, a[i], a + i + 1, n - i - 1);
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

}  // namespace magnitude::kernels
