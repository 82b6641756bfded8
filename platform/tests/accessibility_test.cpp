/*
 * Drives the platform's controls through Qt's accessibility interfaces, as a screen reader would,
 * and compares what they report with the controls' own state. The tests build their controls,
 * fetch the interfaces through one shared helper, then change a control and read its interface
 * again. Actions travel the other way: a request on the interface reaches the control as a queued
 * click, so the event loop has to run before clicks are counted. The last two tests read editable
 * text by offset, one very long line and one box of several lines.
 */
#include "platform/accessibility.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include "platform/form.h"
#include "platform/label_button.h"
#include "platform/option_button.h"
#include "platform/text_box.h"

namespace platform {
namespace {

// The check is non-fatal because gtest's ASSERT macros cannot be used in a function that returns a
// value. Qt owns the returned interface, so callers must not delete it.
QAccessibleInterface* Of(QObject* object) {
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
  EXPECT_NE(iface, nullptr);
  return iface;
}

TEST(AccessibilityTest, LabelsAreTextButtonsOrSwitches) {
  QWidget window;
  auto* readout = new Label(&window);
  readout->SetCaption("42");
  auto* button = new Label(&window);
  button->SetCaption("Add (+)");
  button->SetAccessibleRole(QAccessible::Button);
  auto* toggle = new Label(&window);
  toggle->SetCaption("Alt");
  toggle->SetAccessibleRole(QAccessible::CheckBox);
  auto* area = new Label(&window);
  area->setAccessibleName("Help text");
  area->SetCaption("How to add");
  window.show();

  EXPECT_EQ(Of(readout)->role(), QAccessible::StaticText);
  EXPECT_EQ(Of(readout)->text(QAccessible::Name), "42");
  // The caption is changed after a first read to show that the name follows the caption rather
  // than keeping its first value.
  readout->SetCaption("7");
  EXPECT_EQ(Of(readout)->text(QAccessible::Name), "7");
  // With an accessible name of its own, the label reports that as its name and its caption moves
  // to the value.
  EXPECT_EQ(Of(area)->text(QAccessible::Name), "Help text");
  EXPECT_EQ(Of(area)->text(QAccessible::Value), "How to add");

  QAccessibleInterface* b = Of(button);
  EXPECT_EQ(b->role(), QAccessible::Button);
  EXPECT_EQ(b->text(QAccessible::Name), "Add (+)");
  EXPECT_FALSE(b->state().checkable);
  // Press and release are sent separately so the pressed state can be read while the button is
  // held.
  QTest::mousePress(button, Qt::LeftButton, {}, QPoint(2, 2));
  EXPECT_TRUE(b->state().pressed);
  QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(2, 2));
  EXPECT_FALSE(b->state().pressed);

