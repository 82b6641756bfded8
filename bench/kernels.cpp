// The limb kernels: conversions, Multiply and DivMod from 10^3 to 10^7 digits, each rung on its
// own densely around its cut-offs (cutoffs.h), and GMP at 10^6 digits for comparison when the
// build defines LONGHAND_BENCH_GMP and links libgmp.
//
// LONGHAND_THREADS=1 in the environment gives single-thread figures.
#include "arith/magnitude/kernels.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "arith/magnitude/cutoffs.h"
#include "arith/magnitude/magnitude.h"
#include "arith/magnitude/work.h"

#if defined(LONGHAND_BENCH_GMP)
#include <gmp.h>
#endif

namespace {

using magnitude::Limb;
using magnitude::Natural;
namespace kernels = magnitude::kernels;

std::u16string RandomDigits(std::size_t n, std::uint64_t seed) {
  std::mt19937_64 gen(seed);
  std::u16string s(n, u'0');
  for (char16_t& c : s) c = static_cast<char16_t>(u'0' + gen() % 10);
  s[0] = u'7';
  return s;
}

Natural RandomLimbs(std::size_t n, std::uint64_t seed) {
  std::mt19937_64 gen(seed);
  Natural x;
  x.reserve(n);
  for (std::size_t i = 0; i + 1 < n; ++i) x.push_back(static_cast<Limb>(gen() % magnitude::kBase));
  x.push_back(static_cast<Limb>(1 + gen() % (magnitude::kBase - 1)));
  return x;
}

std::size_t Digits(const benchmark::State& state) {
  return static_cast<std::size_t>(state.range(0));
}
std::size_t Limbs(const benchmark::State& state, std::size_t k = 0) {
  return static_cast<std::size_t>(state.range(k));
}

void DecadeArgs(benchmark::internal::Benchmark* b) {
  for (std::int64_t n = 1000; n <= 10'000'000; n *= 10) b->Arg(n);
  b->Unit(benchmark::kMillisecond);
}

// ---- Whole operations, by decimal digits ----

void BM_FromDigits(benchmark::State& state) {
  const std::u16string s = RandomDigits(Digits(state), 1);
  for (auto _ : state) benchmark::DoNotOptimize(magnitude::FromDigits(s));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(s.size()));
}
BENCHMARK(BM_FromDigits)->Apply(DecadeArgs);

void BM_ToDigits(benchmark::State& state) {
  const Natural n = magnitude::FromDigits(RandomDigits(Digits(state), 2));
  for (auto _ : state) benchmark::DoNotOptimize(magnitude::ToDigits(n));
}
BENCHMARK(BM_ToDigits)->Apply(DecadeArgs);

// n digits times n digits.
void BM_Multiply(benchmark::State& state) {
  const Natural a = magnitude::FromDigits(RandomDigits(Digits(state), 3));
  const Natural b = magnitude::FromDigits(RandomDigits(Digits(state), 4));
  for (auto _ : state) benchmark::DoNotOptimize(magnitude::Multiply(a, b));
}
BENCHMARK(BM_Multiply)->Apply(DecadeArgs)->Arg(100'000'000);

