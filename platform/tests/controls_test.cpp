#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFontMetricsF>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "platform/fonts.h"
#include "platform/form.h"
#include "platform/label_button.h"
#include "platform/option_button.h"
#include "platform/services.h"
#include "platform/text_box.h"

namespace platform {
namespace {

TEST(FormTest, FramelessFixedAndDeafToCloseRequests) {
  Form form;
  form.SetClientSizeTwips(4455, 3075);
  form.SetPlaceTwips(1395, 990);
  EXPECT_TRUE(form.windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(form.size(), QSize(297 + 2, 205 + 2));
  EXPECT_EQ(form.minimumSize(), form.maximumSize());
  EXPECT_EQ(form.pos(), QPoint(93, 66));

  form.show();
  EXPECT_TRUE(form.IsShown());
  EXPECT_FALSE(form.close());
  EXPECT_TRUE(form.IsShown());
  form.hide();
  EXPECT_FALSE(form.IsShown());
}

TEST(FormTest, MovesOverControlsDoNotReachTheBackground) {
  Form form;
  form.SetClientSizeTwips(3000, 3000);
  auto* label = new Label(&form);
  auto* box = new TextBox(&form);
  form.PlaceTwips(label, 150, 150, 900, 300);
  form.PlaceTwips(box, 150, 1500, 900, 300);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  QSignalSpy background(&form, &Form::MouseMove);
  QSignalSpy on_label(label, &Label::MouseMove);
  QSignalSpy on_box(box, &TextBox::MouseMove);

  QTest::mouseMove(label, QPoint(5, 5));
  QTest::mouseMove(box->editor(), QPoint(5, 5));
  EXPECT_EQ(on_label.count(), 1);
  EXPECT_EQ(on_box.count(), 1);
  EXPECT_EQ(background.count(), 0);
  QTest::mouseMove(&form, QPoint(150, 150));
  EXPECT_EQ(background.count(), 1);
}

TEST(TextBoxTest, HoldsALongTextWhole) {
  TextBox box;
  const QString digits(100000, QLatin1Char('9'));
  box.SetText(digits);
  EXPECT_EQ(box.Text().size(), 100000);
  EXPECT_EQ(box.Text(), digits);
}

TEST(TextBoxTest, ChangeRunsNestedInsideTheWriteThatCausedIt) {
  TextBox box;
  int depth = 0;
  std::vector<QString> seen;
  QObject::connect(&box, &TextBox::Change, [&] {
    seen.push_back(QString::number(depth) + ":" + box.Text());
    if (box.Text().isEmpty()) {
      ++depth;
      box.SetText("0");
      --depth;
      seen.push_back(QString::number(depth) + ":after");
    }
  });
  box.SetText("12");
  box.SetText("");
  EXPECT_EQ(seen, (std::vector<QString>{"0:12", "0:", "1:0", "0:after"}));

  box.show();
  box.setFocus();
  box.SelectAll();
  QTest::keyClicks(box.editor(), "5");
  EXPECT_EQ(seen.back(), "0:5");
}

TEST(TextBoxTest, KeyUpGivesClassicCodesAndSkipsAutoRepeat) {
  TextBox box;
  box.show();
  std::vector<std::pair<int, int>> up;  // modifier keys' own releases (16..18) left out
  QObject::connect(&box, &TextBox::KeyUp, [&](int code, int shift) {
    if (code < 16 || code > 18) up.emplace_back(code, shift);
  });
  QTest::keyClick(box.editor(), Qt::Key_F1);
  QTest::keyClick(box.editor(), Qt::Key_F4, Qt::ControlModifier | Qt::ShiftModifier);
  QKeyEvent repeated(QEvent::KeyRelease, Qt::Key_F2, Qt::NoModifier, QString(), true);
  QApplication::sendEvent(box.editor(), &repeated);
  QTest::keyClick(box.editor(), Qt::Key_A, Qt::AltModifier);
  EXPECT_EQ(up, (std::vector<std::pair<int, int>>{{112, 0}, {115, 3}, {65, 4}}));
}

TEST(TextBoxTest, LockedBoxIsFocusableSelectableButNotEditable) {
  TextBox box;
  box.SetText("123");
  box.SetLocked(true);
  box.show();
  box.setFocus();
  QTest::keyClicks(box.editor(), "9");
  EXPECT_EQ(box.Text(), "123");
  box.SetSelection(1, 2);
  EXPECT_EQ(box.SelStart(), 1);
  EXPECT_EQ(box.SelLength(), 2);
  EXPECT_EQ(box.editor()->selectedText(), "23");
  EXPECT_NE(box.editor()->focusPolicy(), Qt::NoFocus);
}

TEST(TextBoxTest, GotFocusComesOnEveryFocusAndDisabledBoxesGetNoKeys) {
  QWidget window;
  auto* first = new TextBox(&window);
  auto* second = new TextBox(&window);
  second->move(0, 40);
  window.show();
  QApplication::setActiveWindow(&window);
  QSignalSpy got(second, &TextBox::GotFocus);
  first->setFocus();
  QTest::keyClick(first->editor(), Qt::Key_Tab);
  EXPECT_EQ(got.count(), 1);
  first->setFocus();
  second->setFocus();
  EXPECT_EQ(got.count(), 2);

  QSignalSpy up(second, &TextBox::KeyUp);
  second->setEnabled(false);
  QTest::keyClick(second->editor(), Qt::Key_F1);
  EXPECT_EQ(up.count(), 0);
}

// A context menu, or a message the program shows while the user types, only borrows the focus:
// when it gives the focus back, selecting the whole text again would have the next key (or
// the menu's own Paste or Delete) wipe out what the user typed.
TEST(TextBoxTest, FocusComingBackFromAMenuOrAMessageKeepsTheCaret) {
  QWidget window;
  auto* box = new TextBox(&window);
  QObject::connect(box, &TextBox::GotFocus, [box] { box->SelectAll(); });
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  box->setFocus();
  box->SetText("12,5,");
  QSignalSpy got(box, &TextBox::GotFocus);

  QMenu menu;
  menu.addAction("Paste");
  menu.popup(window.mapToGlobal(QPoint(0, 0)));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
  menu.close();
  QApplication::processEvents();
  QTest::keyClick(box->editor(), Qt::Key_Backspace);
  EXPECT_EQ(box->Text(), "12,5");

  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&poll] {
    if (auto* message = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      poll.stop();
      message->accept();
    }
  });
  poll.start(10);
  ShowMessage("You can not enter more than one comma!", "Error", Icon::kExclamation);
  ASSERT_TRUE(QTest::qWaitFor([&] { return box->editor()->hasFocus(); }));
  QTest::keyClick(box->editor(), Qt::Key_Backspace);
  EXPECT_EQ(box->Text(), "12,");
  EXPECT_EQ(got.count(), 0);

