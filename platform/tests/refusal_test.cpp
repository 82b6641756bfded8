/*
 * Checks that RunGuarded turns a thrown std::bad_alloc into a kOutOfMemory result with empty text,
 * and passes an ordinary result through as accepted.
 */
#include "platform/refusal.h"

#include <gtest/gtest.h>

#include <new>

namespace platform {
namespace {

TEST(RunGuardedTest, RunningOutOfMemoryBecomesARefusal) {
  const Module1::Result out = RunGuarded([]() -> Module1::Result { throw std::bad_alloc(); });
  EXPECT_EQ(out.outcome, Module1::Outcome::kOutOfMemory);
  EXPECT_TRUE(out.text.empty());
  const Module1::Result fine = RunGuarded([] { return Module1::Result{u"5,"}; });
  EXPECT_TRUE(fine.accepted());
}

}  // namespace
}  // namespace platform
