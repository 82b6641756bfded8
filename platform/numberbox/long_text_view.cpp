#include "long_text_view.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleHints>
#include <algorithm>
#include <climits>
#include <cmath>

namespace longhand {

namespace {

// The blank QPlainTextEdit keeps around its document.
constexpr int kMargin = 4;
constexpr qsizetype kSurroundingReach = 256;

QClipboard* Clipboard() { return QGuiApplication::clipboard(); }

bool IsBreak(QChar c) { return c == u'\r' || c == u'\n'; }

int ToScrollValue(double pixels) {
  return static_cast<int>(std::clamp(std::ceil(pixels), 0.0, static_cast<double>(INT_MAX / 2)));
}

}  // namespace

LongTextView::LongTextView(QWidget* parent)
    : QAbstractScrollArea(parent), core_(QFontDatabase::systemFont(QFontDatabase::FixedFont)) {
  setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  viewport()->setCursor(Qt::IBeamCursor);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  lines_.push_back({0, 0});
  UpdateScrollBars();
}

LongTextView::~LongTextView() = default;

void LongTextView::setPlainText(const QString& text) {
  const bool changed = core_.SetText(text);
  core_.MoveCursor(0, false);
  horizontalScrollBar()->setValue(0);
  verticalScrollBar()->setValue(0);
  if (changed) SyncLines();
  Finish(true);
}

void LongTextView::setReadOnly(bool read_only) {
  if (read_only_ == read_only) return;
  read_only_ = read_only;
  setAttribute(Qt::WA_InputMethodEnabled, !read_only);
  viewport()->setCursor(read_only ? Qt::ArrowCursor : Qt::IBeamCursor);
  RestartBlink();
  viewport()->update();
}

void LongTextView::setCursorPosition(int pos) { MoveTo(Snap(pos), false); }

void LongTextView::setSelection(int start, int length) {
  core_.Select(Snap(start), Snap(static_cast<qsizetype>(start) + length));
  Finish(false);
}

qsizetype LongTextView::Snap(qsizetype pos) const {
  const QString& text = core_.text();
  pos = std::clamp<qsizetype>(pos, 0, text.size());
  const bool inside = pos > 0 && pos < text.size() &&
                      ((text[pos - 1] == u'\r' && text[pos] == u'\n') ||
                       (text[pos - 1].isHighSurrogate() && text[pos].isLowSurrogate()));
  return inside ? pos + 1 : pos;
}

void LongTextView::selectAll() {
  core_.Select(0, core_.size());
  Finish(false);
}

void LongTextView::copy() const {
  if (core_.HasSelection()) Clipboard()->setText(core_.SelectedText());
}

void LongTextView::cut() {
  if (read_only_ || !core_.HasSelection()) return;
  copy();
  DeleteSelectionOr(0, 0);
}

void LongTextView::paste() {
  if (read_only_) return;
  const QString clip = Clipboard()->text();
  if (clip.isEmpty() && !core_.HasSelection()) return;
  core_.ReplaceSelection(clip, EditCore::EditKind::kOther);
  SyncLines();
  Finish(true);
}

void LongTextView::undo() {
  if (read_only_ || !core_.Undo()) return;
  SyncLines();
  Finish(true);
}

void LongTextView::redo() {
  if (read_only_ || !core_.Redo()) return;
  SyncLines();
  Finish(true);
}

void LongTextView::Edit(qsizetype pos, qsizetype length, const QString& inserted,
                        EditCore::EditKind kind) {
  core_.Replace(pos, length, inserted, kind);
  SyncLines();
  Finish(true);
}

void LongTextView::DeleteSelectionOr(qsizetype from, qsizetype to) {
  if (core_.HasSelection()) {
    Edit(core_.SelectionStart(), core_.SelectionEnd() - core_.SelectionStart(), QString(),
         EditCore::EditKind::kOther);
  } else if (to > from) {
    Edit(from, to - from, QString(), EditCore::EditKind::kDeleting);
  }
}

void LongTextView::MoveTo(qsizetype pos, bool keep_anchor, bool keep_column) {
  if (!keep_column) column_x_ = -1.0;
  core_.MoveCursor(pos, keep_anchor);
  Finish(false);
}

void LongTextView::SyncLines() {
  // Update the break positions for the last change: those it removed go, those after it
  // shift, and those in the inserted text are found by scanning only that text.
  const EditCore::Change& change = core_.last_change();
  const QString& text = core_.text();
  auto first = std::lower_bound(breaks_.begin(), breaks_.end(), change.pos);
  auto last = std::lower_bound(first, breaks_.end(), change.pos + change.removed);
  const qsizetype delta = change.inserted - change.removed;
  for (auto it = last; it != breaks_.end(); ++it) *it += delta;
  // Each kind of break is found by the string search, which is much faster than a loop.
  const QStringView inserted = QStringView(text).mid(change.pos, change.inserted);
  std::vector<qsizetype> lfs;
  std::vector<qsizetype> crs;
  for (qsizetype i = inserted.indexOf(u'\n'); i >= 0; i = inserted.indexOf(u'\n', i + 1)) {
    lfs.push_back(change.pos + i);
  }
  for (qsizetype i = inserted.indexOf(u'\r'); i >= 0; i = inserted.indexOf(u'\r', i + 1)) {
    crs.push_back(change.pos + i);
  }
  std::vector<qsizetype> fresh(lfs.size() + crs.size());
  std::merge(lfs.begin(), lfs.end(), crs.begin(), crs.end(), fresh.begin());
  const QChar* chars = text.constData();
  const auto at = breaks_.erase(first, last);
  breaks_.insert(at, fresh.begin(), fresh.end());

  lines_.clear();
  qsizetype start = 0;
  const qsizetype n = text.size();
  for (const qsizetype k : breaks_) {
    if (chars[k] == u'\r' && k + 1 < n && chars[k + 1] == u'\n') continue;  // the LF ends it
    const qsizetype end = chars[k] == u'\n' && k > 0 && chars[k - 1] == u'\r' ? k - 1 : k;
    lines_.push_back({start, end});
    start = k + 1;
  }
  lines_.push_back({start, n});

  const AdvanceMap& map = core_.map();
  widest_ = 0.0;
  for (const Line& line : lines_) widest_ = std::max(widest_, map.X(line.end) - map.X(line.start));
  UpdateScrollBars();
}

int LongTextView::LineHeight() const { return std::max(1, QFontMetrics(font()).lineSpacing()); }

int LongTextView::VisibleLines() const {
  return std::max(1, (viewport()->height() - kMargin) / LineHeight());
}

void LongTextView::UpdateScrollBars() {
  const int cursor_width = style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this);
  const int visible = VisibleLines();
  QScrollBar* vbar = verticalScrollBar();
  vbar->setRange(0, std::max(0, static_cast<int>(lines_.size()) - visible));
  vbar->setPageStep(visible);
  vbar->setSingleStep(1);
  QScrollBar* hbar = horizontalScrollBar();
  const int content = ToScrollValue(widest_ + 2 * kMargin + cursor_width);
  hbar->setRange(0, std::max(0, content - viewport()->width()));
  hbar->setPageStep(std::max(1, viewport()->width()));
  hbar->setSingleStep(std::max(1, QFontMetrics(font()).horizontalAdvance(u'0') * 4));
}

