#pragma once

#include <QString>
#include <memory>
#include <vector>

#include "platform/numberbox/advance_map.h"

namespace numberbox {

// The state both long-text boxes share: the text, its character positions, the caret and the
// selection anchor, and the undo history. Every edit goes through Replace, which keeps the
// positions current at the cost of the edit, not of the text.
class EditCore {
 public:
  enum class EditKind { kOther, kTyping, kDeleting };

  explicit EditCore(const QFont& font) : widths_(std::make_unique<CharWidths>(font)) {}

  const QString& text() const { return text_; }
  const AdvanceMap& map() const { return map_; }
  CharWidths& widths() { return *widths_; }
  qsizetype size() const { return text_.size(); }

  qsizetype cursor() const { return cursor_; }
  qsizetype anchor() const { return anchor_; }
  qsizetype SelectionStart() const { return std::min(cursor_, anchor_); }
  qsizetype SelectionEnd() const { return std::max(cursor_, anchor_); }
  bool HasSelection() const { return cursor_ != anchor_; }
  QString SelectedText() const {
    return text_.mid(SelectionStart(), SelectionEnd() - SelectionStart());
  }

  // Moves the caret; `keep_anchor` extends the selection instead of dropping it.
  void MoveCursor(qsizetype pos, bool keep_anchor);
  void Select(qsizetype anchor, qsizetype cursor);

  // Replaces the whole text, caret at the end, history cleared. Returns false when unchanged.
  // On std::bad_alloc nothing has changed.
  bool SetText(const QString& text);
  // Replaces [pos, pos + length) by `inserted`, records it for undo, and puts the caret after
  // the inserted text. Consecutive typing (or deleting) merges into one undo step. On
  // std::bad_alloc nothing has changed.
  void Replace(qsizetype pos, qsizetype length, const QString& inserted, EditKind kind);
  // Replaces the selection (or inserts at the caret).
  void ReplaceSelection(const QString& inserted, EditKind kind) {
    Replace(SelectionStart(), SelectionEnd() - SelectionStart(), inserted, kind);
  }

  bool CanUndo() const { return done_ > 0; }
  bool CanRedo() const { return done_ < history_.size(); }
  bool Undo();
  bool Redo();

  // An edit in two halves: Prepare* makes everything the edit needs and may throw
  // std::bad_alloc with nothing changed; Commit then applies it and cannot fail. A box that
  // keeps more state about the text prepares its own part between the two.
  class Pending;
  Pending PrepareReplace(qsizetype pos, qsizetype length, const QString& inserted, EditKind kind);
  Pending PrepareUndo();  // empty when there is nothing to undo
  Pending PrepareRedo();
  void Commit(Pending&& pending) noexcept;

  // The undo history keeps its steps while they fit in the larger of `floor` bytes and twice
  // the text's bytes, dropping the oldest first; the newest step is always kept.
  static constexpr std::size_t kHistoryFloor = std::size_t{64} << 20;
  void SetHistoryFloor(std::size_t floor) { history_floor_ = floor; }
  std::size_t HistoryBytes() const { return history_bytes_; }
  std::size_t HistorySteps() const { return history_.size(); }

  void SetFont(const QFont& font);

  // The characters the last change replaced: [pos, pos + removed) became `inserted` characters.
  struct Change {
    qsizetype pos = 0;
    qsizetype removed = 0;
    qsizetype inserted = 0;
  };
  const Change& last_change() const { return last_change_; }

  // Word boundaries for double-click and Ctrl+arrows: a word is a run of letters or digits.
  static bool IsWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }
  qsizetype WordStart(qsizetype pos) const;
  qsizetype WordEnd(qsizetype pos) const;
  qsizetype PreviousWordStart(qsizetype pos) const;
  qsizetype NextWordEnd(qsizetype pos) const;

 private:
  struct Step {
    qsizetype pos;
    QString removed;
    QString inserted;
    qsizetype cursor_before;
    qsizetype anchor_before;
    EditKind kind;
  };
  static std::size_t Cost(const Step& step);
  // Makes room for `text_` to hold `new_size` characters without allocating again.
  void ReserveText(qsizetype new_size);
  void TrimHistory() noexcept;

  QString text_;
  std::unique_ptr<CharWidths> widths_;
  AdvanceMap map_;
  qsizetype cursor_ = 0;
  qsizetype anchor_ = 0;
  std::vector<Step> history_;
  std::size_t done_ = 0;  // steps of history_ in effect; the rest can be redone
  std::size_t history_bytes_ = 0;
  std::size_t history_floor_ = kHistoryFloor;
  bool merge_open_ = false;
  Change last_change_;

 public:
  class Pending {
   public:
    Pending() = default;
    explicit operator bool() const { return kind_ != Kind::kNone; }
    // The change it makes: [pos, pos + removed) becomes `inserted` characters.
    const Change& change() const { return change_; }
    QStringView inserted() const { return inserted_; }

   private:
    friend class EditCore;
    enum class Kind { kNone, kNewStep, kMergeTyping, kMergeBack, kMergeForward, kUndo, kRedo };
    Kind kind_ = Kind::kNone;
    Change change_;
    QString inserted_;  // the characters put in
    Step step_{};       // kNewStep: the step to record
    QString merged_;    // kMergeBack: the grown removed text of the last step
    AdvanceMap::Prepared map_;
    EditKind edit_kind_ = EditKind::kOther;
  };
};

}  // namespace numberbox
