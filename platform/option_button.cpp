/*
 * Routes a user's click and a selection by the program into one Click() signal: clicked() is
 * forwarded to it, and SetValue emits it itself.
 */
#include "platform/option_button.h"

#include <QKeyEvent>

#include "platform/accessibility.h"

namespace platform {

OptionButton::OptionButton(QWidget* parent) : QRadioButton(parent) {
  InstallAccessibility();
  setAttribute(Qt::WA_NoMousePropagation);
  connect(this, &QAbstractButton::clicked, this, &OptionButton::Click);
}

void OptionButton::SetValue(bool selected) {
  if (selected == isChecked()) return;
  setChecked(selected);
  // setChecked emits toggled() but not clicked(), so without this line a selection by the program
  // would raise no Click().
  if (selected) emit Click();
}

void OptionButton::keyPressEvent(QKeyEvent* event) {
  const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
  if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    event->accept();
    if (!event->isAutoRepeat()) click();
    return;
  }
  QRadioButton::keyPressEvent(event);
}

void OptionButton::GrowToFitCaption() {
  const int needed = sizeHint().width();
  if (width() < needed) resize(needed, height());
}

}  // namespace platform
