/*
 * Exercises the tick, dialog and clipboard functions, some tests against a FakePlatform and others
 * against real Qt boxes and the real clipboard. A FakePlatform takes over these calls while it is
 * in scope, so a test without one reaches the real service. A real box blocks its caller until it
 * closes, so WithModal starts a timer beforehand and answers the box from within the box's own
 * event loop. The focus test also needs a window system that really activates windows.
 */
#include "platform/services.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QInputDialog>
#include <QMessageBox>
#include <QString>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <climits>

#include "platform/fakes/fakes.h"

namespace platform {
namespace {

TEST(TickTest, DifferenceIsTakenModulo2To32) {
  struct Case {
    std::int32_t start, end;
    // Unsigned, because a span can exceed INT32_MAX: from INT32_MIN to INT32_MAX is 4294967295. In
    // the wrapping case the plain difference is -4294967280, and adding 2^32 gives 16.
    std::uint32_t elapsed;
  } const cases[] = {
      {0, 16, 16},
      {1000, 1000, 0},
      {INT32_MAX - 5, INT32_MIN + 10, 16},  // the signed value wraps between the readings
      {-1, 0, 1},
      {INT32_MIN, INT32_MAX, UINT32_MAX},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TickDifference(c.start, c.end), c.elapsed) << c.start << " to " << c.end;
  }
  EXPECT_EQ(MillisecondsText(INT32_MAX - 5, INT32_MIN + 10), "16 milliseconds");
  EXPECT_EQ(MillisecondsText(7, 7), "0 milliseconds");
}

TEST(TickTest, ManualTicksWrapAndStepPerReading) {
  FakePlatform fake;
  fake.ticks.Set(INT32_MAX - 1);
  // The step is applied after a reading, so the first one gives the value set, and the second, 3
  // further on, wraps to INT32_MIN + 1.
  fake.ticks.step = 3;
  const std::int32_t first = GetTickCount();
  const std::int32_t second = GetTickCount();
  EXPECT_EQ(first, INT32_MAX - 1);
  EXPECT_EQ(second, INT32_MIN + 1);
  EXPECT_EQ(TickDifference(first, second), 3u);
  // Two readings have left the counter at INT32_MIN + 4, so going back 2 gives INT32_MIN + 2.
  fake.ticks.Advance(-2);
  EXPECT_EQ(GetTickCount(), INT32_MIN + 2);
}

TEST(TickTest, RealCounterMovesForward) {
  const std::int32_t a = GetTickCount();
  const std::int32_t b = GetTickCount();
  // This bounds both directions: a counter that stepped back by 1 would give 4294967295 here.
  EXPECT_LT(TickDifference(a, b), 1000u);
}

TEST(DialogsTest, AnswersComeInOrderThenTheDefault) {
  FakePlatform fake;
  fake.dialogs.Answer("7.5");
  fake.dialogs.Cancel();
  EXPECT_EQ(InputBox("prompt", "title", "5"), "7.5");
  EXPECT_EQ(InputBox("prompt", "title", "5"), "");
  // The queue is used up by now, so the default passed in comes back, unlike the cancelled call
  // before it, which gives an empty text.
  EXPECT_EQ(InputBox("prompt", "title", "5"), "5");
  ASSERT_EQ(fake.dialogs.prompts.size(), 3u);
  EXPECT_EQ(fake.dialogs.prompts[0].title, "title");

  ShowMessage("text", "Error", Icon::kExclamation);
  ASSERT_EQ(fake.dialogs.messages.size(), 1u);
  EXPECT_EQ(fake.dialogs.messages[0], (RecordedMessage{"text", "Error", Icon::kExclamation}));
}

TEST(DialogsTest, FakesAreRemovedWithTheirOwner) {
  // SetDialogs returns the dialogs it replaces, so the current ones can be read only by swapping
  // them out and putting them back.
  auto* const before = SetDialogs(nullptr);
  SetDialogs(before);
  {
    FakePlatform fake;
    // Getting the fake itself back shows that constructing FakePlatform had already installed it.
    EXPECT_EQ(SetDialogs(&fake.dialogs), &fake.dialogs);
  }
  // The previous dialogs are back once the fake's scope ends; a pointer left to the destroyed fake
  // would show up here.
  EXPECT_EQ(SetDialogs(before), before);
}

// Runs `act` on the first modal widget that opens while `open` runs.
template <typename Box, typename Act, typename Open>
void WithModal(Act act, Open open) {
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    // A modal widget of another type is left alone and polling goes on.
    if (auto* box = qobject_cast<Box*>(QApplication::activeModalWidget())) {
      // Stopped before acting, so the box is answered once even if `act` runs the event loop
      // itself.
      poll.stop();
      act(box);
    }
  });
  // Must come before open(), which does not return until the box has been closed. If no box opens,
  // `act` never runs.
  poll.start(10);
  open();
}

