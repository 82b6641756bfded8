// The sizes at which Multiply and DivMod switch from one algorithm to the next. Every cut-off is
// counted in limbs (base 10^9 words) of the shorter operand unless its comment says otherwise.
// Values were measured with bench/kernels.cpp (kernel_bench, Release build, LONGHAND_THREADS=1
// except for kNttThreads) on the development machine: 15 x86-64 cores at 2.2 GHz with AVX2,
// 512 KiB L2 per core, 16 MiB L3, g++ 12. A build with LONGHAND_TEST_CUTOFFS lowers them
// so that every rung runs on small operands in the tests.
#pragma once

#include <cstddef>

namespace magnitude::cutoffs {

#if defined(LONGHAND_TEST_CUTOFFS)

inline constexpr std::size_t kKaratsubaMul = 4;
inline constexpr std::size_t kKaratsubaSqr = 6;
inline constexpr std::size_t kKaratsubaMulPortable = 4;
inline constexpr std::size_t kKaratsubaSqrPortable = 6;
inline constexpr std::size_t kNttMul = 24;
inline constexpr std::size_t kNttSqr = 28;
inline constexpr std::size_t kNttThreads = 64;
inline constexpr std::size_t kNttBlock = 32;
inline constexpr std::size_t kNttTableRoots = 512;
inline constexpr std::size_t kFftLeaf = 16;
inline constexpr std::size_t kFftThreads = 64;
inline constexpr std::size_t kFftSweep16 = 64;
inline constexpr std::size_t kFftSideBySide = 256;
inline constexpr std::size_t kFftStream = 1024;
inline constexpr std::size_t kFftNarrow = 6;
inline constexpr std::size_t kLongKeepBytes = std::size_t{8} << 20;
inline constexpr std::size_t kLongLendBytes = std::size_t{16} << 20;
inline constexpr std::size_t kNewtonDiv = 6;
inline constexpr std::size_t kNewtonReciprocalBase = 5;
inline constexpr std::size_t kResidualLowShare = 1;
inline constexpr std::size_t kShortDivChains = 8;
inline constexpr std::size_t kShortDivStretch = 3;
inline constexpr std::size_t kDigitsCheckLimbs = 4;
inline constexpr std::size_t kTextCheckDigits = 128;
inline constexpr std::size_t kCarryFollowDigits = 70;

#else

// Schoolbook below, Karatsuba from here (shorter operand, limbs), with the schoolbook's AVX2
// column blocks. One Karatsuba level over schoolbook halves (measured with this cut-off raised
// to 256, before the blocks took their rows sixteen at a time, which made the schoolbook about
// a tenth faster) is 1.07 times the schoolbook at 328 limbs (9.6 against 9.0 us) and first
// breaks even at about 416: the schoolbook takes every product below the transform
// (BM_MulSchoolbook / BM_MulKaratsuba).
inline constexpr std::size_t kKaratsubaMul = 420;
// The same for squares (a == b): one Karatsuba level is still 1.04 times the schoolbook square
// at 680 limbs (20.6 against 19.8 us), so the schoolbook takes every square below kNttSqr
// (BM_SqrSchoolbook / BM_SqrKaratsuba).
inline constexpr std::size_t kKaratsubaSqr = 680;
// The same without AVX2 (the portable rows of 64-bit sums, carried every 18 rows): one
// Karatsuba level beats them from about 100 limbs (0.95 of the time at 108, 0.86 at 152;
// LONGHAND_VECTOR=0). The square's value is the one measured before the column blocks.
inline constexpr std::size_t kKaratsubaMulPortable = 96;
inline constexpr std::size_t kKaratsubaSqrPortable = 176;
// The schoolbook (or Karatsuba) below, the transform from here (shorter operand, limbs). With
// the schoolbook's column blocks taking their rows sixteen at a time, n x n limbs cost 11.9 us
// at 398 limbs by the schoolbook against 14.9 by the transform, 12.6 against 14.7 at 410, and
// 13.3 against 12.8 at 423 (BM_MulSweep, one thread, the least of three interleaved runs of
// builds with the schoolbook or the transform for every size from 333 to 520 limbs; the
// transform's plan from 420 limbs is the full 512 points): no step from one to the other at
// 420. Without AVX2 (LONGHAND_VECTOR=0), Karatsuba against the integer transform: 27.8 against
// 47.8 us at 332 limbs, 37.0 against 56.1 at 397.
inline constexpr std::size_t kNttMul = 420;
// The same for squares (one forward transform per prime instead of two): the square transform
// wins at 400-512 limbs, loses at 513-660 and wins for good from 680 (BM_SqrKaratsuba /
// BM_SqrNtt).
inline constexpr std::size_t kNttSqr = 680;
// Transforms of at least this many points run on several threads (one per prime, from a pool
// started on first use; waking it costs about 7 us). Measured with 15 cores under a load
// average near 20 from other work: 8192 points break even, 16384 save a tenth, 32768 a third
// (BM_MulNttThreads, 1 against 8 threads).
inline constexpr std::size_t kNttThreads = std::size_t{1} << 14;
// Transform points per block (a power of two, 32 to 2^16): stages with butterflies closer than
// this run block by block, all of a block's inner stages, its pointwise product and its inverse
// inner stages at once while the block (of both operands) stays in the core's cache; farther
// stages sweep the whole array. 4096 points (two 16 KiB blocks) beat 2048 and 16384 at 2^20 to
// 2^22 points (BM_MulNtt).
inline constexpr std::size_t kNttBlock = std::size_t{1} << 12;
// Transform points up to which the roots of every stage come from tables kept for the process
// (a power of two, at least kNttBlock and 512; 24 bytes per point for the three primes);
// stages of longer transforms make their roots per chunk of 256 on the fly, which costs one
// product per eight butterflies of those stages.
inline constexpr std::size_t kNttTableRoots = std::size_t{1} << 16;
// Points of the double-precision transform's leaf blocks (a power of two, 16 to 4096), which
// take all their levels, the pointwise product and their inverse levels at once in the core's
// cache: 8 bytes a point and operand.
inline constexpr std::size_t kFftLeaf = std::size_t{1} << 11;
// Transforms of at least this many points run on several threads (the pool of threads.cpp).
inline constexpr std::size_t kFftThreads = std::size_t{1} << 13;
// Blocks of at least this many points (and sixteen leaves) take four levels per sweep instead
// of two: below it the block sits in the cache anyway.
inline constexpr std::size_t kFftSweep16 = std::size_t{1} << 16;
// Transforms of up to this many points run the three primes side by side on the threads (two
// more arrays of points: 16 bytes a point); longer ones take the primes one after another,
// each on all threads, which saves a third of the memory and costs little once a prime's
// blocks are enough for the threads (10^8-digit products: 4.5 times one thread on 6 threads
// either way; 10^7: 4.1 against 3.4).
inline constexpr std::size_t kFftSideBySide = std::size_t{1} << 21;
// Transforms of at least this many points write their first pass's output past the caches
// (8 bytes a point and operand: 2^19 points are 8 MB for both operands, the last-level cache of
// the machine of this file).
inline constexpr std::size_t kFftStream = std::size_t{1} << 19;
// The shorter operand from which a product with a much longer one (at least four times) goes
// to the transform in pieces instead of schoolbook or Karatsuba pieces: with the short operand
// transformed once for every piece and the schoolbook's AVX2 column blocks (rows sixteen at a
// time), 10^7 digits times 1,000 digits (112 limbs) take 11.4 ms in schoolbook pieces and 13.1
// ms in transform pieces, 1,120 digits (125 limbs) 12.6 against 12.9, 1,180 and 1,240 digits
// (132 and 138 limbs) 13.4 and 13.5 against 13.3 and 13.2, 1,300 digits (145 limbs) 14.3
// against 12.8 (LONGHAND_SHAPE_SWEEP="10000000,880,1500,60" BM_MulShapeSweep, one thread, the
// least of three interleaved runs of builds with either for every size; the transform pieces
// cost about the same from 64 to 320 limbs). Before the column blocks the schoolbook pieces
// lost from 72 limbs.
inline constexpr std::size_t kFftNarrow = 134;
// Long blocks (the transform's buffers, a division's working limbs) kept between uses as the
// process's own, in all (10^7-digit products need 36 MiB); beyond it they are lent to the
// system.
inline constexpr std::size_t kLongKeepBytes = std::size_t{64} << 20;
// The longest block kept lent: 10^8-digit products need 384 MiB, 10^9-digit ones 3.3 GiB (with
// a shorter limit, repeated products just above it would each clear their fresh memory again,
// a quarter of their time).
inline constexpr std::size_t kLongLendBytes = std::size_t{4} << 30;
// Algorithm D below, Newton's reciprocal from here (divisor, limbs): Newton over the vectorised
// multiplications wins from about 80 limbs of divisor for a 2n / n division
// (BM_DivKnuth / BM_DivModLimbs).
inline constexpr std::size_t kNewtonDiv = 80;
// Reciprocals of at most this many limbs are computed exactly by algorithm D; longer ones by
// a Newton step from a reciprocal of about half the length. 40 beat 20 and 80 at divisors of
// 80-450 limbs (BM_DivModLimbs).
inline constexpr std::size_t kNewtonReciprocalBase = 40;
// A division's residual u - x y (div_residual.cpp) on several threads splits off its lowest
// limbs (a cyclic product of w points, the power of two below the limbs that matter, and a
// product of the rest) only when the rest is at most w / kResidualLowShare; on one thread
// whenever the costs say so. The threads speed the transforms up several times but not the
// folds and the low limbs' bookkeeping: at 10^8 digits (the rest a third of w) the split took
// 0.75 of a product against 0.63 for the whole product on 15 threads, and saved 0.07 of one on
// one thread (the residual alone, timed beside MulAny).
inline constexpr std::size_t kResidualLowShare = 4;
// Dividends of at least this many limbs are divided by one limb in segments side by side
// (dividend, limbs): the extra pass pays for itself from 56-64 limbs, and 10^6 limbs take 0.6
// of the time of the one chain (both loops timed at 16-256 limbs; BM_DivModOneLimb).
inline constexpr std::size_t kShortDivChains = 64;
// The passes of a long short division run in stretches of this many steps per segment (six
// limbs each), with a check for a cancelled calculation between them: about 2 ms of work.
inline constexpr std::size_t kShortDivStretch = std::size_t{1} << 15;
// The conversions between digits and limbs check for a cancelled calculation every this many
// limbs (about 0.6 million digits, well under a millisecond).
inline constexpr std::size_t kDigitsCheckLimbs = std::size_t{1} << 16;
// The digit loops of the sum and the difference check every this many digits (well under a
// millisecond); a power of two of whole 64-digit blocks.
inline constexpr std::size_t kTextCheckDigits = std::size_t{1} << 18;
// A sum's run of columns that pass a carry on is followed this far to learn whether the
// result keeps its first digit; a longer run is written as if it did not, and the normal form
// moves the digits once (cheaper than a second pass over a long run).
inline constexpr std::size_t kCarryFollowDigits = 256;

#endif

}  // namespace magnitude::cutoffs
