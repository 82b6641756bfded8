// The boxes when memory runs short: every allocation that grows with the text is made to fail
// in turn, and each time the box must keep its text, caret and undo, and warn once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QTest>
#include <functional>
#include <memory>
#include <vector>

#include "platform/numberbox/box_services.h"
#include "platform/numberbox/edit_core.h"
#include "platform/numberbox/long_text_view.h"
#include "platform/numberbox/number_box.h"
#include "tests/alloc/alloc_fault.h"

namespace numberbox {
namespace {

using alloc_fault::FailAllocations;

// Allocations at least this large fail in the walks: those that grow with a text of 10^5
// characters and more, never the small ones Qt makes to run its event loop.
constexpr std::size_t kBig = std::size_t{64} << 10;

// A clipboard and a primary selection in memory, and the warnings shown.
class FakeServices : public BoxServices {
 public:
  FakeServices() : previous_(SetBoxServices(this)) {}
  ~FakeServices() override { SetBoxServices(previous_); }

  ClipboardRead ReadText(QClipboard::Mode mode) override {
    const Slot& slot = slots_[mode == QClipboard::Selection ? 1 : 0];
    // A fresh copy, as a real clipboard read makes one.
    return {slot.announced, QString(slot.text.constData(), slot.text.size())};
  }
  bool HasText(QClipboard::Mode mode) override {
    return slots_[mode == QClipboard::Selection ? 1 : 0].announced;
  }
  void WriteText(const QString& text, QClipboard::Mode mode) override {
    slots_[mode == QClipboard::Selection ? 1 : 0] = {true, text};
  }
  bool SupportsSelection() override { return true; }
  void Warn(QStringView text) noexcept override { warnings.push_back(text.toString()); }

  void Put(const QString& text, QClipboard::Mode mode = QClipboard::Clipboard,
           bool announced = true) {
    slots_[mode == QClipboard::Selection ? 1 : 0] = {announced, text};
  }
  QString Held(QClipboard::Mode mode = QClipboard::Clipboard) const {
    return slots_[mode == QClipboard::Selection ? 1 : 0].text;
  }
  // The warnings shown once the event loop has run.
  std::vector<QString> Shown() {
    QCoreApplication::sendPostedEvents();
    return std::exchange(warnings, {});
  }

  std::vector<QString> warnings;

 private:
  struct Slot {
    bool announced = false;
    QString text;
  };
  Slot slots_[2];
  BoxServices* previous_;
};

// What a box shows and can undo, to compare before and after a failed step.
struct BoxState {
  QString text;
  qsizetype cursor;
  qsizetype anchor;
  bool can_undo;
  bool can_redo;
  friend bool operator==(const BoxState&, const BoxState&) = default;
};

// Less than the piece of text a box 60000 pixels wide draws, more than anything else the box
// allocates before it starts painting.
constexpr std::size_t kPiece = 8 * 1024;

// A number box whose paint events run under a plan, so only the box's own painting fails.
class PaintProbe : public NumberBox {
 public:
  bool CanUndo() const { return core_.CanUndo(); }
  bool CanRedo() const { return core_.CanRedo(); }
  qsizetype Anchor() const { return core_.anchor(); }
  long plan_failures = 0;
  long plan_skip = -1;

 protected:
  void paintEvent(QPaintEvent* event) override {
    if (plan_skip < 0) return NumberBox::paintEvent(event);
    FailAllocations plan(kPiece, plan_skip, 1);
    NumberBox::paintEvent(event);
    plan_failures = plan.failed();
  }
};

class BoxMemoryTest : public testing::Test {
 protected:
  void SetUp() override {
    box_ = std::make_unique<PaintProbe>();
    box_->resize(240, 30);
    box_->show();
    box_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(box_.get()));
    box_->setFocus();
  }
  BoxState State() const {
    return {box_->text(), box_->cursorPosition(), box_->Anchor(), box_->CanUndo(), box_->CanRedo()};
  }
  // Runs `step` with the k-th big allocation and all after it failing, k = 0, 1, ..., until
  // the step gets through: each failure must leave the box as it was and warn `warning` once.
  // Returns how many allocations it walked through.
  long Walk(const std::function<void()>& step, const char16_t* warning) {
    const BoxState before = State();
    for (long skip = 0; skip < 100; ++skip) {
      long failed = 0;
      {
        FailAllocations plan(kBig, skip);
        step();
        failed = plan.failed();
      }
      const std::vector<QString> shown = services_.Shown();
      if (failed == 0) {
        EXPECT_TRUE(shown.empty()) << "skip " << skip;
        return skip;
      }
      EXPECT_EQ(State(), before) << "skip " << skip;
      EXPECT_EQ(shown, std::vector<QString>{QString::fromUtf16(warning)}) << "skip " << skip;
      if (State() != before) return skip;
    }
    ADD_FAILURE() << "the step never got through";
    return 0;
  }

