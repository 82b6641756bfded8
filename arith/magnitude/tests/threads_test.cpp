// The pool behind ParallelFor started ahead of its first job (StartThreads): in the background,
// ready for the jobs that follow and for one that comes while it starts, and stopped cleanly
// when the process ends, also while it is still starting. The pool belongs to the process, so
// each case runs in a process of its own (a death test that expects a clean exit).
#include "arith/magnitude/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "arith/magnitude/kernels.h"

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
  for (int round = 0; round < 3; ++round) {
    EXPECT_EXIT(
        {
          StartThreads();
          std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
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