  // Focus that moves in from elsewhere is still the box's GotFocus.
  auto* other = new TextBox(&window);
  other->setFocus();
  QTest::keyClick(other->editor(), Qt::Key_Tab);
  ASSERT_TRUE(box->editor()->hasFocus());
  EXPECT_EQ(got.count(), 1);
  EXPECT_EQ(box->SelLength(), 3);
}

// A click into a box of a window in the background both activates that window and gives the
// box its focus back: the press must keep the selection GotFocus made, as any focusing click.
TEST(TextBoxTest, AClickThatActivatesTheWindowKeepsTheSelectionForTyping) {
  QWidget other;
  QWidget window;
  auto* box = new TextBox(&window);
  box->resize(200, 20);
  box->SetText("0");
  QObject::connect(box, &TextBox::GotFocus, [box] { box->SelectAll(); });
  other.move(400, 0);
  for (QWidget* w : {&other, &window}) w->show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  box->setFocus();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));

  const QPoint at(100, 10);
  QCursor::setPos(box->editor()->mapToGlobal(at));
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  QTest::mouseClick(box->editor(), Qt::LeftButton, Qt::NoModifier, at);
  QTest::keyClicks(box->editor(), "7");
  EXPECT_EQ(box->Text(), "7");
}

TEST(MultiLineTextBoxTest, KeepsCrLfAndDoesNotWrap) {
  MultiLineTextBox box;
  const QString text = QStringLiteral("  12\r\n+  3\r\n----\r\n  15,");
  box.SetText(text);
  EXPECT_EQ(box.Text(), text);
  EXPECT_EQ(box.lineWrapMode(), QPlainTextEdit::NoWrap);
  EXPECT_EQ(box.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_FALSE(box.isReadOnly());
}

TEST(LabelTest, ColourReadsBackAsWritten) {
  Label label;
  for (const Rgb c : {kRed, kDarkRed, kBlack, Rgb{1, 2, 3}}) {
    label.SetForeColor(c);
    EXPECT_EQ(label.ForeColor(), c);
  }
}

TEST(LabelTest, TextColourDoesNotTintTheBorder) {
  Label label;
  label.resize(60, 20);
  label.SetBorder(true);
  label.SetCaption("Add (+)");
  label.SetForeColor(kRed);
  const QImage image = label.grab().toImage();
  EXPECT_NE(image.pixelColor(0, 0), QColor(255, 0, 0));
  EXPECT_EQ(image.pixelColor(0, 0), image.pixelColor(59, 19));
  EXPECT_NE(image.pixelColor(0, 0), image.pixelColor(30, 1));  // inside: background
}

TEST(LabelTest, ClickOnlyWhenReleasedOverTheLabel) {
  QWidget window;
  window.resize(200, 100);
  auto* label = new Label(&window);
  label->setGeometry(10, 10, 60, 20);
  window.show();
  std::vector<QString> events;
  QObject::connect(label, &Label::MouseDown, [&] { events.push_back("down"); });
  QObject::connect(label, &Label::MouseUp, [&] { events.push_back("up"); });
  QObject::connect(label, &Label::Click, [&] { events.push_back("click"); });

  QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(events, (std::vector<QString>{"down", "up", "click"}));

  events.clear();
  QTest::mousePress(label, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(150, 50));  // dragged off
  EXPECT_EQ(events, (std::vector<QString>{"down", "up"}));

  events.clear();
  label->setEnabled(false);
  QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseMove(label, QPoint(6, 6));
  EXPECT_TRUE(events.empty());
}

TEST(LabelTest, TheSecondPressOfADoubleClickIsNoClick) {
  Label label;
  label.resize(60, 20);
  label.show();
  std::vector<QString> events;
  QObject::connect(&label, &Label::MouseDown, [&] { events.push_back("down"); });
  QObject::connect(&label, &Label::MouseUp, [&] { events.push_back("up"); });
  QObject::connect(&label, &Label::Click, [&] { events.push_back("click"); });
  QObject::connect(&label, &Label::DblClick, [&] { events.push_back("double"); });
  // What X11 delivers for a double click: press, release, double-click press, release.
  QTest::mouseClick(&label, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseDClick(&label, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseRelease(&label, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(events, (std::vector<QString>{"down", "up", "click", "double", "up"}));
}

TEST(LabelTest, AutoSizeFitsTheCaptionFromItsCorner) {
  Label label;
  label.setGeometry(8, 8, 6, 13);
  label.SetAutoSize(true);
  label.SetCaption("Length of 1st number:");
  const int wide = label.width();
  EXPECT_GE(wide, static_cast<int>(QFontMetricsF(label.font()).horizontalAdvance(label.text())));
  label.SetCaption("1");
  EXPECT_LT(label.width(), wide);
  EXPECT_EQ(label.pos(), QPoint(8, 8));
}

TEST(OptionButtonTest, ProgramSelectionClicksOnlyWhenItChanges) {
  QWidget window;
  auto* one = new OptionButton(&window);
  auto* two = new OptionButton(&window);
  two->move(0, 30);
  one->SetValue(true);
  window.show();
  QSignalSpy one_clicks(one, &OptionButton::Click);
  QSignalSpy two_clicks(two, &OptionButton::Click);

  two->SetValue(true);
  EXPECT_EQ(two_clicks.count(), 1);
  EXPECT_FALSE(one->Value());
  two->SetValue(true);
  EXPECT_EQ(two_clicks.count(), 1);

  QTest::mouseClick(one, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(one_clicks.count(), 1);
  EXPECT_TRUE(one->Value());
  EXPECT_FALSE(two->Value());
}

TEST(FontTest, ClassicFamiliesResolveToMetricCompatibleOnes) {
  const QFont mono = MakeFont("Courier New", 9.75);
  EXPECT_TRUE(ResolvedFamily(mono) == "Courier New" || ResolvedFamily(mono) == "Liberation Mono")
      << ResolvedFamily(mono).toStdString();
  const QFontMetricsF metrics(mono);
  EXPECT_EQ(metrics.horizontalAdvance("i"), metrics.horizontalAdvance("W"));
  EXPECT_DOUBLE_EQ(mono.pointSizeF(), 9.75);

  const QString serif = ResolvedFamily(MakeFont("Times New Roman", 14.25));
  EXPECT_TRUE(serif == "Times New Roman" || serif == "Liberation Serif") << serif.toStdString();

  const QString sans = ResolvedFamily(DefaultFormFont());
  EXPECT_TRUE(sans == "MS Sans Serif" || sans == "Liberation Sans") << sans.toStdString();
}

}  // namespace
}  // namespace platform
