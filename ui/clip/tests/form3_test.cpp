#include "ui/clip/form3.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFontMetricsF>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/fakes/fakes.h"
#include "platform/fakes/file_fakes.h"
#include "ui/alt/form2.h"
#include "ui/help/form4.h"
#include "ui/main/form1.h"
#include "ui/state/shared.h"

namespace ui {
namespace {

const char* const kMainInputs[] = {"Text1",   "Text2",   "Text3",  "Label11",
                                   "Label12", "Label13", "Label14"};

// The main window with the three other windows registered, as the program starts.
class ClipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::ResetShared();
    ui::Windows::Reset();
    ui::Windows::RegisterForm2([] { return std::make_unique<Form2>(); });
    ui::Windows::RegisterForm3([] { return std::make_unique<Form3>(); });
    ui::Windows::RegisterForm4([] { return std::make_unique<Form4>(); });
    main_ = std::make_unique<Form1>();
    main_->SetExitAction([] {});
    ui::Windows::SetMain(main_.get());
    main_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main_.get()));
  }
  void TearDown() override {
    ui::Windows::Reset();
    main_.reset();
    ui::ResetShared();
  }

  template <typename T>
  static T* Child(QWidget* window, const char* name) {
    T* widget = window->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  platform::Label* MainLabel(const char* name) { return Child<platform::Label>(main_.get(), name); }
  platform::TextBox* MainBox(const char* name) {
    return Child<platform::TextBox>(main_.get(), name);
  }
  void Click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(2, 2)); }
  void ClickAlt() { Click(MainLabel("Label8")); }
  void ClickClip() { Click(MainLabel("Label9")); }
  void ClickHelp() { Click(MainLabel("Label15")); }

  // The registered windows; the registry creates them on first use.
  static Form2& Alt() { return Registered<Form2>(ui::Windows::Form2()); }
  static Form3& Clip() { return Registered<Form3>(ui::Windows::Form3()); }
  template <typename T, typename Interface>
  static T& Registered(Interface* window) {
    auto* form = dynamic_cast<T*>(window);
    if (form == nullptr) std::abort();
    return *form;
  }
  platform::TextBox* AltBox(const char* name) { return Child<platform::TextBox>(&Alt(), name); }
  platform::MultiLineTextBox* LayoutBox() {
    return Child<platform::MultiLineTextBox>(&Clip(), "Text1");
  }
  platform::OptionButton* ClipOption(const char* name) {
    return Child<platform::OptionButton>(&Clip(), name);
  }
  void Copy() { Click(Child<platform::Label>(&Clip(), "Label1")); }

  platform::FakePlatform fake;
  std::unique_ptr<Form1> main_;
};

const platform::RecordedMessage kCopied{"Data has been copied to clipboard", "Information",
                                        platform::Icon::kInformation};
const platform::RecordedMessage kTwoSeparators{"You can not enter more than one comma!", "Error",
                                               platform::Icon::kExclamation};

// Before any calculation the operator is empty and is laid out as a blank.
TEST_F(ClipTest, BeforeAnyCalculationClipLaysOutTheStartZeros) {
  const QString expected = "  0,\r\n  0,\r\n====\r\n  0,\r\n====";
  ClickClip();
  ASSERT_TRUE(Clip().Shown());
  EXPECT_EQ(LayoutBox()->Text(), expected);
  EXPECT_TRUE(ClipOption("Option1")->Value());
  EXPECT_TRUE(ui::LastOperator.empty());

  Copy();
  EXPECT_EQ(fake.clipboard.text, expected);
  ASSERT_EQ(fake.dialogs.messages.size(), 1u);
  EXPECT_EQ(fake.dialogs.messages[0], kCopied);
}

TEST_F(ClipTest, ClipTakesTheMainWindowsLastCalculation) {
  MainBox("Text1")->SetText("12,5");
  MainBox("Text2")->SetText("3");
  Click(MainLabel("Label11"));  // Add
  ClickClip();
  EXPECT_EQ(LayoutBox()->Text(), " 12,5\r\n+ 3,0\r\n=====\r\n 15,5\r\n=====");
  QTest::mouseClick(ClipOption("Option2"), Qt::LeftButton);
  EXPECT_EQ(LayoutBox()->Text(), "12,5 + 3,0 = 15,5");
}

