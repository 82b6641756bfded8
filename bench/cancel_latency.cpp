// How soon a long calculation stops once it is cancelled, as the windows run one: the operation
// on number texts runs on a thread of its own under a magnitude::Work, another thread calls
// Cancel() part-way through, and the latency is the time from Cancel() to the cancel exception
// reaching the operation's caller (every buffer of the calculation freed on the way). A
// calculation that comes to no checkpoint runs to its end; its row says so, and its latency is
// the rest of the run.
//
//   cancel_latency [--digits N] [--runs R] [--at F,F,...] [--only multiply|divide]
//
// N (default 1e8) is the digits of the result: the product of two N/2-digit numbers, and the
// quotient of a 3N/2-digit number by an N/2-digit one (no digits after the separator). Each
// workload runs twice uncancelled, the second giving its full time T, then R times (default 3) for
// each fraction F (default 0.25,0.5,0.75), cancelled at F*T. Peaks near 17 bytes a result digit
// (1.7 GB at the default size): run it under `flock /tmp/bigmem.lock` there.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "arith/magnitude/work.h"
#include "arith/module1.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// `digits` random digits, the first not zero.
std::u16string RandomDigits(std::size_t digits, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> digit(0, 9), lead(1, 9);
  std::u16string text(digits, u'0');
  for (char16_t& c : text) c = static_cast<char16_t>(u'0' + digit(rng));
  text[0] = static_cast<char16_t>(u'0' + lead(rng));
  return text;
}

using Operation = std::function<Module1::Result()>;

struct Run {
  bool stopped = false;  // the cancel exception arrived; else the operation returned
  bool early = false;    // the operation returned before Cancel() was called
  double cancel_at = 0;  // ms from the start to Cancel()
  double latency = 0;    // ms from Cancel() to the return or the throw reaching the caller
  double total = 0;      // ms from the start to the return or the throw
};

// Runs `operation` under a Work on a thread of its own; cancels it after `cancel_after` ms,
// or never when negative.
Run RunOnce(const Operation& operation, double cancel_after) {
  magnitude::Work work;
  Run run;
  Clock::time_point started, ended;
  std::atomic<bool> running{false};
  std::thread worker([&] {
    magnitude::WorkScope scope(&work);
    started = Clock::now();
    running.store(true);
    try {
      Module1::Result result = operation();
      ended = Clock::now();
      if (result.text.empty()) std::fprintf(stderr, "the operation gave no result\n");
    } catch (const magnitude::Cancelled&) {
      ended = Clock::now();
      run.stopped = true;
    }
  });
  Clock::time_point cancelled{};
  if (cancel_after >= 0) {
    while (!running.load()) std::this_thread::yield();
    std::this_thread::sleep_until(started +
                                  std::chrono::duration<double, std::milli>(cancel_after));
    cancelled = Clock::now();
    work.Cancel();
  }
  worker.join();
  run.total = Ms(started, ended);
  if (cancel_after >= 0) {
    run.cancel_at = Ms(started, cancelled);
    run.latency = Ms(cancelled, ended);
    run.early = run.latency < 0;
  }
  return run;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::vector<double> ParseFractions(const char* text) {
  std::vector<double> fractions;
  for (const char* p = text; *p != '\0';) {
    char* end = nullptr;
    const double f = std::strtod(p, &end);
    if (end == p || f < 0 || f > 1) {
      std::fprintf(stderr, "--at takes fractions from 0 to 1, separated by commas\n");
      std::exit(2);
    }
    fractions.push_back(f);
    p = *end == ',' ? end + 1 : end;
  }
  return fractions;
}

void Measure(const char* name, const Operation& operation, int runs,
             const std::vector<double>& fractions) {
  RunOnce(operation, -1);  // the first run pays for the pages it touches first
  const Run full = RunOnce(operation, -1);
  std::printf("%-9s uncancelled %10.1f ms\n", name, full.total);
  for (const double fraction : fractions) {
    std::vector<double> latencies;
    int stopped = 0, early = 0;
    for (int r = 0; r < runs; ++r) {
      const Run run = RunOnce(operation, fraction * full.total);
      if (run.early) {
        ++early;
        continue;
      }
      latencies.push_back(run.latency);
      stopped += run.stopped ? 1 : 0;
    }
    std::printf("%-9s cancel at %3.0f %%: ", name, fraction * 100);
    if (!latencies.empty()) {
      std::printf("latency median %10.1f ms, min %10.1f, max %10.1f; ", Median(latencies),
                  *std::min_element(latencies.begin(), latencies.end()),
                  *std::max_element(latencies.begin(), latencies.end()));
    }
    std::printf("stopped at a checkpoint %d, ran to the end %d, ended before the cancel %d\n",
                stopped, static_cast<int>(latencies.size()) - stopped, early);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t digits = 100'000'000;
  int runs = 3;
  std::vector<double> fractions = {0.25, 0.5, 0.75};
  std::string only;
  for (int i = 1; i < argc; ++i) {
    const bool has_value = i + 1 < argc;
    if (std::strcmp(argv[i], "--digits") == 0 && has_value) {
      digits = static_cast<std::size_t>(std::strtod(argv[++i], nullptr));
    } else if (std::strcmp(argv[i], "--runs") == 0 && has_value) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--at") == 0 && has_value) {
      fractions = ParseFractions(argv[++i]);
    } else if (std::strcmp(argv[i], "--only") == 0 && has_value) {
      only = argv[++i];
    } else {
      std::fprintf(stderr,
                   "usage: %s [--digits N] [--runs R] [--at F,F,...] [--only multiply|divide]\n",
                   argv[0]);
      return 2;
    }
  }
  if (digits < 4) digits = 4;
  std::printf("results of %zu digits; %d runs a fraction\n", digits, runs);

  if (only.empty() || only == "multiply") {
    const std::u16string a = RandomDigits(digits / 2, 1), b = RandomDigits(digits / 2, 2);
    Measure(
        "multiply", [&] { return Module1::MultiplyNumbers(a, b); }, runs, fractions);
  }
  if (only.empty() || only == "divide") {
    const std::u16string a = RandomDigits(digits / 2 * 3, 3), b = RandomDigits(digits / 2, 4);
    Measure(
        "divide", [&] { return Module1::DivideNumbers(a, b, 0); }, runs, fractions);
  }
  return 0;
}