std::size_t LongTextView::LineOf(qsizetype pos) const {
  auto it = std::upper_bound(lines_.begin(), lines_.end(), pos,
                             [](qsizetype v, const Line& line) { return v < line.start; });
  return static_cast<std::size_t>(it - lines_.begin()) - 1;
}

double LongTextView::LineX(qsizetype pos) const {
  const AdvanceMap& map = core_.map();
  return map.X(pos) - map.X(lines_[LineOf(pos)].start);
}

QRect LongTextView::cursorRect() const {
  const std::size_t line = LineOf(core_.cursor());
  const int y = kMargin + (static_cast<int>(line) - verticalScrollBar()->value()) * LineHeight();
  const int x = kMargin + ToScrollValue(LineX(core_.cursor())) - horizontalScrollBar()->value();
  const int width = style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this);
  return QRect(x, y, std::max(1, width), QFontMetrics(font()).height());
}

void LongTextView::ensureCursorVisible() {
  const int line = static_cast<int>(LineOf(core_.cursor()));
  QScrollBar* vbar = verticalScrollBar();
  const int visible = VisibleLines();
  if (line < vbar->value()) {
    vbar->setValue(line);
  } else if (line >= vbar->value() + visible) {
    vbar->setValue(line - visible + 1);
  }
  QScrollBar* hbar = horizontalScrollBar();
  const int cursor_width = style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this);
  const int room = std::max(0, viewport()->width() - 2 * kMargin - cursor_width);
  const int x = ToScrollValue(LineX(core_.cursor()));
  if (x < hbar->value()) {
    hbar->setValue(x <= room ? 0 : x);
  } else if (x > hbar->value() + room) {
    hbar->setValue(x - room);
  }
}

