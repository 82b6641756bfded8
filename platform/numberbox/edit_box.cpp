/*
 * Turns key, mouse, input method, drop and menu events into edits and caret moves on one EditCore,
 * for boxes built on a plain widget or on a scroll area. Typed, pasted and deleted text goes
 * through Edit, which fits it to the box, and ApplyGuarded, which prepares a change before
 * committing it and queues a warning if memory runs out. Finish then reveals the caret, refreshes
 * the view and emits the signals; plain caret moves reach it through MoveTo. Undo and redo enter
 * at ApplyGuarded, while an opened file replaces the text directly and puts the old text back on
 * failure.
 */
#include "platform/numberbox/edit_box.h"

#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStyleHints>
#include <algorithm>
#include <climits>
#include <new>
#include <optional>
#include <type_traits>

#include "platform/files/file_commands.h"
#include "platform/files/text_file.h"

namespace numberbox {

namespace {

// Characters around the caret an input method sees as surrounding text.
constexpr qsizetype kSurroundingReach = 256;

}  // namespace

template <class Widget>
EditBox<Widget>::EditBox(QWidget* parent, bool multi_line)
    : Widget(parent), core_(this->font()), multi_line_(multi_line) {
  this->setFocusPolicy(Qt::StrongFocus);
  this->setAttribute(Qt::WA_InputMethodEnabled);
  Canvas()->setCursor(Qt::IBeamCursor);
  PrepareServicesOnce();
}

// A scroll area shows its content on its viewport, so cursor shape, repaints and drops have to go
// there; a plain widget is its own canvas.
template <class Widget>
QWidget* EditBox<Widget>::Canvas() const {
  if constexpr (std::is_base_of_v<QAbstractScrollArea, Widget>) {
    return this->viewport();
  } else {
    return const_cast<EditBox*>(this);
  }
}

template <class Widget>
void EditBox<Widget>::setReadOnly(bool read_only) {
  if (read_only_ == read_only) return;
  read_only_ = read_only;
  this->setAttribute(Qt::WA_InputMethodEnabled, !read_only);
  Canvas()->setCursor(read_only ? Qt::ArrowCursor : Qt::IBeamCursor);
  // Stops the blink timer for a box that became read-only, and starts it again for a focused one
  // that became editable.
  RestartBlink();
  Canvas()->update();
}

template <class Widget>
void EditBox<Widget>::selectAll() {
  core_.Select(0, core_.size());
  Finish(false, false);
}

template <class Widget>
void EditBox<Widget>::copy() const {
  if (core_.HasSelection()) CopyTo(QClipboard::Clipboard);
}

template <class Widget>
void EditBox<Widget>::cut() {
  if (read_only_ || !core_.HasSelection()) return;
  // The text is deleted only after the copy went through, so a failed copy loses nothing. With a
  // selection present the 0, 0 range is not used.
  if (CopyTo(QClipboard::Clipboard)) DeleteSelectionOr(0, 0);
}

template <class Widget>
void EditBox<Widget>::paste() {
  if (read_only_) return;
  PasteFrom(QClipboard::Clipboard);
}

template <class Widget>
void EditBox<Widget>::undo() {
  if (read_only_ || !core_.CanUndo()) return;
  if (ApplyGuarded([this] { return core_.PrepareUndo(); }, Failure::kMemory)) FinishChange(true);
}

template <class Widget>
void EditBox<Widget>::redo() {
  if (read_only_ || !core_.CanRedo()) return;
  if (ApplyGuarded([this] { return core_.PrepareRedo(); }, Failure::kMemory)) FinishChange(true);
}

// Runs a change in two halves: prepare builds it and PrepareTextChange gets the view ready, and
// Commit follows only if neither threw. Returns true once the change is committed; the caller then
// still has to report it with Finish or FinishChange.
template <class Widget>
template <class Prepare>
bool EditBox<Widget>::ApplyGuarded(Prepare prepare, Failure failure) {
  try {
    EditCore::Pending pending = prepare();
    // An empty Pending means there is nothing to commit: the result is false, but no warning is
    // queued.
    if (!pending) return false;
    PrepareTextChange(pending.change(), pending.inserted());
    core_.Commit(std::move(pending));
  } catch (const std::bad_alloc&) {
    WarnLater(failure);
    return false;
  }
  // Runs after the commit and outside the try, so an exception from it is not mistaken for a
  // change that was never made.
  TextReplaced();
  return true;
}

// The text has already changed here, so running out of memory while reporting it leads to a
// warning and the change stays.
template <class Widget>
void EditBox<Widget>::FinishChange(bool edited) {
  try {
    Finish(true, edited);
  } catch (const std::bad_alloc&) {
    WarnLater(Failure::kMemory);
  }
}

// Replaces a range with new text and reports the change. A false result means the change was not
// applied; true also covers calls that had nothing to do or no room.
template <class Widget>
bool EditBox<Widget>::Edit(qsizetype pos, qsizetype length, const QString& inserted,
                           EditCore::EditKind kind, bool edited, Failure failure) {
  pos = std::clamp<qsizetype>(pos, 0, core_.size());
  // Limited after pos, because it depends on it: in a text of 10 characters, pos 8 and length 5
  // leave a length of 2.
  length = std::clamp<qsizetype>(length, 0, core_.size() - pos);
  if (length == 0 && inserted.isEmpty()) {
    MoveTo(pos, false);
    return true;
  }
  // Counts the characters being replaced as free: with a limit of 10, a text of 9 and 2 of them
  // replaced, room is 3, so of 5 new characters the first 3 go in. If the text is already over the
  // limit, room can be negative; a replacement then merely deletes.
  const qsizetype room = MaxLength() - (core_.size() - length);
  if (room <= 0 && length == 0) return true;  // as QLineEdit: what does not fit is dropped
  const bool applied = ApplyGuarded(
      [&] {
        return core_.PrepareReplace(
            pos, length,
            room < inserted.size() ? inserted.left(std::max<qsizetype>(0, room)) : inserted, kind);
      },
      failure);
  if (applied) FinishChange(edited);
  return applied;
}

// A negative at pastes over the selection; otherwise the text goes in at that position. The read
// has its own try, because the clipboard text may be too long for memory before any edit begins.
template <class Widget>
bool EditBox<Widget>::PasteFrom(QClipboard::Mode mode, qsizetype at) {
  ClipboardRead read;
  try {
    read = Services().ReadText(mode);
  } catch (const std::bad_alloc&) {
    WarnLater(Failure::kPaste);
    return false;
  }
  if (read.announced && read.text.isEmpty()) {  // the other program sent nothing
    WarnLater(Failure::kPasteMissing);
    return false;
  }
  return PasteText(std::move(read.text), at);
}

template <class Widget>
bool EditBox<Widget>::PasteText(QString text, qsizetype at) {
  // Taken before AdjustPasted, which may empty the text, to tell a paste that was reduced to
  // nothing from one that was empty from the start. The former leaves the selection alone.
  const bool was_empty = text.isEmpty();
  try {
    AdjustPasted(text);
  } catch (const std::bad_alloc&) {
    WarnLater(Failure::kPaste);
    return false;
  }
  if (text.isEmpty() && !was_empty) return true;  // only a line end, which the box drops
  // With a given position nothing is replaced, even if there is a selection elsewhere.
  if (at >= 0) {
    if (text.isEmpty()) return true;
    return Edit(at, 0, text, EditCore::EditKind::kOther, true, Failure::kPaste);
  }
  // Empty text goes on if there is a selection, and the edit below then removes that selection.
  if (text.isEmpty() && !core_.HasSelection()) return true;
  return Edit(core_.SelectionStart(), core_.SelectionEnd() - core_.SelectionStart(), text,
              EditCore::EditKind::kOther, true, Failure::kPaste);
}

// A false result leaves the event untouched for the caller to handle. Once the paste was tried the
// event counts as used, even if the paste failed.
template <class Widget>
bool EditBox<Widget>::MiddleClickPaste(QMouseEvent* event) {
  if (event->button() != Qt::MiddleButton || read_only_ || !Services().SupportsSelection()) {
    return false;
  }
  PasteFrom(QClipboard::Selection, PositionAt(event->position().toPoint()));
  event->accept();
  return true;
}

// Reports success so that cut can tell whether the text may be deleted.
template <class Widget>
bool EditBox<Widget>::CopyTo(QClipboard::Mode mode) const {
  try {
    Services().WriteText(core_.SelectedText(), mode);
    return true;
  } catch (const std::bad_alloc&) {
    WarnLater(Failure::kMemory);
    return false;
  }
}

template <class Widget>
void EditBox<Widget>::OfferSelection() const {
  if (core_.HasSelection() && Services().SupportsSelection()) CopyTo(QClipboard::Selection);
}

// Used to enable the menu entry, so a lack of memory here just disables it and raises no warning.
template <class Widget>
bool EditBox<Widget>::CanPaste() const {
  try {
    return Services().HasText(QClipboard::Clipboard);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Callable from const methods and from failure paths, hence noexcept and the const_cast. The text
// pointers refer to constants that live as long as the program, so the queued call may keep them.
template <class Widget>
void EditBox<Widget>::WarnLater(Failure failure) const noexcept {
  const char16_t* text = failure == Failure::kPaste          ? kPasteOutOfMemoryText
                         : failure == Failure::kPasteMissing ? kPasteMissingText
                                                             : kBoxOutOfMemoryText;
  // While one warning waits, further ones are dropped, so a run of failures does not stack up
  // messages; the first text is the one shown.
  if (warning_pending_) return;
  warning_pending_ = true;
  auto* self = const_cast<EditBox*>(this);
  try {
    // Shown from the event loop: never from inside a paint, nor halfway through a key.
    QMetaObject::invokeMethod(
        self,
        [self, text] {
          // Cleared before Warn, which may not return until the user has seen the message; a
          // failure in the meantime can then queue its own warning.
          self->warning_pending_ = false;
          Services().Warn(text);
        },
        Qt::QueuedConnection);
  } catch (const std::bad_alloc&) {
    // There was not even memory to queue the call. The flag has to be cleared, or no later warning
    // would ever be queued.
    warning_pending_ = false;
    WriteWarning(kBoxErrorTitle, text);
  }
}

template <class Widget>
void EditBox<Widget>::InsertText(const QString& text) {
  if (text.isEmpty() && !core_.HasSelection()) return;
  Edit(core_.SelectionStart(), core_.SelectionEnd() - core_.SelectionStart(), text,
       EditCore::EditKind::kOther, true);
}

// Deletes the selection if there is one, otherwise the range from..to. An empty range does
// nothing, so Backspace at the start of the text or Delete at its end makes no edit and no signal.
template <class Widget>
void EditBox<Widget>::DeleteSelectionOr(qsizetype from, qsizetype to) {
  if (core_.HasSelection()) {
    Edit(core_.SelectionStart(), core_.SelectionEnd() - core_.SelectionStart(), QString(),
         EditCore::EditKind::kOther, true);
  } else if (to > from) {
    Edit(from, to - from, QString(), EditCore::EditKind::kDeleting, true);
  }
}

template <class Widget>
void EditBox<Widget>::MoveTo(qsizetype pos, bool keep_anchor) {
  core_.MoveCursor(pos, keep_anchor);
  Finish(false, false);
}

// Brings the view up to date first and emits signals last, since a handler may call back into the
// box. The reported_ fields hold what was last announced, and a signal goes out for a difference
// from them.
template <class Widget>
void EditBox<Widget>::Finish(bool text_changed, bool edited) {
  RevealCursor();
  Canvas()->update();
  RestartBlink();
  if (this->hasFocus() && this->testAttribute(Qt::WA_InputMethodEnabled)) {
    QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
  }

  const qsizetype cursor = core_.cursor();
  const qsizetype sel_start = core_.SelectionStart();
  const qsizetype sel_end = core_.SelectionEnd();
  const bool had_selection = reported_sel_start_ != reported_sel_end_;
  // A bare caret moving from 3 to 5 changes both ends, but is no selection change: either the old
  // or the new range must be non-empty.
  const bool selection_changed = (sel_start != sel_end || had_selection) &&
                                 (sel_start != reported_sel_start_ || sel_end != reported_sel_end_);
  const qsizetype old_cursor = reported_cursor_;
  // Stored before the first signal, so that a nested change compares itself with this state and
  // not with an older one.
  reported_cursor_ = cursor;
  reported_sel_start_ = sel_start;
  reported_sel_end_ = sel_end;

  // Handlers may write the box again from inside these signals; the nested change reports
  // itself, and this one then stops reporting what has gone stale.
  const quint64 serial = ++finish_serial_;
  // If this call took serial 7 and a handler edits the box, the nested call takes 8; back here 7
  // no longer matches and the remaining signals are skipped.
  const auto superseded = [&] { return serial != finish_serial_; };
  if (text_changed) {
    if (edited) {
      EmitTextEdited();
      if (superseded()) return;
    }
    EmitTextChanged();
    if (superseded()) return;
  }
  if (selection_changed) {
    EmitSelectionChanged();
    if (superseded()) return;
  }
  if (cursor != old_cursor) EmitCursorPositionChanged(old_cursor, cursor);
}

// Shows the caret at once, so it stays visible while it moves. The flash time covers one on and
// one off phase, so 1000 ms gives a timer of 500 ms; a time of 0 gives a steady caret with no
// timer.
template <class Widget>
void EditBox<Widget>::RestartBlink() {
  caret_on_ = true;
  const int interval = QGuiApplication::styleHints()->cursorFlashTime() / 2;
  if (this->hasFocus() && !read_only_ && interval > 0) {
    blink_.start(interval, this);
  } else {
    blink_.stop();
  }
}

// True between the two halves of a surrogate pair, where the caret must not stop. Positions
// outside the text give false, so callers may pass pos - 1 or pos + 1 unchecked.
template <class Widget>
bool EditBox<Widget>::InsideUnit(qsizetype pos) const {
  const QString& text = core_.text();
  return pos > 0 && pos < text.size() && text[pos - 1].isHighSurrogate() &&
         text[pos].isLowSurrogate();
}

// With one letter followed by a surrogate pair, position 3 steps back to 1, because 2 lies inside
// the pair; position 1 steps to 0, and 0 stays.
template <class Widget>
qsizetype EditBox<Widget>::StepBack(qsizetype pos) const {
  pos = std::clamp<qsizetype>(pos, 0, core_.size());
  return pos >= 2 && InsideUnit(pos - 1) ? pos - 2 : std::max<qsizetype>(0, pos - 1);
}

// In the same text, position 1 steps forward to 3, and the end stays where it is.
template <class Widget>
qsizetype EditBox<Widget>::StepForward(qsizetype pos) const {
  pos = std::clamp<qsizetype>(pos, 0, core_.size());
  return InsideUnit(pos + 1) ? pos + 2 : std::min(core_.size(), pos + 1);
}

template <class Widget>
typename EditBox<Widget>::RowText EditBox<Widget>::LayOutRow(const QFontMetrics& metrics,
                                                             const Row& row, double left,
                                                             double right) const {
  // Only the characters between the edges are laid out and drawn.
  const AdvanceMap& map = core_.map();
  const qsizetype lo = map.CharAt(left, row.start, row.end);
  // One past the character found at the right edge, so a character cut by that edge is still
  // drawn, but not beyond the row.
  const qsizetype hi = std::min(row.end, map.CharAt(right, row.start, row.end) + 1);
  const int baseline = row.top + metrics.ascent();
  auto x = [&](qsizetype pos) { return row.origin + map.X(pos); };
  RowText text;
  // Splits the range where the map's runs end and places each piece at its own mapped position.
  // From 5 to 20 with a run ending at 12 gives the pieces 5 to 12 and 12 to 20.
  auto add = [&](qsizetype from, qsizetype to, bool selected) {
    while (from < to) {
      const qsizetype end = std::min(map.RunEnd(map.RunOf(from)), to);
      text.pieces.push_back(
          {QPointF(x(from), baseline), ShownText(core_.text().mid(from, end - from)), selected});
      from = end;
    }
  };
  // Limits the selection to the drawn part: with 100 to 160 drawn and 10 to 120 selected, 100 to
  // 120 is highlighted and 120 to 160 is plain. A selection wholly outside shrinks to an empty
  // range at one edge, and the two plain parts then cover the whole row.
  const qsizetype sel_lo = std::clamp(core_.SelectionStart(), lo, hi);
  const qsizetype sel_hi = std::clamp(core_.SelectionEnd(), lo, hi);
  add(lo, sel_lo, false);
  add(sel_hi, hi, false);
  if (sel_lo < sel_hi) {
    text.highlight = QRectF(x(sel_lo), row.top, x(sel_hi) - x(sel_lo), metrics.height());
    add(sel_lo, sel_hi, true);
  }
  return text;
}

template <class Widget>
void EditBox<Widget>::DrawRow(QPainter& painter, const RowText& row) const {
  const QPalette& pal = this->palette();
  // Filled before the text, which would otherwise be painted over.
  if (!row.highlight.isEmpty()) painter.fillRect(row.highlight, pal.brush(QPalette::Highlight));
  for (const typename RowText::Piece& piece : row.pieces) {
    painter.setPen(pal.color(piece.selected ? QPalette::HighlightedText : QPalette::Text));
    painter.drawText(piece.at, piece.text);
  }
}

template <class Widget>
void EditBox<Widget>::PaintCaret(QPainter& painter) const {
  if (caret_on_ && this->hasFocus() && !read_only_ && this->isEnabled()) {
    painter.fillRect(cursorRect(), this->palette().brush(QPalette::Text));
  }
}

// Carries out one action. Each movement and its selecting twin share a case, and extend decides
// whether the anchor stays.
template <class Widget>
void EditBox<Widget>::Perform(EditAction action, const QString& typed) {
  using A = EditAction;
  const qsizetype cursor = core_.cursor();
  const bool extend = ExtendsSelection(action);
  switch (action) {
    case A::kInsert:
      Edit(core_.SelectionStart(), core_.SelectionEnd() - core_.SelectionStart(), typed,
           EditCore::EditKind::kTyping, true);
      break;
    case A::kNewLine:
      Edit(core_.SelectionStart(), core_.SelectionEnd() - core_.SelectionStart(),
           QStringLiteral("\r\n"), EditCore::EditKind::kTyping, true);
      break;
    case A::kUndo:
      undo();
      break;
    case A::kRedo:
      redo();
      break;
    case A::kSelectAll:
      selectAll();
      break;
    case A::kCopy:
      copy();
      break;
    case A::kCut:
      cut();
      break;
    case A::kPaste:
      paste();
      break;
    case A::kLeft:  // with a selection, the caret goes to its start
      if (core_.HasSelection()) {
        MoveTo(core_.SelectionStart(), false);
        break;
      }
      // Without a selection a plain Left moves like the selecting one, but extend is false, so the
      // anchor follows the caret.
      [[fallthrough]];
    case A::kSelectLeft:
      MoveTo(StepBack(cursor), extend);
      break;
    case A::kRight:
      if (core_.HasSelection()) {
        MoveTo(core_.SelectionEnd(), false);
        break;
      }
      [[fallthrough]];
    case A::kSelectRight:
      MoveTo(StepForward(cursor), extend);
      break;
    case A::kWordLeft:
    case A::kSelectWordLeft:
      MoveTo(core_.PreviousWordStart(cursor), extend);
      break;
    case A::kWordRight:
    case A::kSelectWordRight:
      MoveTo(core_.NextWordEnd(cursor), extend);
      break;
    case A::kHome:
    case A::kSelectHome:
      MoveTo(LineStart(cursor), extend);
      break;
    case A::kEnd:
    case A::kSelectEnd:
      MoveTo(LineEnd(cursor), extend);
      break;
    case A::kDocumentStart:
    case A::kSelectDocumentStart:
      MoveTo(0, extend);
      break;
    case A::kDocumentEnd:
    case A::kSelectDocumentEnd:
      MoveTo(core_.size(), extend);
      break;
    case A::kBackspace:
      DeleteSelectionOr(StepBack(cursor), cursor);
      break;
    case A::kDelete:
      DeleteSelectionOr(cursor, StepForward(cursor));
      break;
    case A::kDeleteWordBack:
      DeleteSelectionOr(core_.PreviousWordStart(cursor), cursor);
      break;
    case A::kDeleteWordForward:
      DeleteSelectionOr(cursor, core_.NextWordEnd(cursor));
      break;
    default:  // the line movements, which only a box of many lines has
      break;
  }
  // Selecting from the keyboard hands the text to the primary selection, as releasing the mouse
  // button does after a drag.
  if (extend || action == A::kSelectAll) OfferSelection();
}

template <class Widget>
bool EditBox<Widget>::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride) {
    // Keys the box acts on are not taken by the window's shortcuts.
    auto* key = static_cast<QKeyEvent*>(event);
    // Accepting the override makes Qt deliver the key as an ordinary key press. The test must use
    // the same lookups as keyPressEvent, or a key would be claimed here and then not used there.
    if (KeyAction(key, !read_only_, multi_line_) != EditAction::kNone) key->accept();
    if (FileKeyCommand(key, file_commands_, !read_only_) != FileCommand::kNone) key->accept();
  }
  return Widget::event(event);
}

template <class Widget>
void EditBox<Widget>::keyPressEvent(QKeyEvent* event) {
  // File keys come first, so they win over an editing action bound to the same key.
  if (RunFileKey(event)) return;
  const EditAction action = KeyAction(event, !read_only_, multi_line_);
  if (action == EditAction::kNone) {
    event->ignore();  // function keys and the like go on to the window
    return;
  }
  Perform(action, event->text());
  event->accept();
}

// Dragging moves the caret and keeps the anchor, so the selection grows from where the button went
// down.
template <class Widget>
void EditBox<Widget>::mouseMoveEvent(QMouseEvent* event) {
  if (!selecting_ || !(event->buttons() & Qt::LeftButton)) return;
  MoveTo(PositionAt(event->position().toPoint()), true);
}

template <class Widget>
void EditBox<Widget>::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  selecting_ = false;
  // Offered on release and not during the drag, so that a long selection is not copied again at
  // each mouse move.
  OfferSelection();
}

