#include "number_box.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOptionFrame>
#include <algorithm>
#include <climits>
#include <cmath>

#include "edit_actions.h"

namespace longhand {

namespace {

// The space QLineEdit keeps between its frame's contents and the text.
constexpr int kHorizontalMargin = 2;
constexpr int kVerticalMargin = 1;
// Characters around the caret an input method sees as surrounding text.
constexpr qsizetype kSurroundingReach = 256;

QClipboard* Clipboard() { return QGuiApplication::clipboard(); }

}  // namespace

NumberBox::NumberBox(QWidget* parent) : QWidget(parent), core_(font()) {
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed, QSizePolicy::LineEdit));
  setBackgroundRole(QPalette::Base);
  setCursor(Qt::IBeamCursor);
  setAttribute(Qt::WA_MacShowFocusRect);
}

NumberBox::NumberBox(const QString& text, QWidget* parent) : NumberBox(parent) { setText(text); }

NumberBox::~NumberBox() = default;

void NumberBox::setText(const QString& text) {
  const bool changed = core_.SetText(text.size() > max_length_ ? text.left(max_length_) : text);
  Finish(changed, false);
}

void NumberBox::clear() { setText(QString()); }

void NumberBox::setReadOnly(bool read_only) {
  if (read_only_ == read_only) return;
  read_only_ = read_only;
  setAttribute(Qt::WA_InputMethodEnabled, !read_only);
  setCursor(read_only ? Qt::ArrowCursor : Qt::IBeamCursor);
  RestartBlink();
  update();
}

void NumberBox::setMaxLength(int length) {
  max_length_ = std::max(0, length);
  if (core_.size() > max_length_) setText(core_.text().left(max_length_));
}

void NumberBox::setFrame(bool frame) {
  frame_ = frame;
  UpdateScroll();
  update();
  updateGeometry();
}

void NumberBox::setCursorPosition(int pos) { MoveTo(pos, false); }

void NumberBox::setSelection(int start, int length) {
  if (start < 0 || start > core_.size()) return;
  core_.Select(start, static_cast<qsizetype>(start) + length);
  Finish(false, false);
}

int NumberBox::selectionStart() const {
  return core_.HasSelection() ? static_cast<int>(core_.SelectionStart()) : -1;
}

int NumberBox::selectionEnd() const {
  return core_.HasSelection() ? static_cast<int>(core_.SelectionEnd()) : -1;
}

int NumberBox::selectionLength() const {
  return static_cast<int>(core_.SelectionEnd() - core_.SelectionStart());
}

void NumberBox::selectAll() {
  core_.Select(0, core_.size());
  Finish(false, false);
}

void NumberBox::deselect() { MoveTo(core_.cursor(), false); }

void NumberBox::insert(const QString& text) {
  if (text.isEmpty() && !core_.HasSelection()) return;
  Edit(core_.SelectionStart(), core_.SelectionEnd() - core_.SelectionStart(), text,
       EditCore::EditKind::kOther, true);
}

void NumberBox::undo() {
  if (read_only_ || !core_.Undo()) return;
  Finish(true, true);
}

void NumberBox::redo() {
  if (read_only_ || !core_.Redo()) return;
  Finish(true, true);
}

void NumberBox::copy() const {
  if (core_.HasSelection()) Clipboard()->setText(core_.SelectedText());
}

void NumberBox::cut() {
  if (read_only_ || !core_.HasSelection()) return;
  copy();
  DeleteSelectionOr(0, 0);
}

void NumberBox::paste() {
  if (read_only_) return;
  insert(Clipboard()->text());
}

