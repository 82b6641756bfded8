// The main window: two number boxes, the result box, the four operation buttons with their
// function keys F1..F4, the time and length readouts, and the switches "Exit", "Help", "Clip"
// and "Alt" along the bottom edge.
#pragma once

#include <QString>
#include <array>
#include <cstddef>
#include <functional>

#include "platform/form.h"
#include "platform/label_button.h"
#include "platform/text_box.h"
#include "ui/common/calculation.h"
#include "ui/common/operations.h"
#include "ui/state/windows.h"

namespace ui {

class Form1 : public platform::Form, public ui::MainWindow {
  Q_OBJECT

 public:
  explicit Form1(QWidget* parent = nullptr);

  // ui::MainWindow
  QString BoxText(int box) const override;
  void SetInputsEnabled(bool enabled) override;

  // What "Exit" does; QCoreApplication::exit(0) unless a test replaces it.
  void SetExitAction(std::function<void()> action) { exit_action_ = std::move(action); }

  // The operation commands: Add, Subtract, Multiply and Divide, as the buttons Label11..Label14
  // and the function keys F1..F4 run them (a row of kOperations each). A long one runs on
  // while the window stays usable: a new command replaces it, Escape in a box cancels it.
  void RunOperation(const Operation& operation);
  void Label11_Click() { RunOperation(kOperations[0]); }
  void Label12_Click() { RunOperation(kOperations[1]); }
  void Label13_Click() { RunOperation(kOperations[2]); }
  void Label14_Click() { RunOperation(kOperations[3]); }

  // A function key released in one of the three boxes.
  void Text1_KeyUp(int key_code, int shift);
  void Text2_KeyUp(int key_code, int shift);
  void Text3_KeyUp(int key_code, int shift);

  // Pointer feedback of the operation buttons: the button under the pointer is red, dark red
  // while pressed; moving over the window, the time readout or the result box makes all black.
  void OperationButton_MouseMove(std::size_t index);
  void OperationButton_MouseDown(std::size_t index);
  void OperationButton_MouseUp(std::size_t index);
  void Form_MouseMove();
  void Label1_MouseMove();
  void Text3_MouseMove();

  // "Exit".
  void Label10_MouseDown();
  void Label10_MouseUp();
  void Label10_Click();

  // Select-all on focus.
  void Text1_GotFocus();
  void Text2_GotFocus();

  // The switches of the other windows.
  void Label8_Click();   // "Alt"
  void Label9_Click();   // "Clip"
  void Label15_Click();  // "Help"

 private:
  CalculatorControls Controls() const {
    return {Text1, Text2, Text3, Label1, Label4, Label5, Label6};
  }
  void RunFunctionKey(int key_code);
  // The button at `red_button` red, the others black; kNone for all black.
  static constexpr std::size_t kNone = kOperations.size();
  void SetOperationColours(std::size_t red_button);

  platform::TextBox* Text1;
  platform::TextBox* Text2;
  platform::TextBox* Text3;
  // Label11..Label14, in the order of kOperations.
  std::array<platform::Label*, kOperations.size()> operation_buttons_{};
  platform::Label* Label1;
  platform::Label* Label2;
  platform::Label* Label4;
  platform::Label* Label3;
  platform::Label* Label5;
  platform::Label* Label7;
  platform::Label* Label6;
  platform::Label* Label10;
  platform::Label* Label15;
  platform::Label* Label9;
  platform::Label* Label8;

  std::function<void()> exit_action_;
  Calculator calculator_;
  // The box that had the focus when the inputs were last disabled.
  platform::TextBox* focused_box_ = nullptr;
};

}  // namespace ui
