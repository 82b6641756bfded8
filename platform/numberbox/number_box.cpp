/*
 * Implements a single-line edit box, styled like QLineEdit, on top of the shared edit core. The
 * core's advance map gives text coordinates; LineRect and scroll_ turn them into widget pixels for
 * the caret, hit testing and painting. RevealCursor keeps scroll_ in step with the caret and must
 * run again when the box's width, frame, style or font changes. Mouse presses, double clicks and a
 * short timer together provide word selection and triple-click selection of the whole text.
 */
#include "platform/numberbox/number_box.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <algorithm>
#include <cmath>

namespace numberbox {

namespace {

// The space QLineEdit keeps between its frame's contents and the text.
constexpr int kHorizontalMargin = 2;
constexpr int kVerticalMargin = 1;

}  // namespace

NumberBox::NumberBox(QWidget* parent) : EditBox(parent, false) {
  setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed, QSizePolicy::LineEdit));
  setBackgroundRole(QPalette::Base);
  setAttribute(Qt::WA_MacShowFocusRect);
}

NumberBox::NumberBox(const QString& text, QWidget* parent) : NumberBox(parent) { setText(text); }

NumberBox::~NumberBox() = default;

void NumberBox::setText(const QString& text) {
  const bool changed = core_.SetText(text.size() > max_length_ ? text.left(max_length_) : text);
  Finish(changed, false);
}

void NumberBox::clear() { setText(QString()); }

void NumberBox::setMaxLength(int length) {
  // A negative limit counts as 0. Text that is already too long is cut at once, through setText.
  max_length_ = std::max(0, length);
  if (core_.size() > max_length_) setText(core_.text().left(max_length_));
}

void NumberBox::setFrame(bool frame) {
  frame_ = frame;
  // The frame takes part in LineRect's width, so the scroll offset is worked out again before
  // repainting.
  RevealCursor();
  update();
  updateGeometry();
}

void NumberBox::setCursorPosition(int pos) { MoveTo(pos, false); }

void NumberBox::setSelection(int start, int length) {
  // A start outside the text is ignored and leaves the selection alone, where LongTextView clamps
  // it.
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

// Moving the caret to where it already is, without keeping the anchor, drops the selection.
void NumberBox::deselect() { MoveTo(core_.cursor(), false); }

void NumberBox::insert(const QString& text) { InsertText(text); }

// Removes one trailing line break, as copied lines often carry one: "123\r\n" becomes "123", while
// "1\n\n" keeps its first LF.
void NumberBox::AdjustPasted(QString& text) const {
  if (text.endsWith(u'\n')) text.chop(text.endsWith(QLatin1StringView("\r\n")) ? 2 : 1);
}

// The extra pixel in width_used leaves room for a caret behind the last character. With width 100,
// a text of 300 pixels and the caret at its end, scroll_ becomes 201, which puts the caret on the
// last visible pixel, 99. Moving it to 150 sets scroll_ to 150. If the text then shrinks to 180
// with the caret still there, the last branch pulls scroll_ back to 82, so no gap stays on the
// right.
void NumberBox::RevealCursor() {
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

// Shared by LineRect, Paint and the size hints, so that the style computes geometry and draws the
// panel from the same options.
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
  // Centres the line vertically, giving an odd spare pixel to the top: a 15-pixel line in 20
  // pixels starts at 3.
  return QRect(r.x() + kHorizontalMargin, r.y() + (r.height() - height + 1) / 2,
               r.width() - 2 * kHorizontalMargin, height);
}

QRect NumberBox::CaretRectAt(qsizetype pos) const {
  const QRect line = LineRect();
  // Rounds before subtracting scroll_, just as RevealCursor does; otherwise the caret could end up
  // a pixel outside the range chosen there.
  const double x = std::round(core_.map().X(pos)) - scroll_;
  const int width = style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this);
  return QRect(line.left() + static_cast<int>(x), line.top(), std::max(1, width), line.height());
}

// The reverse of CaretRectAt's mapping: from a widget x to an x measured from the start of the
// text.
double NumberBox::TextX(int widget_x) const { return widget_x - LineRect().left() + scroll_; }

qsizetype NumberBox::PositionAt(QPoint pos) const {
  return core_.map().NearestBoundary(TextX(pos.x()), 0, core_.size());
}

void NumberBox::paintEvent(QPaintEvent*) {
  try {
    Paint();
  } catch (const std::bad_alloc&) {
    WarnLater(Failure::kMemory);
  }
}

