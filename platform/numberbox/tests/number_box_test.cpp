/*
 * Drives a NumberBox in a shown window with simulated keys, mouse and input method events, then
 * compares its text, caret, selection, signals, menu and drawn pixels with expected values. The
 * fixture builds the window, gives the box the focus and empties the clipboard before each test.
 * Press plays a list of Key values in order, either against a table of results or side by side
 * with a QLineEdit. The drawing tests grab the widget as an image and look for ink or grey levels.
 */
#include "platform/numberbox/number_box.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/numberbox/tests/ink.h"

namespace numberbox {
namespace {

// One key: a key with modifiers, or text typed character by character.
struct Key {
  Qt::Key key = Qt::Key_unknown;
  Qt::KeyboardModifiers mods = Qt::NoModifier;
  const char* typed = nullptr;
};
Key K(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) { return {key, mods, nullptr}; }
Key T(const char* typed) { return {Qt::Key_unknown, Qt::NoModifier, typed}; }
constexpr Qt::KeyboardModifiers kShift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;

// Events go straight to the widget given, whether or not it holds the focus, which lets two boxes
// be driven in turn.
void Press(QWidget* widget, const std::vector<Key>& keys) {
  for (const Key& key : keys) {
    if (key.typed != nullptr) {
      QTest::keyClicks(widget, QString::fromLatin1(key.typed));
    } else {
      QTest::keyClick(widget, key.key, key.mods);
    }
  }
}

class NumberBoxTest : public testing::Test {
 protected:
  void SetUp() override {
    window_ = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window_.get());
    box_ = new NumberBox(window_.get());
    box_->setObjectName(QStringLiteral("box"));
    layout->addWidget(box_);
    window_->resize(240, 60);
    window_->show();
    window_->activateWindow();
    // Focus takes effect only in an active window, so setFocus comes after this wait. A fatal
    // failure here in SetUp keeps the test body from running with a box that cannot hold the
    // focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    box_->setFocus();
    // The clipboard belongs to the whole application, not to the fixture, so what an earlier test
    // copied would otherwise still be there. ContextMenuEntriesFollowTheState relies on it being
    // empty.
    QApplication::clipboard()->clear();
  }

