#include "platform/label_button.h"

#include <QAccessible>
#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>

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
  if (!border_) return;
  QPainter painter(this);
  FillSingleBorder(painter, rect(),
                   QApplication::palette(this).color(
                       isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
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

void Label::Activate() {
  if (isEnabled()) emit Click();
}

void Label::mousePressEvent(QMouseEvent* event) {
  event->accept();
  SetPressed(true);
  emit MouseDown();
}

void Label::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  const bool was_pressed = pressed_;
  SetPressed(false);
  emit MouseUp();
  if (was_pressed && rect().contains(event->position().toPoint())) emit Click();
}

void Label::mouseDoubleClickEvent(QMouseEvent* event) {
  event->accept();
  SetPressed(false);
  emit DblClick();
}

void Label::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  emit MouseMove();
}

void Label::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange) FitCaption();
  if (event->type() == QEvent::EnabledChange && !isEnabled()) SetPressed(false);
}

}  // namespace platform