TEST(DialogsTest, RealInputBoxGivesTheAnswerOrEmptyOnCancel) {
  QString answer;
  WithModal<QInputDialog>(
      [](QInputDialog* box) {
        EXPECT_EQ(box->windowTitle(), "Max numbers");
        EXPECT_EQ(box->labelText(), "Enter the count");
        EXPECT_EQ(box->textValue(), "5");
        box->setTextValue("7.5");
        box->accept();
      },
      [&] { answer = InputBox("Enter the count", "Max numbers", "5"); });
  EXPECT_EQ(answer, "7.5");
  WithModal<QInputDialog>([](QInputDialog* box) { box->reject(); },
                          [&] { answer = InputBox("Enter the count", "Max numbers", "5"); });
  EXPECT_EQ(answer, "");
}

TEST(DialogsTest, RealMessageBoxHasItsIconAndOneOkButton) {
  for (const Icon icon : {Icon::kExclamation, Icon::kInformation}) {
    // Set inside the callback, since its expectations would pass unnoticed if no box of this type
    // had opened.
    bool seen = false;
    WithModal<QMessageBox>(
        [&](QMessageBox* box) {
          seen = true;
          EXPECT_EQ(box->text(), "Data has been copied to clipboard");
          EXPECT_EQ(box->windowTitle(), "Information");
          // The style's icon, made beforehand (loading it when memory is short could fail).
          QStyle* style = box->style();
          const int size = style->pixelMetric(QStyle::PM_MessageBoxIconSize);
          const QImage expected =
              style
                  ->standardIcon(icon == Icon::kExclamation ? QStyle::SP_MessageBoxWarning
                                                            : QStyle::SP_MessageBoxInformation)
                  .pixmap(size, size)
                  .toImage();
          EXPECT_FALSE(expected.isNull());
          // Compared as images because QPixmap has no comparison by content.
          EXPECT_EQ(box->iconPixmap().toImage(), expected);
          EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
          EXPECT_TRUE(QApplication::modalWindow() != nullptr);
          box->accept();
        },
        [&] { ShowMessage("Data has been copied to clipboard", "Information", icon); });
    EXPECT_TRUE(seen);
  }
}

// Window managers that never hand the focus back to a window left out of the task bar would
// leave the user's next keys going nowhere (or into the help window) once a box closes.
TEST(DialogsTest, RealBoxesGiveTheFocusBackToTheWindowTheyOpenedOver) {
  QWidget other;
  QWidget window;
  for (QWidget* w : {&other, &window}) {
    w->resize(200, 100);
    w->show();
  }
  window.activateWindow();
  // The starting condition for the whole test: focus can only be given back to a window that had
  // it.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  const auto expect_window_active = [&](const char* after) {
    // The box may hand the activation to another window while it closes; give that a moment.
    QTest::qWait(50);
    EXPECT_EQ(QApplication::activeWindow(), &window) << "after " << after;
  };

  WithModal<QMessageBox>(
      [&](QMessageBox* box) {
        other.activateWindow();  // what a window manager's fallback does when the box goes
        box->accept();
      },
      [] { ShowMessage("You can not enter more than one comma!", "Error", Icon::kExclamation); });
  expect_window_active("the message box");
  WithModal<QInputDialog>(
      [&](QInputDialog* box) {
        other.activateWindow();
        box->accept();
      },
      [] { InputBox("Enter the count", "Max numbers", "5"); });
  expect_window_active("the input box");
}

TEST(ClipboardTest, RealClipboardHoldsALongTextWhole) {
  const QString text(100000, QLatin1Char('7'));
  ASSERT_TRUE(SetClipboardText(text));
  EXPECT_EQ(ClipboardText(), text);
}

TEST(ClipboardTest, AFailingClipboardReportsItAndKeepsItsText) {
  FakePlatform fake;
  ASSERT_TRUE(SetClipboardText("before"));
  // Set only after "before" is stored, so the last check can tell a kept text from an empty or
  // replaced one.
  fake.clipboard.fail = true;
  EXPECT_FALSE(SetClipboardText("after"));
  EXPECT_EQ(ClipboardText(), "before");
}

}  // namespace
}  // namespace platform