qsizetype LongTextView::PositionAt(QPoint viewport_pos) const {
  const int row = (viewport_pos.y() - kMargin) / LineHeight() +
                  (viewport_pos.y() < kMargin ? -1 : 0) + verticalScrollBar()->value();
  const Line& line =
      lines_[static_cast<std::size_t>(std::clamp(row, 0, static_cast<int>(lines_.size()) - 1))];
  const AdvanceMap& map = core_.map();
  const double x = map.X(line.start) + viewport_pos.x() - kMargin + horizontalScrollBar()->value();
  return map.NearestBoundary(x, line.start, line.end);
}

qsizetype LongTextView::VerticalMove(qsizetype lines) const {
  const auto target = static_cast<qsizetype>(LineOf(core_.cursor())) + lines;
  const Line& line = lines_[static_cast<std::size_t>(
      std::clamp<qsizetype>(target, 0, static_cast<qsizetype>(lines_.size()) - 1))];
  const AdvanceMap& map = core_.map();
  return map.NearestBoundary(map.X(line.start) + column_x_, line.start, line.end);
}

qsizetype LongTextView::StepBack(qsizetype pos) const {
  const QString& text = core_.text();
  pos = std::clamp<qsizetype>(pos, 0, text.size());
  if (pos >= 2 && ((text[pos - 1] == u'\n' && text[pos - 2] == u'\r') ||
                   (text[pos - 1].isLowSurrogate() && text[pos - 2].isHighSurrogate()))) {
    return pos - 2;
  }
  return std::max<qsizetype>(0, pos - 1);
}

qsizetype LongTextView::StepForward(qsizetype pos) const {
  const QString& text = core_.text();
  pos = std::clamp<qsizetype>(pos, 0, text.size());
  if (pos + 1 < text.size() && ((text[pos] == u'\r' && text[pos + 1] == u'\n') ||
                                (text[pos].isHighSurrogate() && text[pos + 1].isLowSurrogate()))) {
    return pos + 2;
  }
  return std::min(text.size(), pos + 1);
}

void LongTextView::Finish(bool text_changed) {
  ensureCursorVisible();
  viewport()->update();
  RestartBlink();
  if (hasFocus() && testAttribute(Qt::WA_InputMethodEnabled)) {
    QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
  }
  const qsizetype cursor = core_.cursor();
  const qsizetype sel_start = core_.SelectionStart();
  const qsizetype sel_end = core_.SelectionEnd();
  const bool had_selection = reported_sel_start_ != reported_sel_end_;
  const bool selection_changed = (sel_start != sel_end || had_selection) &&
                                 (sel_start != reported_sel_start_ || sel_end != reported_sel_end_);
  const bool cursor_changed = cursor != reported_cursor_;
  reported_cursor_ = cursor;
  reported_sel_start_ = sel_start;
  reported_sel_end_ = sel_end;

  const quint64 serial = ++finish_serial_;
  if (text_changed) {
    emit textChanged();
    if (serial != finish_serial_) return;
  }
  if (selection_changed) {
    emit selectionChanged();
    if (serial != finish_serial_) return;
  }
  if (cursor_changed) emit cursorPositionChanged();
}

