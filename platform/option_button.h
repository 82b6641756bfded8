// An option button; the option buttons of one window (children of the same form) form one
// group in which selecting one clears the others.
// Click() comes when the user clicks it, and also when the program selects it while it was
// not selected (SetValue(true)).
#pragma once

#include <QRadioButton>

namespace platform {

class OptionButton : public QRadioButton {
  Q_OBJECT

 public:
  explicit OptionButton(QWidget* parent = nullptr);

  bool Value() const { return isChecked(); }
  void SetValue(bool selected);

 signals:
  void Click();
};

}  // namespace platform
