/*
 * Drives Run through both of its paths and through two ways of being overtaken. For a long
 * calculation Run returns while the worker still has it in hand, so the tests turn the event loop
 * until the result is delivered. Each Run takes a new serial, and a calculation whose serial is no
 * longer the latest writes no result or readout, whether it was replaced on the worker or while
 * its refusal was on screen.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>
#include <functional>
#include <utility>

#include "platform/fakes/fakes.h"
#include "ui/common/calculation.h"
#include "ui/common/text_view.h"
#include "ui/state/shared.h"

namespace ui {
namespace {

// Short calculations run at once on the window's thread, longer ones on the worker; both show
// the same result and readouts. The size counts both texts and the digits a division asks for.
TEST(CalculatorTest, ShortCalculationsRunAtOnceAndLongerOnesOnTheWorker) {
  constexpr qsizetype kHalf = static_cast<qsizetype>(Calculator::kInlineCharacters / 2);
  // Two less than the limit, to leave room for the one-character texts 1 and 3: 1 + 1 + 999998 is
  // exactly 1000000 and runs at once, while one digit more goes to the worker.
  constexpr std::int32_t kCount = static_cast<std::int32_t>(Calculator::kInlineCharacters) - 2;
  struct Case {
    const char* name;
    QString first, second;
    std::size_t operation;
    std::int32_t count;
    bool at_once;
  } const cases[] = {
      {"add at the limit", QString(kHalf, u'9'), QString(kHalf, u'1'), 0, 0, true},
      {"add past it", QString(kHalf, u'9'), QString(kHalf + 1, u'1'), 0, 0, false},
      {"divide at the limit", "1", "3", 3, kCount, true},
      {"divide past it", "1", "3", 3, kCount + 1, false},
      {"a count not asked for", "1", "3", 0, kCount + 1, true},
  };
  ResetShared();
  platform::FakePlatform fake;
  QWidget window;
  platform::TextBox first(&window), second(&window), result(&window);
  platform::Label time(&window), first_length(&window), second_length(&window),
      result_length(&window);
  const CalculatorControls controls{&first,        &second,        &result,       &time,
                                    &first_length, &second_length, &result_length};
  Calculator calculator(&window);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Operation& operation = kOperations[c.operation];
    first.SetText(c.first);
    second.SetText(c.second);
    // Differs from every expected result, so a leftover from the previous case cannot pass for
    // this one.
    result.SetText("before");
    const QString expected =
        ToQString(operation.procedure(ViewOf(c.first), ViewOf(c.second), c.count).text);
    StartTick = platform::GetTickCount();
    calculator.Run(controls, operation, c.count);
    EXPECT_EQ(calculator.Busy(), !c.at_once);
    // Checked before the event loop turns, so a worker's result is not expected in the box yet.
    EXPECT_EQ(result.Text() == expected, c.at_once);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !calculator.Busy(); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.Text() == expected; }, 20000));
    EXPECT_EQ(result_length.Caption(), QString::number(expected.size()));
    // No step is set on the fake clock here, so the start and end readings agree.
    EXPECT_EQ(time.Caption(), "0 milliseconds");
  }

  // A short calculation replaces a long one in hand: neither the long one's result nor its
  // cancellation ever shows.
  first.SetText(QString(kHalf, u'9'));
  second.SetText(QString(kHalf + 1, u'1'));
  StartTick = platform::GetTickCount();
  calculator.Run(controls, kOperations[0]);
  ASSERT_TRUE(calculator.Busy());
  first.SetText("2");
  second.SetText("3");
  calculator.Run(controls, kOperations[2]);
  EXPECT_FALSE(calculator.Busy());
  EXPECT_EQ(result.Text(), "6,");
  // Gives a late delivery from the replaced calculation time to arrive; its older serial must make
  // it drop out before it writes Cancelled or a result.
  QTest::qWait(100);
  EXPECT_EQ(result.Text(), "6,");
  EXPECT_EQ(time.Caption(), "0 milliseconds");
}

// A message box runs its own event loop, in which a newer calculation may start and finish; the
// older one then shows nothing more.
TEST(CalculatorTest, ACalculationStartedWhileARefusalIsShownIsTheOneThatStays) {
  class CalculatingDialogs : public platform::ScriptedDialogs {
   public:
    void ShowMessage(const QString& text, const QString& title, platform::Icon icon) override {
      ScriptedDialogs::ShowMessage(text, title, icon);
      // Emptied before it is called, so a message shown from within the callback would not start
      // it again.
      if (while_shown) std::exchange(while_shown, nullptr)();
    }
    std::function<void()> while_shown;
  };
  ResetShared();
  platform::FakePlatform fake;
  CalculatingDialogs dialogs;
  platform::Dialogs* const previous = platform::SetDialogs(&dialogs);
  QWidget window;
  platform::TextBox first(&window), second(&window), result(&window);
  platform::Label time(&window), first_length(&window), second_length(&window),
      result_length(&window);
  const CalculatorControls controls{&first,        &second,        &result,       &time,
                                    &first_length, &second_length, &result_length};
  Calculator calculator(&window);
  first.SetText("1,2,3");
  second.SetText("1");
  dialogs.while_shown = [&] {
    first.SetText("2");
    calculator.Run(controls, kOperations[0]);
  };
  calculator.Run(controls, kOperations[0]);
  EXPECT_EQ(dialogs.messages.size(), 1u);
  // The inner Run gives 2 + 1 = 3, and the outer one stops after its message; otherwise it would
  // empty the result and show 5, the length of 1,2,3.
  EXPECT_EQ(result.Text(), "3,");
  EXPECT_EQ(first_length.Caption(), "1");
  platform::SetDialogs(previous);
}

}  // namespace
}  // namespace ui
