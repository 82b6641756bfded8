/*
 * Exercises the out-of-memory rule and the message boxes that follow from it, on a fake platform
 * that records each message. Guarded turns an allocation failure into an outcome, ShowResult hands
 * the outcome of a failed write to ShowRefusal, and ShowRefusal shows one message for it.
 */
#include "ui/common/refusal.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "arith/magnitude/work.h"
#include "platform/fakes/fakes.h"

namespace ui {
namespace {

TEST(GuardedTest, FailedAllocationsBecomeTheOutOfMemoryRefusalAndNothingElseIsCaught) {
  EXPECT_EQ(Module1::Guarded([] {}), Module1::Outcome::kAccepted);
  EXPECT_EQ(Module1::Guarded([] { throw std::bad_alloc(); }), Module1::Outcome::kOutOfMemory);
  // Standard containers throw std::length_error for a size beyond their maximum, so it counts as
  // running out of memory too.
  EXPECT_EQ(Module1::Guarded([] { throw std::length_error("too long"); }),
            Module1::Outcome::kOutOfMemory);
  // A cancelled calculation is no refusal: it reaches whoever cancelled it.
  EXPECT_THROW(Module1::Guarded([] { throw magnitude::Cancelled(); }), magnitude::Cancelled);
}

// A box whose next write of a text fails as a long one can when memory runs out.
struct FailingBox {
  QString text = QStringLiteral("old result");
  bool fail = true;
  void SetText(const QString& t) {
    // The empty text still succeeds, because ShowResult clears the box outside Guarded after a
    // failed write; a throw there would leave ShowResult before the message is shown.
    if (fail && !t.isEmpty()) throw std::bad_alloc();
    text = t;
  }
};

TEST(ShowResultTest, AWriteThatRunsOutOfMemoryLeavesNoOlderResultAndSaysSo) {
  platform::FakePlatform fake;
  FailingBox box;
  EXPECT_FALSE(ShowResult(box, QStringLiteral("12,")));
  EXPECT_EQ(box.text, QString());
  ASSERT_EQ(fake.dialogs.messages.size(), 1u);
  EXPECT_EQ(fake.dialogs.messages[0].text, "There is not enough memory for this calculation.");
  EXPECT_EQ(fake.dialogs.messages[0].icon, platform::Icon::kExclamation);

  box.fail = false;
  EXPECT_TRUE(ShowResult(box, QStringLiteral("12,")));
  EXPECT_EQ(box.text, "12,");
  // Still the one message from the failed write: a successful one adds none.
  EXPECT_EQ(fake.dialogs.messages.size(), 1u);
}

TEST(ShowRefusalTest, EachRefusalShowsItsMessageOnceAndAnAcceptedOneNothing) {
  platform::FakePlatform fake;
  ShowRefusal(Module1::Outcome::kAccepted);
  EXPECT_TRUE(fake.dialogs.messages.empty());
  ShowRefusal(Module1::Outcome::kZeroDivisor);
  ShowRefusal(Module1::Outcome::kTooLong);
  ASSERT_EQ(fake.dialogs.messages.size(), 2u);
  EXPECT_EQ(fake.dialogs.messages[0].text, "You can not divide by zero!");
  EXPECT_EQ(fake.dialogs.messages[1].text, "The result would be too long.");
  EXPECT_EQ(fake.dialogs.messages[1].title, "Error");
}

}  // namespace
}  // namespace ui