template <class Widget>
void EditBox<Widget>::focusInEvent(QFocusEvent* event) {
  RestartBlink();
  Canvas()->update();
  Widget::focusInEvent(event);
}

template <class Widget>
void EditBox<Widget>::focusOutEvent(QFocusEvent* event) {
  blink_.stop();
  caret_on_ = false;
  Canvas()->update();
  Widget::focusOutEvent(event);
}

template <class Widget>
void EditBox<Widget>::timerEvent(QTimerEvent* event) {
  // Other timers belong to the base class and are passed on.
  if (event->timerId() == blink_.timerId()) {
    caret_on_ = !caret_on_;
    Canvas()->update(cursorRect());  // the blink repaints the caret and nothing else
  } else {
    Widget::timerEvent(event);
  }
}

// The entries call back into this box. The menu is its child and is destroyed with it, so they
// cannot outlive it.
template <class Widget>
QMenu* EditBox<Widget>::createStandardContextMenu() {
  EditMenuState state;
  state.editable = !read_only_;
  state.can_undo = !read_only_ && core_.CanUndo();
  state.can_redo = !read_only_ && core_.CanRedo();
  state.has_selection = core_.HasSelection();
  state.can_paste = CanPaste();
  // Disabled for an empty text and when everything is already selected.
  state.can_select_all =
      core_.size() > 0 && (core_.SelectionStart() != 0 || core_.SelectionEnd() != core_.size());
  state.undo = [this] { undo(); };
  state.redo = [this] { redo(); };
  state.cut = [this] { cut(); };
  state.copy = [this] { copy(); };
  state.paste = [this] { paste(); };
  state.remove = [this] { DeleteSelectionOr(0, 0); };
  state.select_all = [this] { selectAll(); };
  QMenu* menu = BuildEditMenu(this, state);
  AddFileMenuEntries(menu);
  return menu;
}