void LongTextView::RestartBlink() {
  caret_on_ = true;
  const int interval = QGuiApplication::styleHints()->cursorFlashTime() / 2;
  if (hasFocus() && !read_only_ && interval > 0) {
    blink_.start(interval, this);
  } else {
    blink_.stop();
  }
}

void LongTextView::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  painter.setFont(core_.widths().font());
  const QFontMetrics metrics(font());
  const int line_height = LineHeight();
  const int first = verticalScrollBar()->value();
  const int scroll_x = horizontalScrollBar()->value();
  const int width = viewport()->width();
  const int height = viewport()->height();
  const QPalette& pal = palette();
  const AdvanceMap& map = core_.map();
  const QString& text = core_.text();
  const qsizetype sel_start = core_.SelectionStart();
  const qsizetype sel_end = core_.SelectionEnd();
  const double blank = map.size() > 0 ? core_.widths().Advance(u' ') : 0.0;

  for (std::size_t li = static_cast<std::size_t>(first); li < lines_.size(); ++li) {
    const int top = kMargin + static_cast<int>(li - static_cast<std::size_t>(first)) * line_height;
    if (top >= height) break;
    const int baseline = top + metrics.ascent();
    const Line& line = lines_[li];
    const double x0 = map.X(line.start);
    auto screen_x = [&](qsizetype pos) { return kMargin + map.X(pos) - x0 - scroll_x; };
    // Only the characters between the viewport's edges are laid out and drawn.
    qsizetype lo = line.start;
    qsizetype hi = line.start;
    if (line.end > line.start) {
      lo = map.CharAt(x0 + scroll_x - kMargin - 1, line.start, line.end);
      hi = std::min(line.end, map.CharAt(x0 + scroll_x + width, line.start, line.end) + 1);
    }
    auto draw = [&](qsizetype from, qsizetype to) {
      while (from < to) {
        const qsizetype end = std::min(map.RunEnd(map.RunOf(from)), to);
        painter.drawText(QPointF(screen_x(from), baseline), ShownText(text.mid(from, end - from)));
        from = end;
      }
    };
    const qsizetype sel_lo = std::clamp(sel_start, lo, hi);
    const qsizetype sel_hi = std::clamp(sel_end, lo, hi);
    painter.setPen(pal.color(QPalette::Text));
    draw(lo, sel_lo);
    draw(sel_hi, hi);
    if (sel_lo < sel_hi) {
      painter.fillRect(
          QRectF(screen_x(sel_lo), top, screen_x(sel_hi) - screen_x(sel_lo), metrics.height()),
          pal.brush(QPalette::Highlight));
      painter.setPen(pal.color(QPalette::HighlightedText));
      draw(sel_lo, sel_hi);
    }
    if (sel_start <= line.end && sel_end > line.end) {  // the selection runs over the break
      painter.fillRect(QRectF(screen_x(line.end), top, blank, metrics.height()),
                       pal.brush(QPalette::Highlight));
    }
  }
  if (caret_on_ && hasFocus() && !read_only_ && isEnabled()) {
    painter.fillRect(cursorRect(), pal.brush(QPalette::Text));
  }
}