// While the live window is shown its boxes and its option are the calculation, and its
// operator stays in LastOperator after it is hidden again.
TEST_F(ClipTest, ClipFromTheLiveWindowTakesItsNumbersAndOperator) {
  ui::LastOperator = std::u16string(1, u'/');
  ClickAlt();
  QTest::mouseClick(Child<platform::OptionButton>(&Alt(), "Option3"), Qt::LeftButton);
  AltBox("Text1")->SetText("7");
  AltBox("Text2")->SetText("5");
  ClickClip();
  EXPECT_EQ(LayoutBox()->Text(), "  7,\r\n* 5,\r\n====\r\n 35,\r\n====");
  EXPECT_EQ(ui::LastOperator, u"*");

  // Typing there changes the layout only at the next build.
  QTest::keyClicks(AltBox("Text2")->editor(), "0");
  EXPECT_EQ(AltBox("Text3")->Text(), "350,");
  EXPECT_EQ(LayoutBox()->Text(), "  7,\r\n* 5,\r\n====\r\n 35,\r\n====");
  QTest::mouseClick(ClipOption("Option2"), Qt::LeftButton);
  EXPECT_EQ(LayoutBox()->Text(), "7, * 50, = 350,");

  ClickAlt();
  ClickClip();
  ClickClip();  // reopened from the main window's start texts, with the live operator
  EXPECT_EQ(LayoutBox()->Text(), "  0,\r\n* 0,\r\n====\r\n  0,\r\n====");
  EXPECT_EQ(ui::LastOperator, u"*");
}

// Each of the live window's options lays out its own operator.
TEST_F(ClipTest, EachLiveOptionGivesItsOperator) {
  ClickAlt();
  AltBox("Text1")->SetText("7");
  AltBox("Text2")->SetText("5");
  struct Case {
    const char* option;
    std::u16string_view sign;
    const char* inline_layout;
  };
  for (const Case& c :
       {Case{"Option1", u"+", "7, + 5, = 12,"}, Case{"Option2", u"-", "7, - 5, = 2,"},
        Case{"Option3", u"*", "7, * 5, = 35,"}}) {
    QTest::mouseClick(Child<platform::OptionButton>(&Alt(), c.option), Qt::LeftButton);
    AltBox("Text2")->SetText("6");
    AltBox("Text2")->SetText("5");  // recalculates with the new option
    if (!Clip().Shown()) ClickClip();
    QTest::mouseClick(ClipOption("Option2"), Qt::LeftButton);
    EXPECT_EQ(ui::LastOperator, c.sign) << c.option;
    EXPECT_EQ(LayoutBox()->Text(), c.inline_layout) << c.option;
  }
}

TEST_F(ClipTest, ReopeningAfterInLineShowsAboveAndTheStackedLayout) {
  ClickClip();
  QTest::mouseClick(ClipOption("Option2"), Qt::LeftButton);
  EXPECT_EQ(LayoutBox()->Text(), "0,   0, = 0,");  // the empty operator as a blank
  ClickClip();
  EXPECT_FALSE(Clip().Shown());
  EXPECT_TRUE(ClipOption("Option2")->Value());  // kept while hidden
  ClickClip();
  EXPECT_TRUE(ClipOption("Option1")->Value());
  EXPECT_FALSE(ClipOption("Option2")->Value());
  EXPECT_EQ(LayoutBox()->Text(), "  0,\r\n  0,\r\n====\r\n  0,\r\n====");
}

// The real clipboard: what arrives is the box as edited, with CR LF line ends. A click on an
// option then discards the edits.
TEST_F(ClipTest, EditedTextIsCopiedAsEdited) {
  platform::Clipboard* fake_clipboard = platform::SetClipboard(nullptr);
  ClickClip();
  LayoutBox()->setFocus();
  QTest::keyClick(LayoutBox(), Qt::Key_End, Qt::ControlModifier);
  QTest::keyClicks(LayoutBox(), "x");
  QTest::keyClick(LayoutBox(), Qt::Key_Return);
  QTest::keyClicks(LayoutBox(), "total");
  const QString edited = "  0,\r\n  0,\r\n====\r\n  0,\r\n====x\r\ntotal";
  Copy();
  EXPECT_EQ(QApplication::clipboard()->text(), edited);
  EXPECT_EQ(platform::ClipboardText(), edited);
  EXPECT_EQ(LayoutBox()->Text(), edited);
  platform::SetClipboard(fake_clipboard);

  QTest::mouseClick(ClipOption("Option1"), Qt::LeftButton);
  EXPECT_EQ(LayoutBox()->Text(), "  0,\r\n  0,\r\n====\r\n  0,\r\n====");
}

