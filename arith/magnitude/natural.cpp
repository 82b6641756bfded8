// The small operations of magnitude.h and the add, subtract and limb-multiply kernels.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "arith/magnitude/kernels.h"
#include "arith/magnitude/magnitude.h"

namespace magnitude {

namespace {
std::atomic<bool> g_keeping{false};
}  // namespace

void KeepFreedMemory() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
  // One heap for every thread: the memory one thread frees (a window's worker, the warm-up's
  // thread) serves the next calculation on any other.
  mallopt(M_ARENA_MAX, 1);
  g_keeping.store(true, std::memory_order_relaxed);
#endif
}

void FaultInKeptMemory(std::size_t bytes) {
  if (!g_keeping.load(std::memory_order_relaxed)) return;
  void* block = std::malloc(bytes);
  if (block == nullptr) return;
  AskForHugePages(block, bytes);
  // A write to every page maps it; the compiler may not drop the writes of a volatile.
  volatile char* const page = static_cast<char*>(block);
  for (std::size_t at = 0; at < bytes; at += 4096) page[at] = 0;
  std::free(block);
}

void AskForHugePages(void* block, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kHuge = std::uintptr_t{1} << 21;
  // Only the whole huge pages inside the block: the C library keeps its header before it.
  const auto begin = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t first = (begin + kHuge - 1) & ~(kHuge - 1);
  const std::uintptr_t last = (begin + bytes) & ~(kHuge - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)block;
  (void)bytes;
#endif
}

bool IsZero(const Natural& n) { return n.empty(); }

int Compare(const Natural& a, const Natural& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return kernels::CompareSame(a.data(), b.data(), a.size());
}

void Increment(Natural& n) {
  for (Limb& limb : n) {
    if (++limb < kBase) return;
    limb = 0;
  }
  n.push_back(1);
}

namespace kernels {

int CompareSame(const Limb* a, const Limb* b, std::size_t n) {
  while (n-- > 0) {
    if (a[n] != b[n]) return a[n] < b[n] ? -1 : 1;
  }
  return 0;
}

Limb Add(Limb* r, const Limb* a, std::size_t an, const Limb* b, std::size_t bn) {
  Limb carry = 0;
  std::size_t i = 0;
  for (; i < bn; ++i) {
    // a + b + carry - kBase lies in [-kBase, kBase): its sign, as a mask, says whether kBase
    // goes back and whether a carry goes on. Without a branch: a carry taken by a comparison
    // compiles to a jump, which random limbs mispredict half the time (three times slower).
    const auto t = static_cast<std::int32_t>(a[i] + b[i] + carry - kBase);
    const auto below = static_cast<Limb>(t >> 31);  // all ones when the sum is below kBase
    carry = below + 1;
    r[i] = static_cast<Limb>(t) + (kBase & below);
  }
  for (; i < an && carry != 0; ++i) {
    const Limb s = a[i] + 1;
    carry = s == kBase ? 1 : 0;
    r[i] = carry != 0 ? 0 : s;
  }
  if (r != a) {
    for (; i < an; ++i) r[i] = a[i];
  }
  return carry;
}

Limb Sub(Limb* r, const Limb* a, std::size_t an, const Limb* b, std::size_t bn) {
  Limb borrow = 0;
  std::size_t i = 0;
  for (; i < bn; ++i) {
    // a - b - borrow lies in [-kBase, kBase); its sign as a mask, without a branch (as in Add).
    const auto t = static_cast<std::int32_t>(a[i] - b[i] - borrow);
    const auto below = static_cast<Limb>(t >> 31);  // all ones when the difference is negative
    borrow = below & 1u;
    r[i] = static_cast<Limb>(t) + (kBase & below);
  }
  for (; i < an && borrow != 0; ++i) {
    borrow = a[i] == 0 ? 1 : 0;
    r[i] = borrow != 0 ? kBase - 1 : a[i] - 1;
  }
  if (r != a) {
    for (; i < an; ++i) r[i] = a[i];
  }
  return borrow;
}

Limb MulLimb(Limb* r, const Limb* a, std::size_t n, Limb m, Limb carry_in) {
  std::uint64_t carry = carry_in;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t t = std::uint64_t{a[i]} * m + carry;
    carry = t / kBase;
    r[i] = static_cast<Limb>(t - carry * kBase);
  }
  return static_cast<Limb>(carry);
}

Natural ZeroLimbs(std::size_t count) {
  Natural n;
  n.reserve(count);
  AskForHugePages(n);
  n.resize(count);
  return n;
}

void InternalError(const char* what) {
  std::fprintf(stderr, "longhand: internal arithmetic error: %s\n", what);
  std::abort();
}

}  // namespace kernels
}  // namespace magnitude
