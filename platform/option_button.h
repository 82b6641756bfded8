// An option button; the option buttons of one window (children of the same form) form one
// group in which selecting one clears the others.
// Click() comes when the user clicks it, and also when the program selects it while it was
// not selected (SetValue(true)).
// From the keyboard, Space selects it as a click does, and so do Return and Enter.
#pragma once

#include <QRadioButton>

namespace platform {

class OptionButton : public QRadioButton {
  Q_OBJECT

 public:
  explicit OptionButton(QWidget* parent = nullptr);

  bool Value() const { return isChecked(); }
  void SetValue(bool selected);

  // Widens the button, keeping its left edge, when its caption would be cut: the stand-in fonts
  // are a little wider than the ones the windows' sizes were drawn for.
  void GrowToFitCaption();

 signals:
  void Click();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace platform
