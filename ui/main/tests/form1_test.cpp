/*
 * Drives the main calculator window with simulated keys, clicks and pointer moves, then checks
 * what its boxes, labels and the shared values hold. The fixture puts a fake platform under a real
 * Form1, so a test sets the tick counter and scripts the dialog answers instead of waiting for a
 * clock or a user. Controls are found by object name. Each test gets a new form, cleared shared
 * values and an empty window registry; the tests that need other windows register stubs there.
 * SetUp must make the form active before a test body runs, because the focus checks depend on it.
 */
#include "ui/main/form1.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <climits>

#include "platform/fakes/fakes.h"
#include "platform/label_button.h"
#include "platform/text_box.h"
#include "ui/state/shared.h"
#include "ui/state/windows.h"

namespace ui {
namespace {

using platform::Icon;
using platform::kBlack;
using platform::kDarkRed;
using platform::kRed;
using platform::Label;
using platform::RecordedMessage;
using platform::Rgb;
using platform::TextBox;

class Form1Test : public ::testing::Test {
 protected:
  // The shared values and the registry are static and outlive a fixture, so both are cleared
  // first. Windows::Reset also forgets the main window, so it has to run before SetMain.
  void SetUp() override {
    ui::ResetShared();
    ui::Windows::Reset();
    fake_.ticks.Set(1000);
    ui::Windows::SetMain(&form_);
    form_.show();
    QApplication::setActiveWindow(&form_);
    // Qt reports no focus widget for an inactive application, so the ASSERT ends the test here
    // rather than let every focus check fail later.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form_));
  }
  // Runs while form_ still exists, so the registry drops its pointer to the form and destroys any
  // stub windows before the form goes away.
  void TearDown() override { ui::Windows::Reset(); }