void NumberBox::Edit(qsizetype pos, qsizetype length, const QString& inserted,
                     EditCore::EditKind kind, bool edited) {
  pos = std::clamp<qsizetype>(pos, 0, core_.size());
  length = std::clamp<qsizetype>(length, 0, core_.size() - pos);
  const qsizetype room = max_length_ - (core_.size() - length);
  if (room < inserted.size()) {  // as QLineEdit: what does not fit is dropped
    if (room <= 0 && length == 0) return;
    core_.Replace(pos, length, inserted.left(std::max<qsizetype>(0, room)), kind);
  } else {
    core_.Replace(pos, length, inserted, kind);
  }
  Finish(true, edited);
}

void NumberBox::DeleteSelectionOr(qsizetype from, qsizetype to) {
  if (core_.HasSelection()) {
    Edit(core_.SelectionStart(), core_.SelectionEnd() - core_.SelectionStart(), QString(),
         EditCore::EditKind::kOther, true);
  } else if (to > from) {
    Edit(from, to - from, QString(), EditCore::EditKind::kDeleting, true);
  }
}

void NumberBox::MoveTo(qsizetype pos, bool keep_anchor) {
  core_.MoveCursor(pos, keep_anchor);
  Finish(false, false);
}

void NumberBox::Finish(bool text_changed, bool edited) {
  UpdateScroll();
  update();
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
  const qsizetype old_cursor = reported_cursor_;
  reported_cursor_ = cursor;
  reported_sel_start_ = sel_start;
  reported_sel_end_ = sel_end;

  // Handlers may write the box again from inside these signals; the nested change reports
  // itself, and this one then stops reporting what has gone stale.
  const quint64 serial = ++finish_serial_;
  if (text_changed) {
    const QString snapshot = core_.text();
    if (edited) emit textEdited(snapshot);
    if (serial != finish_serial_) return;
    emit textChanged(snapshot);
    if (serial != finish_serial_) return;
  }
  if (selection_changed) {
    emit selectionChanged();
    if (serial != finish_serial_) return;
  }
  if (cursor != old_cursor) {
    emit cursorPositionChanged(static_cast<int>(old_cursor), static_cast<int>(cursor));
  }
}

void NumberBox::UpdateScroll() {
  const int width = LineRect().width();
  const double width_used = std::round(core_.map().TotalWidth()) + 1;
  const double cix = std::round(core_.map().X(core_.cursor()));
  if (width_used <= width) {
    scroll_ = 0;
  } else if (cix - scroll_ >= width) {
    scroll_ = cix - width + 1;
  } else if (cix - scroll_ < 0 && scroll_ < width_used) {
    scroll_ = cix;
  } else if (width_used - scroll_ < width) {
    scroll_ = width_used - width + 1;
  }
  scroll_ = std::max(0.0, scroll_);
}

void NumberBox::RestartBlink() {
  caret_on_ = true;
  const int interval = QGuiApplication::styleHints()->cursorFlashTime() / 2;
  if (hasFocus() && !read_only_ && interval > 0) {
    blink_.start(interval, this);
  } else {
    blink_.stop();
  }
}

void NumberBox::InitStyleOption(QStyleOptionFrame* option) const {
  option->initFrom(this);
  option->rect = contentsRect();
  option->lineWidth = frame_ ? style()->pixelMetric(QStyle::PM_DefaultFrameWidth, option, this) : 0;
  option->midLineWidth = 0;
  option->state |= QStyle::State_Sunken;
  if (read_only_) option->state |= QStyle::State_ReadOnly;
  option->features = QStyleOptionFrame::None;
}

QRect NumberBox::LineRect() const {
  QStyleOptionFrame panel;
  InitStyleOption(&panel);
  const QRect r = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this);
  const int height = QFontMetrics(font()).height();
  return QRect(r.x() + kHorizontalMargin, r.y() + (r.height() - height + 1) / 2,
               r.width() - 2 * kHorizontalMargin, height);
}

QRect NumberBox::cursorRect() const {
  const QRect line = LineRect();
  const double x = std::round(core_.map().X(core_.cursor())) - scroll_;
  const int width = style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this);
  return QRect(line.left() + static_cast<int>(x), line.top(), std::max(1, width), line.height());
}