void NumberBox::Paint() {
  QStyleOptionFrame panel;
  InitStyleOption(&panel);
  const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this);
  const QRect line = LineRect();
  // The visible span in text coordinates, one pixel wider on both sides. It covers the contents
  // rectangle, not just LineRect, because text scrolled sideways also shows in the horizontal
  // margins.
  const double left = scroll_ - (line.left() - contents.left()) - 1;
  const double right = scroll_ + (contents.right() - line.left()) + 1;
  // Laid out before the painter exists, so a std::bad_alloc here leaves nothing half drawn.
  const RowText row = LayOutRow(QFontMetrics(font()),
                                {0, core_.size(), line.left() - scroll_, line.top()}, left, right);

  QPainter painter(this);
  style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
  // Keeps glyphs that reach past the visible span from being drawn over the frame.
  painter.setClipRect(contents, Qt::IntersectClip);
  painter.setFont(core_.widths().font());
  DrawRow(painter, row);
  PaintCaret(painter);
}

void NumberBox::mousePressEvent(QMouseEvent* event) {
  if (MiddleClickPaste(event)) return;
  if (event->button() != Qt::LeftButton) {
    // Lets the press travel on to the parent widget, as this box has no use for it.
    event->ignore();
    return;
  }
  const QPoint pos = event->position().toPoint();
  // A press soon after a double click and close to it is the third click. Stopping the timer makes
  // a fourth press an ordinary one.
  if (triple_click_.isActive() &&
      (pos - triple_click_pos_).manhattanLength() < QApplication::startDragDistance()) {
    triple_click_.stop();
    selectAll();
    return;
  }
  selecting_ = true;
  MoveTo(PositionAt(pos), event->modifiers().testFlag(Qt::ShiftModifier));
}

void NumberBox::mouseDoubleClickEvent(QMouseEvent* event) {
  // Empty text has no character to pick, and text()[k] below needs a valid index.
  if (event->button() != Qt::LeftButton || core_.size() == 0) return;
  const QPoint pos = event->position().toPoint();
  // Asks for the character under the pointer, not the nearest boundary, so clicking the right half
  // of a character still selects that one.
  const qsizetype k = core_.map().CharAt(TextX(pos.x()), 0, core_.size());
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
  // Arriving by keyboard selects everything, ready for overtyping, unless a selection already
  // exists. A mouse click is left out because it places the caret itself.
  if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
       reason == Qt::ShortcutFocusReason) &&
      !core_.HasSelection()) {
    selectAll();
  }
  EditBox::focusInEvent(event);
}

void NumberBox::focusOutEvent(QFocusEvent* event) {
  const Qt::FocusReason reason = event->reason();
  // Switching windows or opening a popup keeps the selection, so a context menu can still act on
  // it.
  if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) deselect();
  EditBox::focusOutEvent(event);
}

void NumberBox::timerEvent(QTimerEvent* event) {
  if (event->timerId() == triple_click_.timerId()) {
    // QBasicTimer repeats until stopped, so this makes it fire once; other timers belong to the
    // base class.
    triple_click_.stop();
  } else {
    EditBox::timerEvent(event);
  }
}

void NumberBox::resizeEvent(QResizeEvent* event) {
  RevealCursor();
  EditBox::resizeEvent(event);
}

void NumberBox::changeEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::FontChange:
      // The core must have the new font before RevealCursor reads widths from its map; the rest is
      // shared with a style change.
      core_.SetFont(font());
      [[fallthrough]];
    case QEvent::StyleChange:
      RevealCursor();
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
  EditBox::changeEvent(event);
}

QVariant NumberBox::inputMethodQuery(Qt::InputMethodQuery query) const {
  if (query == Qt::ImAnchorRectangle) return CaretRectAt(core_.anchor());
  return EditBox::inputMethodQuery(query);
}

QSize NumberBox::sizeHint() const {
  // Makes sure the style has been applied, as it may change the font measured next.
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
  // The font's leading replaces the vertical margins when it is larger, and the width has room for
  // the font's widest character.
  const int height = metrics.height() + std::max(2 * kVerticalMargin, metrics.leading());
  const int width = metrics.maxWidth() + 2 * kHorizontalMargin;
  QStyleOptionFrame option;
  InitStyleOption(&option);
  return style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(width, height), this);
}

}  // namespace numberbox
