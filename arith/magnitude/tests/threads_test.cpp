// The pool behind ParallelFor started ahead of its first job (StartThreads): in the background,
// ready for the jobs that follow and for one that comes while it starts, and stopped cleanly
// when the process ends, also while it is still starting; and WarmUp, whose product on a
// thread of its own makes the transform's tables while calculations may already run. The pool
// and the tables belong to the process, so each case runs in a process of its own (a death
// test that expects a clean exit).
#include "arith/magnitude/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "arith/magnitude/kernels.h"
#include "arith/magnitude/magnitude.h"
#include "arith/magnitude/tests/oracle.h"

namespace magnitude::kernels {
namespace {

// Runs ParallelFor over `count` tasks and says whether each ran exactly once.
bool EveryTaskOnce(std::size_t count) {
  std::vector<std::atomic<int>> runs(count);
  ParallelFor(count, [&](std::size_t i) { runs[i].fetch_add(1); });
  for (const std::atomic<int>& r : runs) {
    if (r.load() != 1) return false;
  }
  return true;
}

// Waits up to ten seconds for `n` workers.
bool WaitForWorkers(std::size_t n) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (StartedThreads() < n) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Ends the process: 0 when `ok`, else 1 with `what` on standard error.
[[noreturn]] void ExitWith(bool ok, const char* what) {
  if (!ok) std::fprintf(stderr, "failed: %s\n", what);
  std::exit(ok ? 0 : 1);
}

// In a process of its own: products during WarmUp's product and after it, against GMP's.
[[noreturn]] void WarmedProductsAgree(std::uint64_t seed) {
  testing::Operands gen(seed);
  const Natural a = gen.Limbs(20'000);
  const Natural b = gen.Limbs(17'000);
  WarmUp();
  const Natural during = Multiply(a, b);
  WarmUp();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const bool same = Multiply(a, b) == during;
  testing::Mpz x(testing::OracleDigits(a));
  testing::Mpz y(testing::OracleDigits(b));
  testing::Mpz z;
  mpz_mul(z.get(), x.get(), y.get());
  ExitWith(same && testing::OracleDigits(during) == z.str(), "a product differs from GMP's");
}

class StartThreadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    SetThreads(4);
    if (Threads() < 2) GTEST_SKIP() << "one processor: no workers to start";
  }
  void TearDown() override { SetThreads(0); }
};

TEST_F(StartThreadsTest, StartsTheWorkersOnceForTheJobsThatFollow) {
  EXPECT_EXIT(
      {
        const std::size_t helpers = Threads() - 1;
        StartThreads();
        if (!WaitForWorkers(helpers)) ExitWith(false, "the workers did not start");
        StartThreads();  // they are there: nothing more starts
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (StartedThreads() != helpers) ExitWith(false, "more workers than threads");
        for (const std::size_t count : {1u, 2u, 3u, 7u, 1000u}) {
          if (!EveryTaskOnce(count)) ExitWith(false, "a task ran other than once");
        }
        ExitWith(StartedThreads() == helpers, "a job started more workers");
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(StartThreadsTest, JobDuringTheStartRunsEveryTaskOnce) {
  EXPECT_EXIT(
      {
        StartThreads();
        bool ok = true;
        for (int i = 0; i < 50; ++i) ok = ok && EveryTaskOnce(64);
        ExitWith(ok && WaitForWorkers(Threads() - 1), "a task ran other than once");
      },
      ::testing::ExitedWithCode(0), "");
}

// The pool's end joins every worker, also those the first one is still starting: no worker is
// left joinable (which would abort) and the exit does not hang.
TEST_F(StartThreadsTest, ProcessEndsCleanlyWhileTheWorkersStart) {
  // At several moments of the start: before the first worker runs, while it starts the others.
  for (const int micros : {0, 0, 50, 100, 200, 400, 800, 1600}) {
    EXPECT_EXIT(
        {
          StartThreads();
          std::this_thread::sleep_for(std::chrono::microseconds(micros));
          std::exit(0);
        },
        ::testing::ExitedWithCode(0), "")
        << micros << " us";
  }
}

// Products of transforms long enough for the tables WarmUp makes (2^14 points), on one thread
// and on many, while its product makes them and after, agree with GMP; a second WarmUp changes
// nothing.
TEST(WarmUpTest, ProductsWhileAndAfterTheTablesAreMadeAgreeWithGmp) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto seed = testing::TestSeed();
  LONGHAND_TRACE_SEED(seed);
  for (const unsigned threads : {1u, 0u}) {
    SetThreads(threads);
    EXPECT_EXIT(WarmedProductsAgree(seed), ::testing::ExitedWithCode(0), "") << threads;
  }
  SetThreads(0);
}

// The warm-up's thread is joined at exit, also in the middle of its product, before the
// statics it uses end.
TEST(WarmUpTest, ProcessEndsCleanlyDuringTheWarmUp) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const int micros : {0, 300, 1000, 3000}) {
    EXPECT_EXIT(
        {
          WarmUp();
          std::this_thread::sleep_for(std::chrono::microseconds(micros));
          std::exit(0);
        },
        ::testing::ExitedWithCode(0), "")
        << micros << " us";
  }
}

TEST(StartThreadsOneThreadTest, StartsNoWorkerOnOneThread) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  SetThreads(1);
  EXPECT_EXIT(
      {
        StartThreads();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ExitWith(StartedThreads() == 0 && EveryTaskOnce(5), "a worker started on one thread");
      },
      ::testing::ExitedWithCode(0), "");
  SetThreads(0);
}

}  // namespace
}  // namespace magnitude::kernels