qsizetype NumberBox::IndexAt(int widget_x) const {
  const double x = widget_x - LineRect().left() + scroll_;
  return core_.map().NearestBoundary(x, 0, core_.size());
}

void NumberBox::DrawRange(QPainter& painter, const QRect& line, qsizetype from, qsizetype to,
                          int baseline) const {
  const AdvanceMap& map = core_.map();
  while (from < to) {
    const qsizetype end = std::min(map.RunEnd(map.RunOf(from)), to);
    const double x = line.left() + map.X(from) - scroll_;
    painter.drawText(QPointF(x, baseline), ShownText(core_.text().mid(from, end - from)));
    from = end;
  }
}

void NumberBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QStyleOptionFrame panel;
  InitStyleOption(&panel);
  style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);

  const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this);
  painter.setClipRect(contents, Qt::IntersectClip);
  const QRect line = LineRect();
  const QFontMetrics metrics(font());
  const int baseline = line.top() + metrics.ascent();
  painter.setFont(core_.widths().font());

  // Only the characters between the contents' edges are laid out and drawn.
  const AdvanceMap& map = core_.map();
  const qsizetype n = core_.size();
  const double left = scroll_ - (line.left() - contents.left()) - 1;
  const double right = scroll_ + (contents.right() - line.left()) + 1;
  const qsizetype lo = map.CharAt(left, 0, n);
  const qsizetype hi = std::min(n, map.CharAt(right, 0, n) + 1);

  const QPalette& pal = palette();
  const qsizetype sel_lo = std::clamp(core_.SelectionStart(), lo, hi);
  const qsizetype sel_hi = std::clamp(core_.SelectionEnd(), lo, hi);
  painter.setPen(pal.color(QPalette::Text));
  DrawRange(painter, line, lo, sel_lo, baseline);
  DrawRange(painter, line, sel_hi, hi, baseline);
  if (sel_lo < sel_hi) {
    const double x0 = line.left() + map.X(sel_lo) - scroll_;
    const double x1 = line.left() + map.X(sel_hi) - scroll_;
    painter.fillRect(QRectF(x0, line.top(), x1 - x0, line.height()),
                     pal.brush(QPalette::Highlight));
    painter.setPen(pal.color(QPalette::HighlightedText));
    DrawRange(painter, line, sel_lo, sel_hi, baseline);
  }
  if (caret_on_ && hasFocus() && !read_only_ && isEnabled()) {
    painter.fillRect(cursorRect(), pal.brush(QPalette::Text));
  }
}

