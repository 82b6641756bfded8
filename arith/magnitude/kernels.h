// The limb kernels behind magnitude.h, on spans (pointer, length) of little-endian base-10^9
// limbs. Unless a comment says otherwise an input span may hold zero limbs at its top, an output
// span must not overlap an input, and the caller provides every output and scratch buffer, sized
// by the *Scratch helpers beside each kernel (the transform and Newton kernels, whose buffers
// depend on their thread count and recursion, allocate their own).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "arith/magnitude/magnitude.h"

namespace magnitude::kernels {

// Length of a[0..n) without its zero limbs at the top.
inline std::size_t Normalized(const Limb* a, std::size_t n) {
  while (n > 0 && a[n - 1] == 0) --n;
  return n;
}

// -1, 0 or 1 as a[0..n) is below, equal to or above b[0..n).
int CompareSame(const Limb* a, const Limb* b, std::size_t n);

// r[0..an) = a + b for an >= bn; returns the carry out (0 or 1). r may be a.
Limb Add(Limb* r, const Limb* a, std::size_t an, const Limb* b, std::size_t bn);
// a[0..an) += b[0..bn) for an >= bn; returns the carry out.
inline Limb AddInPlace(Limb* a, std::size_t an, const Limb* b, std::size_t bn) {
  return Add(a, a, an, b, bn);
}
// r[0..an) = a - b for an >= bn; returns the borrow out (0 or 1, 1 when b > a). r may be a.
Limb Sub(Limb* r, const Limb* a, std::size_t an, const Limb* b, std::size_t bn);
inline Limb SubInPlace(Limb* a, std::size_t an, const Limb* b, std::size_t bn) {
  return Sub(a, a, an, b, bn);
}
// r[0..n) = a * m + carry_in for m < kBase; returns the limb carried out. r may be a.
Limb MulLimb(Limb* r, const Limb* a, std::size_t n, Limb m, Limb carry_in = 0);

// ---- Multiplication: r[0..an+bn) = a * b, r not overlapping a or b. ----
// a == b with an == bn (the same span) is a square, which some rungs compute faster.

// Schoolbook, products of limbs summed in 64-bit columns. Any an, bn >= 1.
// Scratch: MulSchoolbookScratch(an, bn) words of 64 bits.
constexpr std::size_t MulSchoolbookScratch(std::size_t an, std::size_t bn) {
  return (an > bn ? an : bn) + 2 * (an + bn) + 64;
}
void MulSchoolbook(Limb* r, const Limb* a, std::size_t an, const Limb* b, std::size_t bn,
                   std::uint64_t* scratch);
// r[0..2n) = a^2, the products a[i] * a[j] for i != j formed once.
// Scratch: SqrSchoolbookScratch(n) words of 64 bits.
constexpr std::size_t SqrSchoolbookScratch(std::size_t n) { return MulSchoolbookScratch(n, n); }
void SqrSchoolbook(Limb* r, const Limb* a, std::size_t n, std::uint64_t* scratch);

// Karatsuba, one level: three products of half size, each through MulRec. Needs
// an >= bn > (an + 1) / 2. Scratch: KaratsubaScratch(an, bn) limbs.
std::size_t KaratsubaScratch(std::size_t an, std::size_t bn);
void MulKaratsuba(Limb* r, const Limb* a, std::size_t an, const Limb* b, std::size_t bn,
                  Limb* scratch);

// Number-theoretic transform over three primes with a Chinese-remainder step; exact for
// 1 <= an, bn <= kNttMaxOperand with an + bn <= kNttMaxLimbs, in either order. Allocates its
// own buffers; may use several threads (see Threads()). Checks the current Work (work.h)
// between passes: a cancelled calculation throws Cancelled from here, its buffers freed.
inline constexpr std::size_t kNttMaxOperand = std::size_t{1} << 24;
inline constexpr std::size_t kNttMaxLimbs = std::size_t{3} << 23;
void MulNtt(Limb* r, const Limb* a, std::size_t an, const Limb* b, std::size_t bn);
// r[0..n) = a * b modulo kBase^n - 1, for n a power of two from 2 up to kNttMaxOperand and
// 1 <= an, bn <= n: one cyclic transform of n points. kBase^n - 1 itself may stand for 0.
void MulNttWrapped(Limb* r, std::size_t n, const Limb* a, std::size_t an, const Limb* b,
                   std::size_t bn);
// Relative costs (one unit is about one butterfly) of MulNtt on an x bn limbs and of
// MulNttWrapped with n points, for choosing between them.
double NttCost(std::size_t an, std::size_t bn);
double NttWrappedCost(std::size_t n);
// Whether the transforms and the schoolbook rows use the processor's vector instructions
// (AVX2) where it has them; true by default unless the environment variable LONGHAND_VECTOR
// is 0. Off gives the portable loops, so tests can hold one against the other.
void UseVectorTransforms(bool on);
bool VectorTransformsInUse();

// The transform in double precision (mul_fft.cpp): two limbs a point, three primes below
// 2^50, lengths 2^k and 3 2^k points; needs AVX2 and FMA, and stands in for MulNtt wherever
// FftInUse() (the processor has them and VectorTransformsInUse()). Allocates its own buffers,
// checks the current Work between passes.
bool FftInUse();
// Whether MulFft takes an x bn limbs (up to about 1.8 10^9 digits in all).
bool FftTakes(std::size_t an, std::size_t bn);
void MulFft(Limb* r, const Limb* a, std::size_t an, const Limb* b, std::size_t bn);
// r[0..n) = a * b modulo kBase^n - 1 for an, bn <= n and n a length FftWrappedLength accepts
// (n / 2 is 2^k or 3 2^k points, at least 64); FftWrappedAtLeast gives the shortest one from
// `need` up.
bool FftWrappedLength(std::size_t n);
std::size_t FftWrappedAtLeast(std::size_t need);
void MulFftWrapped(Limb* r, std::size_t n, const Limb* a, std::size_t an, const Limb* b,
                   std::size_t bn);
// Costs in microseconds on the machine of cutoffs.h, on the scale of NttCost.
double FftCost(std::size_t an, std::size_t bn);
double FftWrappedCost(std::size_t n);
// The costs of a KeptOperand of wrapped length n on this transform: making it (b's forward
// transform), and each product with it.
double FftKeepCost(std::size_t n);
double FftKeptCost(std::size_t n);
// The cost of KeptOperand::Product at length n with a of an limbs, b of bn (infinite where it
// does not fit): the kept product, and the top columns' apart for a product longer than n.
double FftKeptProductCost(std::size_t n, std::size_t an, std::size_t bn);

// An operand b[0..bn) kept for several products with it at one wrapped length n (a length
// IsWrappedLength takes, 1 <= bn <= n). On the double-precision transform its points are
// transformed once, for the three primes (12 n bytes), so that each product runs a's forward
// transform and the inverse only: two transforms a prime instead of three. On the integer
// transform it keeps b's limbs and each product is a whole one. Making it and each product
// may use several threads and check the current Work as the transforms do (a cancelled
// product leaves the operand as it was); the products only read it, so callers on several
// threads may share one.
class KeptOperand {
 public:
  KeptOperand(std::size_t n, const Limb* b, std::size_t bn);
  ~KeptOperand();
  KeptOperand(KeptOperand&&) noexcept;
  KeptOperand& operator=(KeptOperand&&) noexcept;