void LongTextView::Perform(EditAction action, const QString& typed) {
  using A = EditAction;
  const qsizetype cursor = core_.cursor();
  const Line& line = lines_[LineOf(cursor)];
  const auto vertical = [&](qsizetype lines, bool keep_anchor) {
    if (column_x_ < 0) column_x_ = LineX(cursor);
    MoveTo(VerticalMove(lines), keep_anchor, true);
  };
  const qsizetype page = VisibleLines();
  switch (action) {
    case A::kNone:
      break;
    case A::kInsert:
      Edit(core_.SelectionStart(), core_.SelectionEnd() - core_.SelectionStart(), typed,
           EditCore::EditKind::kTyping);
      break;
    case A::kNewLine:
      Edit(core_.SelectionStart(), core_.SelectionEnd() - core_.SelectionStart(),
           QStringLiteral("\r\n"), EditCore::EditKind::kTyping);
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
    case A::kLeft:
      MoveTo(core_.HasSelection() ? core_.SelectionStart() : StepBack(cursor), false);
      break;
    case A::kRight:
      MoveTo(core_.HasSelection() ? core_.SelectionEnd() : StepForward(cursor), false);
      break;
    case A::kSelectLeft:
      MoveTo(StepBack(cursor), true);
      break;
    case A::kSelectRight:
      MoveTo(StepForward(cursor), true);
      break;
    case A::kWordLeft:
      MoveTo(core_.PreviousWordStart(cursor), false);
      break;
    case A::kWordRight:
      MoveTo(core_.NextWordEnd(cursor), false);
      break;
    case A::kSelectWordLeft:
      MoveTo(core_.PreviousWordStart(cursor), true);
      break;
    case A::kSelectWordRight:
      MoveTo(core_.NextWordEnd(cursor), true);
      break;
    case A::kHome:
      MoveTo(line.start, false);
      break;
    case A::kEnd:
      MoveTo(line.end, false);
      break;
    case A::kSelectHome:
      MoveTo(line.start, true);
      break;
    case A::kSelectEnd:
      MoveTo(line.end, true);
      break;
    case A::kUp:
      vertical(-1, false);
      break;
    case A::kDown:
      vertical(1, false);
      break;
    case A::kSelectUp:
      vertical(-1, true);
      break;
    case A::kSelectDown:
      vertical(1, true);
      break;
    case A::kPageUp:
      vertical(-page, false);
      break;
    case A::kPageDown:
      vertical(page, false);
      break;
    case A::kSelectPageUp:
      vertical(-page, true);
      break;
    case A::kSelectPageDown:
      vertical(page, true);
      break;
    case A::kDocumentStart:
      MoveTo(0, false);
      break;
    case A::kDocumentEnd:
      MoveTo(core_.size(), false);
      break;
    case A::kSelectDocumentStart:
      MoveTo(0, true);
      break;
    case A::kSelectDocumentEnd:
      MoveTo(core_.size(), true);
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
  }
}

bool LongTextView::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (KeyAction(key, !read_only_, true) != EditAction::kNone) key->accept();
  }
  return QAbstractScrollArea::event(event);
}

void LongTextView::keyPressEvent(QKeyEvent* event) {
  const EditAction action = KeyAction(event, !read_only_, true);
  if (action == EditAction::kNone) {
    event->ignore();
    return;
  }
  Perform(action, event->text());
  event->accept();
}

void LongTextView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  selecting_ = true;
  MoveTo(PositionAt(event->position().toPoint()), event->modifiers().testFlag(Qt::ShiftModifier));
}

void LongTextView::mouseMoveEvent(QMouseEvent* event) {
  if (!selecting_ || !(event->buttons() & Qt::LeftButton)) return;
  MoveTo(PositionAt(event->position().toPoint()), true);
}

void LongTextView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  selecting_ = false;
  if (core_.HasSelection() && Clipboard()->supportsSelection()) {
    Clipboard()->setText(core_.SelectedText(), QClipboard::Selection);
  }
}