template <class Widget>
void EditBox<Widget>::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = createStandardContextMenu();
  // popup returns at once, so the menu has to live on the heap and delete itself when it closes.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

template <class Widget>
void EditBox<Widget>::inputMethodEvent(QInputMethodEvent* event) {
  if (read_only_) {
    event->ignore();
    return;
  }
  // An event that commits and replaces nothing, such as one with just composing text, is accepted
  // without changing the box.
  if (event->commitString().isEmpty() && event->replacementLength() == 0) {
    event->accept();
    return;
  }
  // The selection is removed first, because replacementStart counts from the caret as it stands
  // after that. With the caret then at 10, a start of -2 and a length of 2 replace characters 8
  // and 9.
  if (core_.HasSelection() && !ApplyGuarded(
                                  [this] {
                                    return core_.PrepareReplace(
                                        core_.SelectionStart(),
                                        core_.SelectionEnd() - core_.SelectionStart(), QString(),
                                        EditCore::EditKind::kOther);
                                  },
                                  Failure::kMemory)) {
    event->accept();
    return;
  }
  Edit(core_.cursor() + event->replacementStart(), event->replacementLength(),
       event->commitString(), EditCore::EditKind::kTyping, true);
  event->accept();
}

template <class Widget>
QVariant EditBox<Widget>::inputMethodQuery(Qt::InputMethodQuery query) const {
  // Input methods see a window of text around the caret, not the whole number.
  const qsizetype window_start = std::max<qsizetype>(0, core_.cursor() - kSurroundingReach);
  const qsizetype window_end = std::min(core_.size(), core_.cursor() + kSurroundingReach);
  // Turns a text position into one inside the window: with the caret at 5000 the window starts at
  // 4744 and the caret is at 256, while an anchor at 0 is held at 0. The result is at most 512, so
  // the cast to int loses nothing.
  auto relative = [&](qsizetype pos) {
    return static_cast<int>(std::clamp(pos, window_start, window_end) - window_start);
  };
  switch (query) {
    case Qt::ImEnabled:
      return this->isEnabled() && !read_only_;
    case Qt::ImCursorRectangle:
      return cursorRect().translated(Canvas()->mapTo(this, QPoint()));
    case Qt::ImFont:
      return this->font();
    case Qt::ImCursorPosition:
      return relative(core_.cursor());
    case Qt::ImAnchorPosition:
      return relative(core_.anchor());
    case Qt::ImSurroundingText:
      return core_.text().mid(window_start, window_end - window_start);
    case Qt::ImCurrentSelection: {  // the part of it in the surrounding text
      const qsizetype from = std::clamp(core_.SelectionStart(), window_start, window_end);
      const qsizetype to = std::clamp(core_.SelectionEnd(), window_start, window_end);
      return core_.text().mid(from, to - from);
    }
    case Qt::ImMaximumTextLength:
      return INT_MAX;
    case Qt::ImReadOnly:
      return read_only_;
    case Qt::ImHints:
      return static_cast<int>(this->inputMethodHints());
    default:
      return Widget::inputMethodQuery(query);
  }
}

