/*
 * Shows text as unwrapped lines, using a table of line starts and ends for scrolling, caret
 * placement, hit testing and painting. A change takes two steps: PrepareTextChange builds the new
 * break and line tables while core_ still holds the old text, and TextReplaced swaps them in once
 * core_ has changed. Horizontal places come from differences in core_'s advance map, which
 * measures from the start of the whole text. The vertical scroll bar counts lines and the
 * horizontal one pixels.
 */
#include "platform/numberbox/long_text_view.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/numberbox/skip_while.h"

namespace numberbox {

namespace {

// The blank QPlainTextEdit keeps around its document.
constexpr int kMargin = 4;

bool IsBreak(QChar c) { return c == u'\r' || c == u'\n'; }

// Rounds up so that the last partial pixel can be scrolled to. The cap at half of INT_MAX leaves
// room for callers to add margins without overflowing int.
int ToScrollValue(double pixels) {
  return static_cast<int>(std::clamp(std::ceil(pixels), 0.0, static_cast<double>(INT_MAX / 2)));
}

}  // namespace

LongTextView::LongTextView(QWidget* parent) : EditBox(parent, true) {
  setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  UpdateScrollBars();
}

LongTextView::~LongTextView() = default;

void LongTextView::setPlainText(const QString& text) {
  // Must come before SetText, because it reads the old text from core_ and treats the change as a
  // replacement of all of it.
  PrepareTextChange({0, core_.size(), text.size()}, text);
  const bool changed = core_.SetText(text);
  core_.MoveCursor(0, false);
  horizontalScrollBar()->setValue(0);
  verticalScrollBar()->setValue(0);
  if (changed) {
    TextReplaced();
  } else {
    // Equal text leaves the current tables valid, so the staged ones must not be picked up by a
    // later TextReplaced.
    staged_ = false;
  }
  Finish(true, false);
}

void LongTextView::setCursorPosition(int pos) { MoveTo(Snap(pos), false); }

void LongTextView::setSelection(int start, int length) {
  // The sum is made in qsizetype, so a large start and length cannot overflow int before Snap
  // clamps the result.
  core_.Select(Snap(start), Snap(static_cast<qsizetype>(start) + length));
  Finish(false, false);
}

bool LongTextView::InsideUnit(qsizetype pos) const {
  const QString& text = core_.text();
  return EditBox::InsideUnit(pos) ||
         (pos > 0 && pos < text.size() && text[pos - 1] == u'\r' && text[pos] == u'\n');
}

// Clamps first, then steps forward out of a pair: in "1\r\n2", position 2 lies between CR and LF
// and becomes 3.
qsizetype LongTextView::Snap(qsizetype pos) const {
  pos = std::clamp<qsizetype>(pos, 0, core_.size());
  return InsideUnit(pos) ? pos + 1 : pos;
}

void LongTextView::MoveTo(qsizetype pos, bool keep_anchor) {
  // A negative value means no column is remembered. MoveLines calls the base MoveTo directly to
  // get round this reset.
  column_x_ = -1.0;
  EditBox::MoveTo(pos, keep_anchor);
}

void LongTextView::MoveLines(qsizetype lines, bool keep_anchor) {
  // The column is taken on the first vertical move and then kept, so passing through a short line
  // does not pull the caret left for good.
  if (column_x_ < 0) column_x_ = LineX(core_.cursor());
  const auto target = static_cast<qsizetype>(LineOf(core_.cursor())) + lines;
  // Moves beyond either end land on the first or last line, still at the remembered column.
  const Line& line = lines_[static_cast<std::size_t>(
      std::clamp<qsizetype>(target, 0, static_cast<qsizetype>(lines_.size()) - 1))];
  const AdvanceMap& map = core_.map();
  EditBox::MoveTo(map.NearestBoundary(map.X(line.start) + column_x_, line.start, line.end),
                  keep_anchor);
}

// For "12\r\n34" with breaks {2, 3}, replacing the first character by "5\n6" gives delta 2, fresh
// {1} and breaks {1, 4, 5}. The lines become {0, 1}, {2, 4} and {6, 8}.
void LongTextView::PrepareTextChange(const EditCore::Change& change, QStringView inserted) {
  // The break positions after the change: those it removed go, those after it shift, and those
  // in the inserted text are found by scanning only that text.
  const QString& old = core_.text();
  const qsizetype delta = change.inserted - change.removed;
  // [first, last) are the breaks inside the replaced range. Those before `first` keep their
  // positions, and those from `last` on move by delta.
  const auto first = std::lower_bound(breaks_.begin(), breaks_.end(), change.pos);
  const auto last = std::lower_bound(first, breaks_.end(), change.pos + change.removed);
  std::vector<qsizetype> fresh;
  const char16_t* units = inserted.utf16();
  for (qsizetype i = 0;; ++i) {
    i = SkipWhile(units, i, inserted.size(), [](char16_t c) { return c != u'\r' && c != u'\n'; });
    if (i == inserted.size()) break;
    fresh.push_back(change.pos + i);
  }
  std::vector<qsizetype> breaks;
  breaks.reserve(breaks_.size() - static_cast<std::size_t>(last - first) + fresh.size());
  breaks.insert(breaks.end(), breaks_.begin(), first);
  breaks.insert(breaks.end(), fresh.begin(), fresh.end());
  for (auto it = last; it != breaks_.end(); ++it) breaks.push_back(*it + delta);

  // The character at `k` of the text the change leaves.
  const qsizetype inserted_end = change.pos + change.inserted;
  // Reads the future text without building it: characters behind the insertion are found in the
  // old text by taking delta off again.
  const auto at = [&](qsizetype k) {
    return k < change.pos ? old[k] : k < inserted_end ? inserted[k - change.pos] : old[k - delta];
  };
  const qsizetype n = old.size() + delta;
  std::vector<Line> lines;
  lines.reserve(breaks.size() + 1);
  qsizetype start = 0;
  // Lines are derived anew from all breaks because an edit can join or split a CR LF pair at its
  // borders. Inserting LF after a lone CR, for instance, turns two break characters into one line
  // break.
  for (const qsizetype k : breaks) {
    if (at(k) == u'\r' && k + 1 < n && at(k + 1) == u'\n') continue;  // the LF ends it
    const qsizetype end = at(k) == u'\n' && k > 0 && at(k - 1) == u'\r' ? k - 1 : k;
    lines.push_back({start, end});
    start = k + 1;
  }
  // The text after the last break is a line too, even when empty, so the table always has at least
  // one entry. LineOf, PositionAt and MoveLines depend on that.
  lines.push_back({start, n});

  // Staged last, after the allocations above: if one of them throws, the staged members are still
  // as they were.
  staged_breaks_ = std::move(breaks);
  staged_lines_ = std::move(lines);
  staged_ = true;
}

void LongTextView::TextReplaced() {
  if (staged_) {
    breaks_.swap(staged_breaks_);
    lines_.swap(staged_lines_);
    staged_breaks_ = {};
    staged_lines_ = {};
    staged_ = false;
  }
  MeasureWidest();
  UpdateScrollBars();
}

// Takes one map difference per line instead of measuring characters. It has to run again whenever
// the lines or the font change, before the scroll ranges are set.
void LongTextView::MeasureWidest() {
  const AdvanceMap& map = core_.map();
  widest_ = 0.0;
  for (const Line& line : lines_) widest_ = std::max(widest_, map.X(line.end) - map.X(line.start));
}

int LongTextView::LineHeight() const { return std::max(1, QFontMetrics(font()).lineSpacing()); }

// At least 1 even in a tiny viewport, so page moves and page steps never become zero.
int LongTextView::VisibleLines() const {
  return std::max(1, (viewport()->height() - kMargin) / LineHeight());
}

void LongTextView::UpdateScrollBars() {
  const int cursor_width = style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this);
  const int visible = VisibleLines();
  QScrollBar* vbar = verticalScrollBar();
  // The value is the index of the top line: 100 lines with 30 visible give a range of 0 to 70.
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
    // Returns fully to the left edge when the caret is visible from there, instead of stopping
    // with the caret at the edge.
    hbar->setValue(x <= room ? 0 : x);
  } else if (x > hbar->value() + room) {
    hbar->setValue(x - room);
  }
}

