/*
 * Drives a shown LongTextView through its setters, synthetic keys and mouse events, the clipboard,
 * the context menu and input method events, then compares text, line count, caret, selection and
 * signal counts. Positions are offsets into the whole text, where CR LF takes two places but acts
 * as one break for the caret. Within a test each step starts from the text, caret and undo history
 * the steps before left, so inserting or reordering a step changes the expected numbers after it.
 */
#include "platform/numberbox/long_text_view.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QInputMethodEvent>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "platform/numberbox/tests/ink.h"

namespace numberbox {
namespace {

// Gives each test a new view, shown, active and focused. If the window does not become active, the
// fatal assertion in SetUp makes GoogleTest skip the test body, so no keys go to a view without
// focus.
class LongTextViewTest : public testing::Test {
 protected:
  void SetUp() override {
    view_ = std::make_unique<LongTextView>();
    view_->resize(320, 160);
    view_->show();
    view_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view_.get()));
    view_->setFocus();
  }
  std::unique_ptr<LongTextView> view_;
};

TEST_F(LongTextViewTest, CrLfTextRoundTripsAndShowsAsLines) {
  const QString text = QStringLiteral("  123,5\r\n+  -7\r\n-------\r\n  116,5");
  QSignalSpy changed(view_.get(), &LongTextView::textChanged);
  view_->setPlainText(text);
  EXPECT_EQ(view_->toPlainText(), text);
  EXPECT_EQ(view_->lineCount(), 4);
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(view_->cursorPosition(), 0);

  view_->selectAll();
  QTest::keyClick(view_.get(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), text);

  // A lone LF and a lone CR break lines too, and stay as they were.
  view_->setPlainText(QStringLiteral("1\n2\r3\r\n"));
  // Three breaks make four lines: the CR LF at the end opens a last, empty line.
  EXPECT_EQ(view_->lineCount(), 4);
  EXPECT_EQ(view_->toPlainText(), QStringLiteral("1\n2\r3\r\n"));
}

TEST_F(LongTextViewTest, EditingAcrossLineBreaks) {
  view_->setPlainText(QStringLiteral("12\r\n34"));
  view_->setCursorPosition(3);  // never between CR and LF
  EXPECT_EQ(view_->cursorPosition(), 4);
  view_->setCursorPosition(0);
  EXPECT_EQ(view_->cursorPosition(), 0);
  // Offsets here are 1 at 0, 2 at 1, CR at 2, LF at 3, 3 at 4 and 4 at 5. Down goes to 4, the
  // start of the second line, and End to 6.
  QTest::keyClick(view_.get(), Qt::Key_Down);
  QTest::keyClick(view_.get(), Qt::Key_End);
  EXPECT_EQ(view_->cursorPosition(), 6);
  QTest::keyClick(view_.get(), Qt::Key_Home);
  QTest::keyClick(view_.get(), Qt::Key_Left);  // over CR LF in one step
  EXPECT_EQ(view_->cursorPosition(), 2);
  QTest::keyClick(view_.get(), Qt::Key_Right);
  EXPECT_EQ(view_->cursorPosition(), 4);
  QTest::keyClick(view_.get(), Qt::Key_Backspace);  // removes the whole break
  EXPECT_EQ(view_->toPlainText(), QStringLiteral("1234"));
  EXPECT_EQ(view_->lineCount(), 1);
  QTest::keyClick(view_.get(), Qt::Key_Return);
  EXPECT_EQ(view_->toPlainText(), QStringLiteral("12\r\n34"));
  QTest::keyClicks(view_.get(), QStringLiteral("5"));
  EXPECT_EQ(view_->toPlainText(), QStringLiteral("12\r\n534"));
  // The caret stands at 5, one character into the second line. Up keeps that column and lands at
  // 1, so the selection covers offsets 1 to 5, with the break inside it.
  QTest::keyClick(view_.get(), Qt::Key_Up, Qt::ShiftModifier);
  EXPECT_EQ(view_->selectedText(), QStringLiteral("2\r\n5"));
  QTest::keyClick(view_.get(), Qt::Key_Delete);
  EXPECT_EQ(view_->toPlainText(), QStringLiteral("134"));
  QTest::keyClick(view_.get(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(view_->toPlainText(), QStringLiteral("12\r\n534"));
  EXPECT_EQ(view_->lineCount(), 2);

  view_->setReadOnly(true);
  QTest::keyClicks(view_.get(), QStringLiteral("9"));
  QTest::keyClick(view_.get(), Qt::Key_Backspace);
  EXPECT_EQ(view_->toPlainText(), QStringLiteral("12\r\n534"));
}

TEST_F(LongTextViewTest, MouseClickAndDragOnTheSecondLine) {
  view_->setFont(QFont(QStringLiteral("Liberation Mono"), 12));
  view_->setPlainText(QStringLiteral("111\r\n22222"));
  view_->setCursorPosition(5);
  const QRect start = view_->cursorRect();
  view_->setCursorPosition(6);
  // The width of one character, taken from two neighbouring caret positions. In a monospaced font
  // its multiples hit the later boundaries, so the drag from 1 to 3 steps selects offsets 5 + 1 to
  // 5 + 3.
  const int step = view_->cursorRect().left() - start.left();
  const int y = start.center().y();
  QWidget* viewport = view_->viewport();
  QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(start.left() + step, y));
  QTest::mouseMove(viewport, QPoint(start.left() + 3 * step, y));
  QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(start.left() + 3 * step, y));
  EXPECT_EQ(view_->selectionStart(), 6);
  EXPECT_EQ(view_->selectionEnd(), 8);
  QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(start.left() + 40 * step, 2));
  EXPECT_EQ(view_->cursorPosition(), 3);  // past the end of the first line
}