TEST_F(ClipTest, AnEmptyBoxIsCopiedAsAnEmptyText) {
  fake.clipboard.text = "before";
  ClickClip();
  LayoutBox()->SetText("");
  Copy();
  EXPECT_EQ(fake.clipboard.writes, 1);
  EXPECT_EQ(fake.clipboard.text, "");
  EXPECT_EQ(fake.dialogs.messages, std::vector<platform::RecordedMessage>{kCopied});
}

TEST_F(ClipTest, CopyIsRedOnlyWhileTheButtonIsHeld) {
  ClickClip();
  auto* copy = Child<platform::Label>(&Clip(), "Label1");
  EXPECT_EQ(copy->ForeColor(), platform::kBlack);
  QTest::mouseMove(copy, QPoint(3, 3));
  EXPECT_EQ(copy->ForeColor(), platform::kBlack);
  QTest::mousePress(copy, Qt::LeftButton, {}, QPoint(3, 3));
  EXPECT_EQ(copy->ForeColor(), platform::kRed);
  EXPECT_TRUE(fake.dialogs.messages.empty());
  QTest::mouseRelease(copy, Qt::LeftButton, {}, QPoint(3, 3));
  EXPECT_EQ(copy->ForeColor(), platform::kBlack);
  EXPECT_EQ(fake.dialogs.messages.size(), 1u);
}

TEST_F(ClipTest, AClipboardThatRefusesTheTextIsReportedAndTheBoxKept) {
  ClickClip();
  const QString before = LayoutBox()->Text();
  fake.clipboard.fail = true;
  Copy();
  ASSERT_EQ(fake.dialogs.messages.size(), 1u);
  EXPECT_EQ(fake.dialogs.messages[0].title, "Error");
  EXPECT_EQ(fake.dialogs.messages[0].icon, platform::Icon::kExclamation);
  EXPECT_NE(fake.dialogs.messages[0], kCopied);
  EXPECT_EQ(LayoutBox()->Text(), before);
}

// A number with two separators cannot be laid out: one message per build, and the box keeps
// the text it had, for "Clip" (also when it moves the selection back to "Above") and for the
// options.
TEST_F(ClipTest, ARefusedTextLeavesTheBoxAsItWas) {
  ClickClip();
  QTest::mouseClick(ClipOption("Option2"), Qt::LeftButton);
  const QString before = LayoutBox()->Text();
  ClickClip();
  MainBox("Text2")->SetText("1,2,3");
  fake.dialogs.messages.clear();

  ClickClip();
  EXPECT_EQ(fake.dialogs.messages, std::vector<platform::RecordedMessage>{kTwoSeparators});
  EXPECT_EQ(LayoutBox()->Text(), before);
  EXPECT_TRUE(ClipOption("Option1")->Value());
  QTest::mouseClick(ClipOption("Option2"), Qt::LeftButton);
  EXPECT_EQ(fake.dialogs.messages.size(), 2u);
  EXPECT_EQ(LayoutBox()->Text(), before);
}

// Every order of the three switches, four clicks long: the main window's boxes and operation
// buttons are enabled exactly when neither the live nor the layout window is shown, each
// switch is red and checked exactly while its window is shown, and the switches stay enabled.
TEST_F(ClipTest, EveryOrderOfTheSwitchesKeepsTheEnablingRule) {
  enum Switch { kAlt, kClip, kHelp };
  for (int order = 0; order < 81; ++order) {
    ui::Windows::Reset();
    ui::Windows::RegisterForm2([] { return std::make_unique<Form2>(); });
    ui::Windows::RegisterForm3([] { return std::make_unique<Form3>(); });
    ui::Windows::RegisterForm4([] { return std::make_unique<Form4>(); });
    ui::Windows::SetMain(main_.get());
    bool shown[3] = {false, false, false};
    for (const char* name : {"Label8", "Label9", "Label15"}) {
      MainLabel(name)->SetForeColor(platform::kBlack);
      MainLabel(name)->SetChecked(false);
    }
    main_->SetInputsEnabled(true);

    QString steps;
    for (int step = 0, code = order; step < 4; ++step, code /= 3) {
      const auto which = static_cast<Switch>(code % 3);
      steps += QStringLiteral("ACH").at(which);
      SCOPED_TRACE(steps.toStdString());
      (which == kAlt ? ClickAlt() : which == kClip ? ClickClip() : ClickHelp());
      shown[which] = !shown[which];

      EXPECT_EQ(Alt().Shown(), shown[kAlt]);
      EXPECT_EQ(Clip().Shown(), shown[kClip]);
      EXPECT_EQ(Registered<Form4>(ui::Windows::Form4()).Shown(), shown[kHelp]);
      const bool enabled = !shown[kAlt] && !shown[kClip];
      for (const char* input : kMainInputs) {
        EXPECT_EQ(Child<QWidget>(main_.get(), input)->isEnabled(), enabled) << input;
      }
      const char* switches[] = {"Label8", "Label9", "Label15"};
      for (int s = 0; s < 3; ++s) {
        EXPECT_TRUE(MainLabel(switches[s])->isEnabled());
        EXPECT_EQ(MainLabel(switches[s])->ForeColor(), shown[s] ? platform::kRed : platform::kBlack)
            << switches[s];
        EXPECT_EQ(MainLabel(switches[s])->Checked(), shown[s]) << switches[s];
      }
    }
  }
}