  QAccessibleInterface* t = Of(toggle);
  EXPECT_EQ(t->role(), QAccessible::CheckBox);
  EXPECT_TRUE(t->state().checkable);
  // Being checkable comes with the role, while being checked follows SetChecked; the same
  // interface object reports both, without a new query.
  EXPECT_FALSE(t->state().checked);
  toggle->SetChecked(true);
  EXPECT_TRUE(t->state().checked);
}

// Pressing through the accessibility interface is a click, queued so the request returns
// before the click runs; a disabled label offers none, and one disabled before its queued click
// runs does not click.
TEST(AccessibilityTest, PressActionClicksAnEnabledLabel) {
  // Both roles are run because the action has a different name for each: press for a button,
  // toggle for a check box.
  for (const QAccessible::Role role : {QAccessible::Button, QAccessible::CheckBox}) {
    Label label;
    label.SetAccessibleRole(role);
    QSignalSpy clicks(&label, &Label::Click);
    QAccessibleActionInterface* actions = Of(&label)->actionInterface();
    ASSERT_NE(actions, nullptr);
    const QString action = role == QAccessible::Button ? QAccessibleActionInterface::pressAction()
                                                       : QAccessibleActionInterface::toggleAction();
    ASSERT_TRUE(actions->actionNames().contains(action));
    actions->doAction(action);
    // Still zero here: the click waits in the event queue until processEvents runs it.
    EXPECT_EQ(clicks.count(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(clicks.count(), 1);

    // This request is made while the label is enabled, and the label is disabled before the queue
    // runs. The count has to stay at 1, so the enabled state must be looked at when the click is
    // delivered too.
    actions->doAction(action);
    label.setEnabled(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_FALSE(actions->actionNames().contains(action));
    actions->doAction(action);
    QCoreApplication::processEvents();
    EXPECT_EQ(clicks.count(), 1);
  }
}

// Selecting an option from assistive technology is a click (queued), so its window hears of
// it; its name and checked state read as a radio button's.
TEST(AccessibilityTest, SelectingAnOptionIsItsClick) {
  QWidget window;
  auto* one = new OptionButton(&window);
  auto* two = new OptionButton(&window);
  one->setText("Above");
  two->setText("In line");
  // Starts with the other option chosen, so that selecting the second one also has to clear the
  // first.
  one->SetValue(true);
  QSignalSpy clicks(two, &OptionButton::Click);
  QAccessibleInterface* iface = Of(two);
  EXPECT_EQ(iface->role(), QAccessible::RadioButton);
  EXPECT_EQ(iface->text(QAccessible::Name), "In line");
  EXPECT_TRUE(iface->state().checkable);
  EXPECT_FALSE(iface->state().checked);
  QAccessibleActionInterface* actions = iface->actionInterface();
  ASSERT_NE(actions, nullptr);
  ASSERT_EQ(actions->actionNames().value(0), QAccessibleActionInterface::toggleAction());
  actions->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_EQ(clicks.count(), 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(clicks.count(), 1);
  EXPECT_TRUE(iface->state().checked);
  EXPECT_FALSE(one->Value());
  two->setEnabled(false);
  EXPECT_FALSE(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
}

// A caption and its readout (the caption's buddy) name each other as label and labelled; a
// form is a window with its accessible name.
TEST(AccessibilityTest, CaptionsLabelTheirReadoutsAndFormsAreNamedWindows) {
  Form form;
  auto* caption = form.AddControl<Label>("Caption", 0, 0, 1500, 195);
  auto* readout = form.AddControl<Label>("Readout", 1600, 0, 300, 195);
  auto* other = form.AddControl<Label>("Other", 0, 300, 1500, 195);
  caption->SetCaption("Length of 1st number:");
  readout->SetCaption("12");
  other->SetCaption("[Time]");
  caption->setBuddy(readout);
  form.setAccessibleName("Longhand – layout");

  // Collects the objects related to one object in the given way. The kind of each pair is checked
  // as well, because relations() takes a filter and should return no other kind.
  const auto related = [](QObject* object, QAccessible::Relation relation) {
    QList<QObject*> found;
    for (const auto& [iface, kind] : Of(object)->relations(relation)) {
      EXPECT_EQ(kind, relation);
      found.append(iface->object());
    }
    return found;
  };
  // The relation names the role of the object returned: asking the readout for Label finds its
  // caption, and asking the caption for Labelled finds its readout.
  EXPECT_EQ(related(readout, QAccessible::Label), QList<QObject*>{caption});
  EXPECT_EQ(related(caption, QAccessible::Labelled), QList<QObject*>{readout});
  EXPECT_TRUE(related(other, QAccessible::Label).isEmpty());
  EXPECT_TRUE(related(other, QAccessible::Labelled).isEmpty());
  EXPECT_EQ(Of(readout)->text(QAccessible::Name), "12");  // the readout still reads its value

  EXPECT_EQ(Of(&form)->role(), QAccessible::Window);
  EXPECT_EQ(Of(&form)->text(QAccessible::Name), QString::fromUtf8("Longhand – layout"));
}

// A ten-million-digit number: the reader gets the slices it asks for, the caret and the
// selection, and sets them.
TEST(AccessibilityTest, ANumberBoxIsAnEditableTextReadInSlices) {
  TextBox box;
  box.resize(273, 19);
  box.SetAccessibleName("First number");
  QString digits(10'000'000, QLatin1Char('1'));
  // A single 7 among ten million 1s marks index 5,000,000, so a slice that is off by one place
  // shows up.
  digits[5'000'000] = QLatin1Char('7');
  box.SetText(digits);
  box.show();

  QAccessibleInterface* iface = Of(box.editor());
  EXPECT_EQ(iface->role(), QAccessible::EditableText);
  EXPECT_EQ(iface->text(QAccessible::Name), "First number");
  EXPECT_TRUE(iface->state().editable);
  EXPECT_FALSE(iface->state().readOnly);
  QAccessibleTextInterface* text = iface->textInterface();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->characterCount(), 10'000'000);
  // The end offset is exclusive: 4,999,999 up to 5,000,002 covers three characters, with the 7 in
  // the middle.
  EXPECT_EQ(text->text(4'999'999, 5'000'002), "171");
  // An end beyond the text is cut to its length, which leaves the two characters at 9,999,998 and
  // 9,999,999.
  EXPECT_EQ(text->text(9'999'998, 20'000'000), "11");
  int start = -1;
  int end = -1;
  EXPECT_EQ(text->textAtOffset(5'000'000, QAccessible::CharBoundary, &start, &end), "7");
  EXPECT_EQ(start, 5'000'000);
  EXPECT_EQ(end, 5'000'001);
  // The character after 4,999,999 and the one before 5,000,001 are both the one at 5,000,000.
  EXPECT_EQ(text->textAfterOffset(4'999'999, QAccessible::CharBoundary, &start, &end), "7");
  EXPECT_EQ(text->textBeforeOffset(5'000'001, QAccessible::CharBoundary, &start, &end), "7");

  text->setCursorPosition(5'000'000);
  EXPECT_EQ(box.editor()->cursorPosition(), 5'000'000);
  EXPECT_EQ(text->cursorPosition(), 5'000'000);
  EXPECT_EQ(text->selectionCount(), 0);
  // The offsets are given backwards, 10 then 4; the box must still report start 4 and length 10 -
  // 4 = 6.
  text->setSelection(0, 10, 4);
  EXPECT_EQ(box.SelStart(), 4);
  EXPECT_EQ(box.SelLength(), 6);
  ASSERT_EQ(text->selectionCount(), 1);
  text->selection(0, &start, &end);
  EXPECT_EQ(start, 4);
  EXPECT_EQ(end, 10);
  text->removeSelection(0);
  EXPECT_EQ(text->selectionCount(), 0);

  // The characters beside the caret have rectangles on the screen that point back to them.
  text->setCursorPosition(5'000'000);
  // The caret was moved first so that this part of the number is in view. Each rectangle's centre
  // is mapped back to an offset, which ties the two conversions together.
  for (const int offset : {4'999'998, 5'000'000, 5'000'003}) {
    const QRect rect = text->characterRect(offset);
    ASSERT_FALSE(rect.isEmpty()) << offset;
    EXPECT_EQ(text->offsetAtPoint(rect.center()), offset);
  }
  EXPECT_TRUE(text->characterRect(0).isEmpty());  // far out of view

  // Locking must flip both flags on the interface fetched earlier, since a client may hold on to
  // it.
  box.SetLocked(true);
  EXPECT_TRUE(iface->state().readOnly);
  EXPECT_FALSE(iface->state().editable);
}

TEST(AccessibilityTest, TheLayoutBoxIsAMultiLineEditableText) {
  MultiLineTextBox box;
  box.resize(281, 129);
  box.setAccessibleName("Calculation layout");
  box.SetText("  12\r\n+  3\r\n====\r\n  15,");
  box.show();
  QAccessibleInterface* iface = Of(&box);
  EXPECT_EQ(iface->role(), QAccessible::EditableText);
  EXPECT_EQ(iface->text(QAccessible::Name), "Calculation layout");
  EXPECT_TRUE(iface->state().multiLine);
  QAccessibleTextInterface* text = iface->textInterface();
  ASSERT_NE(text, nullptr);
  // Line ends count as two characters, \r and \n. Offsets 2 to 8 are therefore "12", the line end,
  // "+" and two spaces.
  EXPECT_EQ(text->text(2, 9), "12\r\n+  ");
  // Three lines of 4 characters plus a 2-character line end make 18, and the last line adds 5.
  EXPECT_EQ(text->characterCount(), 23);
  // Offset 7 lies in the second line, which starts at 6. Offset 8 shares that line and has a
  // rectangle, while offset 2 is in the first line and has none.
  box.setCursorPosition(7);
  EXPECT_FALSE(text->characterRect(8).isEmpty());
  EXPECT_TRUE(text->characterRect(2).isEmpty());  // another line
}

}  // namespace
}  // namespace platform