  std::unique_ptr<QWidget> window_;
  NumberBox* box_ = nullptr;
};

struct KeyCase {
  const char* name;
  const char* text;
  std::vector<Key> keys;
  const char* expected;
  int cursor;
  int sel_start;  // -1 when nothing is selected
  int sel_length;
};

TEST_F(NumberBoxTest, KeySequences) {
  // Each case starts with the caret after the last character, where setText leaves it. In
  // WordSelectLeftTwice the caret starts at 7 in "-12,345"; the first Ctrl+Shift+Left takes it to
  // 4, before "345", the second to 1, over the comma and "12" but not the sign, so 6 characters
  // from 1 are selected.
  const std::vector<KeyCase> cases = {
      {"TypeAtEnd", "12345", {T("67")}, "1234567", 7, -1, 0},
      {"HomeThenType", "12345", {K(Qt::Key_Home), T("9")}, "912345", 1, -1, 0},
      {"BackspaceInside",
       "12345",
       {K(Qt::Key_Left), K(Qt::Key_Left), K(Qt::Key_Backspace)},
       "1245",
       2,
       -1,
       0},
      {"DeleteAtHome", "12345", {K(Qt::Key_Home), K(Qt::Key_Delete)}, "2345", 0, -1, 0},
      {"BackspaceAtHomeDoesNothing", "12", {K(Qt::Key_Home), K(Qt::Key_Backspace)}, "12", 0, -1, 0},
      {"DeleteAtEndDoesNothing", "12", {K(Qt::Key_Delete)}, "12", 2, -1, 0},
      {"ShiftLeftSelects",
       "12345",
       {K(Qt::Key_Left, kShift), K(Qt::Key_Left, kShift)},
       "12345",
       3,
       3,
       2},
      {"TypingReplacesSelection",
       "12345",
       {K(Qt::Key_Left, kShift), K(Qt::Key_Left, kShift), T("0")},
       "1230",
       4,
       -1,
       0},
      {"ShiftHomeBackspaceClears",
       "12345",
       {K(Qt::Key_Home, kShift), K(Qt::Key_Backspace)},
       "",
       0,
       -1,
       0},
      {"ShiftEndFromHome", "12345", {K(Qt::Key_Home), K(Qt::Key_End, kShift)}, "12345", 5, 0, 5},
      {"LeftCollapsesToSelectionStart",
       "12345",
       {K(Qt::Key_A, kCtrl), K(Qt::Key_Left)},
       "12345",
       0,
       -1,
       0},
      {"RightCollapsesToSelectionEnd",
       "12345",
       {K(Qt::Key_Home), K(Qt::Key_Right, kShift), K(Qt::Key_Right, kShift), K(Qt::Key_Right)},
       "12345",
       2,
       -1,
       0},
      {"SelectAllThenType", "12345", {K(Qt::Key_A, kCtrl), T("7")}, "7", 1, -1, 0},
      {"WordLeftStopsAtDigitRun", "-12,345", {K(Qt::Key_Left, kCtrl)}, "-12,345", 4, -1, 0},
      {"WordSelectLeftTwice",
       "-12,345",
       {K(Qt::Key_Left, kCtrl | kShift), K(Qt::Key_Left, kCtrl | kShift)},
       "-12,345",
       1,
       1,
       6},
      {"UndoTypingAsOneStep", "12345", {T("67"), K(Qt::Key_Z, kCtrl)}, "12345", 5, -1, 0},
      {"UndoBackspacesAsOneStep",
       "12345",
       {K(Qt::Key_Backspace), K(Qt::Key_Backspace), K(Qt::Key_Z, kCtrl)},
       "12345",
       5,
       -1,
       0},
      {"RedoWithCtrlY",
       "12345",
       {T("67"), K(Qt::Key_Z, kCtrl), K(Qt::Key_Y, kCtrl)},
       "1234567",
       7,
       -1,
       0},
      {"RedoWithCtrlShiftZ",
       "12345",
       {T("6"), K(Qt::Key_Z, kCtrl), K(Qt::Key_Z, kCtrl | kShift)},
       "123456",
       6,
       -1,
       0},
      {"UndoRestoresReplacedSelection",
       "12345",
       {K(Qt::Key_Left, kShift), T("9"), K(Qt::Key_Z, kCtrl)},
       "12345",
       4,
       4,
       1},
      {"CutThenPasteElsewhere",
       "12345",
       {K(Qt::Key_Left, kShift), K(Qt::Key_Left, kShift), K(Qt::Key_X, kCtrl), K(Qt::Key_Home),
        K(Qt::Key_V, kCtrl)},
       "45123",
       2,
       -1,
       0},
      {"CopyThenPasteOverSelection",
       "12345",
       {K(Qt::Key_Left, kShift), K(Qt::Key_C, kCtrl), K(Qt::Key_Home, kShift), K(Qt::Key_V, kCtrl)},
       "5",
       1,
       -1,
       0},
      {"CtrlBackspaceDeletesWord", "12,345", {K(Qt::Key_Backspace, kCtrl)}, "12,", 3, -1, 0},
      {"FunctionKeyChangesNothing", "12", {K(Qt::Key_F1), K(Qt::Key_F4)}, "12", 2, -1, 0},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // One box serves the whole table: setText gives it new text, a caret at the end and no
    // selection, so a case does not inherit these from the one before. The clipboard is not reset,
    // so a case that pastes must first cut or copy.
    box_->setText(QString::fromLatin1(c.text));
    Press(box_, c.keys);
    EXPECT_EQ(box_->text().toStdString(), c.expected);
    EXPECT_EQ(box_->cursorPosition(), c.cursor);
    EXPECT_EQ(box_->selectionStart(), c.sel_start);
    EXPECT_EQ(box_->selectionLength(), c.sel_length);
  }
}

// The keys whose meaning is the same in both boxes give the same text, caret and selection as
// QLineEdit's, in any order.
TEST_F(NumberBoxTest, SameAsQLineEditForCommonKeys) {
  auto* stock = new QLineEdit(window_.get());
  window_->layout()->addWidget(stock);
  stock->show();
  const std::vector<Key> keys = {T("1"),
                                 T("5"),
                                 T(","),
                                 T("-"),
                                 K(Qt::Key_Backspace),
                                 K(Qt::Key_Delete),
                                 K(Qt::Key_Left),
                                 K(Qt::Key_Right),
                                 K(Qt::Key_Left, kShift),
                                 K(Qt::Key_Right, kShift),
                                 K(Qt::Key_Home),
                                 K(Qt::Key_End),
                                 K(Qt::Key_Home, kShift),
                                 K(Qt::Key_End, kShift),
                                 K(Qt::Key_A, kCtrl)};
  // Differs from run to run; the trace below prints it on failure, and putting that number here
  // replays the same keys.
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  std::mt19937 rng(seed);
  std::string done;
  for (int step = 0; step < 400; ++step) {
    const Key& key = keys[std::uniform_int_distribution<std::size_t>(0, keys.size() - 1)(rng)];
    // With a selection, Left and Right collapse it to its edge here, as on most desktops;
    // QLineEdit steps from the caret instead.
    const bool arrow =
        key.mods == Qt::NoModifier && (key.key == Qt::Key_Left || key.key == Qt::Key_Right);
    // Both boxes agree at this point, since the checks of the previous step passed, so asking one
    // of them is enough. A skipped step still counts toward the 400, so fewer keys than that may
    // be sent.
    if (arrow && stock->hasSelectedText()) continue;
    done += (key.typed != nullptr ? key.typed
                                  : QKeySequence(key.key | key.mods).toString().toStdString()) +
            " ";
    Press(box_, {key});
    Press(stock, {key});
    // ASSERT stops at the first difference: once the boxes diverge, later steps start from
    // different states and their failures would say nothing new.
    ASSERT_EQ(box_->text(), stock->text()) << done;
    ASSERT_EQ(box_->cursorPosition(), stock->cursorPosition()) << done;
    ASSERT_EQ(box_->selectionStart(), stock->selectionStart()) << done;
    ASSERT_EQ(box_->selectedText(), stock->selectedText()) << done;
  }
}

TEST_F(NumberBoxTest, MouseClickDragDoubleClickAndShiftClick) {
  box_->setFont(QFont(QStringLiteral("Liberation Mono"), 12));
  box_->setText(QStringLiteral("-1234,56789"));
  box_->setCursorPosition(0);
  // Caret positions 0 and 1 give the pixel where the text starts and the width of one character,
  // so the test needs no knowledge of the box's margins.
  const int left = box_->cursorRect().left();
  box_->setCursorPosition(1);
  const int step = box_->cursorRect().left() - left;  // one character of a fixed-pitch font
  ASSERT_GT(step, 3);
  const int y = box_->height() / 2;
  // Takes a position in characters from the start of the text. With a step of 10 pixels, at(3.2)
  // is 32 pixels right of left, nearest boundary 3, and at(7.8) is 78 pixels, nearest boundary 8.
  auto at = [&](double chars) { return QPoint(left + static_cast<int>(chars * step), y); };

  QTest::mouseClick(box_, Qt::LeftButton, Qt::NoModifier, at(3.2));
  EXPECT_EQ(box_->cursorPosition(), 3);
  EXPECT_FALSE(box_->hasSelectedText());
  QTest::mouseClick(box_, Qt::LeftButton, Qt::NoModifier, at(7.8));  // nearer the next boundary
  EXPECT_EQ(box_->cursorPosition(), 8);

  QTest::mousePress(box_, Qt::LeftButton, Qt::NoModifier, at(1));
  QTest::mouseMove(box_, at(4));
  QTest::mouseRelease(box_, Qt::LeftButton, Qt::NoModifier, at(4));
  EXPECT_EQ(box_->selectedText(), QStringLiteral("123"));
  EXPECT_EQ(box_->cursorPosition(), 4);

  QTest::mouseClick(box_, Qt::LeftButton, Qt::ShiftModifier, at(7));
  EXPECT_EQ(box_->selectedText(), QStringLiteral("1234,5"));  // the anchor stays at 1

  // 7.5 is the middle of the 6, inside the digit run from 6 to 11; 5.5 is the middle of the comma,
  // which forms a run of its own.
  QTest::mouseDClick(box_, Qt::LeftButton, Qt::NoModifier, at(7.5));
  EXPECT_EQ(box_->selectedText(), QStringLiteral("56789"));  // one run of digits
  QTest::mouseDClick(box_, Qt::LeftButton, Qt::NoModifier, at(5.5));
  EXPECT_EQ(box_->selectedText(), QStringLiteral(","));
}

TEST_F(NumberBoxTest, TextChangedOncePerChangeAndNotForSelection) {
  QSignalSpy changed(box_, &NumberBox::textChanged);
  QSignalSpy edited(box_, &NumberBox::textEdited);
  QSignalSpy selection(box_, &NumberBox::selectionChanged);
  QSignalSpy cursor(box_, &NumberBox::cursorPositionChanged);

  box_->setText(QStringLiteral("12"));
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(edited.count(), 0);  // the program wrote it
  ASSERT_EQ(cursor.count(), 1);
  EXPECT_EQ(cursor.at(0).at(0).toInt(), 0);
  EXPECT_EQ(cursor.at(0).at(1).toInt(), 2);

  box_->setText(QStringLiteral("12"));
  EXPECT_EQ(changed.count(), 1);  // no change, no signal

  QTest::keyClick(box_, Qt::Key_3);
  EXPECT_EQ(changed.count(), 2);
  EXPECT_EQ(edited.count(), 1);
  EXPECT_EQ(changed.last().at(0).toString(), QStringLiteral("123"));

  box_->setSelection(0, 2);
  box_->setSelection(0, 2);
  EXPECT_EQ(selection.count(), 1);
  EXPECT_EQ(changed.count(), 2);

  // Removes the selected "12" from "123", leaving "3" with the caret at 0.
  QTest::keyClick(box_, Qt::Key_Backspace);
  EXPECT_EQ(changed.count(), 3);
  EXPECT_EQ(changed.last().at(0).toString(), QStringLiteral("3"));
  EXPECT_EQ(selection.count(), 2);      // the selection went with the text
  QTest::keyClick(box_, Qt::Key_Left);  // the caret is at 0 already: nothing moves
  EXPECT_EQ(changed.count(), 3);
}

TEST_F(NumberBoxTest, HandlerWritingTheBoxSeesANestedTextChanged) {
  std::vector<std::pair<QString, int>> seen;  // text and nesting depth of each emission
  int depth = 0;
  // setText emits before it returns, so the write made for "1" raises a second textChanged while
  // the first is still being delivered: depth reads 1, then 2. The handler writes for "1" alone,
  // so the nested call with "12" ends the recursion.
  QObject::connect(box_, &NumberBox::textChanged, [&](const QString& text) {
    ++depth;
    seen.emplace_back(text, depth);
    if (text == QStringLiteral("1")) box_->setText(QStringLiteral("12"));
    --depth;
  });
  QTest::keyClick(box_, Qt::Key_1);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], std::make_pair(QStringLiteral("1"), 1));
  EXPECT_EQ(seen[1], std::make_pair(QStringLiteral("12"), 2));
  EXPECT_EQ(box_->text(), QStringLiteral("12"));
  EXPECT_EQ(box_->cursorPosition(), 2);
}