  TextBox* Box(const char* name) { return Find<TextBox>(name); }
  Label* Lbl(const char* name) { return Find<Label>(name); }
  template <typename T>
  T* Find(const char* name) {
    // ASSERT macros need a function returning void, so a missing name is recorded as a failure and
    // null is returned.
    T* widget = form_.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  // Selecting everything first makes the keys replace the old text: typing 12 over 0 gives 12
  // rather than adding to it. An empty text sends no keys and so leaves the old content.
  void Type(const char* box, const QString& text) {
    Box(box)->setFocus();
    Box(box)->SelectAll();
    QTest::keyClicks(Box(box)->editor(), text);
  }
  void Click(const char* label) { QTest::mouseClick(Lbl(label), Qt::LeftButton, {}, {3, 3}); }
  std::vector<Rgb> OperationColours() {
    return {Lbl("Label11")->ForeColor(), Lbl("Label12")->ForeColor(), Lbl("Label13")->ForeColor(),
            Lbl("Label14")->ForeColor()};
  }

  // Declared before form_, so the fake platform exists when the form is constructed and is
  // destroyed only after it.
  platform::FakePlatform fake_;
  Form1 form_;
};

// At 15 twips to the pixel, 4455 x 3075 twips is 297 x 205 pixels; one pixel of border on each
// side makes the expected 299 x 207.
TEST_F(Form1Test, OpensWithItsStartValuesAndTheFirstZeroSelected) {
  EXPECT_EQ(Lbl("Label1")->text(), "[Time]");
  for (const char* readout : {"Label4", "Label5", "Label6"}) EXPECT_EQ(Lbl(readout)->text(), "1");
  for (const char* box : {"Text1", "Text2", "Text3"}) EXPECT_EQ(Box(box)->Text(), "0");
  EXPECT_TRUE(ui::LastOperator.empty());
  EXPECT_TRUE(Box("Text3")->Locked());
  EXPECT_FALSE(Box("Text1")->Locked());
  EXPECT_EQ(QApplication::focusWidget(), Box("Text1")->editor());
  EXPECT_EQ(Box("Text1")->editor()->selectedText(), "0");

  // Client area 4455 x 3075 twips plus the 1-pixel border; controls placed inside it.
  EXPECT_EQ(form_.size(), QSize(299, 207));
  EXPECT_EQ(Box("Text1")->geometry(), QRect(9, 9, 273, 19));
  EXPECT_EQ(Lbl("Label14")->geometry(), QRect(225, 89, 63, 17));
  EXPECT_EQ(Lbl("Label9")->toolTip(), "Copy result to clipboard");
  EXPECT_EQ(Lbl("Label8")->toolTip(), "Alternative");
  EXPECT_EQ(Lbl("Label11")->ForeColor(), kBlack);
  EXPECT_FALSE(form_.ShowInTaskbar());
}

// Typing leaves nothing selected in Text2, so the five selected characters of "-12,5" must come
// from the Tab. The locked Text3 is still a tab stop.
TEST_F(Form1Test, TabbingSelectsTheWholeNextBoxInFocusOrder) {
  Type("Text2", "-12,5");
  Box("Text1")->setFocus();
  QTest::keyClick(Box("Text1")->editor(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), Box("Text2")->editor());
  EXPECT_EQ(Box("Text2")->SelStart(), 0);
  EXPECT_EQ(Box("Text2")->SelLength(), 5);
  QTest::keyClick(Box("Text2")->editor(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), Box("Text3")->editor());
}

// The click that brings the focus into a box keeps the whole text selected, so typing replaces
// it; a click in the box that has the focus places the caret; a drag selects from its start.
TEST_F(Form1Test, ClickingIntoABoxKeepsItsTextSelected) {
  TextBox* second = Box("Text2");
  // Well to the right of the single "0", where an ordinary click would clear the selection and put
  // the caret at the end.
  const QPoint right_end(second->width() - 4, second->height() / 2);
  QTest::mouseClick(second->editor(), Qt::LeftButton, {}, right_end);
  ASSERT_EQ(QApplication::focusWidget(), second->editor());
  EXPECT_EQ(second->editor()->selectedText(), "0");
  QTest::keyClicks(second->editor(), "12");
  EXPECT_EQ(second->Text(), "12");

  // Text2 already has the focus, so this click places the caret in front of "12", and the next key
  // gives "312".
  QTest::mouseClick(second->editor(), Qt::LeftButton, {}, QPoint(1, second->height() / 2));
  EXPECT_EQ(second->SelLength(), 0);
  QTest::keyClicks(second->editor(), "3");
  EXPECT_EQ(second->Text(), "312");

  TextBox* first = Box("Text1");
  first->SetText("12345");
  // The caret is moved only to read the pixel position of the gap between "12" and "345". The
  // focus is still in Text2, so the press below is also the click that enters Text1.
  first->editor()->setCursorPosition(2);
  const QPoint after_two(first->editor()->cursorRect().center().x(), first->height() / 2);
  QTest::mousePress(first->editor(), Qt::LeftButton, {}, after_two);
  QTest::mouseMove(first->editor(), QPoint(first->width() - 4, first->height() / 2));
  QTest::mouseRelease(first->editor(), Qt::LeftButton, {},
                      QPoint(first->width() - 4, first->height() / 2));
  EXPECT_EQ(first->SelStart(), 2);
  EXPECT_EQ(first->SelLength(), 3);
}

// One calculation, started either by a button or by a key. When button is null, key, modifiers and
// box must be filled in; otherwise those three are ignored.
struct CommandCase {
  const char* name;
  const char* first;
  const char* second;
  const char* button;  // clicked when set
  Qt::Key key;         // else released in `box`
  Qt::KeyboardModifiers modifiers;
  const char* box;
  const char* result;
  const char16_t* sign;
};

// Whole results keep a trailing comma ("5,"), while 1/4 gives "0,25" without padding. The divide
// rows script no answer and get up to five decimals, as with the prompt's default of 5. The long
// product has 18 digits, more than a double can hold exactly, so a loss of precision would show.
// All rows run on one form, so each must overwrite the previous result.
TEST_F(Form1Test, EachCommandRunsFromItsButtonAndItsFunctionKey) {
  const CommandCase cases[] = {
      {"add button", "2", "3", "Label11", {}, {}, nullptr, "5,", u"+"},
      {"F1", "2", "3", nullptr, Qt::Key_F1, {}, "Text1", "5,", u"+"},
      {"Ctrl+F1", "1,5", "1,5", nullptr, Qt::Key_F1, Qt::ControlModifier, "Text2", "3,", u"+"},
      {"subtract button", "2", "3", "Label12", {}, {}, nullptr, "-1,", u"-"},
      {"F2 in the locked result", "10", "0,5", nullptr, Qt::Key_F2, {}, "Text3", "9,5", u"-"},
      {"multiply button", "12", "-3", "Label13", {}, {}, nullptr, "-36,", u"*"},
      {"Shift+F3", "123456789", "987654321", nullptr, Qt::Key_F3, Qt::ShiftModifier, "Text1",
       "121932631112635269,", u"*"},
      {"divide button", "1", "4", "Label14", {}, {}, nullptr, "0,25", u"/"},
      {"F4", "2", "3", nullptr, Qt::Key_F4, {}, "Text2", "0,66667", u"/"},
  };
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.name);
    Type("Text1", c.first);
    Type("Text2", c.second);
    if (c.button != nullptr) {
      Click(c.button);
    } else {
      Box(c.box)->setFocus();
      QTest::keyClick(Box(c.box)->editor(), c.key, c.modifiers);
    }
    EXPECT_EQ(Box("Text3")->Text(), c.result);
    // The length counts every character, comma and sign included: "-36," is 4.
    EXPECT_EQ(Lbl("Label6")->text(), QString::number(qstrlen(c.result)));
    EXPECT_EQ(ui::LastOperator, c.sign);
  }
  EXPECT_TRUE(fake_.dialogs.messages.empty());
}

// Exactly two readings are expected, one before and one after the calculation, so a step of 16
// shows as 16 milliseconds. A further reading between them would make it 32. The product's 18
// digits and its comma give the length 19.
TEST_F(Form1Test, TypedProductAndReadouts) {
  fake_.ticks.step = 16;  // each reading of the counter moves it on
  Type("Text1", "123456789");
  Type("Text2", "987654321");
  EXPECT_EQ(Lbl("Label4")->text(), "1");  // typing alone changes no readout
  QTest::keyClick(Box("Text2")->editor(), Qt::Key_F3);
  EXPECT_EQ(Box("Text3")->Text(), "121932631112635269,");
  EXPECT_EQ(Lbl("Label4")->text(), "9");
  EXPECT_EQ(Lbl("Label5")->text(), "9");
  EXPECT_EQ(Lbl("Label6")->text(), "19");
  EXPECT_EQ(Lbl("Label1")->text(), "16 milliseconds");
  EXPECT_EQ(fake_.ticks.readings, 2);
  EXPECT_EQ(ui::EndTick - ui::StartTick, 16);

  Type("Text1", "-1,5");
  Click("Label11");
  EXPECT_EQ(Lbl("Label4")->text(), "4");
}

// Each readout shows its own box's length: operands of three different lengths.
TEST_F(Form1Test, EachLengthReadoutFollowsItsOwnBox) {
  Type("Text1", "12345");
  Type("Text2", "-67");
  // The multiply button comes last because the checks after the loop expect its product: 12345 *
  // -67 = -827115, which with sign and comma is 8 characters.
  for (const char* button : {"Label11", "Label12", "Label13"}) {
    Click(button);
    EXPECT_EQ(Lbl("Label4")->text(), "5") << button;
    EXPECT_EQ(Lbl("Label5")->text(), "3") << button;
    EXPECT_EQ(Lbl("Label6")->text(), QString::number(Box("Text3")->Text().size())) << button;
  }
  EXPECT_EQ(Box("Text3")->Text(), "-827115,");
  EXPECT_EQ(Lbl("Label6")->text(), "8");
}

// The first reading is INT32_MAX - 5. Adding 16 passes the maximum by 11, which wraps to INT32_MIN
// + 10. The difference has to be taken modulo 2^32 to come out as 16.
TEST_F(Form1Test, TimeReadoutSurvivesTheCounterWrap) {
  fake_.ticks.Set(INT32_MAX - 5);
  fake_.ticks.step = 16;
  Click("Label11");
  EXPECT_EQ(ui::StartTick, INT32_MAX - 5);
  EXPECT_EQ(ui::EndTick, INT32_MIN + 10);
  EXPECT_EQ(Lbl("Label1")->text(), "16 milliseconds");

  fake_.ticks.step = 0;
  Click("Label11");
  EXPECT_EQ(Lbl("Label1")->text(), "0 milliseconds");
}

// Boxes that keep the clock running while they are open, as a user reading them would.
class SlowDialogs : public platform::ScriptedDialogs {
 public:
  explicit SlowDialogs(platform::ManualTicks& ticks) : ticks_(ticks) {}
  QString InputBox(const QString& prompt, const QString& title,
                   const QString& default_answer) override {
    // The clock moves before the call is passed to the base class, which still supplies the
    // scripted answer. A timing that included the box would therefore show at least 1000
    // milliseconds.
    ticks_.Advance(1000);
    return ScriptedDialogs::InputBox(prompt, title, default_answer);
  }
  void ShowMessage(const QString& text, const QString& title, Icon icon) override {
    ticks_.Advance(500);
    ScriptedDialogs::ShowMessage(text, title, icon);
  }