template <class Widget>
void EditBox<Widget>::setFileCommands(FileCommands commands) {
  file_commands_ = commands;
  // Drops are taken only if the box may open files; with any other setting the box refuses dropped
  // text as well. AcceptsDrop tests the same setting again, together with the read-only state.
  const bool drops = commands == FileCommands::kOpenAndSave;
  this->setAcceptDrops(drops);
  Canvas()->setAcceptDrops(drops);
}

template <class Widget>
void EditBox<Widget>::AddFileMenuEntries(QMenu* menu) {
  numberbox::AddFileEntries(
      menu, file_commands_, !read_only_, [this] { openFile(); }, [this] { saveFile(); });
}

// True means the key was a file command and is used up, whatever came of the opening or saving.
template <class Widget>
bool EditBox<Widget>::RunFileKey(const QKeyEvent* event) {
  switch (FileKeyCommand(event, file_commands_, !read_only_)) {
    case FileCommand::kOpen:
      openFile();
      return true;
    case FileCommand::kSave:
      saveFile();
      return true;
    case FileCommand::kNone:
      break;
  }
  return false;
}

// A file is read up to the box's limit, and never past what any box holds.
template <class Widget>
void EditBox<Widget>::openFile() {
  if (read_only_ || file_commands_ != FileCommands::kOpenAndSave) return;
  const std::optional<files::OpenedFile> file =
      files::AskAndRead(this, std::min(MaxLength(), files::kBoxLimit));
  // Without a file to show, the box keeps its text and emits no signal.
  if (file) PutOpenedText(file->text, file->path);
}

