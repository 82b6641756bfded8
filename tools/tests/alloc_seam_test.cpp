// The line tool when memory runs out: every allocation of this program goes through the
// operator new below, which can be told to refuse the N-th one. Walking N over every
// allocation a run of requests makes refuses, in turn, the buffers of reading and writing, the
// units a long line is decoded into, each allocation of the operations and layouts, and the
// reply; whichever it is, the tool must answer every line (that one at worst with the
// out-of-memory message) and go on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "arith/module1.h"
#include "tools/stream.h"
#include "tools/tests/stream_support.h"

namespace {

// Counting is on only inside numtext::Serve, so the test's own allocations never count.
bool counting = false;
long allocations = 0;
long refuse_at = 0;  // 0: refuse none

bool Refuse() { return counting && ++allocations == refuse_at; }

void* Allocate(std::size_t size, std::size_t alignment, bool nothrow) {
  void* p = nullptr;
  if (!Refuse()) {
    const std::size_t n = size == 0 ? 1 : size;
    p = alignment <= alignof(std::max_align_t)
            ? std::malloc(n)
            : std::aligned_alloc(alignment, (n + alignment - 1) / alignment * alignment);
  }
  if (p == nullptr && !nothrow) throw std::bad_alloc();
  return p;
}

}  // namespace

void* operator new(std::size_t n) { return Allocate(n, 0, false); }
void* operator new[](std::size_t n) { return Allocate(n, 0, false); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n, 0, true); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n, 0, true); }
void* operator new(std::size_t n, std::align_val_t a) {
  return Allocate(n, static_cast<std::size_t>(a), false);
}
void* operator new[](std::size_t n, std::align_val_t a) {
  return Allocate(n, static_cast<std::size_t>(a), false);
}
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return Allocate(n, static_cast<std::size_t>(a), true);
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return Allocate(n, static_cast<std::size_t>(a), true);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

using numtext::testing::Served;

Served Counted(const std::string& input, const numtext::ServeOptions& options, bool pipe,
               long refuse) {
  allocations = 0;
  refuse_at = refuse;
  numtext::testing::serve_hook = [](bool serving) { counting = serving; };
  return numtext::testing::Serve(input, options, pipe);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t lf; (lf = text.find('\n', start)) != std::string::npos; start = lf + 1) {
    lines.push_back(text.substr(start, lf - start));
  }
  return lines;
}

TEST(OutOfMemory, EveryRefusedAllocationCostsOneAnswerAtMost) {
  // Operands long enough for the faster multiplication rungs, with a lowered cut-off for
  // division; lines longer than the small block and than the first units buffer.
  std::string a, b;
  for (int k = 0; k < 3000; ++k) {
    a += static_cast<char>('1' + k % 9);
    b += static_cast<char>('9' - k % 7);
  }
  const std::string input = "mul\t" + a + "\t" + b + "\n" + "div\t" + a + "\t" + b.substr(0, 700) +
                            "\t30\n" + "stacked\t12,5\t3\t15,5\t+\n" +
                            "norm\t0\xC3\xA4"
                            "1\t" +
                            b + "\n" + "sub\t" + a + "," + b + "\t1,5\n" + "add\t2\t3";
  const std::string refusal =
      "\t" + std::string("There is not enough memory for this calculation.");

  for (const bool pipe : {false, true}) {
    numtext::ServeOptions options;
    options.block = pipe ? 64 : options.block;
    const Served clean = Counted(input, options, pipe, 0);
    ASSERT_EQ(clean.status, 0) << clean.report;
    const std::vector<std::string> expected = Lines(clean.answers);
    ASSERT_EQ(expected.size(), 6u);
    ASSERT_EQ(expected.back(), "5,");
    const long total = allocations;
    ASSERT_GT(total, 10);

    long refusals = 0;
    for (long n = 1; n <= total; ++n) {
      const Served served = Counted(input, options, pipe, n);
      ASSERT_EQ(served.status, 0) << "allocation " << n << ": " << served.report;
      const std::vector<std::string> got = Lines(served.answers);
      ASSERT_EQ(got.size(), expected.size()) << "allocation " << n;
      int differ = 0;
      for (std::size_t k = 0; k < got.size(); ++k) {
        if (got[k] == expected[k]) continue;
        ++differ;
        EXPECT_EQ(got[k], refusal) << "allocation " << n << ", line " << k + 1;
      }
      EXPECT_LE(differ, 1) << "allocation " << n;
      refusals += differ;
    }
    // Most allocations belong to requests, and a refused one refuses its request.
    EXPECT_GT(refusals, total / 2) << "of " << total;
  }
}

}  // namespace
