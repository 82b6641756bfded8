#include "platform/label_button.h"

#include <QAccessible>
#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QTimer>

#include "platform/accessibility.h"
#include "platform/border.h"

namespace platform {

namespace {

void NotifyStateChange(QObject* label, bool checked, bool pressed) {
  if (!QAccessible::isActive()) return;
  QAccessible::State changed;
  changed.checked = checked;
  changed.pressed = pressed;
  QAccessibleStateChangeEvent event(label, changed);
  QAccessible::updateAccessibility(&event);
}

}  // namespace

Label::Label(QWidget* parent) : QLabel(parent) {
  InstallAccessibility();
  setMouseTracking(true);
  setAttribute(Qt::WA_NoMousePropagation);
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setFocusPolicy(Qt::NoFocus);
}

void Label::SetAccessibleRole(QAccessible::Role role) {
  role_ = role;
  // Tab focus only: a click on a label leaves the focus in the box that had it.
  const bool control = role == QAccessible::Button || role == QAccessible::CheckBox;
  setFocusPolicy(control ? Qt::TabFocus : Qt::NoFocus);
}

void Label::SetCaption(const QString& caption) {
  setText(caption);
  FitCaption();
}

Rgb Label::ForeColor() const {
  if (color_set_) return color_;
  const QColor c = palette().color(QPalette::Active, QPalette::WindowText);
  return Rgb{c.red(), c.green(), c.blue()};
}

void Label::SetForeColor(Rgb color) {
  color_ = color;
  color_set_ = true;
  QPalette p = palette();
  const QColor c(color.red, color.green, color.blue);
  // The disabled group keeps the style's colour, so a disabled label looks disabled.
  p.setColor(QPalette::Active, QPalette::WindowText, c);
  p.setColor(QPalette::Inactive, QPalette::WindowText, c);
  setPalette(p);
}

void Label::SetBorder(bool single) {
  // Drawn by paintEvent in the style's text colour: the text colour does not tint it.
  border_ = single;
  const int margin = single ? 1 : 0;
  setContentsMargins(margin, margin, margin, margin);
  update();
  FitCaption();
}

void Label::paintEvent(QPaintEvent* event) {
  QLabel::paintEvent(event);
  if (!border_ && !(focus_mark_ && hasFocus())) return;
  QPainter painter(this);
  if (border_) {
    // The window's text colour, which the label's own text colour does not replace.
    const QPalette& surrounding =
        parentWidget() != nullptr ? parentWidget()->palette() : QApplication::palette(this);
    FillSingleBorder(painter, rect(),
                     surrounding.color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                       QPalette::WindowText));
  }
  if (focus_mark_ && hasFocus()) {
    // A dotted rectangle just inside the edge (and a pixel inside a border), dots and gaps one
    // pixel each, in the text's colour. Filled dots, unlike a dashed pen, stay dots at every
    // scale.
    const int inset = border_ ? 2 : 0;
    const QRect mark = rect().adjusted(inset, inset, -inset, -inset);
    const QColor ink = palette().color(QPalette::WindowText);
    for (int x = mark.left(); x <= mark.right(); x += 2) {
      painter.fillRect(x, mark.top(), 1, 1, ink);
      painter.fillRect(x, mark.bottom(), 1, 1, ink);
    }
    for (int y = mark.top(); y <= mark.bottom(); y += 2) {
      painter.fillRect(mark.left(), y, 1, 1, ink);
      painter.fillRect(mark.right(), y, 1, 1, ink);
    }
  }
}

void Label::SetCentred(bool centred) {
  setAlignment(centred ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignTop));
}

void Label::SetAutoSize(bool on) {
  auto_size_ = on;
  FitCaption();
}

void Label::FitCaption() {
  if (!auto_size_) return;
  const QPoint corner = pos();
  resize(sizeHint());
  move(corner);
}

void Label::SetChecked(bool checked) {
  if (checked_ == checked) return;
  checked_ = checked;
  NotifyStateChange(this, true, false);
}

void Label::SetPressed(bool pressed) {
  if (pressed_ == pressed) return;
  pressed_ = pressed;
  NotifyStateChange(this, false, true);
}

void Label::Activate() { QTimer::singleShot(0, this, &Label::PerformClick); }

void Label::PerformClick() {
  if (isEnabled()) emit Click();
}

// Only the left button presses a label; the others are taken and do nothing, so they do not
// reach the window behind either.
void Label::mousePressEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() != Qt::LeftButton) return;
  SetPressed(true);
  emit MouseDown();
}

void Label::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() != Qt::LeftButton) return;
  const bool was_pressed = pressed_;
  SetPressed(false);
  emit MouseUp();
  if (was_pressed && rect().contains(event->position().toPoint())) emit Click();
}

void Label::mouseDoubleClickEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() != Qt::LeftButton) return;
  SetPressed(false);
  emit DblClick();
}

// Space clicks on release, as a push button does (pressed while held); Return and Enter click
// at once. Held keys repeat nothing.
void Label::keyPressEvent(QKeyEvent* event) {
  const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
  if (focusPolicy() == Qt::NoFocus || !plain) {
    QLabel::keyPressEvent(event);
    return;
  }
  switch (event->key()) {
    case Qt::Key_Space:
      if (!event->isAutoRepeat()) {
        space_held_ = true;
        SetPressed(true);
      }
      event->accept();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (!event->isAutoRepeat()) PerformClick();
      event->accept();
      return;
    default:
      QLabel::keyPressEvent(event);
  }
}

void Label::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() != Qt::Key_Space || !space_held_ || event->isAutoRepeat()) {
    QLabel::keyReleaseEvent(event);
    return;
  }
  event->accept();
  space_held_ = false;
  SetPressed(false);
  PerformClick();
}

void Label::focusInEvent(QFocusEvent* event) {
  switch (event->reason()) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
      focus_mark_ = true;
      break;
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
      break;  // the focus comes back: the mark as it was
    default:
      focus_mark_ = false;
      break;
  }
  QLabel::focusInEvent(event);
  update();
}

void Label::focusOutEvent(QFocusEvent* event) {
  // Lent to another window or a menu, the focus comes back with its mark; otherwise it is gone.
  const Qt::FocusReason reason = event->reason();
  if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) focus_mark_ = false;
  if (space_held_) {
    space_held_ = false;
    SetPressed(false);
  }
  QLabel::focusOutEvent(event);
  update();
}

void Label::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  emit MouseMove();
}

void Label::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange) FitCaption();
  if (event->type() == QEvent::EnabledChange && !isEnabled()) {
    space_held_ = false;
    SetPressed(false);
  }
}

}  // namespace platform