  FakeServices services_;
  std::unique_ptr<PaintProbe> box_;
};

QString Digits(qsizetype n, char16_t digit = u'7') { return QString(n, QChar(digit)); }

TEST_F(BoxMemoryTest, PasteTypingUndoAndRedoKeepTheBoxWhenMemoryRunsShort) {
  const QString first = Digits(300'000, u'1');
  const QString pasted = Digits(400'000, u'2');
  box_->setText(first);
  box_->setSelection(1000, 200'000);
  services_.Put(pasted);

  const long paste_steps = Walk([&] { box_->paste(); }, kPasteOutOfMemoryText);
  EXPECT_GE(paste_steps, 3);  // the clipboard read, the undo step, the text
  const QString after_paste = first.left(1000) + pasted + first.mid(201'000);
  EXPECT_EQ(box_->text(), after_paste);

  box_->setCursorPosition(static_cast<int>(after_paste.size()));
  Walk([&] { QTest::keyClick(box_.get(), Qt::Key_5); }, kBoxOutOfMemoryText);
  EXPECT_EQ(box_->text(), after_paste + u'5');

  Walk([&] { box_->undo(); }, kBoxOutOfMemoryText);
  EXPECT_EQ(box_->text(), after_paste);
  Walk([&] { box_->undo(); }, kBoxOutOfMemoryText);
  EXPECT_EQ(box_->text(), first);
  Walk([&] { box_->redo(); }, kBoxOutOfMemoryText);
  EXPECT_EQ(box_->text(), after_paste);
}

TEST_F(BoxMemoryTest, CutAndCopyKeepTextAndClipboardWhenMemoryRunsShort) {
  const QString text = Digits(300'000);
  box_->setText(text);
  box_->selectAll();
  services_.Put(QStringLiteral("held"));
  Walk([&] { box_->cut(); }, kBoxOutOfMemoryText);
  EXPECT_EQ(box_->text(), QString());
  EXPECT_EQ(services_.Held(), text);
}

// The box lays out what it draws before it starts painting, and that fails here. Only that:
// Qt's own text drawing does not survive a failed allocation (it is built without
// exceptions), so the walk cannot go further.
TEST_F(BoxMemoryTest, PaintingThatRunsShortWarnsOnceAndPaintsAgainLater) {
  box_->resize(60000, 30);
  box_->setText(Digits(20000));
  box_->repaint();
  box_->plan_skip = 0;
  box_->repaint();
  box_->plan_skip = -1;
  EXPECT_EQ(box_->plan_failures, 1);
  EXPECT_EQ(services_.Shown(), std::vector<QString>{QString::fromUtf16(kBoxOutOfMemoryText)});
  box_->repaint();
  EXPECT_TRUE(services_.Shown().empty());
  EXPECT_EQ(box_->text(), Digits(20000));
}

TEST_F(BoxMemoryTest, APasteWhoseTextDoesNotArriveLeavesTheBoxAndSaysSo) {
  box_->setText(QStringLiteral("1234"));
  box_->setSelection(1, 2);
  const BoxState before = State();
  services_.Put(QString(), QClipboard::Clipboard, true);  // announced, nothing came
  box_->paste();
  EXPECT_EQ(State(), before);
  EXPECT_EQ(services_.Shown(), std::vector<QString>{QString::fromUtf16(kPasteMissingText)});

  services_.Put(QString(), QClipboard::Clipboard, false);  // nothing on the clipboard
  box_->paste();
  EXPECT_TRUE(services_.Shown().empty());
}

TEST(PasteLineEndTest, TheNumberBoxDropsOneFinalLineEndTheLayoutViewNone) {
  FakeServices services;
  struct Case {
    const char* pasted;
    const char* number_box;  // what "ab|" becomes with the paste at the caret
  };
  const std::vector<Case> cases = {
      {"12\n", "ab12"},   {"12\r\n", "ab12"}, {"12\n\n", "ab12\n"}, {"12\r\n\r\n", "ab12\r\n"},
      {"12\r", "ab12\r"}, {"1\n2", "ab1\n2"}, {"\n", "ab"},         {"12", "ab12"},
      {"\n12", "ab\n12"},
  };
  for (const Case& c : cases) {
    NumberBox box;
    box.setText(QStringLiteral("ab"));
    services.Put(QString::fromLatin1(c.pasted));
    box.paste();
    EXPECT_EQ(box.text(), QString::fromLatin1(c.number_box)) << c.pasted;

    LongTextView view;
    view.setPlainText(QStringLiteral("ab"));
    view.setCursorPosition(2);
    view.paste();
    EXPECT_EQ(view.toPlainText(), QStringLiteral("ab") + QString::fromLatin1(c.pasted)) << c.pasted;
  }
  EXPECT_TRUE(services.Shown().empty());
}

TEST_F(BoxMemoryTest, MiddleClickPastesThePrimarySelectionAndSelectingOffersIt) {
  box_->setText(QStringLiteral("1111"));
  services_.Put(QStringLiteral("22\n"), QClipboard::Selection);
  services_.Put(QStringLiteral("clip"));
  const QPoint left_edge(3, box_->height() / 2);
  QTest::mouseClick(box_.get(), Qt::MiddleButton, Qt::NoModifier, left_edge);
  EXPECT_EQ(box_->text(), QStringLiteral("221111"));
  EXPECT_EQ(box_->cursorPosition(), 2);

  box_->setReadOnly(true);
  QTest::mouseClick(box_.get(), Qt::MiddleButton, Qt::NoModifier, left_edge);
  EXPECT_EQ(box_->text(), QStringLiteral("221111"));
  box_->setReadOnly(false);

  // Selections the user makes become the primary selection; the clipboard keeps its text.
  box_->setCursorPosition(0);
  QTest::keyClick(box_.get(), Qt::Key_Right, Qt::ShiftModifier);
  QTest::keyClick(box_.get(), Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(services_.Held(QClipboard::Selection), QStringLiteral("22"));
  QTest::keyClick(box_.get(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(services_.Held(QClipboard::Selection), QStringLiteral("221111"));
  EXPECT_EQ(services_.Held(), QStringLiteral("clip"));

  // Short of memory, the middle click leaves the caret where it was.
  box_->setCursorPosition(6);
  services_.Put(Digits(200'000), QClipboard::Selection);
  const BoxState before = State();
  {
    FailAllocations plan(kBig);
    QTest::mouseClick(box_.get(), Qt::MiddleButton, Qt::NoModifier, left_edge);
  }
  EXPECT_EQ(State(), before);
  EXPECT_EQ(services_.Shown(), std::vector<QString>{QString::fromUtf16(kPasteOutOfMemoryText)});
}

TEST(LongTextViewMemoryTest, APasteOfManyLinesKeepsTheLinesWhenMemoryRunsShort) {
  FakeServices services;
  LongTextView view;
  view.setPlainText(QStringLiteral("1\r\n2\r\n3"));
  view.setCursorPosition(3);
  QString lines;
  for (int i = 0; i < 20'000; ++i) lines += QStringLiteral("123456\r\n");
  services.Put(lines);
  for (long skip = 0;; ++skip) {
    ASSERT_LT(skip, 100);
    long failed = 0;
    {
      FailAllocations plan(kBig, skip);
      view.paste();
      failed = plan.failed();
    }
    const std::vector<QString> shown = services.Shown();
    if (failed == 0) break;
    EXPECT_EQ(view.toPlainText(), QStringLiteral("1\r\n2\r\n3")) << skip;
    EXPECT_EQ(view.lineCount(), 3) << skip;
    EXPECT_EQ(shown, std::vector<QString>{QString::fromUtf16(kPasteOutOfMemoryText)}) << skip;
  }
  EXPECT_EQ(view.lineCount(), 20'003);
  view.undo();
  EXPECT_EQ(view.lineCount(), 3);
}

TEST(UndoBudgetTest, OldestStepsGoFirstAndTheNewestPasteCanAlwaysBeUndone) {
  EditCore core{QFont()};
  constexpr std::size_t kFloor = 4 << 20;  // bytes
  core.SetHistoryFloor(kFloor);
  // Twenty pastes of 10^6 characters over each other: each step holds 4 MB.
  QString previous;
  for (char16_t d = u'0'; d < u'0' + 20; ++d) {
    previous = core.text();
    core.Select(0, core.size());
    core.ReplaceSelection(Digits(1'000'000, static_cast<char16_t>(u'0' + (d - u'0') % 10)),
                          EditCore::EditKind::kOther);
    EXPECT_LE(core.HistoryBytes(), std::max<std::size_t>(kFloor, 4'000'000) + 4'000'100);
  }
  EXPECT_LE(core.HistorySteps(), 2u);
  ASSERT_TRUE(core.Undo());
  EXPECT_EQ(core.text(), previous);

  // Small steps fit by the thousand; the oldest go once the floor is passed.
  core.SetText(QString());
  core.SetHistoryFloor(64 * 1024);
  for (int i = 0; i < 3000; ++i) {
    core.MoveCursor(core.size(), false);  // each key its own step
    core.Replace(core.size(), 0, QStringLiteral("12345678"), EditCore::EditKind::kTyping);
  }
  // The budget: the floor, or twice the text's 2 bytes a character.
  EXPECT_LE(core.HistoryBytes(), std::max<std::size_t>(64 * 1024, 4 * 8 * 3000));
  EXPECT_GT(core.HistorySteps(), 100u);
  EXPECT_LT(core.HistorySteps(), 3000u);
  std::size_t undone = 0;
  while (core.Undo()) ++undone;
  EXPECT_EQ(undone, core.HistorySteps());
  EXPECT_EQ(core.size(), 8 * (3000 - static_cast<qsizetype>(undone)));
  while (core.Redo()) {
  }
  EXPECT_EQ(core.size(), 8 * 3000);
}

}  // namespace
}  // namespace numberbox