TEST_F(NumberBoxTest, ReadOnlyIsSelectableAndCopyableButNotEditable) {
  box_->setText(QStringLiteral("98765"));
  box_->setReadOnly(true);
  EXPECT_EQ(box_->focusPolicy(), Qt::StrongFocus);
  // From the end of "98765", two Shift+Left select "65". Ctrl+X comes after the copy with that
  // selection in place, so a cut that got through would show as "987".
  Press(box_, {T("1"), K(Qt::Key_Backspace), K(Qt::Key_Delete), K(Qt::Key_V, kCtrl),
               K(Qt::Key_Left, kShift), K(Qt::Key_Left, kShift), K(Qt::Key_C, kCtrl),
               K(Qt::Key_X, kCtrl)});
  EXPECT_EQ(box_->text(), QStringLiteral("98765"));
  EXPECT_EQ(box_->selectedText(), QStringLiteral("65"));
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("65"));

  // Entries are compared by object name, so captions can change or be translated without touching
  // the test. A read-only box leaves the editing entries out instead of disabling them.
  std::unique_ptr<QMenu> menu(box_->createStandardContextMenu());
  QStringList names;
  for (QAction* action : menu->actions()) {
    if (!action->isSeparator()) names << action->objectName();
  }
  EXPECT_EQ(names, QStringList({"edit-copy", "select-all"}));
}