void NumberBox::Perform(EditAction action, const QString& typed) {
  const qsizetype cursor = core_.cursor();
  const qsizetype n = core_.size();
  const QString& text = core_.text();
  // One step over a character, two over a surrogate pair.
  auto before = [&](qsizetype pos) {
    return pos >= 2 && text[pos - 1].isLowSurrogate() && text[pos - 2].isHighSurrogate()
               ? pos - 2
               : std::max<qsizetype>(0, pos - 1);
  };
  auto after = [&](qsizetype pos) {
    return pos + 1 < n && text[pos].isHighSurrogate() && text[pos + 1].isLowSurrogate()
               ? pos + 2
               : std::min(n, pos + 1);
  };
  switch (action) {
    case EditAction::kInsert:
      Edit(core_.SelectionStart(), core_.SelectionEnd() - core_.SelectionStart(), typed,
           EditCore::EditKind::kTyping, true);
      break;
    default:  // the multi-line movements
      break;
    case EditAction::kUndo:
      undo();
      break;
    case EditAction::kRedo:
      redo();
      break;
    case EditAction::kSelectAll:
      selectAll();
      break;
    case EditAction::kCopy:
      copy();
      break;
    case EditAction::kCut:
      cut();
      break;
    case EditAction::kPaste:
      paste();
      break;
    case EditAction::kLeft:
      MoveTo(core_.HasSelection() ? core_.SelectionStart() : before(cursor), false);
      break;
    case EditAction::kRight:
      MoveTo(core_.HasSelection() ? core_.SelectionEnd() : after(cursor), false);
      break;
    case EditAction::kSelectLeft:
      MoveTo(before(cursor), true);
      break;
    case EditAction::kSelectRight:
      MoveTo(after(cursor), true);
      break;
    case EditAction::kWordLeft:
      MoveTo(core_.PreviousWordStart(cursor), false);
      break;
    case EditAction::kWordRight:
      MoveTo(core_.NextWordEnd(cursor), false);
      break;
    case EditAction::kSelectWordLeft:
      MoveTo(core_.PreviousWordStart(cursor), true);
      break;
    case EditAction::kSelectWordRight:
      MoveTo(core_.NextWordEnd(cursor), true);
      break;
    case EditAction::kHome:
      MoveTo(0, false);
      break;
    case EditAction::kEnd:
      MoveTo(n, false);
      break;
    case EditAction::kSelectHome:
      MoveTo(0, true);
      break;
    case EditAction::kSelectEnd:
      MoveTo(n, true);
      break;
    case EditAction::kBackspace:
      DeleteSelectionOr(before(cursor), cursor);
      break;
    case EditAction::kDelete:
      DeleteSelectionOr(cursor, after(cursor));
      break;
    case EditAction::kDeleteWordBack:
      DeleteSelectionOr(core_.PreviousWordStart(cursor), cursor);
      break;
    case EditAction::kDeleteWordForward:
      DeleteSelectionOr(cursor, core_.NextWordEnd(cursor));
      break;
  }
}

bool NumberBox::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride) {
    // Keys the box acts on are not taken by the window's shortcuts.
    auto* key = static_cast<QKeyEvent*>(event);
    if (KeyAction(key, !read_only_, false) != EditAction::kNone) key->accept();
  }
  return QWidget::event(event);
}

void NumberBox::keyPressEvent(QKeyEvent* event) {
  const EditAction action = KeyAction(event, !read_only_, false);
  if (action == EditAction::kNone) {
    event->ignore();  // function keys and the like go on to the window
    return;
  }
  Perform(action, event->text());
  event->accept();
}

void NumberBox::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  const QPoint pos = event->position().toPoint();
  if (triple_click_.isActive() &&
      (pos - triple_click_pos_).manhattanLength() < QApplication::startDragDistance()) {
    triple_click_.stop();
    selectAll();
    return;
  }
  selecting_ = true;
  MoveTo(IndexAt(pos.x()), event->modifiers().testFlag(Qt::ShiftModifier));
}

void NumberBox::mouseMoveEvent(QMouseEvent* event) {
  if (!selecting_ || !(event->buttons() & Qt::LeftButton)) return;
  MoveTo(IndexAt(event->position().toPoint().x()), true);
}

void NumberBox::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  selecting_ = false;
  if (core_.HasSelection() && Clipboard()->supportsSelection()) {
    Clipboard()->setText(core_.SelectedText(), QClipboard::Selection);
  }
}

void NumberBox::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || core_.size() == 0) return;
  const QPoint pos = event->position().toPoint();
  const double x = pos.x() - LineRect().left() + scroll_;
  const qsizetype k = core_.map().CharAt(x, 0, core_.size());
  if (EditCore::IsWordChar(core_.text()[k])) {
    core_.Select(core_.WordStart(k), core_.WordEnd(k));
  } else {
    core_.Select(k, k + 1);
  }
  selecting_ = false;
  Finish(false, false);
  triple_click_pos_ = pos;
  triple_click_.start(QApplication::doubleClickInterval(), this);
}

void NumberBox::focusInEvent(QFocusEvent* event) {
  const Qt::FocusReason reason = event->reason();
  if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
       reason == Qt::ShortcutFocusReason) &&
      !core_.HasSelection()) {
    selectAll();
  }
  RestartBlink();
  update();
  QWidget::focusInEvent(event);
}

