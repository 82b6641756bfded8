// The sizes at which Multiply and DivMod switch from one algorithm to the next. Every cut-off is
// counted in limbs (base 10^9 words) of the shorter operand unless its comment says otherwise.
// Values were measured with bench/kernels.cpp (kernel_bench) on the development machine, a
// 15-core x86-64 with g++ 12 -O2, single thread. A build with LONGHAND_TEST_CUTOFFS lowers them
// so that every rung runs on small operands in the tests.
#pragma once

#include <cstddef>

namespace magnitude::cutoffs {

#if defined(LONGHAND_TEST_CUTOFFS)

inline constexpr std::size_t kKaratsubaMul = 4;
inline constexpr std::size_t kKaratsubaSqr = 4;
inline constexpr std::size_t kNttMul = 24;
inline constexpr std::size_t kNttSqr = 24;
inline constexpr std::size_t kNttThreads = 64;
inline constexpr std::size_t kNewtonDiv = 6;
inline constexpr std::size_t kNewtonReciprocalBase = 5;

#else

// Schoolbook below, Karatsuba from here (shorter operand, limbs).
inline constexpr std::size_t kKaratsubaMul = 40;
// The same for squaring (a == b).
inline constexpr std::size_t kKaratsubaSqr = 40;
// Karatsuba below, number-theoretic transform from here (shorter operand, limbs).
inline constexpr std::size_t kNttMul = 1500;
inline constexpr std::size_t kNttSqr = 1500;
// Transforms of at least this many points run on several threads.
inline constexpr std::size_t kNttThreads = 1 << 16;
// Algorithm D below, Newton reciprocal from here (divisor, limbs).
inline constexpr std::size_t kNewtonDiv = 400;
// Reciprocals of at most this many limbs are computed exactly by algorithm D; longer ones by
// Newton steps from a reciprocal of half the length.
inline constexpr std::size_t kNewtonReciprocalBase = 200;

#endif

}  // namespace magnitude::cutoffs