// Every way text comes in or goes keeps the lines right and reports each change once.
TEST_F(LongTextViewTest, PasteMenuAndInputMethodKeepLinesAndSignals) {
  view_->setPlainText(QStringLiteral("12\r\n34"));
  QSignalSpy changed(view_.get(), &LongTextView::textChanged);
  QSignalSpy selection(view_.get(), &LongTextView::selectionChanged);
  QSignalSpy cursor(view_.get(), &LongTextView::cursorPositionChanged);

  QApplication::clipboard()->setText(QStringLiteral("5\r\n6\n"));
  view_->setCursorPosition(1);
  // The spies are not cleared, so every count below is a running total since they were created.
  EXPECT_EQ(cursor.count(), 1);
  QTest::keyClick(view_.get(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(view_->toPlainText(), QStringLiteral("15\r\n6\n2\r\n34"));
  EXPECT_EQ(view_->lineCount(), 4);
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(cursor.count(), 2);
  EXPECT_EQ(selection.count(), 0);

  view_->setSelection(2, 5);  // "\r\n6\n2"
  EXPECT_EQ(selection.count(), 1);
  // The caller owns the menu it gets, hence the unique_ptr. Its actions are found by object name,
  // which does not depend on the caption shown.
  std::unique_ptr<QMenu> menu(view_->createStandardContextMenu());
  menu->findChild<QAction*>(QStringLiteral("edit-delete"))->trigger();
  EXPECT_EQ(view_->toPlainText(), QStringLiteral("15\r\n34"));
  EXPECT_EQ(view_->lineCount(), 2);
  EXPECT_EQ(changed.count(), 2);
  // One signal for making the selection and one for losing it through the delete.
  EXPECT_EQ(selection.count(), 2);

  view_->setSelection(1, 3);  // "5\r\n": an input method replaces it
  QInputMethodEvent commit(QString(), {});
  commit.setCommitString(QStringLiteral("7\n8"));
  QApplication::sendEvent(view_.get(), &commit);
  EXPECT_EQ(view_->toPlainText(), QStringLiteral("17\n834"));
  EXPECT_EQ(view_->lineCount(), 2);
  // The commit replaced offsets 1 to 4 with three characters, so the caret ends at 1 + 3.
  EXPECT_EQ(view_->cursorPosition(), 4);
  EXPECT_EQ(view_->inputMethodQuery(Qt::ImSurroundingText).toString(), QStringLiteral("17\n834"));
  // The input method query answers in coordinates of the view, cursorRect() in those of the
  // viewport, so the two differ by the position of the viewport.
  EXPECT_EQ(view_->inputMethodQuery(Qt::ImCursorRectangle).toRect(),
            view_->cursorRect().translated(view_->viewport()->pos()));

  // Two undos lead back to the text just before the commit; the menu's delete stays done.
  view_->undo();
  view_->undo();
  EXPECT_EQ(view_->toPlainText(), QStringLiteral("15\r\n34"));
  EXPECT_EQ(view_->lineCount(), 2);

  view_->setReadOnly(true);
  menu.reset(view_->createStandardContextMenu());
  QStringList names;
  for (QAction* action : menu->actions()) {
    if (!action->isSeparator()) names << action->objectName();
  }
  EXPECT_EQ(names, QStringList({"edit-copy", "select-all"}));
}

TEST_F(LongTextViewTest, FiveLongLinesScrollToTheirEnds) {
  view_->setFont(QFont(QStringLiteral("Liberation Mono"), 12));
  constexpr qsizetype kDigits = 10'000'000;
  const QString number(kDigits, u'9');
  QString text;
  text.reserve(5 * (kDigits + 4));
  text += QStringLiteral("  ") + number + QStringLiteral("\r\n");
  text += QStringLiteral("+ ") + number + QStringLiteral("\r\n");
  text += QString(kDigits + 2, u'-') + QStringLiteral("\r\n");
  // Like the three lines above, this one has kDigits + 2 characters before its CR LF: two in
  // front, kDigits - 1 nines and the 8. The loop relies on that, taking line * (kDigits + 4) as
  // the start of each line.
  text += QStringLiteral(" 1") + QString(kDigits - 1, u'9') + QStringLiteral("8\r\n");
  text += QStringLiteral("= ");
  view_->setPlainText(text);
  ASSERT_EQ(view_->lineCount(), 5);
  const double digit = QFontMetricsF(view_->font()).horizontalAdvance(u'9');

  for (int line = 0; line < 4; ++line) {
    SCOPED_TRACE(line);
    view_->setCursorPosition(static_cast<int>(line * (kDigits + 4)));
    QTest::keyClick(view_.get(), Qt::Key_End);
    EXPECT_EQ(view_->cursorPosition(), line * (kDigits + 4) + kDigits + 2);
    const QRect caret = view_->cursorRect();
    EXPECT_TRUE(view_->viewport()->rect().contains(caret));
    const QImage image = view_->viewport()->grab().toImage();
    const int cell = static_cast<int>(digit);
    // Looks one character cell to the left of the caret, where the last character of the line must
    // have left dark pixels. A view scrolled to the end without painting the text there would fail
    // here.
    EXPECT_GT(InkIn(image, QRect(caret.left() - cell, caret.top(), cell, caret.height())), 3);
  }
  EXPECT_GT(view_->horizontalScrollBar()->value(), digit * (kDigits - 100));
  QTest::keyClick(view_.get(), Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(view_->cursorPosition(), text.size());
  // The last line is just two characters long, so showing its caret brings the view back to the
  // left edge.
  EXPECT_EQ(view_->horizontalScrollBar()->value(), 0);
  QTest::keyClicks(view_.get(), QStringLiteral("7"));
  EXPECT_EQ(view_->toPlainText().size(), text.size() + 1);
  EXPECT_TRUE(view_->toPlainText().endsWith(QStringLiteral("\r\n= 7")));
}

}  // namespace
}  // namespace numberbox