void NumberBox::focusOutEvent(QFocusEvent* event) {
  const Qt::FocusReason reason = event->reason();
  if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) deselect();
  blink_.stop();
  caret_on_ = false;
  update();
  QWidget::focusOutEvent(event);
}

void NumberBox::timerEvent(QTimerEvent* event) {
  if (event->timerId() == blink_.timerId()) {
    caret_on_ = !caret_on_;
    update(cursorRect());  // the blink repaints the caret and nothing else
  } else if (event->timerId() == triple_click_.timerId()) {
    triple_click_.stop();
  } else {
    QWidget::timerEvent(event);
  }
}

void NumberBox::resizeEvent(QResizeEvent* event) {
  UpdateScroll();
  QWidget::resizeEvent(event);
}

void NumberBox::changeEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::FontChange:
      core_.SetFont(font());
      UpdateScroll();
      updateGeometry();
      update();
      break;
    case QEvent::StyleChange:
      UpdateScroll();
      updateGeometry();
      update();
      break;
    case QEvent::EnabledChange:
    case QEvent::PaletteChange:
    case QEvent::ActivationChange:
      update();
      break;
    default:
      break;
  }
  QWidget::changeEvent(event);
}

QMenu* NumberBox::createStandardContextMenu() {
  EditMenuState state;
  state.editable = !read_only_;
  state.can_undo = isUndoAvailable();
  state.can_redo = isRedoAvailable();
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

void NumberBox::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = createStandardContextMenu();
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

void NumberBox::inputMethodEvent(QInputMethodEvent* event) {
  if (read_only_) {
    event->ignore();
    return;
  }
  if (event->commitString().isEmpty() && event->replacementLength() == 0) {
    event->accept();
    return;
  }
  if (core_.HasSelection()) core_.ReplaceSelection(QString(), EditCore::EditKind::kOther);
  Edit(core_.cursor() + event->replacementStart(), event->replacementLength(),
       event->commitString(), EditCore::EditKind::kTyping, true);
  event->accept();
}

QVariant NumberBox::inputMethodQuery(Qt::InputMethodQuery query) const {
  // Input methods see a window of text around the caret, not the whole number.
  const qsizetype window_start = std::max<qsizetype>(0, core_.cursor() - kSurroundingReach);
  const qsizetype window_end = std::min(core_.size(), core_.cursor() + kSurroundingReach);
  auto relative = [&](qsizetype pos) {
    return static_cast<int>(std::clamp(pos, window_start, window_end) - window_start);
  };
  switch (query) {
    case Qt::ImEnabled:
      return isEnabled() && !read_only_;
    case Qt::ImCursorRectangle:
      return cursorRect();
    case Qt::ImAnchorRectangle: {
      QRect rect = cursorRect();
      rect.moveLeft(LineRect().left() +
                    static_cast<int>(std::round(core_.map().X(core_.anchor())) - scroll_));
      return rect;
    }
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
      return QWidget::inputMethodQuery(query);
  }
}

QSize NumberBox::sizeHint() const {
  ensurePolished();
  const QFontMetrics metrics(font());
  const int height = std::max(metrics.height(), 14) + 2 * kVerticalMargin;
  const int width = metrics.horizontalAdvance(u'x') * 17 + 2 * kHorizontalMargin;
  QStyleOptionFrame option;
  InitStyleOption(&option);
  return style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(width, height), this);
}

QSize NumberBox::minimumSizeHint() const {
  ensurePolished();
  const QFontMetrics metrics(font());
  const int height = metrics.height() + std::max(2 * kVerticalMargin, metrics.leading());
  const int width = metrics.maxWidth() + 2 * kHorizontalMargin;
  QStyleOptionFrame option;
  InitStyleOption(&option);
  return style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(width, height), this);
}

}  // namespace longhand