qsizetype LongTextView::PositionAt(QPoint viewport_pos) const {
  // Integer division rounds toward zero, so points above the margin would count as row 0; the
  // extra -1 puts them on the row before. With line height 16, y = 2 gives -2 / 16 = 0, then -1.
  // The clamp below handles rows outside the text.
  const int row = (viewport_pos.y() - kMargin) / LineHeight() +
                  (viewport_pos.y() < kMargin ? -1 : 0) + verticalScrollBar()->value();
  const Line& line =
      lines_[static_cast<std::size_t>(std::clamp(row, 0, static_cast<int>(lines_.size()) - 1))];
  const AdvanceMap& map = core_.map();
  const double x = map.X(line.start) + viewport_pos.x() - kMargin + horizontalScrollBar()->value();
  return map.NearestBoundary(x, line.start, line.end);
}

void LongTextView::paintEvent(QPaintEvent*) {
  // Painting allocates, and an exception must not escape into Qt's event loop, so running out of
  // memory becomes a deferred warning.
  try {
    Paint();
  } catch (const std::bad_alloc&) {
    WarnLater(Failure::kMemory);
  }
}

void LongTextView::Paint() {
  const QFontMetrics metrics(font());
  const int line_height = LineHeight();
  const int first = verticalScrollBar()->value();
  const int scroll_x = horizontalScrollBar()->value();
  const int width = viewport()->width();
  const int height = viewport()->height();
  const AdvanceMap& map = core_.map();
  const double blank = map.size() > 0 ? core_.widths().Advance(u' ') : 0.0;

  // The visible rows are laid out before anything is drawn.
  std::vector<RowText> rows;
  for (std::size_t li = static_cast<std::size_t>(first); li < lines_.size(); ++li) {
    const int top = kMargin + static_cast<int>(li - static_cast<std::size_t>(first)) * line_height;
    if (top >= height) break;
    const Line& line = lines_[li];
    const double x0 = map.X(line.start);
    // The origin is where x 0 of the whole text would fall in the viewport, so adding map.X(p)
    // gives the pixel of position p. The limits passed to LayOutRow are the viewport's edges
    // turned back into text coordinates, with a little slack.
    const Row row{line.start, line.end, kMargin - x0 - scroll_x, top};
    rows.push_back(LayOutRow(metrics, row, x0 + scroll_x - kMargin - 1, x0 + scroll_x + width));
    if (core_.SelectionStart() <= line.end && core_.SelectionEnd() > line.end) {
      // The selection runs over the break.
      rows.push_back({{}, QRectF(row.origin + map.X(line.end), top, blank, metrics.height())});
    }
  }

  QPainter painter(viewport());
  // Draws with the font the widths were measured in, so glyphs agree with caret and selection
  // positions.
  painter.setFont(core_.widths().font());
  for (const RowText& row : rows) DrawRow(painter, row);
  PaintCaret(painter);
}