void LongTextView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const qsizetype pos = PositionAt(event->position().toPoint());
  const QString& text = core_.text();
  selecting_ = false;
  if (pos < core_.size() && EditCore::IsWordChar(text[pos])) {
    core_.Select(core_.WordStart(pos), core_.WordEnd(pos));
  } else if (pos > 0 && EditCore::IsWordChar(text[pos - 1])) {
    core_.Select(core_.WordStart(pos), pos);
  } else if (pos < core_.size() && !IsBreak(text[pos])) {
    core_.Select(pos, pos + 1);
  }
  Finish(false);
}

void LongTextView::focusInEvent(QFocusEvent* event) {
  RestartBlink();
  viewport()->update();
  QAbstractScrollArea::focusInEvent(event);
}

void LongTextView::focusOutEvent(QFocusEvent* event) {
  blink_.stop();
  caret_on_ = false;
  viewport()->update();
  QAbstractScrollArea::focusOutEvent(event);
}

void LongTextView::timerEvent(QTimerEvent* event) {
  if (event->timerId() == blink_.timerId()) {
    caret_on_ = !caret_on_;
    viewport()->update(cursorRect());
  } else {
    QAbstractScrollArea::timerEvent(event);
  }
}

void LongTextView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
}

void LongTextView::scrollContentsBy(int, int) { viewport()->update(); }

void LongTextView::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) {
    core_.SetFont(font());
    const AdvanceMap& map = core_.map();
    widest_ = 0.0;
    for (const Line& line : lines_) {
      widest_ = std::max(widest_, map.X(line.end) - map.X(line.start));
    }
    UpdateScrollBars();
    viewport()->update();
  }
  QAbstractScrollArea::changeEvent(event);
}

QMenu* LongTextView::createStandardContextMenu() {
  EditMenuState state;
  state.editable = !read_only_;
  state.can_undo = !read_only_ && core_.CanUndo();
  state.can_redo = !read_only_ && core_.CanRedo();
  state.has_selection = core_.HasSelection();
  state.can_paste = !Clipboard()->text().isEmpty();
  state.can_select_all =
      core_.size() > 0 && (core_.SelectionStart() != 0 || core_.SelectionEnd() != core_.size());
  state.undo = [this] { undo(); };
  state.redo = [this] { redo(); };
  state.cut = [this] { cut(); };
  state.copy = [this] { copy(); };
  state.paste = [this] { paste(); };
  state.remove = [this] { DeleteSelectionOr(0, 0); };
  state.select_all = [this] { selectAll(); };
  return BuildEditMenu(this, state);
}

void LongTextView::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = createStandardContextMenu();
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

void LongTextView::inputMethodEvent(QInputMethodEvent* event) {
  if (read_only_) {
    event->ignore();
    return;
  }
  if (event->commitString().isEmpty() && event->replacementLength() == 0) {
    event->accept();
    return;
  }
  if (core_.HasSelection()) {
    core_.ReplaceSelection(QString(), EditCore::EditKind::kOther);
    SyncLines();
  }
  Edit(core_.cursor() + event->replacementStart(), event->replacementLength(),
       event->commitString(), EditCore::EditKind::kTyping);
  event->accept();
}

QVariant LongTextView::inputMethodQuery(Qt::InputMethodQuery query) const {
  const qsizetype window_start = std::max<qsizetype>(0, core_.cursor() - kSurroundingReach);
  const qsizetype window_end = std::min(core_.size(), core_.cursor() + kSurroundingReach);
  auto relative = [&](qsizetype pos) {
    return static_cast<int>(std::clamp(pos, window_start, window_end) - window_start);
  };
  switch (query) {
    case Qt::ImEnabled:
      return isEnabled() && !read_only_;
    case Qt::ImCursorRectangle:
      return cursorRect().translated(viewport()->pos());
    case Qt::ImFont:
      return font();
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
      return static_cast<int>(inputMethodHints());
    default:
      return QAbstractScrollArea::inputMethodQuery(query);
  }
}

}  // namespace longhand
