// The alternative-mode window: a second calculator below the main window that recalculates
// on every change of its two input boxes, with the operation chosen by its three options
// (add, subtract, multiply). Changing the option does not recalculate; the next change of a
// box does. Like the main window it shows the time taken and the three lengths.
//
// The window reads and writes StartTick and EndTick but never LastOperator: layout builds
// take the operator from its selected option while it is shown.
#pragma once

#include <QString>
#include <vector>

#include "platform/form.h"
#include "platform/label_button.h"
#include "platform/option_button.h"
#include "platform/text_box.h"
#include "ui/common/calculation.h"
#include "ui/state/windows.h"

namespace ui {

class Form2 : public platform::Form, public ui::AltWindow {
  Q_OBJECT

 public:
  explicit Form2(QWidget* parent = nullptr);

  // ui::AltWindow
  bool Shown() const override { return IsShown(); }
  void ShowWindow() override;
  void HideWindow() override { hide(); }
  QString BoxText(int box) const override;
  int SelectedOption() const override;

  // Run after every change of the box's text, by the user or by the program.
  void Text1_Change();
  void Text2_Change();
  // Select the whole text of the box.
  void Text1_GotFocus() { Text1->SelectAll(); }
  void Text2_GotFocus() { Text2->SelectAll(); }

 private:
  CalculatorControls Controls() const {
    return {Text1, Text2, Text3, Label1, Label4, Label5, Label6};
  }
  // An emptied box gets "0", selected so that the next key replaces it. Writing it is a change
  // of its own, so the change handling runs once, nested, for the "0" before this returns.
  static bool ResetIfEmpty(platform::TextBox* box);
  // Computes Text1 op Text2 into Text3, then takes EndTick and fills the readouts. A long
  // calculation runs on while the boxes take keys; the next change replaces it, so the result
  // shown is always that of the texts in the boxes.
  void Recalculate();

  platform::TextBox* Text1;
  platform::TextBox* Text2;
  platform::TextBox* Text3;
  // Option1..Option3, in the order of kOperations.
  std::vector<platform::OptionButton*> options_;
  platform::Label* Label1;  // time
  platform::Label* Label4;  // length of Text1
  platform::Label* Label5;  // length of Text2
  platform::Label* Label6;  // length of Text3
  Calculator calculator_;
};

}  // namespace ui