 private:
  platform::ManualTicks& ticks_;
};

// The time shown is the calculation's own: neither the input box nor a refusal's message box
// counts, however long it stays open.
TEST_F(Form1Test, TheTimeLeavesOutTheInputBoxAndARefusalMessage) {
  // No step is set on the counter, so only the dialogs move the clock, and any time other than 0
  // comes from an open box.
  SlowDialogs slow(fake_.ticks);
  platform::Dialogs* const previous = platform::SetDialogs(&slow);
  Type("Text1", "1");
  Type("Text2", "3");
  Click("Label14");
  EXPECT_EQ(Lbl("Label1")->text(), "0 milliseconds");
  EXPECT_EQ(Box("Text3")->Text(), "0,33333");
  Type("Text2", "0");
  Click("Label14");
  EXPECT_EQ(Lbl("Label1")->text(), "0 milliseconds");
  EXPECT_EQ(ui::EndTick - ui::StartTick, 0);
  EXPECT_EQ(slow.messages.size(), 1u);
  // slow is a local object, so the earlier dialogs must be put back before it goes out of scope.
  platform::SetDialogs(previous);
}

// Dividing 2 by 3 makes the count visible as the number of decimals. A half goes to the even
// neighbour: "7.5" gives 8 decimals and "6.5" gives 6. Reading stops at a comma, so "2,9" counts
// as 2, and a leading space is skipped. Text that is no number, an empty answer and Cancel all
// give 0 decimals, where 0,666... rounds to "1,".
TEST_F(Form1Test, DivideCountComesFromTheAnswer) {
  struct Case {
    const char* answer;  // nullptr: Cancel
    const char* quotient;
  } const cases[] = {
      {"7.5", "0,66666667"}, {"6.5", "0,666667"}, {"2,9", "0,67"}, {" 3", "0,667"},
      {"abc", "1,"},         {"", "1,"},          {nullptr, "1,"}, {"5", "0,66667"},
  };
  Type("Text1", "2");
  Type("Text2", "3");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer != nullptr ? c.answer : "Cancel");
    if (c.answer != nullptr) {
      fake_.dialogs.Answer(c.answer);
    } else {
      fake_.dialogs.Cancel();
    }
    Click("Label14");
    EXPECT_EQ(Box("Text3")->Text(), c.quotient);
  }
  ASSERT_FALSE(fake_.dialogs.prompts.empty());
  const platform::RecordedPrompt& prompt = fake_.dialogs.prompts.front();
  EXPECT_EQ(prompt.prompt, "Enter the max number of numbers after the comma");
  EXPECT_EQ(prompt.title, "Max numbers");
  EXPECT_EQ(prompt.default_answer, "5");
  EXPECT_TRUE(fake_.dialogs.messages.empty());
}