// Opens a known path without asking for one, as for a dropped file. True means the text arrived in
// the box.
template <class Widget>
bool EditBox<Widget>::openFile(const QString& path) {
  if (read_only_ || file_commands_ != FileCommands::kOpenAndSave) return false;
  const std::optional<QString> text =
      files::ReadForBox(this, path, std::min(MaxLength(), files::kBoxLimit));
  return text && PutOpenedText(*text, path);
}

template <class Widget>
void EditBox<Widget>::saveFile() {
  // Saving changes nothing in the box, so unlike opening it is not barred by the read-only state.
  if (file_commands_ == FileCommands::kNone) return;
  files::AskAndWrite(this, core_.text());
}

// The opened text replaces the box's text as one edit the user made (Undo takes it back), with
// the same change signals. Should the memory for it run out, the box keeps its text.
template <class Widget>
bool EditBox<Widget>::PutOpenedText(const QString& text, const QString& path) {
  // QString shares its data, so keeping the old text copies no characters at this point.
  const QString before = core_.text();
  try {
    core_.Replace(0, core_.size(), text, EditCore::EditKind::kOther);
    TextReplaced();
  } catch (const std::bad_alloc&) {
    // Memory may also have run out in TextReplaced, after the core took the new text. So the old
    // text is set again and the view is told before the failure is reported; the text signals stay
    // silent.
    core_.SetText(before);
    TextReplaced();
    Finish(false, false);
    files::ReportNoMemoryFor(this, path);
    return false;
  }
  // Outside the try, so that a lack of memory while reporting does not undo a text that is already
  // in place.
  Finish(true, true);
  return true;
}

