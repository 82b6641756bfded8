/*
 * Drives the form, text box, label, option button, font and display helpers as a user or a program
 * would, and checks what they report through signals, text, geometry and rendered pixels. A
 * typical test builds its own widgets, hooks signals with a QSignalSpy or a lambda that records
 * events in order, sends synthetic keys or mouse events, then compares counts or lists. Widgets
 * need a live QApplication, and tests that depend on focus or painting wait until the window is
 * active or exposed before they go on. The application palette and the quit action outlive a
 * single widget, so the tests that set them put them back at their end.
 */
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
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "platform/fonts.h"
#include "platform/form.h"
#include "platform/label_button.h"
#include "platform/option_button.h"
#include "platform/services.h"
#include "platform/text_box.h"
#include "platform/twips.h"

namespace platform {
namespace {

// The contrast ratio of two colours (1 to 21), from their relative luminances.
double Contrast(const QColor& a, const QColor& b) {
  // Relative luminance is defined on linear light, so each sRGB channel is decoded first, then
  // weighted. The weights add up to 1, which gives white 1 and black 0.
  const auto luminance = [](const QColor& c) {
    const auto channel = [](double v) {
      // sRGB is linear near black and a power curve above it; both branches take a channel in the
      // range 0 to 1.
      return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  const double la = luminance(a);
  const double lb = luminance(b);
  // The lighter colour goes on top, so the order of the arguments does not matter. Black on white
  // gives (1 + 0.05) / (0 + 0.05) = 21, and two equal colours give 1.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A mouse event with explicit global coordinates, for drags that move the window under it.
void SendMouse(QWidget* target, QEvent::Type type, QPoint local, QPoint global,
               Qt::MouseButton button, Qt::MouseButtons held) {
  // The local point serves as the window position too; only the global one is independent. As
  // usual in Qt, the button argument is the one that changed (NoButton for a move) and held is the
  // state after the event, so a release passes held without its button.
  QMouseEvent event(type, QPointF(local), QPointF(local), QPointF(global), button, held,
                    Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

// A form is measured in twips, 15 to the pixel here: 4455 x 3075 becomes 297 x 205, and the form
// adds 2 pixels each way around that client area. The place converts without an addition: 1395 and
// 990 give 93 and 66.
TEST(FormTest, FramelessFixedAndDeafToCloseRequests) {
  Form form;
  form.SetClientSizeTwips(4455, 3075);
  form.SetPlaceTwips(1395, 990);
  EXPECT_TRUE(form.windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(form.size(), QSize(297 + 2, 205 + 2));
  // Equal minimum and maximum sizes are what keep the window from being resized.
  EXPECT_EQ(form.minimumSize(), form.maximumSize());
  EXPECT_EQ(form.pos(), QPoint(93, 66));

  form.show();
  EXPECT_TRUE(form.IsShown());
  // The close request is refused and the form stays shown; hiding it takes an explicit hide().
  EXPECT_FALSE(form.close());
  EXPECT_TRUE(form.IsShown());
  form.hide();
  EXPECT_FALSE(form.IsShown());
}

// Qt hands a mouse event that a widget ignores on to its parent, so a control that did not accept
// its moves would make the form report them as its own.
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
  // The box is moved over through its inner editor, the widget that really lies under the pointer;
  // the signal still has to come from the box.
  QTest::mouseMove(box->editor(), QPoint(5, 5));
  EXPECT_EQ(on_label.count(), 1);
  EXPECT_EQ(on_box.count(), 1);
  EXPECT_EQ(background.count(), 0);
  // 150, 150 is bare background: the controls are 60 x 20 pixels and start 10 pixels from the
  // left, near the heights 10 and 100.
  QTest::mouseMove(&form, QPoint(150, 150));
  EXPECT_EQ(background.count(), 1);
}

TEST(TextBoxTest, HoldsALongTextWhole) {
  TextBox box;
  // A QLineEdit stops at 32767 characters by default, well below the length written here, so a box
  // that kept that limit would cut the text.
  const QString digits(100000, QLatin1Char('9'));
  box.SetText(digits);
  EXPECT_EQ(box.Text().size(), 100000);
  EXPECT_EQ(box.Text(), digits);
}

// Change has to be emitted synchronously, inside SetText, because a handler may itself write to
// the box. The depth counter shows which write a notification belongs to.
TEST(TextBoxTest, ChangeRunsNestedInsideTheWriteThatCausedIt) {
  TextBox box;
  int depth = 0;
  std::vector<QString> seen;
  QObject::connect(&box, &TextBox::Change, [&] {
    seen.push_back(QString::number(depth) + ":" + box.Text());
    // Only an empty text is rewritten, and the text written is not empty, so the nesting ends
    // after one level.
    if (box.Text().isEmpty()) {
      ++depth;
      box.SetText("0");
      --depth;
      seen.push_back(QString::number(depth) + ":after");
    }
  });
  box.SetText("12");
  box.SetText("");
  // Writing the empty text logs "0:", the handler's own write logs "1:0" before it returns, and
  // only then does the outer call log "0:after". A queued signal would give another order.
  EXPECT_EQ(seen, (std::vector<QString>{"0:12", "0:", "1:0", "0:after"}));

  box.show();
  box.setFocus();
  // With the whole "0" selected, the typed 5 replaces it instead of being added to it, and the
  // last Change is an outermost one that already sees the final text.
  box.SelectAll();
  QTest::keyClicks(box.editor(), "5");
  EXPECT_EQ(seen.back(), "0:5");
}

TEST(TextBoxTest, KeyUpGivesClassicCodesAndSkipsAutoRepeat) {
  TextBox box;
  box.show();
  std::vector<std::pair<int, int>> up;  // modifier keys' own releases (16..18) left out
  QObject::connect(&box, &TextBox::KeyUp, [&](int code, int shift) {
    // Sending a key with modifiers also presses and releases the modifier keys themselves, which
    // would add entries that are not under test.
    if (code < 16 || code > 18) up.emplace_back(code, shift);
  });
  QTest::keyClick(box.editor(), Qt::Key_F1);
  QTest::keyClick(box.editor(), Qt::Key_F4, Qt::ControlModifier | Qt::ShiftModifier);
  // The last argument marks the release as an auto-repeat, as a held key produces; F2 must
  // therefore be absent from the expected list.
  QKeyEvent repeated(QEvent::KeyRelease, Qt::Key_F2, Qt::NoModifier, QString(), true);
  QApplication::sendEvent(box.editor(), &repeated);
  QTest::keyClick(box.editor(), Qt::Key_A, Qt::AltModifier);
  // Each pair is the key code and a modifier mask with Shift 1, Ctrl 2 and Alt 4: F1 alone is 112
  // with 0, Ctrl+Shift+F4 is 115 with 3, Alt+A is 65 with 4.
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
  // The arguments are a zero-based start and a length, not an end: 1 and 2 in "123" select "23".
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
  // Focus arrives once by keyboard here and once by a call from the program below; both must
  // count.
  QTest::keyClick(first->editor(), Qt::Key_Tab);
  EXPECT_EQ(got.count(), 1);
  first->setFocus();
  second->setFocus();
  EXPECT_EQ(got.count(), 2);

  QSignalSpy up(second, &TextBox::KeyUp);
  second->setEnabled(false);
  // The key goes straight to the disabled box's editor, so it is the disabled state and not a lack
  // of focus that has to suppress KeyUp.
  QTest::keyClick(second->editor(), Qt::Key_F1);
  EXPECT_EQ(up.count(), 0);
}

// A context menu, or a message the program shows while the user types, only borrows the focus:
// when it gives the focus back, selecting the whole text again would have the next key (or
// the menu's own Paste or Delete) wipe out what the user typed.
TEST(TextBoxTest, FocusComingBackFromAMenuOrAMessageKeepsTheCaret) {
  QWidget window;
  auto* box = new TextBox(&window);
  // Selecting everything on GotFocus makes a false GotFocus visible in the text: the next
  // Backspace would empty the box instead of removing one character.
  QObject::connect(box, &TextBox::GotFocus, [box] { box->SelectAll(); });
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  box->setFocus();
  box->SetText("12,5,");
  // The spy is attached after the first focus, so its count covers only what the menu and the
  // message cause.
  QSignalSpy got(box, &TextBox::GotFocus);

  QMenu menu;
  menu.addAction("Paste");
  menu.popup(window.mapToGlobal(QPoint(0, 0)));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
  menu.close();
  QApplication::processEvents();
  // One Backspace at the caret takes the last comma off "12,5,"; the same step after the message
  // below turns "12,5" into "12,".
  QTest::keyClick(box->editor(), Qt::Key_Backspace);
  EXPECT_EQ(box->Text(), "12,5");

  // The message is modal and holds up the code that shows it, so the timer has to be running
  // beforehand: it looks for the active message box every 10 ms, and accepts it from within the
  // message's own event loop.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&poll] {
    if (auto* message = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      poll.stop();
      message->accept();
    }
  });
  poll.start(10);
  ShowMessage("You can not enter more than one comma!", "Error", Icon::kExclamation);
  // The focus may come back a little after the message has closed, so the test waits for it before
  // it types.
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
  // GotFocus ran its handler again, so all of "12," is selected, which is 3 characters.
  EXPECT_EQ(box->SelLength(), 3);
}

// A click into a box of a window in the background both activates that window and gives the
// box its focus back: the press must keep the selection GotFocus made, as any focusing click.
TEST(TextBoxTest, AClickThatActivatesTheWindowKeepsTheSelectionForTyping) {
  QWidget other;
  QWidget window;
  auto* box = new TextBox(&window);
  box->resize(200, 20);
  // The digit is there to tell the outcomes apart: with the selection kept, typing 7 replaces it
  // and gives "7"; had the press dropped the selection, the 0 would remain beside the 7.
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
  // The pointer is put over the box before the window becomes active, as in a real click, where
  // the focus comes back first and the press follows.
  QCursor::setPos(box->editor()->mapToGlobal(at));
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  QTest::mouseClick(box->editor(), Qt::LeftButton, Qt::NoModifier, at);
  QTest::keyClicks(box->editor(), "7");
  EXPECT_EQ(box->Text(), "7");
}

TEST(MultiLineTextBoxTest, KeepsCrLfAndDoesNotWrap) {
  MultiLineTextBox box;
  // QPlainTextEdit splits text into lines and gives them back joined by a bare line feed, so the
  // box has to restore the CR LF pairs itself. Leading spaces must survive as well, since they
  // align the columns.
  const QString text = QStringLiteral("  12\r\n+  3\r\n----\r\n  15,");
  box.SetText(text);
  EXPECT_EQ(box.Text(), text);
  EXPECT_EQ(box.lineWrapMode(), QPlainTextEdit::NoWrap);
  EXPECT_EQ(box.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_FALSE(box.isReadOnly());
}

TEST(LabelTest, ColourReadsBackAsWritten) {
  Label label;
  // The colour with three different small components would show up swapped channels, which black
  // could not.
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
  // The two points are opposite corners of the 60 x 20 label, so both lie on the border; the point
  // compared next is one pixel below the top edge and must already be background.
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

  // The order matters as well as the set: Click follows MouseUp.
  QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(events, (std::vector<QString>{"down", "up", "click"}));

  events.clear();
  QTest::mousePress(label, Qt::LeftButton, {}, QPoint(5, 5));
  // The position is relative to the label, so 150, 50 lies well outside its 60 x 20 area. MouseUp
  // is still reported, Click is not.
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
  // Two presses give one MouseDown and one Click; the second press is reported as DblClick
  // instead, and its release adds only MouseUp.
  EXPECT_EQ(events, (std::vector<QString>{"down", "up", "click", "double", "up"}));
}

TEST(LabelTest, AutoSizeFitsTheCaptionFromItsCorner) {
  Label label;
  label.setGeometry(8, 8, 6, 13);
  label.SetAutoSize(true);
  label.SetCaption("Length of 1st number:");
  const int wide = label.width();
  EXPECT_GE(wide, static_cast<int>(QFontMetricsF(label.font()).horizontalAdvance(label.text())));
  // The size must follow the caption down as well as up, with the top left corner fixed.
  label.SetCaption("1");
  EXPECT_LT(label.width(), wide);
  EXPECT_EQ(label.pos(), QPoint(8, 8));
}

TEST(OptionButtonTest, ProgramSelectionClicksOnlyWhenItChanges) {
  QWidget window;
  auto* one = new OptionButton(&window);
  auto* two = new OptionButton(&window);
  two->move(0, 30);
  // The first button is selected before the spies are attached, so this change is not counted.
  one->SetValue(true);
  window.show();
  QSignalSpy one_clicks(one, &OptionButton::Click);
  QSignalSpy two_clicks(two, &OptionButton::Click);

  // Selecting one button clears its sibling under the same parent. Click comes from the program's
  // change too, but writing the value it already has gives none.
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
  // The requested family may not be installed, so the one actually resolved is checked, and either
  // name passes.
  EXPECT_TRUE(ResolvedFamily(mono) == "Courier New" || ResolvedFamily(mono) == "Liberation Mono")
      << ResolvedFamily(mono).toStdString();
  const QFontMetricsF metrics(mono);
  // A narrow and a wide letter with the same advance show that the font is fixed-pitch.
  EXPECT_EQ(metrics.horizontalAdvance("i"), metrics.horizontalAdvance("W"));
  EXPECT_DOUBLE_EQ(mono.pointSizeF(), 9.75);

  const QString serif = ResolvedFamily(MakeFont("Times New Roman", 14.25));
  EXPECT_TRUE(serif == "Times New Roman" || serif == "Liberation Serif") << serif.toStdString();

  const QString sans = ResolvedFamily(DefaultFormFont());
  EXPECT_TRUE(sans == "MS Sans Serif" || sans == "Liberation Sans") << sans.toStdString();
}

// Right and middle buttons do nothing on a label: no MouseDown (no pressed colour), no Click,
// no double click; the left button still does all of it.
TEST(LabelTest, OnlyTheLeftButtonPressesAndClicks) {
  Label label;
  label.resize(60, 20);
  label.SetAccessibleRole(QAccessible::Button);
  label.show();
  std::vector<QString> events;
  QObject::connect(&label, &Label::MouseDown, [&] { events.push_back("down"); });
  QObject::connect(&label, &Label::MouseUp, [&] { events.push_back("up"); });
  QObject::connect(&label, &Label::Click, [&] { events.push_back("click"); });
  QObject::connect(&label, &Label::DblClick, [&] { events.push_back("double"); });
  // The event list stays empty through both rounds, so even MouseUp is withheld for these buttons.
  for (const Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
    QTest::mousePress(&label, button, {}, QPoint(5, 5));
    EXPECT_FALSE(label.Pressed()) << button;
    QTest::mouseRelease(&label, button, {}, QPoint(5, 5));
    QTest::mouseDClick(&label, button, {}, QPoint(5, 5));
    QTest::mouseRelease(&label, button, {}, QPoint(5, 5));
    EXPECT_TRUE(events.empty()) << button;
  }
  QTest::mouseClick(&label, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(events, (std::vector<QString>{"down", "up", "click"}));
}

// Buttons and switches are Tab stops, static labels and disabled ones are not; a click takes
// no focus; the dotted mark shows only while the focus came from the keyboard; Space clicks on
// release, Return and Enter at once, held keys repeat nothing.
TEST(LabelTest, ButtonsAndSwitchesWorkFromTheKeyboard) {
  Form form;
  form.SetClientSizeTwips(3000, 3000);
  auto* box = form.AddControl<TextBox>("Box", 150, 150, 1500, 285);
  auto* text = form.AddControl<Label>("Text", 150, 600, 900, 300);
  auto* button = form.AddControl<Label>("Button", 150, 1000, 900, 300);
  auto* off = form.AddControl<Label>("Off", 150, 1400, 900, 300);
  auto* toggle = form.AddControl<Label>("Switch", 150, 1800, 900, 300);
  // The accessible role decides the focus policy: the label without one stays out of the Tab
  // order, while this one becomes a Tab stop.
  button->SetAccessibleRole(QAccessible::Button);
  button->SetCentred(true);
  button->SetCaption("Add");
  off->SetAccessibleRole(QAccessible::Button);
  off->setEnabled(false);
  toggle->SetAccessibleRole(QAccessible::CheckBox);
  EXPECT_EQ(text->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(button->focusPolicy(), Qt::TabFocus);
  form.show();
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  QSignalSpy clicks(button, &Label::Click);

  box->setFocus();
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(clicks.count(), 1);
  EXPECT_EQ(QApplication::focusWidget(), box->editor());  // the click left the focus there

  // Taken while the focus is in the box, this picture is the reference for both later comparisons:
  // different with the mark, identical without it.
  const QImage unmarked = button->grab().toImage();
  QTest::keyClick(box->editor(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), button);
  EXPECT_TRUE(button->ShowsFocusMark());
  EXPECT_NE(button->grab().toImage(), unmarked);
  QTest::keyClick(button, Qt::Key_Tab);  // past the disabled button
  EXPECT_EQ(QApplication::focusWidget(), toggle);
  QTest::keyClick(toggle, Qt::Key_Tab);
  // The Tab order runs box, button, switch and wraps round to the box; the static label and the
  // disabled button are passed over in both directions.
  EXPECT_EQ(QApplication::focusWidget(), box->editor());
  QTest::keyClick(box->editor(), Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget(), toggle);
  QTest::keyClick(toggle, Qt::Key_Backtab);
  ASSERT_EQ(QApplication::focusWidget(), button);

  // Space only presses the button down here; the count moves from 1 to 2 on the release.
  QTest::keyPress(button, Qt::Key_Space);
  EXPECT_TRUE(button->Pressed());
  EXPECT_EQ(clicks.count(), 1);
  QTest::keyRelease(button, Qt::Key_Space);
  EXPECT_FALSE(button->Pressed());
  EXPECT_EQ(clicks.count(), 2);
  QTest::keyClick(button, Qt::Key_Return);
  QTest::keyClick(button, Qt::Key_Enter, Qt::KeypadModifier);
  // Return and the keypad's Enter add one click each, from 2 to 4.
  EXPECT_EQ(clicks.count(), 4);
  // An auto-repeated Return press, as a held key sends, must leave the count at 4.
  QKeyEvent held(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r", true);
  QApplication::sendEvent(button, &held);
  EXPECT_EQ(clicks.count(), 4);

  // Focused by the program rather than the keyboard: no mark.
  box->setFocus();
  button->setFocus();
  EXPECT_FALSE(button->ShowsFocusMark());
  EXPECT_EQ(button->grab().toImage(), unmarked);
}

TEST(OptionButtonTest, ReturnSelectsAsSpaceDoes) {
  QWidget window;
  auto* one = new OptionButton(&window);
  auto* two = new OptionButton(&window);
  two->move(0, 30);
  one->SetValue(true);
  window.show();
  QSignalSpy two_clicks(two, &OptionButton::Click);
  // The key goes to the second button while the first is selected, so the Click comes from a real
  // change of value.
  QTest::keyClick(two, Qt::Key_Return);
  EXPECT_TRUE(two->Value());
  EXPECT_EQ(two_clicks.count(), 1);
  QTest::keyClick(one, Qt::Key_Space);
  EXPECT_TRUE(one->Value());
}

// Escape runs the window's escape action, and so does a close request (once the request has
// been answered; the window stays up for the action to decide); Ctrl+Q runs the one quit
// action in every form, from a box or a label alike.
TEST(FormTest, EscapeCloseAndCtrlQRunTheirActions) {
  int quits = 0;
  // The quit action is static and shared by all forms, unlike the escape action, which is set on
  // one form.
  Form::SetQuitAction([&] { ++quits; });
  Form first;
  Form second;
  int escapes = 0;
  second.SetEscapeAction([&] { ++escapes; });
  auto* box = second.AddControl<TextBox>("Box", 150, 150, 1500, 285);
  auto* label = second.AddControl<Label>("Button", 150, 600, 900, 300);
  label->SetAccessibleRole(QAccessible::Button);
  auto* other = first.AddControl<TextBox>("Box", 150, 150, 1500, 285);
  // Window shortcuts come to the active window.
  const auto activate = [](Form& form) {
    form.show();
    form.activateWindow();
    return QTest::qWaitForWindowActive(&form);
  };
  ASSERT_TRUE(activate(second));

  QTest::keyClick(box->editor(), Qt::Key_Escape);
  QTest::keyClick(label, Qt::Key_Escape);
  EXPECT_EQ(escapes, 2);
  EXPECT_FALSE(second.close());
  EXPECT_TRUE(second.isVisible());
  // close() has already returned false, yet the action has not run: it is left to the event loop,
  // and the count becomes 3 only after processEvents().
  EXPECT_EQ(escapes, 2);
  QCoreApplication::processEvents();
  EXPECT_EQ(escapes, 3);
  QTest::keyClick(box->editor(), Qt::Key_Q, Qt::ControlModifier);
  QTest::keyClick(label, Qt::Key_Q, Qt::ControlModifier);
  EXPECT_EQ(quits, 2);
  EXPECT_EQ(box->Text(), "");  // the key typed nothing

  ASSERT_TRUE(activate(first));
  QTest::keyClick(other->editor(), Qt::Key_Escape);  // no escape action there
  EXPECT_FALSE(first.close());
  QCoreApplication::processEvents();
  EXPECT_TRUE(first.isVisible());
  EXPECT_EQ(escapes, 3);
  QTest::keyClick(other->editor(), Qt::Key_Q, Qt::ControlModifier);
  EXPECT_EQ(quits, 3);
  // The stored action refers to the local counter by reference, so it must be cleared before this
  // test returns. With no action set, Ctrl+Q does nothing and the count stays at 3.
  Form::SetQuitAction(nullptr);
  QTest::keyClick(other->editor(), Qt::Key_Q, Qt::ControlModifier);
  EXPECT_EQ(quits, 3);
}

// A form hidden while active gives the activation back to the window it was opened from; one
// hidden while another window is active leaves that one alone.
TEST(FormTest, HidingGivesTheActivationBackToTheOpener) {
  Form opener;
  Form opened;
  Form other;
  const auto activate = [](Form& form) {
    form.show();
    form.activateWindow();
    return QTest::qWaitForWindowActive(&form);
  };
  ASSERT_TRUE(activate(opener));
  ASSERT_TRUE(activate(opened));
  opened.hide();
  EXPECT_TRUE(QTest::qWaitForWindowActive(&opener));

  ASSERT_TRUE(activate(opened));
  ASSERT_TRUE(activate(other));
  opened.hide();
  // Nothing is expected to happen, so there is no event to wait for; the pause gives a wrong
  // activation time to show up.
  QTest::qWait(20);
  EXPECT_TRUE(other.isActiveWindow());
}

// Under a dark application palette a form keeps its light colours, and so does everything in
// it: label text, a label's border, a box.
TEST(FormTest, KeepsItsLightColoursUnderADarkTheme) {
  const QPalette before = QApplication::palette();
  QPalette dark(QColor(230, 230, 230), QColor(30, 30, 30));
  dark.setColor(QPalette::Base, QColor(20, 20, 20));
  dark.setColor(QPalette::Text, QColor(230, 230, 230));
  // The palette is changed before the form is built, so that the form's controls are created under
  // the dark colours.
  QApplication::setPalette(dark);
  {
    // The inner block destroys the form and its controls before the application palette is put
    // back.
    Form form;
    form.SetClientSizeTwips(3000, 1500);
    auto* caption = form.AddControl<Label>("Caption", 150, 150, 1500, 300);
    caption->SetCaption("Exit");
    auto* button = form.AddControl<Label>("Button", 150, 600, 900, 300);
    button->SetBorder(true);
    auto* box = form.AddControl<TextBox>("Box", 150, 1000, 1500, 285);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const QPalette fixed = Form::FixedPalette();
    for (const QPalette::ColorRole role :
         {QPalette::Window, QPalette::WindowText, QPalette::Base, QPalette::Text, QPalette::Button,
          QPalette::ButtonText}) {
      EXPECT_EQ(form.palette().color(role), fixed.color(role)) << role;
      EXPECT_EQ(box->editor()->palette().color(role), fixed.color(role)) << role;
    }
    EXPECT_GE(Contrast(fixed.color(QPalette::WindowText), fixed.color(QPalette::Window)), 7.0);
    EXPECT_GE(Contrast(fixed.color(QPalette::Text), fixed.color(QPalette::Base)), 7.0);

    const QImage image = form.grab().toImage();
    // This point is clear of the form's edge and of the controls, which start 150 twips, or 10
    // pixels, in.
    const QColor background = image.pixelColor(3, 3);
    EXPECT_EQ(background, fixed.color(QPalette::Window));
    // Smoothed glyph edges blend into the background, so the darkest pixel in the caption's area
    // stands for the text colour. If no text were drawn it would stay equal to the background, and
    // the contrast of 1 would fail.
    QColor darkest = background;
    const QRect text_area = caption->geometry();
    for (int y = text_area.top(); y <= text_area.bottom(); ++y) {
      for (int x = text_area.left(); x <= text_area.right(); ++x) {
        if (image.pixelColor(x, y).lightness() < darkest.lightness())
          darkest = image.pixelColor(x, y);
      }
    }
    EXPECT_GE(Contrast(darkest, background), 7.0);
    // The corner pixel of the bordered label belongs to its border.
    EXPECT_GE(Contrast(image.pixelColor(button->geometry().topLeft()), background), 4.5);
  }
  QApplication::setPalette(before);
}

// A left drag that starts on the bare background moves the window with the pointer; one that
// starts on a control, or with another button, does not.
TEST(FormTest, ADragOnTheBackgroundMovesTheWindow) {
  Form form;
  form.SetClientSizeTwips(3000, 3000);
  form.SetPlaceTwips(1500, 1500);
  auto* label = form.AddControl<Label>("Label", 150, 150, 900, 300);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  const QPoint start = form.pos();
  const QPoint grip(100, 100);
  // The local point stays the same during the drag, because the window follows the pointer; only
  // the global position changes.
  const QPoint global = start + grip;
  SendMouse(&form, QEvent::MouseButtonPress, grip, global, Qt::LeftButton, Qt::LeftButton);
  SendMouse(&form, QEvent::MouseMove, grip, global + QPoint(30, 20), Qt::NoButton, Qt::LeftButton);
  SendMouse(&form, QEvent::MouseMove, grip, global + QPoint(40, -10), Qt::NoButton, Qt::LeftButton);
  SendMouse(&form, QEvent::MouseButtonRelease, grip, global + QPoint(40, -10), Qt::LeftButton,
            Qt::NoButton);
  // The window's offset is the pointer's distance from the press, not a sum over the moves: adding
  // 30, 20 and 40, -10 together would have given 70, 10.
  EXPECT_EQ(form.pos(), start + QPoint(40, -10));
  const QPoint moved = form.pos();
  SendMouse(&form, QEvent::MouseMove, grip, global, Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(form.pos(), moved);  // released: moves no more

  SendMouse(&form, QEvent::MouseButtonPress, grip, global, Qt::RightButton, Qt::RightButton);
  SendMouse(&form, QEvent::MouseMove, grip, global + QPoint(5, 5), Qt::NoButton, Qt::RightButton);
  SendMouse(&form, QEvent::MouseButtonRelease, grip, global, Qt::RightButton, Qt::NoButton);
  const QPoint on_label(5, 5);
  // The label must keep these events to itself; passed on to its parent, they would look like a
  // drag on the background.
  SendMouse(label, QEvent::MouseButtonPress, on_label, label->mapToGlobal(on_label), Qt::LeftButton,
            Qt::LeftButton);
  SendMouse(label, QEvent::MouseMove, on_label, label->mapToGlobal(on_label) + QPoint(5, 5),
            Qt::NoButton, Qt::LeftButton);
  SendMouse(label, QEvent::MouseButtonRelease, on_label, label->mapToGlobal(on_label),
            Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(form.pos(), moved);
}

// The help window's size and place at 200 % on a 1920 x 1080 screen reach below its bottom:
// moved up just enough. When shown, a form lies inside its screen's available area.
TEST(FormTest, StaysInsideTheScreen) {
  Form form;
  form.SetClientSizeTwips(7470, 4455);
  form.SetPlaceTwips(4350, 4425);
  // In pixels this is 498 + 2 by 297 + 2 at 290, 295.
  ASSERT_EQ(form.frameGeometry(), QRect(290, 295, 500, 299));
  form.KeepInside(QRect(0, 0, 960, 540));
  // The bottom would be at 295 + 299 = 594, which is 54 below the limit of 540, so the top moves
  // to 241. The right side, 290 + 500 = 790, fits within 960 and the left stays.
  EXPECT_EQ(form.pos(), QPoint(290, 241));

  const QRect available = form.screen()->availableGeometry();
  // Only about the top left corner of the form is still on the screen here, so showing it has to
  // correct both directions.
  form.move(available.right() - 10, available.bottom() - 10);
  form.show();
  EXPECT_TRUE(available.contains(form.frameGeometry())) << available.width();
}

// Without a display the program says so in one line and does not start; a chosen platform or a
// Wayland display is left to Qt.
TEST(DisplayTest, NoDisplayIsReportedInOneLine) {
  // One row is one call of DisplayProblem: whether a platform was chosen, the two environment
  // values (null when unset), whether the X display answers, and the exact text expected. The rows
  // show that an empty value counts as unset, and that a failed answer matters only when neither a
  // chosen platform nor a Wayland display is given.
  struct Case {
    bool chosen;
    const char* display;
    const char* wayland;
    bool answers;
    std::string said;  // empty: the program goes on
  };
  const Case cases[] = {
      {false, nullptr, nullptr, false,
       "longhand: cannot open a display: neither DISPLAY nor WAYLAND_DISPLAY is set"},
      {false, "", "", false,
       "longhand: cannot open a display: neither DISPLAY nor WAYLAND_DISPLAY is set"},
      {false, ":99", nullptr, false, "longhand: cannot open the display \":99\""},
      {false, ":0", nullptr, true, ""},
      {false, nullptr, "wayland-0", false, ""},
      {true, nullptr, nullptr, false, ""},  // QT_QPA_PLATFORM=offscreen, or -platform
  };
  for (const Case& c : cases) {
    const std::string said = DisplayProblem(c.chosen, c.display, c.wayland, c.answers);
    EXPECT_EQ(said, c.said) << (c.display != nullptr ? c.display : "(no DISPLAY)");
    // Checked apart from the text itself, because the message has to fit on one line.
    EXPECT_EQ(said.find('\n'), std::string::npos);
  }
}

}  // namespace
}  // namespace platform
