// The main window's commands while their calculation runs on the worker, held there by a
// scripted slow calculation.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <map>
#include <memory>
#include <string>

#include "platform/fakes/fakes.h"
#include "platform/label_button.h"
#include "platform/text_box.h"
#include "ui/common/tests/scripted_hold.h"
#include "ui/main/form1.h"
#include "ui/state/shared.h"
#include "ui/state/windows.h"

namespace ui {
namespace {

using platform::Label;
using platform::TextBox;

// Runs a real Form1 on a fake platform. A calculation started by a click waits in hold_ until the
// test opens it, which gives the test time to look at the window in the middle of a run.
class Form1BackgroundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetShared();
    Windows::Reset();
    // A known start value lets the tests check StartTick and EndTick exactly.
    fake_.ticks.Set(1000);
    Windows::SetMain(form_.get());
    form_->show();
    QApplication::setActiveWindow(form_.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
    // 12 and 3 give 15, 9 and 36 for add, subtract and multiply, so the result box alone tells
    // which command delivered.
    Box("Text1")->SetText("12");
    Box("Text2")->SetText("3");
    // Every box remembers what was written into it.
    for (const char* name : {"Text1", "Text2", "Text3"}) {
      // Connected after the inputs are set, so written_ starts out empty.
      QObject::connect(Box(name), &TextBox::Change, Box(name),
                       [this, name] { written_[name].push_back(Box(name)->Text()); });
    }
  }
  // Windows holds a plain pointer to the form, so it is cleared before the members are destroyed.
  void TearDown() override { Windows::Reset(); }

  template <typename T>
  T* Find(const char* name) {
    T* widget = form_->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  TextBox* Box(const char* name) { return Find<TextBox>(name); }
  QString Caption(const char* name) { return Find<Label>(name)->Caption(); }
  void Click(const char* label) {
    QTest::mouseClick(Find<Label>(label), Qt::LeftButton, {}, {3, 3});
  }
  // qWaitFor keeps handling events while it waits; without that, a result from the worker could
  // not reach the window.
  bool WaitForCaption(const char* name, const QString& caption) {
    return QTest::qWaitFor([&] { return Caption(name) == caption; }, 10000);
  }
  // The readouts a calculation changes, besides the result box.
  QStringList Readouts() {
    return {Caption("Label1"), Caption("Label4"), Caption("Label5"), Caption("Label6")};
  }

  // Declared before form_ and so destroyed after it: the clock and the hold still exist while the
  // window goes away.
  platform::FakePlatform fake_;
  ScopedHold hold_;
  std::unique_ptr<Form1> form_ = std::make_unique<Form1>();
  std::map<std::string, QStringList> written_;
};

TEST_F(Form1BackgroundTest, TheResultAndReadoutsChangeOnlyWhenTheResultIsThere) {
  const QStringList before = Readouts();
  Click("Label13");
  // From here on the calculation is known to be on the worker. Handling events next gives a
  // premature update the chance to arrive and fail the checks below.
  hold_->WaitUntilEntered(1);
  QApplication::processEvents();
  EXPECT_EQ(Box("Text3")->Text(), "0");
  EXPECT_EQ(Readouts(), before);
  EXPECT_TRUE(LastOperator.empty());

  // After a quarter of a second the time readout counts the seconds, under a busy pointer.
  fake_.ticks.Advance(2500);
  // 2500 milliseconds read as 2 s, since only whole seconds are shown.
  ASSERT_TRUE(WaitForCaption("Label1", QStringLiteral("Calculating\u2026 2 s")));
  EXPECT_EQ(form_->cursor().shape(), Qt::BusyCursor);
  EXPECT_EQ(Box("Text3")->Text(), "0");
  EXPECT_TRUE(LastOperator.empty());

  // 2500 + 500 makes 3000 milliseconds, so a start at 1000 ends at 4000.
  fake_.ticks.Advance(500);
  hold_->Open();
  ASSERT_TRUE(WaitForCaption("Label1", "3000 milliseconds"));
  EXPECT_EQ(Box("Text3")->Text(), "36,");
  // The lengths belong to "12", "3" and "36,", so the comma at the end of the result is counted.
  EXPECT_EQ(Readouts(), (QStringList{"3000 milliseconds", "2", "1", "3"}));
  EXPECT_EQ(StartTick, 1000);
  EXPECT_EQ(EndTick, 4000);
  EXPECT_EQ(LastOperator, u"*");
  EXPECT_EQ(form_->cursor().shape(), Qt::ArrowCursor);
  // A single entry proves that nothing was written to the result box along the way.
  EXPECT_EQ(written_["Text3"], QStringList{"36,"});
}

TEST_F(Form1BackgroundTest, EscapeInAnyBoxCancelsAndLeavesTheResultAsItWas) {
  for (const char* box : {"Text1", "Text2", "Text3"}) {
    SCOPED_TRACE(box);
    const QStringList before = Readouts();
    // The count runs on through all three rounds, so each round waits for one entry more than it
    // found.
    const int entered = hold_->Entered();
    Click("Label11");
    hold_->WaitUntilEntered(entered + 1);
    QTest::keyClick(Box(box)->editor(), Qt::Key_Escape);
    ASSERT_TRUE(WaitForCaption("Label1", "Cancelled"));
    QStringList expected = before;
    // Index 0 is Label1; the three length readouts must stay as they were.
    expected[0] = "Cancelled";
    EXPECT_EQ(Readouts(), expected);
    EXPECT_EQ(Box("Text3")->Text(), "0");
    EXPECT_TRUE(LastOperator.empty());
  }
  // Escape with nothing running changes nothing.
  QTest::keyClick(Box("Text1")->editor(), Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_EQ(Caption("Label1"), "Cancelled");

  hold_->Open();
  Click("Label11");
  // The fake clock has not moved since the click, hence 0.
  ASSERT_TRUE(WaitForCaption("Label1", "0 milliseconds"));
  EXPECT_EQ(Box("Text3")->Text(), "15,");
  EXPECT_EQ(written_["Text3"], QStringList{"15,"}) << "no cancelled result was ever shown";
  EXPECT_EQ(LastOperator, u"+");
}

// The hold opens only after both commands have entered it, so the first also gets its chance to
// deliver 36; the single "9," shows that it did not.
TEST_F(Form1BackgroundTest, ANewCommandReplacesTheRunningOne) {
  Click("Label13");
  hold_->WaitUntilEntered(1);
  Click("Label12");
  hold_->WaitUntilEntered(2);
  hold_->Open();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Box("Text3")->Text() == "9,"; }, 10000));
  // One more round of events lets a late result of the first command show up before the checks.
  QApplication::processEvents();
  EXPECT_EQ(written_["Text3"], QStringList{"9,"});
  EXPECT_EQ(LastOperator, u"-");
  EXPECT_EQ(Caption("Label1"), "0 milliseconds");
}

