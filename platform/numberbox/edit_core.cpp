/*
 * Holds an edited text with its caret, selection anchor, undo history and a map of character
 * widths, and changes them together. An edit, undo or redo runs in two stages: a Prepare method
 * does the work that can run out of memory and returns a Pending, then Commit applies it without
 * failing. No other change may come between the two, since the Pending holds positions in the text
 * as it was. In the history, steps below done_ are applied and can be undone; those from done_ on
 * wait for a redo.
 */
#include "platform/numberbox/edit_core.h"

#include <algorithm>
#include <utility>

namespace numberbox {

// Closes the open undo step even if the caret ends up where it was, so typing after a click or
// arrow key is undone separately.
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

// The history is dropped even when the text is the same; last_change_ is then left alone, and the
// result is false.
bool EditCore::SetText(const QString& text) {
  const bool changed = text != text_;
  if (changed) {
    AdvanceMap map;
    // Built aside first: if this runs out of memory, the text, its map and the history are still
    // the old ones.
    map.Reset(text, *widths_);
    last_change_ = {0, text_.size(), text.size()};
    text_ = text;
    map_ = std::move(map);
  }
  history_.clear();
  history_bytes_ = 0;
  done_ = 0;
  merge_open_ = false;
  cursor_ = anchor_ = text_.size();
  return changed;
}

void EditCore::SetFont(const QFont& font) {
  auto widths = std::make_unique<CharWidths>(font);
  AdvanceMap map;
  map.Reset(text_, *widths);
  widths_ = std::move(widths);
  map_ = std::move(map);
}

std::size_t EditCore::Cost(const Step& step) {
  return sizeof(Step) +
         static_cast<std::size_t>(step.removed.size() + step.inserted.size()) * sizeof(QChar);
}

namespace {

// True when `s` can take `extra` more characters at its end without allocating: it is ours
// alone and has the room after its last character.
bool HasRoom(const QString& s, qsizetype extra) {
  // A shared string counts as having no room, because its first change would copy it.
  const QString::DataPointer& data = s.data_ptr();
  return !data.needsDetach() && data.freeSpaceAtEnd() >= extra;
}

// Makes room for `extra` more characters at the end of a string that grows a little at a time,
// doubling, so a run of typing stays linear.
void MakeRoom(QString& s, qsizetype extra) {
  if (!HasRoom(s, extra)) s.reserve(2 * (s.size() + extra) + 16);
}

}  // namespace

void EditCore::ReserveText(qsizetype new_size) {
  // A little more is taken, so typing at the end of a long text does not copy it at every key
  // and a long text does not take twice its size.
  if (HasRoom(text_, new_size - text_.size())) return;
  // For 1600 characters this reserves 1600 + 100 + 16 = 1716.
  text_.reserve(new_size + new_size / 16 + 16);
}

EditCore::Pending EditCore::PrepareReplace(qsizetype pos, qsizetype length, const QString& inserted,
                                           EditKind kind) {
  pos = std::clamp<qsizetype>(pos, 0, text_.size());
  // A negative length becomes 0, and one that runs past the end stops there.
  length = std::clamp<qsizetype>(length, 0, text_.size() - pos);
  Pending pending;
  if (length == 0 && inserted.isEmpty()) return pending;
  pending.edit_kind_ = kind;
  pending.change_ = {pos, length, inserted.size()};
  pending.inserted_ = inserted;

  const Step* last = done_ > 0 ? &history_[done_ - 1] : nullptr;
  // A step grows only while edits of one kind touch it. With "ab" typed at 5, typing at 7 joins
  // it. After a removal at 5, removing one character at 4 (4 + 1 = 5) joins as Backspace, and
  // removing at 5 again joins as Delete.
  const bool merges =
      merge_open_ && last != nullptr && last->kind == kind && kind != EditKind::kOther &&
      ((kind == EditKind::kTyping && length == 0 && pos == last->pos + last->inserted.size()) ||
       (kind == EditKind::kDeleting && inserted.isEmpty() &&
        (pos + length == last->pos || pos == last->pos)));
  // Everything that allocates comes first; the history's own strings only gain room.
  if (!merges) {
    pending.kind_ = Pending::Kind::kNewStep;
    // The caret and anchor are stored as they are before the edit, so that undo can bring the
    // selection back.
    pending.step_ = {pos, text_.mid(pos, length), inserted, cursor_, anchor_, kind};
    // Commit cuts the history to done_ steps and adds one, so it needs a capacity of at least
    // done_ + 1.
    if (history_.capacity() <= done_) history_.reserve(2 * done_ + 8);
  } else if (kind == EditKind::kTyping) {
    pending.kind_ = Pending::Kind::kMergeTyping;
    MakeRoom(history_[done_ - 1].inserted, inserted.size());
  } else if (pos + length == last->pos) {  // Backspace: the removed text grows leftwards
    pending.kind_ = Pending::Kind::kMergeBack;
    // Text added in front can't use spare room at the end, so the joined string is made here and
    // Commit just swaps it in.
    pending.merged_ = text_.mid(pos, length) + last->removed;
  } else {  // Delete: it grows rightwards
    pending.kind_ = Pending::Kind::kMergeForward;
    MakeRoom(history_[done_ - 1].removed, length);
  }
  ReserveText(text_.size() - length + inserted.size());
  pending.map_ = map_.Prepare(pos, length, inserted, *widths_);
  return pending;
}

EditCore::Pending EditCore::PrepareUndo() {
  Pending pending;
  if (!CanUndo()) return pending;
  const Step& step = history_[done_ - 1];
  pending.kind_ = Pending::Kind::kUndo;
  // The step's two lengths trade places: if 3 characters at 10 were replaced by 1, undo removes 1
  // there and puts back 3.
  pending.change_ = {step.pos, step.inserted.size(), step.removed.size()};
  pending.inserted_ = step.removed;
  ReserveText(text_.size() - step.inserted.size() + step.removed.size());
  pending.map_ = map_.Prepare(step.pos, step.inserted.size(), step.removed, *widths_);
  return pending;
}

EditCore::Pending EditCore::PrepareRedo() {
  Pending pending;
  if (!CanRedo()) return pending;
  const Step& step = history_[done_];
  pending.kind_ = Pending::Kind::kRedo;
  pending.change_ = {step.pos, step.removed.size(), step.inserted.size()};
  pending.inserted_ = step.inserted;
  ReserveText(text_.size() - step.removed.size() + step.inserted.size());
  pending.map_ = map_.Prepare(step.pos, step.removed.size(), step.inserted, *widths_);
  return pending;
}

void EditCore::Commit(Pending&& pending) noexcept {
  using K = Pending::Kind;
  if (pending.kind_ == K::kNone) return;
  const Change& change = pending.change_;
  // Room was made for all of it: none of these allocate.
  if (pending.kind_ != K::kUndo && pending.kind_ != K::kRedo) {
    Step* last = done_ > 0 ? &history_[done_ - 1] : nullptr;
    switch (pending.kind_) {
      case K::kNewStep:
        // Steps that could still be redone are lost once a new edit is made; their cost is taken
        // off while they still exist.
        for (std::size_t i = done_; i < history_.size(); ++i) history_bytes_ -= Cost(history_[i]);
        history_.resize(done_);
        history_bytes_ += Cost(pending.step_);
        history_.push_back(std::move(pending.step_));
        ++done_;
        break;
      case K::kMergeTyping:
        last->inserted += pending.inserted_;
        history_bytes_ += static_cast<std::size_t>(change.inserted) * sizeof(QChar);
        break;
      case K::kMergeBack:
        last->removed.swap(pending.merged_);
        last->pos = change.pos;
        history_bytes_ += static_cast<std::size_t>(change.removed) * sizeof(QChar);
        break;
      case K::kMergeForward:
        // Reads the characters being deleted from text_, so it must run before text_ is changed
        // below.
        last->removed += QStringView(text_).mid(change.pos, change.removed);
        history_bytes_ += static_cast<std::size_t>(change.removed) * sizeof(QChar);
        break;
      default:
        break;
    }
    // Redo steps beyond the new one went with it.
    for (std::size_t i = done_; i < history_.size(); ++i) history_bytes_ -= Cost(history_[i]);
    history_.resize(done_);
  }
  last_change_ = change;
  if (change.pos == 0 && change.removed == text_.size()) {
    // While the text is shared, HasRoom reports no room, so the next edit's Prepare makes the
    // private copy, not Commit.
    text_ = pending.inserted_;  // shared, not copied: an opened file's digits stay one copy
  } else {
    text_.replace(change.pos, change.removed, pending.inserted_);
  }
  map_.Commit(std::move(pending.map_));
  switch (pending.kind_) {
    case K::kUndo: {
      // The step stays in the history just past done_, where PrepareRedo finds it.
      const Step& step = history_[--done_];
      cursor_ = step.cursor_before;
      anchor_ = step.anchor_before;
      merge_open_ = false;
      break;
    }
    case K::kRedo:
      ++done_;
      cursor_ = anchor_ = change.pos + change.inserted;
      merge_open_ = false;
      break;
    default:
      cursor_ = anchor_ = change.pos + change.inserted;
      merge_open_ = pending.edit_kind_ != EditKind::kOther;
      TrimHistory();
      break;
  }
}

// Forgets the oldest steps once the history costs more than the budget, the larger of
// history_floor_ and twice the text's bytes: 1,000,000 characters allow at least 4,000,000 bytes.
// The newest step is kept however large it is, so the last edit can be undone.
void EditCore::TrimHistory() noexcept {
  const std::size_t budget =
      std::max(history_floor_, 2 * static_cast<std::size_t>(text_.size()) * sizeof(QChar));
  std::size_t drop = 0;
  while (history_bytes_ > budget && done_ - drop > 1) history_bytes_ -= Cost(history_[drop++]);
  if (drop == 0) return;
  history_.erase(history_.begin(), history_.begin() + static_cast<std::ptrdiff_t>(drop));
  done_ -= drop;
}

// With nothing to remove or insert, the caret still moves to pos and the selection is dropped, but
// no undo step is made.
void EditCore::Replace(qsizetype pos, qsizetype length, const QString& inserted, EditKind kind) {
  Pending pending = PrepareReplace(pos, length, inserted, kind);
  if (!pending) {
    MoveCursor(std::clamp<qsizetype>(pos, 0, text_.size()), false);
    return;
  }
  Commit(std::move(pending));
}

bool EditCore::Undo() {
  Pending pending = PrepareUndo();
  if (!pending) return false;
  Commit(std::move(pending));
  return true;
}

bool EditCore::Redo() {
  Pending pending = PrepareRedo();
  if (!pending) return false;
  Commit(std::move(pending));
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

// Skips back over non-word characters, then over the word before them. If letters count as word
// characters and punctuation and spaces do not, going from 5 in "foo, bar" passes 3 and ends at 0.
qsizetype EditCore::PreviousWordStart(qsizetype pos) const {
  while (pos > 0 && !IsWordChar(text_[pos - 1])) --pos;
  return WordStart(pos);
}

qsizetype EditCore::NextWordEnd(qsizetype pos) const {
  while (pos < text_.size() && !IsWordChar(text_[pos])) ++pos;
  return WordEnd(pos);
}

}  // namespace numberbox