TEST_F(NumberBoxTest, ContextMenuEntriesFollowTheState) {
  auto enabled = [&] {
    std::unique_ptr<QMenu> menu(box_->createStandardContextMenu());
    QStringList names;
    for (QAction* action : menu->actions()) {
      if (action->isEnabled() && !action->isSeparator()) names << action->objectName();
    }
    return names;
  };
  EXPECT_EQ(enabled(), QStringList());  // empty box, empty clipboard
  box_->setText(QStringLiteral("42"));
  // Undo is not enabled here: text written by setText is not a step to take back.
  EXPECT_EQ(enabled(), QStringList({"select-all"}));
  QTest::keyClick(box_, Qt::Key_Left, Qt::ShiftModifier);
  QTest::keyClick(box_, Qt::Key_C, Qt::ControlModifier);
  QTest::keyClick(box_, Qt::Key_Backspace);
  // Ctrl+C copied the "2" and Backspace removed it, so there is something to undo and to paste but
  // no selection to cut, copy or delete.
  EXPECT_EQ(enabled(), QStringList({"edit-undo", "edit-paste", "select-all"}));
  box_->selectAll();
  EXPECT_EQ(enabled(),
            QStringList({"edit-undo", "edit-cut", "edit-copy", "edit-paste", "edit-delete"}));
  // One menu serves both triggers. Undo was already enabled when it was made, because of the
  // earlier Backspace, and it takes back just the last step: the "4" returns, not "42".
  std::unique_ptr<QMenu> menu(box_->createStandardContextMenu());
  menu->findChild<QAction*>(QStringLiteral("edit-delete"))->trigger();
  EXPECT_EQ(box_->text(), QString());
  menu->findChild<QAction*>(QStringLiteral("edit-undo"))->trigger();
  EXPECT_EQ(box_->text(), QStringLiteral("4"));
}

