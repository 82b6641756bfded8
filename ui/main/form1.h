// The main window: two number boxes, the result box, the four operation buttons with their
// function keys F1..F4, the time and length readouts, and the switches "Exit", "Help", "Clip"
// and "Alt" along the bottom edge.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>

#include "app/state/windows.h"
#include "arith/module1.h"
#include "platform/form.h"
#include "platform/label_button.h"
#include "platform/text_box.h"

namespace ui {

class Form1 : public platform::Form, public app::MainWindow {
  Q_OBJECT

 public:
  explicit Form1(QWidget* parent = nullptr);

  // app::MainWindow
  QString BoxText(int box) const override;
  void SetInputsEnabled(bool enabled) override;

  // What "Exit" does; QCoreApplication::exit(0) unless a test replaces it.
  void SetExitAction(std::function<void()> action) { exit_action_ = std::move(action); }

  // The operation commands.
  void Label11_Click();
  void Label12_Click();
  void Label13_Click();
  void Label14_Click();

  // Function keys F1..F4 released in one of the three boxes.
  void Text1_KeyUp(int key_code, int shift);
  void Text2_KeyUp(int key_code, int shift);
  void Text3_KeyUp(int key_code, int shift);

  // Pointer feedback of the operation buttons.
  void Label11_MouseMove();
  void Label12_MouseMove();
  void Label13_MouseMove();
  void Label14_MouseMove();
  void Form_MouseMove();
  void Label1_MouseMove();
  void Text3_MouseMove();
  void Label11_MouseDown();
  void Label12_MouseDown();
  void Label13_MouseDown();
  void Label14_MouseDown();
  void Label11_MouseUp();
  void Label12_MouseUp();
  void Label13_MouseUp();
  void Label14_MouseUp();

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
  using Operation = std::function<Module1::Result(Module1::NumberView, Module1::NumberView)>;

  // The steps every command shares: ticks, read, calculate, write, readouts, operator.
  void Calculate(const Operation& operation, char16_t sign);
  void RunFunctionKey(int key_code);
  void SetOperationColours(int red_button);  // 0..3, or -1 for none

  platform::TextBox* Text1;
  platform::TextBox* Text2;
  platform::TextBox* Text3;
  platform::Label* Label11;
  platform::Label* Label12;
  platform::Label* Label13;
  platform::Label* Label14;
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
  // The box that had the focus when the inputs were last disabled.
  platform::TextBox* focused_box_ = nullptr;
};

}  // namespace ui