// Points count as commas here, so "2.3.4" is refused with the comma message, and "0,000" is
// recognised as zero. A refusal empties the result but leaves the operand as typed.
TEST_F(Form1Test, ARefusalIsShownOnceAndGivesTheEmptyResult) {
  struct Case {
    const char* first;
    const char* second;
    const char* button;
    const char* message;
  } const cases[] = {
      {"1,2,3", "4", "Label11", "You can not enter more than one comma!"},
      {"1", "2.3.4", "Label13", "You can not enter more than one comma!"},
      {"1", "0,000", "Label14", "You can not divide by zero!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Cleared for each row, so the comparison with a one-element vector proves that the message
    // appeared once and nothing else was shown.
    fake_.dialogs.messages.clear();
    Type("Text1", c.first);
    Type("Text2", c.second);
    Click(c.button);
    EXPECT_EQ(Box("Text3")->Text(), "");
    EXPECT_EQ(Lbl("Label6")->text(), "0");
    EXPECT_EQ(Box("Text1")->Text(), c.first);
    EXPECT_EQ(fake_.dialogs.messages,
              (std::vector<RecordedMessage>{{c.message, "Error", Icon::kExclamation}}));
  }
}

// Text2 still holds its initial "0", so the sum must return all 100000 nines unchanged. The
// trailing comma makes the result's length 100001.
TEST_F(Form1Test, AHundredThousandDigitsAreTakenWhole) {
  const QString digits(100000, QLatin1Char('9'));
  Box("Text1")->SetText(digits);
  Click("Label11");
  EXPECT_EQ(Lbl("Label4")->text(), "100000");
  EXPECT_EQ(Box("Text3")->Text(), digits + ",");
  EXPECT_EQ(Lbl("Label6")->text(), "100001");
}

// The pointer first goes to a bare spot on the form, so that the move onto Label14 is a real
// entry. Moving on to Label11 must both colour it and turn Label14 black again.
TEST_F(Form1Test, HoverColoursFollowThePointer) {
  QTest::mouseMove(&form_, {150, 180});
  QTest::mouseMove(Lbl("Label14"), {5, 5});
  EXPECT_EQ(OperationColours(), (std::vector<Rgb>{kBlack, kBlack, kBlack, kRed}));
  QTest::mouseMove(Lbl("Label11"), {5, 5});
  EXPECT_EQ(OperationColours(), (std::vector<Rgb>{kRed, kBlack, kBlack, kBlack}));

  // These places leave every colour as it was.
  QTest::mouseMove(Box("Text1")->editor(), {5, 5});
  QTest::mouseMove(Box("Text2")->editor(), {5, 5});
  QTest::mouseMove(Lbl("Label4"), {2, 2});
  QTest::mouseMove(Lbl("Label8"), {2, 2});
  EXPECT_EQ(OperationColours(), (std::vector<Rgb>{kRed, kBlack, kBlack, kBlack}));

  // These reset all four.
  for (QWidget* reset : {static_cast<QWidget*>(&form_), static_cast<QWidget*>(Lbl("Label1")),
                         static_cast<QWidget*>(Box("Text3")->editor())}) {
    // Label12 is made red before each reset, so four black labels cannot be left over from the
    // round before.
    QTest::mouseMove(Lbl("Label12"), {5, 5});
    QTest::mouseMove(reset, reset == &form_ ? QPoint(150, 180) : QPoint(2, 2));
    // The round brackets choose the constructor that takes a count and a value: four entries, all
    // black.
    EXPECT_EQ(OperationColours(), (std::vector<Rgb>(4, kBlack)))
        << reset->objectName().toStdString();
  }
}

// The press only colours the label, and Text3 keeps its "0". The command runs on a release inside
// the label, giving 4 * 5 = "20,". After the release outside Label11 the result stays "20,"; an
// addition would have made it "9,".
TEST_F(Form1Test, PressAndReleaseColoursThenTheCommand) {
  Type("Text1", "4");
  Type("Text2", "5");
  QTest::mousePress(Lbl("Label13"), Qt::LeftButton, {}, {5, 5});
  EXPECT_EQ(Lbl("Label13")->ForeColor(), kDarkRed);
  EXPECT_EQ(Box("Text3")->Text(), "0");
  QTest::mouseRelease(Lbl("Label13"), Qt::LeftButton, {}, {5, 5});
  EXPECT_EQ(Lbl("Label13")->ForeColor(), kRed);
  EXPECT_EQ(Box("Text3")->Text(), "20,");

  // Released elsewhere: the colour is set all the same, but nothing runs.
  QTest::mousePress(Lbl("Label11"), Qt::LeftButton, {}, {5, 5});
  QTest::mouseRelease(Lbl("Label11"), Qt::LeftButton, {}, {5, 60});
  EXPECT_EQ(Lbl("Label11")->ForeColor(), kRed);
  EXPECT_EQ(Box("Text3")->Text(), "20,");
}

TEST_F(Form1Test, ExitTurnsRedWhilePressedAndEndsAtOnce) {
  int exits = 0;
  // Replaces the form's way of ending with a counter, so the test can see that nothing happens on
  // the press and that the release ends exactly once.
  form_.SetExitAction([&] { ++exits; });
  QTest::mousePress(Lbl("Label10"), Qt::LeftButton, {}, {3, 3});
  EXPECT_EQ(Lbl("Label10")->ForeColor(), kRed);
  EXPECT_EQ(exits, 0);
  QTest::mouseRelease(Lbl("Label10"), Qt::LeftButton, {}, {3, 3});
  EXPECT_EQ(Lbl("Label10")->ForeColor(), kBlack);
  EXPECT_EQ(exits, 1);
}

TEST_F(Form1Test, ExitEndsTheRunningEventLoop) {
  QEventLoop loop;
  // A zero timer fires only once the loop is running, so the click happens inside exec. No exit
  // action is set here, so the form's default one has to end the loop.
  QTimer::singleShot(0, &form_, [this] { Click("Label10"); });
  QTimer watchdog;
  watchdog.setSingleShot(true);
  // If the click fails to end the loop, this does so after five seconds with code 7, and the test
  // fails instead of hanging.
  QObject::connect(&watchdog, &QTimer::timeout, &loop, [&loop] { loop.exit(7); });
  watchdog.start(5000);
  EXPECT_EQ(loop.exec(), 0);
}

// "0" is the start value and "0," is the calculated sum of 0 and 0, so the comma tells whether a
// command ran. The unchanged "[Time]" confirms that none did.
TEST_F(Form1Test, DisabledInputsTakeNoClickKeyOrHover) {
  form_.SetInputsEnabled(false);
  Click("Label11");
  QTest::keyClick(Box("Text1")->editor(), Qt::Key_F1);
  QTest::mouseMove(Lbl("Label12"), {5, 5});
  EXPECT_EQ(Box("Text3")->Text(), "0");
  EXPECT_EQ(Lbl("Label1")->text(), "[Time]");
  // Compared with a neighbour that is disabled as well, so the check holds whatever colour
  // disabled labels have.
  EXPECT_EQ(Lbl("Label12")->ForeColor(), Lbl("Label13")->ForeColor());  // no hover either
  form_.SetInputsEnabled(true);
  Click("Label11");
  EXPECT_EQ(Box("Text3")->Text(), "0,");
}

// Disabling the box that has the focus takes the focus away; enabled again, the box gets it
// back, so the user's next keys are not lost after the other windows close.
TEST_F(Form1Test, TheFocusedBoxGetsTheFocusBackWhenTheInputsReturn) {
  Type("Text2", "12");
  form_.SetInputsEnabled(false);
  // This asks the form for its own focus widget, which must be null while the box is disabled.
  EXPECT_EQ(form_.focusWidget(), nullptr);
  form_.SetInputsEnabled(true);
  ASSERT_EQ(form_.focusWidget(), Box("Text2")->editor());
  QTest::keyClicks(Box("Text2")->editor(), "7");  // GotFocus selected the whole "12"
  EXPECT_EQ(Box("Text2")->Text(), "7");
}

// Stand-ins for the other windows, as the registry sees them.
class StubAlt : public ui::AltWindow {
 public:
  bool Shown() const override { return shown; }
  void ShowWindow() override { shown = true; }
  void HideWindow() override { shown = false; }
  QString BoxText(int) const override { return {}; }
  int SelectedOption() const override { return 1; }
  bool shown = false;
};
// Open shows the window just as ShowWindow does, so the tests see the same state whichever of the
// two the switch calls.
class StubClip : public ui::ClipWindow {
 public:
  bool Shown() const override { return shown; }
  void ShowWindow() override { shown = true; }
  void HideWindow() override { shown = false; }
  void Open() override { shown = true; }
  bool shown = false;
};
class StubHelp : public ui::HelpWindow {
 public:
  bool Shown() const override { return shown; }
  void ShowWindow() override { shown = true; }
  void HideWindow() override { shown = false; }
  bool shown = false;
};

// SetUp has cleared the registry and nothing is registered, so Form2, Form3 and Form4 return null.
// The switches must not turn red, and the missing windows must not disable the inputs.
TEST_F(Form1Test, SwitchesDoNothingWithoutTheirWindows) {
  for (const char* name : {"Label8", "Label9", "Label15"}) Click(name);
  for (const char* name : {"Label8", "Label9", "Label15"}) {
    EXPECT_NE(Lbl(name)->ForeColor(), kRed) << name;
  }
  EXPECT_TRUE(Box("Text1")->isEnabled());
}

TEST_F(Form1Test, AltAndClipShareTheEnablingRuleHelpStaysOut) {
  ui::Windows::RegisterForm2([] { return std::make_unique<StubAlt>(); });
  ui::Windows::RegisterForm3([] { return std::make_unique<StubClip>(); });
  ui::Windows::RegisterForm4([] { return std::make_unique<StubHelp>(); });
  const auto inputs_enabled = [this] {
    // A mixture of enabled and disabled controls makes both flags false and fails the check below,
    // so the returned value stands for all seven controls together.
    bool all = true, none = true;
    for (const char* name : {"Text1", "Text2", "Text3"}) {
      all = all && Box(name)->isEnabled();
      none = none && !Box(name)->isEnabled();
    }
    for (const char* name : {"Label11", "Label12", "Label13", "Label14"}) {
      all = all && Lbl(name)->isEnabled();
      none = none && !Lbl(name)->isEnabled();
    }
    EXPECT_TRUE(all || none);
    return all;
  };

  // Label8 and Label9 are not among the controls being disabled, so they can still be clicked to
  // close their windows. The steps go through Alt alone, both, Clip alone and neither; only the
  // last enables the inputs.
  Click("Label8");  // Alt shown
  EXPECT_EQ(Lbl("Label8")->ForeColor(), kRed);
  EXPECT_FALSE(inputs_enabled());
  Click("Label9");  // Clip shown too
  EXPECT_EQ(Lbl("Label9")->ForeColor(), kRed);
  Click("Label8");  // Alt hidden while Clip is shown: still disabled
  EXPECT_EQ(Lbl("Label8")->ForeColor(), kBlack);
  EXPECT_FALSE(inputs_enabled());
  Click("Label9");  // Clip hidden: enabled again
  EXPECT_EQ(Lbl("Label9")->ForeColor(), kBlack);
  EXPECT_TRUE(inputs_enabled());

  // Help is shown and hidden in the same way, but the inputs stay enabled throughout, because the
  // rule asks only about Form2 and Form3.
  Click("Label15");
  EXPECT_EQ(Lbl("Label15")->ForeColor(), kRed);
  EXPECT_TRUE(ui::Windows::Form4()->Shown());
  EXPECT_TRUE(inputs_enabled());
  Click("Label15");
  EXPECT_EQ(Lbl("Label15")->ForeColor(), kBlack);
  EXPECT_FALSE(ui::Windows::Form4()->Shown());
}

}  // namespace
}  // namespace ui
