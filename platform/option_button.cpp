#include "platform/option_button.h"

namespace platform {

OptionButton::OptionButton(QWidget* parent) : QRadioButton(parent) {
  setAttribute(Qt::WA_NoMousePropagation);
  connect(this, &QAbstractButton::clicked, this, &OptionButton::Click);
}

void OptionButton::SetValue(bool selected) {
  if (selected == isChecked()) return;
  setChecked(selected);
  if (selected) emit Click();
}

void OptionButton::GrowToFitCaption() {
  const int needed = sizeHint().width();
  if (width() < needed) resize(needed, height());
}

}  // namespace platform
