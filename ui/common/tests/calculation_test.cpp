/*
 * Checks the operations table against known answers, then drives a Calculator over a window's
 * boxes and labels with a fake clock and recorded dialogs. The texts here are far below
 * kInlineCharacters and these tests set no hold, so Run finishes its work before it returns and
 * the checks can follow it directly. Where the elapsed time is checked, StartTick is taken just
 * before Run, which reads it as the calculation's start.
 */
#include "ui/common/calculation.h"

#include <gtest/gtest.h>

#include <QWidget>

#include "platform/fakes/fakes.h"
#include "ui/common/operations.h"
#include "ui/state/shared.h"

namespace ui {
namespace {

// Every row of the operations table: its sign, key and procedure belong together.
TEST(OperationsTest, EachRowRunsItsOwnProcedureFromItsOwnKey) {
  struct Row {
    char16_t sign;
    int key;
    const char16_t* result;  // of 7 op 2, two digits kept for a division
  };
  const Row rows[] = {
      {u'+', kKeyF1, u"9,"}, {u'-', kKeyF2, u"5,"}, {u'*', kKeyF3, u"14,"}, {u'/', kKeyF4, u"3,5"}};
  ASSERT_EQ(std::size(rows), kOperations.size());
  for (std::size_t i = 0; i < kOperations.size(); ++i) {
    const Operation& operation = kOperations[i];
    EXPECT_EQ(operation.sign, rows[i].sign);
    EXPECT_EQ(OperationForKey(rows[i].key), &operation);
    // The count 2 goes to each procedure, but only the division uses it: 7 / 2 gives 3,5 with no
    // trailing zero, and whole results keep their comma.
    EXPECT_EQ(operation.procedure(u"7", u"2", 2).text, rows[i].result) << i;
    EXPECT_EQ(operation.asks_count, operation.sign == u'/');
  }
  EXPECT_EQ(OperationForKey(116), nullptr);  // F5
  EXPECT_EQ(OptionOperation(1).sign, u'+');
  EXPECT_EQ(OptionOperation(2).sign, u'-');
  EXPECT_EQ(OptionOperation(3).sign, u'*');
}

class CalculateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetShared();
    fake_.ticks.Set(100);
    // Consecutive clock readings are 7 apart, so an elapsed time of 7 shows that EndTick was the
    // first reading after StartTick.
    fake_.ticks.step = 7;
    // window_ is the Qt parent and deletes these; calculator_, declared after it, is destroyed
    // first.
    for (auto*& box : boxes_) box = new platform::TextBox(&window_);
    for (auto*& label : labels_) label = new platform::Label(&window_);
  }
  CalculatorControls Controls() {
    return {boxes_[0], boxes_[1], boxes_[2], labels_[0], labels_[1], labels_[2], labels_[3]};
  }

  platform::FakePlatform fake_;
  QWidget window_;
  Calculator calculator_{&window_};  // short texts: calculated at once, on this thread
  platform::TextBox* boxes_[3];
  platform::Label* labels_[4];  // time, then the three lengths
};

TEST_F(CalculateTest, WritesTheResultThenEndTickThenEachBoxsOwnLength) {
  boxes_[0]->SetText("12345");
  boxes_[1]->SetText("-6,7");
  StartTick = platform::GetTickCount();
  calculator_.Run(Controls(), kOperations[0]);
  // 12345 - 6,7 is 12338,3; the lengths 5, 4 and 7 all differ, so readouts swapped between boxes
  // would fail.
  EXPECT_EQ(boxes_[2]->Text(), "12338,3");
  EXPECT_EQ(labels_[1]->Caption(), "5");
  EXPECT_EQ(labels_[2]->Caption(), "4");
  EXPECT_EQ(labels_[3]->Caption(), "7");
  EXPECT_EQ(EndTick - StartTick, 7);
  EXPECT_EQ(labels_[0]->Caption(), "7 milliseconds");
  EXPECT_TRUE(fake_.dialogs.messages.empty());
}

TEST_F(CalculateTest, ARefusalIsShownOnceAndEmptiesTheResult) {
  boxes_[0]->SetText("1,2,3");
  boxes_[2]->SetText("older result");
  StartTick = platform::GetTickCount();
  calculator_.Run(Controls(), kOperations[2]);
  EXPECT_EQ(boxes_[2]->Text(), "");
  EXPECT_EQ(labels_[3]->Caption(), "0");
  ASSERT_EQ(fake_.dialogs.messages.size(), 1u);
  EXPECT_EQ(fake_.dialogs.messages[0].text, "You can not enter more than one comma!");
  // The divisor's count goes to the division.
  boxes_[0]->SetText("1");
  boxes_[1]->SetText("3");
  calculator_.Run(Controls(), kOperations[3], 4);
  EXPECT_EQ(boxes_[2]->Text(), "0,3333");
}

}  // namespace
}  // namespace ui
