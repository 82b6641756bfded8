// The four operations on number texts, as a user runs them from the windows: UTF-16 texts in,
// a UTF-16 text in normal form out; and the two layouts of a calculation. Sizes are the digits
// of each operand.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <thread>

#include "arith/magnitude/work.h"
#include "arith/module1.h"
#include "layouts/layouts.h"

namespace {

// `digits` random digits (the first not zero), then, when `fraction` > 0, "," and `fraction`
// more random digits.
std::u16string RandomNumber(std::int64_t digits, std::int64_t fraction, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> digit(0, 9), lead(1, 9);
  std::u16string text;
  text.reserve(static_cast<std::size_t>(digits + fraction + 1));
  text += static_cast<char16_t>(u'0' + lead(rng));
  for (std::int64_t i = 1; i < digits; ++i) text += static_cast<char16_t>(u'0' + digit(rng));
  if (fraction > 0) {
    text += u',';
    for (std::int64_t i = 0; i < fraction; ++i) text += static_cast<char16_t>(u'0' + digit(rng));
  }
  return text;
}

template <Module1::Result (*Operation)(Module1::NumberView, Module1::NumberView)>
void Binary(benchmark::State& state, std::int64_t fraction) {
  const std::int64_t n = state.range(0);
  const std::u16string a = RandomNumber(n, fraction, 1), b = RandomNumber(n, fraction, 2);
  for (auto _ : state) {
    Module1::Result r = Operation(a, b);
    benchmark::DoNotOptimize(r.text.data());
  }
  state.SetItemsProcessed(state.iterations() * n);  // digits of one operand a second
}

// Sums and differences carry a 50-digit fraction, as typed numbers often do.
void BM_AddNumbers(benchmark::State& state) { Binary<&Module1::AddNumbers>(state, 50); }
void BM_SubtractNumbers(benchmark::State& state) { Binary<&Module1::SubtractNumbers>(state, 50); }
void BM_MultiplyNumbers(benchmark::State& state) { Binary<&Module1::MultiplyNumbers>(state, 0); }

// A 2n-digit dividend by an n-digit divisor, 10 digits after the separator.
void BM_DivideNumbers(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  const std::u16string a = RandomNumber(2 * n, 0, 3), b = RandomNumber(n, 0, 4);
  for (auto _ : state) {
    Module1::Result r = Module1::DivideNumbers(a, b, 10);
    benchmark::DoNotOptimize(r.text.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

// A short quotient of a long-ish dividend: the case a user types first.
void BM_DivideThirtyDigitsBySeven(benchmark::State& state) {
  const std::u16string a = u"1" + std::u16string(30, u'0');
  for (auto _ : state) {
    Module1::Result r = Module1::DivideNumbers(a, u"7", 20);
    benchmark::DoNotOptimize(r.text.data());
  }
}

// 1 / 7 to n digits: the quotient's length is the work.
void BM_DivideOneBySeven(benchmark::State& state) {
  const auto digits = static_cast<std::int32_t>(state.range(0));
  for (auto _ : state) {
    Module1::Result r = Module1::DivideNumbers(u"1", u"7", digits);
    benchmark::DoNotOptimize(r.text.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The shapes that once cost more than random operands of their size: a number less itself (the
// ordering reads every column), n nines plus one (a carry through every column), and a quotient
// asked to one digit more than its exact-quotient bound (n-digit operands, 4n + 2 places).
void BM_SubtractSame(benchmark::State& state) {
  const std::u16string a = RandomNumber(state.range(0), 50, 1);
  for (auto _ : state) {
    Module1::Result r = Module1::SubtractNumbers(a, a);
    benchmark::DoNotOptimize(r.text.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
void BM_AddNinesAndOne(benchmark::State& state) {
  const std::u16string a(static_cast<std::size_t>(state.range(0)), u'9');
  for (auto _ : state) {
    Module1::Result r = Module1::AddNumbers(a, u"1");
    benchmark::DoNotOptimize(r.text.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
void BM_DividePastExactBound(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  const std::u16string a = RandomNumber(n, 0, 1), b = RandomNumber(n, 0, 2);
  const auto precision = static_cast<std::int32_t>(4 * n + 1 + state.range(1));
  for (auto _ : state) {
    Module1::Result r = Module1::DivideNumbers(a, b, precision);
    benchmark::DoNotOptimize(r.text.data());
  }
}

// The checkpoints' cost: BM_AddNumbers under a live calculation (a Work installed, never
// cancelled).
void BM_AddNumbersUnderWork(benchmark::State& state) {
  magnitude::Work work;
  const magnitude::WorkScope scope(&work);
  Binary<&Module1::AddNumbers>(state, 50);
}

// How long a calculation runs on after it is cancelled: another thread starts it, this one
// cancels it once it is under way (after range(1) ms) and waits for it to stop. The counter
// `stop_ms` is the time from Cancel() to the thread's end.
template <class Operation>
void CancelLatency(benchmark::State& state, Operation operation) {
  double total_ms = 0;
  for (auto _ : state) {
    magnitude::Work work;
    bool cancelled = false;
    std::thread runner([&] {
      const magnitude::WorkScope scope(&work);
      try {
        operation();
      } catch (const magnitude::Cancelled&) {
        cancelled = true;
      }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(state.range(1)));
    const auto start = std::chrono::steady_clock::now();
    work.Cancel();
    runner.join();
    const std::chrono::duration<double, std::milli> stop = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(stop.count() / 1000.0);
    total_ms += stop.count();
    if (!cancelled) state.SkipWithError("the calculation ended before it was cancelled");
  }
  state.counters["stop_ms"] = total_ms / static_cast<double>(state.iterations());
}
void BM_CancelAddNumbers(benchmark::State& state) {
  const std::u16string a = RandomNumber(state.range(0), 50, 1),
                       b = RandomNumber(state.range(0), 50, 2);
  CancelLatency(state, [&] { benchmark::DoNotOptimize(Module1::AddNumbers(a, b).text.data()); });
}
void BM_CancelDivideNumbers(benchmark::State& state) {
  const std::u16string a = RandomNumber(2 * state.range(0), 0, 1),
                       b = RandomNumber(state.range(0), 0, 2);
  CancelLatency(state,
                [&] { benchmark::DoNotOptimize(Module1::DivideNumbers(a, b, -1).text.data()); });
}
void BM_CancelDivideOneBySeven(benchmark::State& state) {
  const auto digits = static_cast<std::int32_t>(state.range(0));
  CancelLatency(state, [&] {
    benchmark::DoNotOptimize(Module1::DivideNumbers(u"1", u"7", digits).text.data());
  });
}

// The layouts of an n-digit sum with a 50-digit fraction: three alignments and one text.
template <layouts::Layout (*Build)(std::u16string_view, std::u16string_view, std::u16string_view,
                                   std::u16string_view)>
void Layout(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  const std::u16string a = RandomNumber(n, 50, 5), b = RandomNumber(n - 1, 0, 6);
  const std::u16string sum = Module1::AddNumbers(a, b).text;
  for (auto _ : state) {
    layouts::Layout l = Build(a, b, sum, u"+");
    benchmark::DoNotOptimize(l.text.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
void BM_BuildStackedLayout(benchmark::State& state) { Layout<&layouts::BuildStackedLayout>(state); }
void BM_BuildInlineLayout(benchmark::State& state) { Layout<&layouts::BuildInlineLayout>(state); }

constexpr std::int64_t kThousand = 1000;
constexpr std::int64_t kTenMillion = 10'000'000;

// Powers of ten from 10^3 digits, timed by the wall clock: long products run on several threads.
void Digits(benchmark::internal::Benchmark* b, std::int64_t largest) {
  b->RangeMultiplier(10)->Range(kThousand, largest)->Unit(benchmark::kMillisecond)->UseRealTime();
}
void UpToTenMillion(benchmark::internal::Benchmark* b) { Digits(b, kTenMillion); }

}  // namespace

BENCHMARK(BM_AddNumbers)->Apply(UpToTenMillion);
BENCHMARK(BM_SubtractNumbers)->Apply(UpToTenMillion);
BENCHMARK(BM_MultiplyNumbers)->Apply(UpToTenMillion);
BENCHMARK(BM_AddNumbersUnderWork)->Arg(kTenMillion)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CancelAddNumbers)
    ->Args({100'000'000, 20})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CancelDivideNumbers)
    ->Args({10'000'000, 300})
    ->Args({100'000'000, 2000})
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CancelDivideOneBySeven)
    ->Args({1'000'000'000, 200})
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SubtractSame)->Apply(UpToTenMillion);
BENCHMARK(BM_AddNinesAndOne)->Apply(UpToTenMillion);
BENCHMARK(BM_DivideNumbers)->Apply(UpToTenMillion);
BENCHMARK(BM_DividePastExactBound)
    ->Args({1'000'000, 0})
    ->Args({1'000'000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_DivideThirtyDigitsBySeven)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DivideOneBySeven)->Apply(UpToTenMillion);
BENCHMARK(BM_BuildStackedLayout)->Apply(UpToTenMillion);
BENCHMARK(BM_BuildInlineLayout)->Apply(UpToTenMillion);

BENCHMARK_MAIN();