  std::size_t length() const { return n_; }
  std::size_t operand_length() const { return bn_; }
  // Whether the whole product with a of an limbs can be formed at this length: it fits without
  // wrapping, or (on the double-precision transform) neither operand is longer than the length
  // and the columns past it are at most half of it: those come from a short product of the
  // operands' tops, as MulFft forms them.
  bool Fits(std::size_t an) const;
  // r[0..an+bn) = a * b, for Fits(an).
  void Product(Limb* r, const Limb* a, std::size_t an) const;
  // r[0..n) = a * b modulo kBase^n - 1, for 1 <= an <= n, as MulWrapped gives it.
  void WrappedProduct(Limb* r, const Limb* a, std::size_t an) const;

 private:
  struct Points;
  std::size_t n_ = 0;
  std::size_t bn_ = 0;
  std::unique_ptr<Points> points_;  // b's transformed points, or null: limbs_ serve
  std::vector<Limb> limbs_;
};

// The transform in use, whichever it is: the double-precision one where FftInUse(), else the
// integer one. The cost of a whole product on it (microseconds on the machine of cutoffs.h,
// for comparisons); the lengths n its wrapped products take, the shortest from `need` up and
// the longest up to `limit` (0 when there is none), and their costs.
double TransformCost(std::size_t an, std::size_t bn);
bool IsWrappedLength(std::size_t n);
std::size_t WrappedLengthAtLeast(std::size_t need);
std::size_t WrappedLengthAtMost(std::size_t limit);
double WrappedCost(std::size_t n);
// The length n at which a * b modulo kBase^n - 1, with n >= need, is worth computing by
// MulWrapped instead of the whole product; 0 when the whole product is as cheap.
std::size_t WrappedLength(std::size_t need, std::size_t an, std::size_t bn);
// The shortest wrapped length n at which a KeptOperand of bn limbs takes whole products with
// an limbs (KeptOperand::Fits), or 0 when there is none.
std::size_t ProductLength(std::size_t an, std::size_t bn);
// The length at which b (bn limbs) kept for `uses` whole products with operands of up to an
// limbs costs less than as many products by MulAny, or 0 when it does not (always 0 on the
// integer transform, where keeping saves nothing).
std::size_t KeptLength(std::size_t uses, std::size_t an, std::size_t bn);
// r[0..n) = a * b modulo kBase^n - 1 for IsWrappedLength(n): by the transform in use.
void MulWrapped(Limb* r, std::size_t n, const Limb* a, std::size_t an, const Limb* b,
                std::size_t bn);

// The ladder: picks schoolbook, Karatsuba or the transform by size, and cuts a much longer
// operand into pieces. Any an, bn >= 1, in either order. Scratch: MulRecScratch(an, bn) limbs.
std::size_t MulRecScratch(std::size_t an, std::size_t bn);
void MulRec(Limb* r, const Limb* a, std::size_t an, const Limb* b, std::size_t bn, Limb* scratch);

// MulRec with scratch of its own.
void MulAny(Limb* r, const Limb* a, std::size_t an, const Limb* b, std::size_t bn);

// How many threads the transform may use: the processors this process may run on
// (sched_getaffinity), or fewer when the environment variable LONGHAND_THREADS or SetThreads()
// asks for fewer (1 forces one thread).
unsigned Threads();
// 0 restores the default.
void SetThreads(unsigned n);

// ---- Division ----

// q[0..n) = (carry_in * kBase^n + a) / d and returns the remainder, for 0 < d < kBase and
// carry_in < d. q may be a.
Limb DivShort(Limb* q, const Limb* a, std::size_t n, Limb d, Limb carry_in = 0);
// The same for a of n zero limbs, which need not exist: q[0..n) = carry_in * kBase^n / d.
Limb DivShortZeros(Limb* q, std::size_t n, Limb d, Limb carry_in);

// Knuth's algorithm D (TAOCP vol. 2, 4.3.1): q[0..an-bn+1) = a / b and r[0..bn) = a mod b, for
// bn >= 2, b[bn-1] != 0 and an >= bn. q and r must not overlap each other or a, b.
// Scratch: DivKnuthScratch(an, bn) limbs.
std::size_t DivKnuthScratch(std::size_t an, std::size_t bn);
void DivKnuth(Limb* q, Limb* r, const Limb* a, std::size_t an, const Limb* b, std::size_t bn,
              Limb* scratch);

// Newton's method: for d[0..n) with d[n-1] >= kBase / 2, x[0..n+1) with
// |x - kBase^(2n) / d| < 2. Allocates its own buffers.
void Reciprocal(Limb* x, const Limb* d, std::size_t n);

// q[0..an-bn+1) = a / b and r[0..bn) = a mod b by a Newton reciprocal of b, for bn >= 2,
// b[bn-1] != 0 and an >= bn. Outputs must not overlap the inputs. Allocates its own buffers.
void DivNewton(Limb* q, Limb* r, const Limb* a, std::size_t an, const Limb* b, std::size_t bn);
// q[0..an-bn+1) within 3 of a / b, for the same operands, without forming the remainder: the
// last quotient block is left as its product with the reciprocal gives it. Returns false (q
// then holds nothing of use) when that estimate does not fit an-bn+1 limbs.
bool DivNewtonEstimate(Limb* q, const Limb* a, std::size_t an, const Limb* b, std::size_t bn);
// The number of quotient blocks DivNewton (with `remainder`) or DivNewtonEstimate reads a
// quotient of `pos` limbs off in, by a divisor of bn limbs (for tests and benchmarks).
std::size_t DivNewtonBlocks(std::size_t pos, std::size_t bn, bool remainder);
// Makes such an estimate q[0..an-bn+1), at most 3 from a / b either way, the exact quotient and
// sets r[0..bn) = a mod b: one product of the remainder's length and a bounded correction.
void DivNewtonCorrect(Limb* q, Limb* r, const Limb* a, std::size_t an, const Limb* b,
                      std::size_t bn);

// diff[0..need) = |u - x y|, returning whether x y > u, for need >= 1 and |u - x y| known to be
// below kBase^(need-1) (div_residual.cpp). With wrap 0 the whole product is formed. Otherwise
// wrap is a length MulNttWrapped takes, need <= 2 wrap, and x y is formed only modulo
// (kBase^wrap - 1) kBase^low, low = need - wrap when that is positive (else 0): one cyclic
// product of wrap points (operands longer than wrap folded onto it) and a product of the lowest
// low limbs. Checks the current Work between passes. Allocates its own buffers.
//
// y_kept, unless null, is y as KeepResidualOperand(wrap, y, yn) kept it, for several residuals
// with the same y and wrap: the cyclic product then runs against it.
bool ProductResidual(Limb* diff, std::size_t need, const Limb* u, std::size_t un, const Limb* x,
                     std::size_t xn, const Limb* y, std::size_t yn, std::size_t wrap,
                     const KeptOperand* y_kept = nullptr);
// y[0..yn) folded to wrap limbs (where longer) and kept at wrap, a length MulWrapped takes, for
// ProductResidual; null when the folded y is 0 (ProductResidual then needs none).
std::unique_ptr<KeptOperand> KeepResidualOperand(std::size_t wrap, const Limb* y, std::size_t yn);
// The cheapest wrap for ProductResidual with these lengths (0: the whole product), and the cost
// of ProductResidual with it, in NttCost's units.
std::size_t ResidualWrap(std::size_t need, std::size_t xn, std::size_t yn);
double ResidualCost(std::size_t need, std::size_t xn, std::size_t yn);
// The cost of ProductResidual at the wrap w (infinite where it does not take it), its cyclic
// product against y kept (on the double-precision transform) or not.
double ResidualCostAt(std::size_t need, std::size_t xn, std::size_t yn, std::size_t w, bool kept);

// The division ladder: short division, algorithm D or Newton by the divisor's length. Same
// contract as DivNewton but for any bn >= 1.
void DivRec(Limb* q, Limb* r, const Limb* a, std::size_t an, const Limb* b, std::size_t bn);

// Long vectors of limbs ask the system for huge pages before their memory is first written
// (magnitude.h), so that it faults in 2 MB at a time instead of 4 KB (a 10^8-digit number's
// 44 MB: 22 faults instead of about 11,000, each of which clears its page). AskForHugePages(n)
// covers n's whole capacity (call it after reserve); ZeroLimbs(count) is a vector of count zero
// limbs made that way.
inline void AskForHugePages(Natural& n) {
  magnitude::AskForHugePages(n.data(), n.capacity() * sizeof(Limb));
}
Natural ZeroLimbs(std::size_t count);

// ---- Long temporaries (long_blocks.cpp) ----
// The transform's buffers and a division's working limbs, from kLongBlockBytes: blocks on huge
// pages where the system offers them, 64-byte aligned, kept when given back for the next one
// long enough, so that the many long temporaries of one calculation (a division's Newton steps
// and quotient blocks, the live window's recalculations) do not each fault in and clear fresh
// memory (a fifth of a 10^8-digit division's time). Kept blocks beyond a few tens of MiB are
// lent to the system, which takes their pages back when it needs them.
inline constexpr std::size_t kLongBlockBytes = std::size_t{4} << 20;
// A block of at least `bytes` (rounded up to whole huge pages), uninitialised. Throws
// std::bad_alloc, after letting the kept blocks go, when there is no memory for it.
void* TakeLongBlock(std::size_t bytes);
// Gives back a block TakeLongBlock took for `bytes`; null does nothing.
void GiveLongBlock(void* p, std::size_t bytes) noexcept;
// Frees every kept block.
void ReleaseLongBlocks() noexcept;

// std::allocator, but for kLongBlockBytes and more a long block.
template <class T>
struct LongAllocator {
  using value_type = T;
  LongAllocator() = default;
  template <class U>
  explicit LongAllocator(const LongAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n * sizeof(T) < kLongBlockBytes) return std::allocator<T>().allocate(n);
    return static_cast<T*>(TakeLongBlock(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (n * sizeof(T) < kLongBlockBytes) return std::allocator<T>().deallocate(p, n);
    GiveLongBlock(p, n * sizeof(T));
  }
  friend bool operator==(const LongAllocator&, const LongAllocator&) { return true; }
};
// Limbs for a calculation's own use, zeroed as a vector zeroes them.
using LongLimbs = std::vector<Limb, LongAllocator<Limb>>;

// Stops the program with a message: a kernel found its own result wrong. Never returns.
[[noreturn]] void InternalError(const char* what);

}  // namespace magnitude::kernels