// The window sees function keys on release and sees the box take the focus.
class KeyAndFocusWatcher : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::KeyRelease) {
      releases.push_back(static_cast<QKeyEvent*>(event)->key());
    } else if (event->type() == QEvent::FocusIn) {
      ++focus_ins;
    }
    return false;
  }
  std::vector<int> releases;
  int focus_ins = 0;
};

TEST_F(NumberBoxTest, FunctionKeysReachTheWindowAndTabFocusSelectsAll) {
  auto* second = new NumberBox(window_.get());
  window_->layout()->addWidget(second);
  second->show();
  second->setText(QStringLiteral("31415"));
  KeyAndFocusWatcher watcher;
  // Installed after box_ took the focus in SetUp, so focus_ins counts the Tab move alone. Qt drops
  // a filter when its object is destroyed, so the watcher may go before the boxes.
  box_->installEventFilter(&watcher);
  second->installEventFilter(&watcher);

  // Sent by hand because QTest::keyClick gives no event to inspect afterwards. A QKeyEvent starts
  // out accepted, so a false isAccepted() means it was ignored.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
  QApplication::sendEvent(box_, &press);
  EXPECT_FALSE(press.isAccepted());  // left for the window
  QTest::keyRelease(box_, Qt::Key_F2);
  EXPECT_EQ(watcher.releases, std::vector<int>({Qt::Key_F2}));

  QTest::keyClick(box_, Qt::Key_Tab);
  EXPECT_TRUE(second->hasFocus());
  EXPECT_EQ(watcher.focus_ins, 1);
  EXPECT_EQ(second->selectionStart(), 0);
  EXPECT_EQ(second->selectionLength(), 5);
}

TEST_F(NumberBoxTest, InputMethodCommitAndQueries) {
  box_->setText(QStringLiteral("1234"));
  // Selects "23", which the committed "9" replaces: "194" with the caret at 2, after the 9.
  box_->setSelection(1, 2);
  QInputMethodEvent commit(QString(), {});
  commit.setCommitString(QStringLiteral("9"));
  QApplication::sendEvent(box_, &commit);
  EXPECT_EQ(box_->text(), QStringLiteral("194"));
  EXPECT_EQ(box_->inputMethodQuery(Qt::ImCursorPosition).toInt(), 2);
  EXPECT_EQ(box_->inputMethodQuery(Qt::ImSurroundingText).toString(), QStringLiteral("194"));
  EXPECT_EQ(box_->inputMethodQuery(Qt::ImCursorRectangle).toRect(), box_->cursorRect());

  QInputMethodEvent replace(QString(), {});
  // The start is counted from the caret: 2 - 2 = 0, and one character from there is replaced.
  replace.setCommitString(QStringLiteral("0"), -2, 1);  // replaces the "1" before the caret
  QApplication::sendEvent(box_, &replace);
  EXPECT_EQ(box_->text(), QStringLiteral("094"));
}