void LongTextView::Perform(EditAction action, const QString& typed) {
  using A = EditAction;
  const qsizetype page = VisibleLines();
  const bool extend = ExtendsSelection(action);
  switch (action) {
    case A::kUp:
    case A::kSelectUp:
      MoveLines(-1, extend);
      break;
    case A::kDown:
    case A::kSelectDown:
      MoveLines(1, extend);
      break;
    case A::kPageUp:
    case A::kSelectPageUp:
      MoveLines(-page, extend);
      break;
    case A::kPageDown:
    case A::kSelectPageDown:
      MoveLines(page, extend);
      break;
    default:
      EditBox::Perform(action, typed);
      break;
  }
}

void LongTextView::mousePressEvent(QMouseEvent* event) {
  if (MiddleClickPaste(event)) return;
  if (event->button() != Qt::LeftButton) return;
  selecting_ = true;
  MoveTo(PositionAt(event->position().toPoint()), event->modifiers().testFlag(Qt::ShiftModifier));
}

void LongTextView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const qsizetype pos = PositionAt(event->position().toPoint());
  const QString& text = core_.text();
  selecting_ = false;
  // PositionAt returns a boundary between characters, so the word may lie on either side: the
  // right is tried first, then the left, then a single character that is not a line break.
  if (pos < core_.size() && EditCore::IsWordChar(text[pos])) {
    core_.Select(core_.WordStart(pos), core_.WordEnd(pos));
  } else if (pos > 0 && EditCore::IsWordChar(text[pos - 1])) {
    core_.Select(core_.WordStart(pos), pos);
  } else if (pos < core_.size() && !IsBreak(text[pos])) {
    core_.Select(pos, pos + 1);
  }
  Finish(false, false);
}

void LongTextView::resizeEvent(QResizeEvent* event) {
  EditBox::resizeEvent(event);
  UpdateScrollBars();
}

// Repaints everything instead of shifting pixels, since the vertical distance is in lines.
void LongTextView::scrollContentsBy(int, int) { viewport()->update(); }

void LongTextView::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) {
    // The core takes the new font first, because MeasureWidest reads its map and the scroll range
    // depends on the width found.
    core_.SetFont(font());
    MeasureWidest();
    UpdateScrollBars();
    viewport()->update();
  }
  EditBox::changeEvent(event);
}

}  // namespace numberbox