// A refusal found on the worker, and memory running out there, give the messages they give on
// the window's thread, once, with the result emptied.
TEST_F(Form1BackgroundTest, RefusalsOnTheWorkerShowTheirMessagesOnTheWindowsThread) {
  Box("Text1")->SetText("1,2,3");
  hold_->Open();
  Click("Label11");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !fake_.dialogs.messages.empty(); }, 10000));
  EXPECT_EQ(fake_.dialogs.messages[0].text, "You can not enter more than one comma!");
  ASSERT_TRUE(WaitForCaption("Label6", "0"));
  EXPECT_EQ(Box("Text3")->Text(), "");
  // A refused command still records its operator, unlike a cancelled one.
  EXPECT_EQ(LastOperator, u"+");

  Box("Text1")->SetText("12");
  // Puts a real result into the box first, so that the emptied box after the memory failure means
  // something.
  Click("Label13");
  ASSERT_TRUE(QTest::qWaitFor([&] { return Box("Text3")->Text() == "36,"; }, 10000));
  hold_->FailWithOutOfMemory();
  Click("Label13");
  ASSERT_TRUE(QTest::qWaitFor([&] { return fake_.dialogs.messages.size() == 2; }, 10000));
  EXPECT_EQ(fake_.dialogs.messages[1].text, "There is not enough memory for this calculation.");
  ASSERT_TRUE(WaitForCaption("Label6", "0"));
  EXPECT_EQ(Box("Text3")->Text(), "");
}

// The window goes at once, whatever its calculation is doing; the calculation is cancelled.
TEST_F(Form1BackgroundTest, ClosingTheWindowDuringACalculationEndsIt) {
  Click("Label13");
  hold_->WaitUntilEntered(1);
  Windows::Reset();
  form_.reset();
  // The worker may outlive the window for a while, so the test waits for it. The hold is never
  // opened here, which leaves cancellation as the way for the calculation to end.
  EXPECT_TRUE(QTest::qWaitFor(
      [] { return platform::BackgroundRunner::DetachedWorkersRunning() == 0; }, 10000));
}

}  // namespace
}  // namespace ui