TEST_F(NumberBoxTest, MaxLengthDropsWhatDoesNotFit) {
  EXPECT_EQ(box_->maxLength(), INT_MAX);
  box_->setMaxLength(4);
  box_->setText(QStringLiteral("123456"));
  EXPECT_EQ(box_->text(), QStringLiteral("1234"));
  QTest::keyClick(box_, Qt::Key_9);
  EXPECT_EQ(box_->text(), QStringLiteral("1234"));
  QApplication::clipboard()->setText(QStringLiteral("789"));
  // Replacing the "2" frees one place: three characters stay and the limit is 4, so just the "7"
  // of "789" goes in.
  box_->setSelection(1, 1);
  QTest::keyClick(box_, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(box_->text(), QStringLiteral("1734"));
}

TEST_F(NumberBoxTest, MillionCharacterRoundTrip) {
  QString text;
  text.reserve(1'000'000);
  for (int i = 0; i < 1'000'000; ++i) text += QChar(u'0' + i % 10);
  text[500'000] = u',';
  text[0] = u'-';
  box_->setText(text);
  EXPECT_EQ(box_->text(), text);
  // Just after the comma at index 500,000: Backspace removes it and the period takes its place, so
  // the length stays 1,000,000.
  box_->setCursorPosition(500'001);
  QTest::keyClick(box_, Qt::Key_Backspace);
  QTest::keyClick(box_, Qt::Key_Period);
  EXPECT_EQ(box_->text(), QString(text).replace(500'000, 1, u'.'));
  box_->selectAll();
  QTest::keyClick(box_, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text().size(), 1'000'000);
}

TEST_F(NumberBoxTest, EndOfATenMillionDigitNumberIsDrawn) {
  box_->setFont(QFont(QStringLiteral("Liberation Mono"), 12));
  QString text(10'000'000, u'8');
  text[0] = u'1';
  box_->setText(text);
  // setText leaves the caret at the end; moving it to 0 first makes End cross the whole text.
  box_->setCursorPosition(0);
  QTest::keyClick(box_, Qt::Key_End);
  ASSERT_EQ(box_->cursorPosition(), 10'000'000);
  const QRect caret = box_->cursorRect();
  EXPECT_TRUE(box_->rect().contains(caret)) << caret.x();
  // At more than one pixel per digit, ten million digits are wider than 1e7 pixels, so the box has
  // to scroll that far to show the end.
  EXPECT_GT(box_->horizontalScrollOffset(), 1e7);

  // The last digit's cell, just left of the caret, holds ink; a blank box would not.
  const int digit = QFontMetrics(box_->font()).horizontalAdvance(u'8');
  const QImage image = box_->grab().toImage();
  const QRect last_cell(caret.left() - digit, caret.top(), digit, caret.height());
  EXPECT_GT(InkIn(image, last_cell), 5);
  // A cell twenty digits left of the caret, to see that the line is drawn further back and not
  // just beside the caret.
  const QRect first_cell(caret.left() - 20 * digit, caret.top(), digit, caret.height());
  EXPECT_GT(InkIn(image, first_cell), 5);

  QTest::keyClick(box_, Qt::Key_Home);
  EXPECT_EQ(box_->horizontalScrollOffset(), 0.0);
  QTest::keyClick(box_, Qt::Key_End);
  QTest::keyClick(box_, Qt::Key_5);
  EXPECT_EQ(box_->text().size(), 10'000'001);
  EXPECT_TRUE(box_->rect().contains(box_->cursorRect()));
}

// The darkest grey in the text line of the box: its text colour, more or less.
int DarkestInLine(NumberBox* box) {
  const QImage image = box->grab().toImage();
  // The caret's rectangle gives the rows to scan; intersecting it with the image keeps pixel()
  // within bounds.
  const QRect line = box->cursorRect() & image.rect();
  int darkest = 255;
  // QRect::bottom() is the last row inside the rectangle, hence <=. An empty rectangle skips the
  // loop and gives 255, white.
  for (int y = line.top(); y <= line.bottom(); ++y) {
    // Leaves out four columns at each side, so that a dark frame is not taken for text.
    for (int x = 4; x < image.width() - 4; ++x)
      darkest = std::min(darkest, qGray(image.pixel(x, y)));
  }
  return darkest;
}

TEST_F(NumberBoxTest, DisabledBoxTakesNoKeysAndDrawsGreyText) {
  box_->setFont(QFont(QStringLiteral("Liberation Mono"), 14));
  box_->setText(QStringLiteral("5888"));
  box_->clearFocus();  // no caret in the picture
  const int enabled = DarkestInLine(box_);
  box_->setEnabled(false);
  QTest::keyClick(box_, Qt::Key_7);
  EXPECT_EQ(box_->text(), QStringLiteral("5888"));
  // Grey levels grow toward white, and the margin of 40 keeps a slight difference from passing as
  // grey text. With enabled text at 0, the disabled text has to be 41 or more.
  EXPECT_GT(DarkestInLine(box_), enabled + 40);
}

}  // namespace
}  // namespace numberbox
