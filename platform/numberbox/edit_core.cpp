#include "edit_core.h"

#include <algorithm>

namespace longhand {

void EditCore::MoveCursor(qsizetype pos, bool keep_anchor) {
  cursor_ = std::clamp<qsizetype>(pos, 0, text_.size());
  if (!keep_anchor) anchor_ = cursor_;
  merge_open_ = false;
}

void EditCore::Select(qsizetype anchor, qsizetype cursor) {
  anchor_ = std::clamp<qsizetype>(anchor, 0, text_.size());
  cursor_ = std::clamp<qsizetype>(cursor, 0, text_.size());
  merge_open_ = false;
}

bool EditCore::SetText(const QString& text) {
  history_.clear();
  done_ = 0;
  merge_open_ = false;
  const bool changed = text != text_;
  if (changed) {
    last_change_ = {0, text_.size(), text.size()};
    text_ = text;
    map_.Reset(text_, *widths_);
  }
  cursor_ = anchor_ = text_.size();
  return changed;
}

void EditCore::SetFont(const QFont& font) {
  widths_ = std::make_unique<CharWidths>(font);
  map_.Reset(text_, *widths_);
}

void EditCore::Apply(qsizetype pos, qsizetype length, const QString& inserted) {
  last_change_ = {pos, length, inserted.size()};
  if (pos == 0 && length == text_.size()) {
    text_ = inserted;  // shared, not copied: an opened file's ten million digits stay one copy
  } else {
    text_.replace(pos, length, inserted);
  }
  map_.Replace(pos, length, inserted, *widths_);
}

void EditCore::Replace(qsizetype pos, qsizetype length, const QString& inserted, EditKind kind) {
  pos = std::clamp<qsizetype>(pos, 0, text_.size());
  length = std::clamp<qsizetype>(length, 0, text_.size() - pos);
  if (length == 0 && inserted.isEmpty()) {
    MoveCursor(pos, false);
    return;
  }
  history_.resize(done_);
  Step* last = history_.empty() ? nullptr : &history_.back();
  const bool merges =
      merge_open_ && last != nullptr && last->kind == kind && kind != EditKind::kOther &&
      ((kind == EditKind::kTyping && length == 0 && pos == last->pos + last->inserted.size()) ||
       (kind == EditKind::kDeleting && inserted.isEmpty() &&
        (pos + length == last->pos || pos == last->pos)));
  if (merges) {
    if (kind == EditKind::kTyping) {
      last->inserted += inserted;
    } else if (pos + length == last->pos) {  // Backspace: the removed text grows leftwards
      last->removed.prepend(text_.mid(pos, length));
      last->pos = pos;
    } else {  // Delete: it grows rightwards
      last->removed += text_.mid(pos, length);
    }
  } else {
    history_.push_back({pos, text_.mid(pos, length), inserted, cursor_, anchor_, kind});
    ++done_;
  }
  Apply(pos, length, inserted);
  cursor_ = anchor_ = pos + inserted.size();
  merge_open_ = kind != EditKind::kOther;
}

bool EditCore::Undo() {
  if (!CanUndo()) return false;
  const Step& step = history_[--done_];
  Apply(step.pos, step.inserted.size(), step.removed);
  cursor_ = step.cursor_before;
  anchor_ = step.anchor_before;
  merge_open_ = false;
  return true;
}

bool EditCore::Redo() {
  if (!CanRedo()) return false;
  const Step& step = history_[done_++];
  Apply(step.pos, step.removed.size(), step.inserted);
  cursor_ = anchor_ = step.pos + step.inserted.size();
  merge_open_ = false;
  return true;
}

qsizetype EditCore::WordStart(qsizetype pos) const {
  while (pos > 0 && IsWordChar(text_[pos - 1])) --pos;
  return pos;
}

qsizetype EditCore::WordEnd(qsizetype pos) const {
  while (pos < text_.size() && IsWordChar(text_[pos])) ++pos;
  return pos;
}

qsizetype EditCore::PreviousWordStart(qsizetype pos) const {
  while (pos > 0 && !IsWordChar(text_[pos - 1])) --pos;
  return WordStart(pos);
}

qsizetype EditCore::NextWordEnd(qsizetype pos) const {
  while (pos < text_.size() && !IsWordChar(text_[pos])) ++pos;
  return WordEnd(pos);
}

}  // namespace longhand
