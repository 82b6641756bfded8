#include "ui/alt/form2.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <climits>

#include "platform/fakes/fakes.h"
#include "platform/fakes/file_fakes.h"
#include "ui/state/shared.h"

namespace ui {
namespace {

class Form2Test : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::ResetShared();
    form.ShowWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  }
  void TearDown() override { ui::ResetShared(); }

  template <typename T>
  T* Get(const char* name) {
    T* widget = form.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  platform::TextBox* Box(int n) {
    return Get<platform::TextBox>(QStringLiteral("Text%1").arg(n).toLatin1().constData());
  }
  QString Caption(const char* label) { return Get<platform::Label>(label)->Caption(); }
  void Type(int box, const char* keys) { QTest::keyClicks(Box(box)->editor(), keys); }
  void Backspace(int box) { QTest::keyClick(Box(box)->editor(), Qt::Key_Backspace); }
  void Focus(int box) {
    Box(box)->setFocus();
    QApplication::processEvents();
  }

  platform::FakePlatform fake;
  Form2 form;
};

TEST_F(Form2Test, StartsWithZerosAndPlaceholderReadouts) {
  for (int box = 1; box <= 3; ++box) EXPECT_EQ(Box(box)->Text(), "0");
  EXPECT_TRUE(Box(3)->Locked());
  EXPECT_EQ(Caption("Label1"), "Label1");
  for (const char* length : {"Label4", "Label5", "Label6"}) EXPECT_EQ(Caption(length), "1");
  EXPECT_EQ(form.SelectedOption(), 1);
  EXPECT_FALSE(form.ShowInTaskbar());

  // The focus opens in Text1 with its "0" selected, so the first key replaces it.
  ASSERT_TRUE(Box(1)->editor()->hasFocus());
  EXPECT_EQ(Box(1)->SelLength(), 1);
  QTest::keyClicks(QApplication::focusWidget(), "7");
  EXPECT_EQ(Box(1)->Text(), "7");
  EXPECT_EQ(Box(3)->Text(), "7,");
}

TEST_F(Form2Test, EachKeystrokeRecalculatesWithTheSelectedOperation) {
  Box(1)->SetText("");  // becomes "0" again, selected
  Type(1, "12");
  Box(2)->SetText("3");
  EXPECT_EQ(Box(3)->Text(), "15,");
  EXPECT_EQ(Caption("Label4"), "2");
  EXPECT_EQ(Caption("Label6"), "3");

  // Another option leaves the sum until the next change of either box.
  QTest::mouseClick(Get<platform::OptionButton>("Option3"), Qt::LeftButton);
  EXPECT_EQ(form.SelectedOption(), 3);
  EXPECT_EQ(Box(3)->Text(), "15,");
  Type(2, "0");
  EXPECT_EQ(Box(3)->Text(), "360,");
  QTest::mouseClick(Get<platform::OptionButton>("Option2"), Qt::LeftButton);
  Type(1, "5");
  EXPECT_EQ(Box(3)->Text(), "95,");  // 125 - 30, whichever box changed
  EXPECT_TRUE(fake.dialogs.messages.empty());
}

// Each readout shows its own box's length, and each option its own operation.
TEST_F(Form2Test, EachOptionCalculatesItsOperationAndEachReadoutItsBox) {
  struct Case {
    const char* option;
    const char* result;
  };
  for (const Case& c :
       {Case{"Option1", "12278,"}, Case{"Option2", "12412,"}, Case{"Option3", "-827115,"}}) {
    QTest::mouseClick(Get<platform::OptionButton>(c.option), Qt::LeftButton);
    Box(1)->SetText("12345");
    Box(2)->SetText("-6");
    Box(2)->SetText("-67");  // a change, so it recalculates with the option
    EXPECT_EQ(Box(3)->Text(), c.result) << c.option;
    EXPECT_EQ(Caption("Label4"), "5") << c.option;
    EXPECT_EQ(Caption("Label5"), "3") << c.option;
    EXPECT_EQ(Caption("Label6"), QString::number(qstrlen(c.result))) << c.option;
  }
}

// Emptying a box writes "0" into it; that write runs the change handling nested, and the
// outer run then calculates again. The two boxes take StartTick at different steps, which
// shows in the time: every tick reading advances the clock by 1 ms.
TEST_F(Form2Test, AnEmptiedBoxBecomesASelectedZero) {
  struct Case {
    int box;
    const char* time;
  };
  for (const Case c : {Case{1, "1 milliseconds"}, Case{2, "2 milliseconds"}}) {
    SCOPED_TRACE(c.box);
    const int other = 3 - c.box;
    Box(other)->SetText("4");
    Box(c.box)->SetText("9");
    fake.ticks.step = 1;
    fake.ticks.readings = 0;
    Focus(c.box);
    QTest::keyClick(Box(c.box)->editor(), Qt::Key_End);
    Backspace(c.box);
    fake.ticks.step = 0;

    EXPECT_EQ(Box(c.box)->Text(), "0");
    EXPECT_EQ(Box(c.box)->SelStart(), 0);
    EXPECT_EQ(Box(c.box)->SelLength(), 1);
    EXPECT_EQ(Box(3)->Text(), "4,");
    EXPECT_EQ(Caption(c.box == 1 ? "Label4" : "Label5"), "1");
    EXPECT_EQ(Caption("Label1"), c.time);
    EXPECT_EQ(fake.ticks.readings, 4);  // the nested run and the outer one, two each

    // The next key replaces the selected "0".
    Type(c.box, "7");
    EXPECT_EQ(Box(c.box)->Text(), "7");
    EXPECT_EQ(Box(3)->Text(), "11,");
  }
}

TEST_F(Form2Test, FocusSelectsTheWholeText) {
  Box(1)->SetText("-12,5");
  Box(2)->SetText("678");
  Focus(2);
  EXPECT_EQ(Box(2)->SelStart(), 0);
  EXPECT_EQ(Box(2)->SelLength(), 3);
  QTest::keyClick(Box(2)->editor(), Qt::Key_Backtab, Qt::ShiftModifier);
  ASSERT_TRUE(Box(1)->editor()->hasFocus());
  EXPECT_EQ(Box(1)->SelStart(), 0);
  EXPECT_EQ(Box(1)->SelLength(), 5);
}

TEST_F(Form2Test, ClickingIntoTheSecondBoxAndTypingReplacesItsZero) {
  platform::TextBox* second = Box(2);
  QTest::mouseClick(second->editor(), Qt::LeftButton, {},
                    QPoint(second->width() - 4, second->height() / 2));
  ASSERT_TRUE(second->editor()->hasFocus());
  Type(2, "12");
  EXPECT_EQ(second->Text(), "12");
  EXPECT_EQ(Box(3)->Text(), "12,");
}

TEST_F(Form2Test, TimeIsTheTickDifferenceAcrossAWrap) {
  fake.ticks.Set(INT_MAX - 1);
  fake.ticks.step = 3;
  Type(2, "1");
  EXPECT_EQ(Caption("Label1"), "3 milliseconds");
}

// A refusal is the arithmetic's: its message comes once per change, for as long as the text
// stays bad, and the empty result is shown with its length.
TEST_F(Form2Test, ABadNumberIsReportedAtEveryKeystroke) {
  const platform::RecordedMessage refusal{"You can not enter more than one comma!", "Error",
                                          platform::Icon::kExclamation};
  for (const char* option : {"Option1", "Option3"}) {
    SCOPED_TRACE(option);
    QTest::mouseClick(Get<platform::OptionButton>(option), Qt::LeftButton);
    fake.dialogs.messages.clear();
    Box(1)->SetText("1,2");
    EXPECT_EQ(fake.dialogs.messages.size(), 0u);
    Type(1, ",");
    EXPECT_EQ(fake.dialogs.messages.size(), 1u);
    Type(1, "3");
    Backspace(1);
    ASSERT_EQ(fake.dialogs.messages.size(), 3u);
    EXPECT_EQ(fake.dialogs.messages.back(), refusal);
    EXPECT_EQ(Box(3)->Text(), "");
    EXPECT_EQ(Caption("Label6"), "0");
    Backspace(1);
    EXPECT_EQ(fake.dialogs.messages.size(), 3u);
  }
}

TEST_F(Form2Test, HidingKeepsEverythingAndLastOperatorIsNeverWritten) {
  ui::LastOperator = std::u16string(1, u'/');  // not u"/": g++ 12 warns wrongly
  QTest::mouseClick(Get<platform::OptionButton>("Option2"), Qt::LeftButton);
  Type(1, "8");
  form.HideWindow();
  EXPECT_FALSE(form.Shown());
  form.ShowWindow();
  EXPECT_TRUE(form.Shown());
  EXPECT_EQ(form.BoxText(1), "08");
  EXPECT_EQ(form.BoxText(3), "8,");
  EXPECT_EQ(form.SelectedOption(), 2);
  EXPECT_EQ(Caption("Label4"), "2");
  EXPECT_EQ(Caption("Label1"), "0 milliseconds");
  EXPECT_EQ(ui::LastOperator, u"/");
}

// A file opened into a box goes in as if typed: the window recalculates.
TEST_F(Form2Test, AnOpenedFileRecalculatesLikeTyping) {
  files::ScriptedFilePrompts prompts;
  const QTemporaryDir dir;
  QFile file(dir.filePath("n.txt"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("41\n");
  file.close();
  Box(2)->SetText("1");
  prompts.Answer(file.fileName());
  QTest::keyClick(Box(1)->editor(), Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(Box(1)->Text(), "41");
  EXPECT_EQ(Box(3)->Text(), "42,");
  EXPECT_EQ(Caption("Label4"), "2");
}

}  // namespace
}  // namespace ui
