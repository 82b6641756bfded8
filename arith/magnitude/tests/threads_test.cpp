// WarmUp, whose product on a thread of its own makes the transform's tables while calculations
// may already run, on one thread and on the pool's. The tables belong to the process, so each
// case runs in a process of its own (a death test that expects a clean exit).
#include "arith/magnitude/threads.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "arith/magnitude/kernels.h"
#include "arith/magnitude/magnitude.h"
#include "arith/magnitude/tests/oracle.h"

namespace magnitude::kernels {
namespace {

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

#if !defined(__SANITIZE_ADDRESS__)  // its own allocator keeps no C library heap
long PageFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// Memory mapped ahead serves a block the size of a 10^6-digit quotient's on another thread
// (as a window's worker) without faulting it in again: 2,048 pages of 8 MiB would come fresh.
TEST(WarmUpTest, MemoryMappedAheadServesAnotherThread) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        KeepFreedMemory();
        FaultInKeptMemory(std::size_t{16} << 20);
        const long before = PageFaults();
        std::thread([] {
          constexpr std::size_t kBytes = std::size_t{8} << 20;
          volatile char* const block = static_cast<char*>(std::malloc(kBytes));
          for (std::size_t at = 0; at < kBytes; at += 4096) block[at] = 1;
          std::free(const_cast<char*>(block));
        }).join();
        const long faults = PageFaults() - before;
        ExitWith(faults < 200, "the block faulted its pages in");
      },
      ::testing::ExitedWithCode(0), "");
}
#endif

}  // namespace
}  // namespace magnitude::kernels