// Shapes: range(0) digits times range(1) digits, the same operands GMP's shape benchmark uses.
void BM_MulShape(benchmark::State& state) {
  const Natural a = magnitude::FromDigits(RandomDigits(Digits(state), 5));
  const Natural b =
      magnitude::FromDigits(RandomDigits(static_cast<std::size_t>(state.range(1)), 6));
  for (auto _ : state) benchmark::DoNotOptimize(magnitude::Multiply(a, b));
}
void ShapeArgs(benchmark::internal::Benchmark* b) {
  for (const auto& [n, m] :
       std::vector<std::pair<std::int64_t, std::int64_t>>{{1'000'000, 1'000'000},
                                                          {10'000'000, 1'000},
                                                          {10'000'000, 100'000},
                                                          {10'000'000, 10'000'000},
                                                          {100'000'000, 1'000'000},
                                                          {100'000'000, 100'000'000}}) {
    b->Args({n, m});
  }
  b->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_MulShape)->Apply(ShapeArgs);

// The product's cost against its length, n digits times n digits in steps of a few percent,
// and the square's (LONGHAND_SWEEP="FROM,TO,PERCENT" in the environment registers them; off by
// default).
void BM_MulSweep(benchmark::State& state) {
  const Natural a = magnitude::FromDigits(RandomDigits(Digits(state), 3));
  const Natural b = magnitude::FromDigits(RandomDigits(Digits(state), 4));
  for (auto _ : state) benchmark::DoNotOptimize(magnitude::Multiply(a, b));
}
void BM_SquareSweep(benchmark::State& state) {
  const Natural a = magnitude::FromDigits(RandomDigits(Digits(state), 3));
  for (auto _ : state) benchmark::DoNotOptimize(magnitude::Multiply(a, a));
}
// A much longer operand of N digits times FROM to TO digits in steps of STEP
// (LONGHAND_SHAPE_SWEEP="N,FROM,TO,STEP"): the cost around the cut-off where the pieces go
// from the schoolbook to the transform.
const bool kShapeSweepRegistered = [] {
  const char* env = std::getenv("LONGHAND_SHAPE_SWEEP");
  if (env == nullptr) return false;
  double n = 0, from = 0, to = 0, step = 0;
  if (std::sscanf(env, "%lf,%lf,%lf,%lf", &n, &from, &to, &step) != 4 || n < 1 || from < 1 ||
      step < 1) {
    return false;
  }
  auto* b = benchmark::RegisterBenchmark("BM_MulShapeSweep", BM_MulShape);
  for (double m = from; m <= to; m += step) {
    b->Args({static_cast<std::int64_t>(n), static_cast<std::int64_t>(m)});
  }
  b->Unit(benchmark::kMicrosecond);
  return true;
}();

const bool kSweepRegistered = [] {
  const char* env = std::getenv("LONGHAND_SWEEP");
  if (env == nullptr) return false;
  double from = 0, to = 0, percent = 0;
  if (std::sscanf(env, "%lf,%lf,%lf", &from, &to, &percent) != 3 || from < 1 || percent <= 0) {
    return false;
  }
  for (auto* b : {benchmark::RegisterBenchmark("BM_MulSweep", BM_MulSweep),
                  benchmark::RegisterBenchmark("BM_SquareSweep", BM_SquareSweep)}) {
    for (double n = from; n <= to; n *= 1 + percent / 100) b->Arg(static_cast<std::int64_t>(n));
    b->Unit(benchmark::kMillisecond);
  }
  return true;
}();

// The cost of the checkpoints: the same product with a calculation installed (range(1) = 1),
// whose checkpoints then load and test its cancel flag, against none (0).
void BM_MulCheckpoints(benchmark::State& state) {
  const Natural a = magnitude::FromDigits(RandomDigits(Digits(state), 3));
  const Natural b = magnitude::FromDigits(RandomDigits(Digits(state), 4));
  magnitude::Work work;
  const magnitude::WorkScope scope(state.range(1) != 0 ? &work : nullptr);
  for (auto _ : state) benchmark::DoNotOptimize(magnitude::Multiply(a, b));
}
BENCHMARK(BM_MulCheckpoints)->ArgsProduct({{10'000'000}, {0, 1}})->Unit(benchmark::kMillisecond);

void BM_Square(benchmark::State& state) {
  const Natural a = magnitude::FromDigits(RandomDigits(Digits(state), 3));
  for (auto _ : state) benchmark::DoNotOptimize(magnitude::Multiply(a, a));
}
BENCHMARK(BM_Square)->Apply(DecadeArgs);

// A 2n-digit dividend by an n-digit divisor.
void BM_DivMod(benchmark::State& state) {
  const Natural a = magnitude::FromDigits(RandomDigits(2 * Digits(state), 5));
  const Natural b = magnitude::FromDigits(RandomDigits(Digits(state), 6));
  for (auto _ : state) benchmark::DoNotOptimize(magnitude::DivMod(a, b));
}
BENCHMARK(BM_DivMod)->Apply(DecadeArgs)->Arg(100'000'000);

// The quotient of the same division as the decimal division takes it (DivRoundGuarded: the
// dividend with a guard limb, the remainder rarely formed). Divided by BM_Multiply at the
// same size it gives the division's cost in products of its size.
void BM_DivRound(benchmark::State& state) {
  Natural a = magnitude::FromDigits(RandomDigits(2 * Digits(state), 5), magnitude::kLimbDigits);
  const Natural b = magnitude::FromDigits(RandomDigits(Digits(state), 6));
  for (auto _ : state) benchmark::DoNotOptimize(magnitude::DivRoundGuarded(a, b));
}
BENCHMARK(BM_DivRound)->Apply(DecadeArgs)->Arg(100'000'000);

// The same with a quotient that comes out exactly (a product divided by one of its factors):
// the guard limb is 0, and the remainder is formed once from the estimate.
void BM_DivRoundExact(benchmark::State& state) {
  const Natural q = magnitude::FromDigits(RandomDigits(Digits(state), 5), magnitude::kLimbDigits);
  const Natural b = magnitude::FromDigits(RandomDigits(Digits(state), 6));
  const Natural a = magnitude::Multiply(q, b);
  for (auto _ : state) benchmark::DoNotOptimize(magnitude::DivRoundGuarded(a, b));
}
BENCHMARK(BM_DivRoundExact)->Apply(DecadeArgs);

// The checkpoints' cost: a long short division and a conversion under a live calculation
// (a Work installed, never cancelled), beside BM_DivModOneLimb and BM_ToDigits without one.
void BM_DivModOneLimbUnderWork(benchmark::State& state) {
  const Natural a = magnitude::FromDigits(RandomDigits(Digits(state), 7));
  const Natural b = {123456789};
  magnitude::Work work;
  const magnitude::WorkScope scope(&work);
  for (auto _ : state) benchmark::DoNotOptimize(magnitude::DivMod(a, b));
}
BENCHMARK(BM_DivModOneLimbUnderWork)->Arg(10'000'000)->Unit(benchmark::kMillisecond);
void BM_ToDigitsUnderWork(benchmark::State& state) {
  const Natural n = magnitude::FromDigits(RandomDigits(Digits(state), 2));
  magnitude::Work work;
  const magnitude::WorkScope scope(&work);
  for (auto _ : state) benchmark::DoNotOptimize(magnitude::ToDigits(n));
}
BENCHMARK(BM_ToDigitsUnderWork)->Arg(10'000'000)->Unit(benchmark::kMillisecond);

// The same division from the digit texts to the digit texts of quotient and remainder.
void BM_DivModText(benchmark::State& state) {
  const std::u16string a = RandomDigits(2 * Digits(state), 5);
  const std::u16string b = RandomDigits(Digits(state), 6);
  for (auto _ : state) {
    const auto qr = magnitude::DivMod(magnitude::FromDigits(a), magnitude::FromDigits(b));
    benchmark::DoNotOptimize(magnitude::ToDigits(qr.quotient));
    benchmark::DoNotOptimize(magnitude::ToDigits(qr.remainder));
  }
}
BENCHMARK(BM_DivModText)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// An n-digit dividend by a one-limb divisor.
void BM_DivModOneLimb(benchmark::State& state) {
  const Natural a = magnitude::FromDigits(RandomDigits(Digits(state), 7));
  const Natural b = {123456789};
  for (auto _ : state) benchmark::DoNotOptimize(magnitude::DivMod(a, b));
}
BENCHMARK(BM_DivModOneLimb)->Apply(DecadeArgs);

// ---- Each rung alone, by limbs, densely around its cut-off ----

void DenseAround(benchmark::internal::Benchmark* b, std::size_t cut, std::size_t lo_div,
                 std::size_t hi_mul) {
  const std::size_t lo = cut / lo_div > 1 ? cut / lo_div : 2;
  const std::size_t hi = cut * hi_mul;
  const std::size_t step = (hi - lo) / 16 > 0 ? (hi - lo) / 16 : 1;
  for (std::size_t n = lo; n <= hi; n += step) b->Arg(static_cast<std::int64_t>(n));
  b->Arg(static_cast<std::int64_t>(cut));
}

void BM_MulSchoolbook(benchmark::State& state) {
  const std::size_t n = Limbs(state);
  const Natural a = RandomLimbs(n, 8), b = RandomLimbs(n, 9);
  std::vector<Limb> r(2 * n);
  std::vector<std::uint64_t> scratch(kernels::MulSchoolbookScratch(n, n));
  for (auto _ : state) {
    kernels::MulSchoolbook(r.data(), a.data(), n, b.data(), n, scratch.data());
    benchmark::DoNotOptimize(r.data());
  }
}
BENCHMARK(BM_MulSchoolbook)->Apply([](benchmark::internal::Benchmark* b) {
  DenseAround(b, magnitude::cutoffs::kKaratsubaMul, 4, 3);
});

void BM_SqrSchoolbook(benchmark::State& state) {
  const std::size_t n = Limbs(state);
  const Natural a = RandomLimbs(n, 8);
  std::vector<Limb> r(2 * n);
  std::vector<std::uint64_t> scratch(kernels::SqrSchoolbookScratch(n));
  for (auto _ : state) {
    kernels::SqrSchoolbook(r.data(), a.data(), n, scratch.data());
    benchmark::DoNotOptimize(r.data());
  }
}
BENCHMARK(BM_SqrSchoolbook)->Apply([](benchmark::internal::Benchmark* b) {
  DenseAround(b, magnitude::cutoffs::kKaratsubaSqr, 4, 3);
});

// One Karatsuba level over the ladder below it; as = 1 squares.
void KaratsubaBench(benchmark::State& state, bool square) {
  const std::size_t n = Limbs(state);
  const Natural a = RandomLimbs(n, 10), b = RandomLimbs(n, 11);
  const Limb* bp = square ? a.data() : b.data();
  std::vector<Limb> r(2 * n);
  std::vector<Limb> scratch(kernels::KaratsubaScratch(n, n));
  for (auto _ : state) {
    kernels::MulKaratsuba(r.data(), a.data(), n, bp, n, scratch.data());
    benchmark::DoNotOptimize(r.data());
  }
}
void BM_MulKaratsuba(benchmark::State& state) { KaratsubaBench(state, false); }
void BM_SqrKaratsuba(benchmark::State& state) { KaratsubaBench(state, true); }
BENCHMARK(BM_MulKaratsuba)->Apply([](benchmark::internal::Benchmark* b) {
  DenseAround(b, magnitude::cutoffs::kKaratsubaMul, 4, 3);
  DenseAround(b, magnitude::cutoffs::kNttMul, 4, 3);
});
BENCHMARK(BM_SqrKaratsuba)->Apply([](benchmark::internal::Benchmark* b) {
  DenseAround(b, magnitude::cutoffs::kKaratsubaSqr, 4, 3);
  DenseAround(b, magnitude::cutoffs::kNttSqr, 4, 3);
});

// One transform's products (or squares) of range(0)-limb operands.
void TransformBench(benchmark::State& state,
                    void (*kernel)(Limb*, const Limb*, std::size_t, const Limb*, std::size_t),
                    bool square) {
  const std::size_t n = Limbs(state);
  const Natural a = RandomLimbs(n, 12), b = RandomLimbs(n, 13);
  const Limb* bp = square ? a.data() : b.data();
  std::vector<Limb> r(2 * n);
  for (auto _ : state) {
    kernel(r.data(), a.data(), n, bp, n);
    benchmark::DoNotOptimize(r.data());
  }
}
void BM_MulNtt(benchmark::State& state) { TransformBench(state, kernels::MulNtt, false); }
void BM_SqrNtt(benchmark::State& state) { TransformBench(state, kernels::MulNtt, true); }
BENCHMARK(BM_MulNtt)->Apply([](benchmark::internal::Benchmark* b) {
  DenseAround(b, magnitude::cutoffs::kNttMul, 4, 3);
});
BENCHMARK(BM_SqrNtt)->Apply([](benchmark::internal::Benchmark* b) {
  DenseAround(b, magnitude::cutoffs::kNttSqr, 4, 3);
});

// The double-precision transform (where the processor has AVX2 and FMA), on the same
// operands, around the same cut-offs.
void FftBench(benchmark::State& state, bool square) {
  if (!kernels::FftInUse()) {
    state.SkipWithError("no AVX2 and FMA");
    return;
  }
  TransformBench(state, kernels::MulFft, square);
}
void BM_MulFft(benchmark::State& state) { FftBench(state, false); }
void BM_SqrFft(benchmark::State& state) { FftBench(state, true); }
BENCHMARK(BM_MulFft)->Apply([](benchmark::internal::Benchmark* b) {
  DenseAround(b, magnitude::cutoffs::kNttMul, 4, 3);
});
BENCHMARK(BM_SqrFft)->Apply([](benchmark::internal::Benchmark* b) {
  DenseAround(b, magnitude::cutoffs::kNttSqr, 4, 3);
});

// The double-precision transform's cyclic products of range(0) points (2^k or 3 2^k; two limbs
// a point), the costs behind its length choices (mul_fft.cpp, CyclicCost): a plain one
// (MulFftWrapped), one against an operand kept transformed (KeptOperand::WrappedProduct,
// KeptCost), and the making of that operand (KeepCost).
void FftCyclicArgs(benchmark::internal::Benchmark* b) {
  for (std::int64_t k = 6; k <= 21; ++k) {
    b->Arg(std::int64_t{1} << k);
    if (k < 21) b->Arg(std::int64_t{3} << k);
  }
  b->Unit(benchmark::kMicrosecond);
}
void FftCyclicBench(benchmark::State& state, int what) {
  if (!kernels::FftInUse()) {
    state.SkipWithError("no AVX2 and FMA");
    return;
  }
  const std::size_t n = 2 * static_cast<std::size_t>(state.range(0));
  const Natural a = RandomLimbs(n, 12), b = RandomLimbs(n, 13);
  std::vector<Limb> r(n);
  const kernels::KeptOperand kept(n, b.data(), n);
  for (auto _ : state) {
    if (what == 0) {
      kernels::MulFftWrapped(r.data(), n, a.data(), n, b.data(), n);
    } else if (what == 1) {
      kept.WrappedProduct(r.data(), a.data(), n);
    } else {
      const kernels::KeptOperand made(n, b.data(), n);
      benchmark::DoNotOptimize(&made);
    }
    benchmark::DoNotOptimize(r.data());
  }
}
void BM_MulFftCyclic(benchmark::State& state) { FftCyclicBench(state, 0); }
void BM_MulFftKept(benchmark::State& state) { FftCyclicBench(state, 1); }
void BM_FftKeep(benchmark::State& state) { FftCyclicBench(state, 2); }
BENCHMARK(BM_MulFftCyclic)->Apply(FftCyclicArgs);
BENCHMARK(BM_MulFftKept)->Apply(FftCyclicArgs);
BENCHMARK(BM_FftKeep)->Apply(FftCyclicArgs);

// One cyclic transform product of 2^range(0) points (MulNttWrapped): the costs behind the
// transform length choice (mul_ntt.cpp, kCyclicCost).
void BM_MulNttCyclic(benchmark::State& state) {
  const std::size_t n = std::size_t{1} << state.range(0);
  const Natural a = RandomLimbs(n, 12), b = RandomLimbs(n, 13);
  std::vector<Limb> r(n);
  for (auto _ : state) {
    kernels::MulNttWrapped(r.data(), n, a.data(), n, b.data(), n);
    benchmark::DoNotOptimize(r.data());
  }
}
BENCHMARK(BM_MulNttCyclic)->DenseRange(1, 24)->Unit(benchmark::kMicrosecond);

// Transforms around the length where threads start; range(1) is the thread count.
void BM_MulNttThreads(benchmark::State& state) {
  kernels::SetThreads(static_cast<unsigned>(state.range(1)));
  TransformBench(state, kernels::MulNtt, false);
  kernels::SetThreads(0);
}
BENCHMARK(BM_MulNttThreads)
    ->ArgsProduct({{static_cast<std::int64_t>(magnitude::cutoffs::kNttThreads / 8),
                    static_cast<std::int64_t>(magnitude::cutoffs::kNttThreads / 4),
                    static_cast<std::int64_t>(magnitude::cutoffs::kNttThreads / 2),
                    static_cast<std::int64_t>(magnitude::cutoffs::kNttThreads)},
                   {1, 8}});

// Whole products on 1, 6 and all threads: range(0) digits each, range(1) threads (0: all).
void BM_MulThreads(benchmark::State& state) {
  kernels::SetThreads(static_cast<unsigned>(state.range(1)));
  const Natural a = magnitude::FromDigits(RandomDigits(Digits(state), 3));
  const Natural b = magnitude::FromDigits(RandomDigits(Digits(state), 4));
  for (auto _ : state) benchmark::DoNotOptimize(magnitude::Multiply(a, b));
  kernels::SetThreads(0);
}
BENCHMARK(BM_MulThreads)
    ->ArgsProduct({{1'000'000, 10'000'000, 100'000'000}, {1, 6, 0}})
    ->Unit(benchmark::kMillisecond);

// Division rungs by divisor limbs: a 2n-limb dividend by an n-limb divisor.
void BM_DivKnuth(benchmark::State& state) {
  const std::size_t n = Limbs(state);
  const Natural a = RandomLimbs(2 * n, 14), b = RandomLimbs(n, 15);
  std::vector<Limb> q(n + 1), rem(n), scratch(kernels::DivKnuthScratch(2 * n, n));
  for (auto _ : state) {
    kernels::DivKnuth(q.data(), rem.data(), a.data(), 2 * n, b.data(), n, scratch.data());
    benchmark::DoNotOptimize(q.data());
  }
}
BENCHMARK(BM_DivKnuth)->Apply([](benchmark::internal::Benchmark* b) {
  DenseAround(b, magnitude::cutoffs::kNewtonDiv, 4, 3);
});

void BM_DivModLimbs(benchmark::State& state) {
  const std::size_t n = Limbs(state);
  const Natural a = RandomLimbs(2 * n, 14), b = RandomLimbs(n, 15);
  for (auto _ : state) benchmark::DoNotOptimize(magnitude::DivMod(a, b));
}
BENCHMARK(BM_DivModLimbs)->Apply([](benchmark::internal::Benchmark* b) {
  DenseAround(b, magnitude::cutoffs::kNewtonDiv, 4, 3);
});

#if defined(LONGHAND_BENCH_GMP)
// GMP's arithmetic alone on operands of the same sizes (conversion not counted).
struct GmpPair {
  mpz_t a, b, r, q;
  GmpPair(std::size_t a_digits, std::size_t b_digits) {
    std::string sa(a_digits, '0'), sb(b_digits, '0');
    const std::u16string wa = RandomDigits(a_digits, 5), wb = RandomDigits(b_digits, 6);
    for (std::size_t i = 0; i < a_digits; ++i) sa[i] = static_cast<char>(wa[i]);
    for (std::size_t i = 0; i < b_digits; ++i) sb[i] = static_cast<char>(wb[i]);
    mpz_init_set_str(a, sa.c_str(), 10);
    mpz_init_set_str(b, sb.c_str(), 10);
    mpz_inits(r, q, nullptr);
  }
  ~GmpPair() { mpz_clears(a, b, r, q, nullptr); }
};

void BM_GmpMul(benchmark::State& state) {
  GmpPair g(Digits(state), Digits(state));
  for (auto _ : state) mpz_mul(g.r, g.a, g.b);
}
BENCHMARK(BM_GmpMul)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->Arg(100'000'000)
    ->Unit(benchmark::kMillisecond);

void BM_GmpMulShape(benchmark::State& state) {
  GmpPair g(Digits(state), static_cast<std::size_t>(state.range(1)));
  for (auto _ : state) mpz_mul(g.r, g.a, g.b);
}
BENCHMARK(BM_GmpMulShape)->Apply(ShapeArgs);

void BM_GmpDiv(benchmark::State& state) {
  GmpPair g(2 * Digits(state), Digits(state));
  for (auto _ : state) mpz_tdiv_qr(g.q, g.r, g.a, g.b);
}
BENCHMARK(BM_GmpDiv)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// The quotient alone, as the decimal division needs it (GMP's truncating quotient).
void BM_GmpDivQ(benchmark::State& state) {
  GmpPair g(2 * Digits(state), Digits(state));
  for (auto _ : state) mpz_tdiv_q(g.q, g.a, g.b);
}
BENCHMARK(BM_GmpDivQ)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->Arg(100'000'000)
    ->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
