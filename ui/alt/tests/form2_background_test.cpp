// The live window while its recalculation runs on the worker, held there by a scripted slow
// calculation.
#include <gtest/gtest.h>

#include <QApplication>
#include <QStringList>
#include <QTest>

#include "platform/fakes/fakes.h"
#include "platform/label_button.h"
#include "platform/text_box.h"
#include "ui/alt/form2.h"
#include "ui/common/tests/scripted_hold.h"
#include "ui/state/shared.h"

namespace ui {
namespace {

class Form2BackgroundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetShared();
    form_.ShowWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form_));
    QObject::connect(Box(3), &platform::TextBox::Change, Box(3),
                     [this] { results_.push_back(Box(3)->Text()); });
  }
  void TearDown() override { ResetShared(); }

  platform::TextBox* Box(int n) {
    return form_.findChild<platform::TextBox*>(QStringLiteral("Text%1").arg(n));
  }
  QString Caption(const char* name) {
    return form_.findChild<platform::Label*>(QString::fromLatin1(name))->Caption();
  }
  // Replaces the box's text by typing `keys`, one change a key.
  void Type(int box, const char* keys) {
    Box(box)->setFocus();
    Box(box)->SelectAll();
    QTest::keyClicks(Box(box)->editor(), keys);
  }

  platform::FakePlatform fake_;
  ScopedHold hold_;
  Form2 form_;
  QStringList results_;  // every text written into the result box
};

// Keys typed while a recalculation runs replace it: the result box only ever shows the result
// of the texts in the boxes, even when an older calculation finished in between.
TEST_F(Form2BackgroundTest, OnlyTheResultOfTheTextsInTheBoxesIsShown) {
  Type(1, "1");
  hold_->WaitUntilEntered(1);
  QTest::keyClick(Box(1)->editor(), Qt::Key_2);  // the next change replaces that calculation
  hold_->WaitUntilEntered(2);
  EXPECT_EQ(Box(3)->Text(), "0");
  EXPECT_EQ(Caption("Label4"), "1");

  // The calculation for "12" + "0" finishes, but before its result is taken the next key
  // changes the second box.
  hold_->Open();
  hold_->WaitUntilPassed(1);
  Type(2, "5");
  ASSERT_TRUE(QTest::qWaitFor([&] { return Box(3)->Text() == "17,"; }, 10000));
  QApplication::processEvents();
  EXPECT_EQ(results_, QStringList{"17,"});
  EXPECT_EQ(Caption("Label4"), "2");
  EXPECT_EQ(Caption("Label5"), "1");
  EXPECT_EQ(Caption("Label6"), "3");
  EXPECT_EQ(Caption("Label1"), "0 milliseconds");
  EXPECT_TRUE(LastOperator.empty()) << "the live window never sets the operator";
}

// Escape stops a running recalculation and keeps the window; with none running it does what
// the window's switch does (here: hides it).
TEST_F(Form2BackgroundTest, EscapeCancelsTheRecalculation) {
  form_.SetEscapeAction([this] { form_.HideWindow(); });
  Type(1, "4");
  hold_->WaitUntilEntered(1);
  QTest::keyClick(Box(1)->editor(), Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Caption("Label1") == "Cancelled"; }, 10000));
  EXPECT_TRUE(form_.Shown());
  EXPECT_EQ(Box(3)->Text(), "0");
  EXPECT_EQ(Caption("Label4"), "1");
  EXPECT_TRUE(results_.isEmpty());

  // The next key calculates again.
  hold_->Open();
  Type(2, "3");
  ASSERT_TRUE(QTest::qWaitFor([&] { return Box(3)->Text() == "7,"; }, 10000));
  EXPECT_EQ(results_, QStringList{"7,"});
  QTest::keyClick(Box(2)->editor(), Qt::Key_Escape);
  EXPECT_FALSE(form_.Shown());
}

}  // namespace
}  // namespace ui