// Ten-million-digit numbers lay out as five lines the box keeps whole and scrolls to the end of.
TEST_F(ClipTest, ALongCalculationShowsAndScrollsToItsEnd) {
  const QString digits(10'000'000, QLatin1Char('7'));
  MainBox("Text1")->SetText(digits);
  MainBox("Text2")->SetText(digits);
  MainBox("Text3")->SetText(digits + QLatin1Char('4'));
  ClickClip();
  platform::MultiLineTextBox* box = LayoutBox();
  ASSERT_EQ(box->lineCount(), 5);
  const QStringList lines = box->Text().split(QStringLiteral("\r\n"));
  ASSERT_EQ(lines.size(), 5);
  EXPECT_TRUE(lines[3].endsWith(QStringLiteral("774,")));

  box->setFocus();
  QTest::keyClick(box, Qt::Key_Up, Qt::ControlModifier);
  QTest::keyClick(box, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(box->cursorPosition(), box->Text().size());
  EXPECT_GT(box->horizontalScrollBar()->value(), 0);
  EXPECT_TRUE(box->viewport()->rect().contains(box->cursorRect().center()));
  QTest::keyClick(box, Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(box->cursorPosition(), 0);
  EXPECT_EQ(box->horizontalScrollBar()->value(), 0);
}

TEST_F(ClipTest, LayoutWindowLooksAsDesigned) {
  ClickClip();
  Form3* form = &Clip();
  EXPECT_FALSE(form->ShowInTaskbar());
  EXPECT_EQ(form->size(), QSize(form->Pixels(4455) + 2, form->Pixels(3195) + 2));
  EXPECT_EQ(form->pos(), QPoint(form->Pixels(5910), form->Pixels(2565)));

  platform::MultiLineTextBox* box = LayoutBox();
  EXPECT_NE(box->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(box->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_FALSE(box->isReadOnly());
  EXPECT_NEAR(box->font().pointSizeF(), 9.75, 0.01);
  const QFontMetricsF fixed(box->font());
  EXPECT_EQ(fixed.horizontalAdvance("iiii"), fixed.horizontalAdvance("===="));

  auto* copy = Child<platform::Label>(form, "Label1");
  EXPECT_EQ(copy->Caption(), "Copy");
  EXPECT_NEAR(copy->font().pointSizeF(), 14.25, 0.01);
  EXPECT_TRUE(copy->AutoSize());
  EXPECT_EQ(ClipOption("Option1")->text(), "Above");
  EXPECT_EQ(ClipOption("Option2")->text(), "In line");
}

// Save As… writes the text as "Copy" puts it on the clipboard, edits included, with one line end
// more; the layout box opens no files.
TEST_F(ClipTest, SaveAsWritesWhatCopyCopies) {
  files::ScriptedFilePrompts prompts;
  const QTemporaryDir dir;
  ClickClip();
  LayoutBox()->setFocus();
  QTest::keyClick(LayoutBox(), Qt::Key_End, Qt::ControlModifier);
  QTest::keyClicks(LayoutBox(), "x");
  Copy();
  const QString path = dir.filePath("layout.txt");
  prompts.Answer(path);
  QTest::keyClick(LayoutBox(), Qt::Key_S, Qt::ControlModifier);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), (fake.clipboard.text + "\r\n").toUtf8());
  EXPECT_EQ(fake.clipboard.text, "  0,\r\n  0,\r\n====\r\n  0,\r\n====x");

  QTest::keyClick(LayoutBox(), Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(prompts.open_dialogs, 0);
  EXPECT_TRUE(prompts.errors.isEmpty());
}

}  // namespace
}  // namespace ui
