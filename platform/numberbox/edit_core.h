#pragma once

#include <QString>
#include <memory>
#include <vector>

#include "advance_map.h"

namespace longhand {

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
  bool SetText(const QString& text);
  // Replaces [pos, pos + length) by `inserted`, records it for undo, and puts the caret after
  // the inserted text. Consecutive typing (or deleting) merges into one undo step.
  void Replace(qsizetype pos, qsizetype length, const QString& inserted, EditKind kind);
  // Replaces the selection (or inserts at the caret).
  void ReplaceSelection(const QString& inserted, EditKind kind) {
    Replace(SelectionStart(), SelectionEnd() - SelectionStart(), inserted, kind);
  }

  bool CanUndo() const { return done_ > 0; }
  bool CanRedo() const { return done_ < history_.size(); }
  bool Undo();
  bool Redo();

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
  void Apply(qsizetype pos, qsizetype length, const QString& inserted);

  QString text_;
  std::unique_ptr<CharWidths> widths_;
  AdvanceMap map_;
  qsizetype cursor_ = 0;
  qsizetype anchor_ = 0;
  std::vector<Step> history_;
  std::size_t done_ = 0;  // steps of history_ in effect; the rest can be redone
  bool merge_open_ = false;
  Change last_change_;
};

}  // namespace longhand