template <class Widget>
bool EditBox<Widget>::AcceptsDrop(const QMimeData* mime) const {
  if (read_only_ || file_commands_ != FileCommands::kOpenAndSave || mime == nullptr) return false;
  return !DroppedFile(mime).isEmpty() || mime->hasText();
}

template <class Widget>
void EditBox<Widget>::dragEnterEvent(QDragEnterEvent* event) {
  if (AcceptsDrop(event->mimeData())) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

template <class Widget>
void EditBox<Widget>::dragMoveEvent(QDragMoveEvent* event) {
  if (AcceptsDrop(event->mimeData())) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

// A dropped file is opened into the box; dropped text goes in where it falls.
template <class Widget>
void EditBox<Widget>::dropEvent(QDropEvent* event) {
  const QMimeData* mime = event->mimeData();
  if (!AcceptsDrop(mime)) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  // A file is looked for first, as the data of a dropped file can also offer its name as text.
  const QString file = DroppedFile(mime);
  if (!file.isEmpty()) {
    openFile(file);
    return;
  }
  // Moving the caret clears the selection, so InsertText puts the text in at the drop point and
  // replaces nothing.
  MoveTo(PositionAt(event->position().toPoint()), false);
  InsertText(mime->text());
}

// The method bodies are in this source file, so a box on another base class needs its own line
// here, or it will not link.
template class EditBox<QWidget>;
template class EditBox<QAbstractScrollArea>;

}  // namespace numberbox
