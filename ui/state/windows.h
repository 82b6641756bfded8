// The windows of the program and what each needs of the others, without include cycles.
//
// Each window (Form2 in ui/alt, Form3 in ui/clip, Form4 in ui/help) derives from
// platform::Form and from its interface below, reaches the other windows only through
// Windows::Main(), Windows::Form2() ... and these interfaces, and includes no other window's
// header. app/main.cpp registers a factory for each. The registry creates a window, hidden,
// the first time anything asks for it, owns it, and never closes it before the program ends.
// In tests, register factories yourself and call Windows::Reset() between cases: it destroys
// the created windows and forgets the factories and the main window.
//
// The rule for the main window's three boxes and four operation buttons is MainInputsEnabled:
// call ApplyMainInputsEnabled() after showing or hiding the alternative or the layout window.
#pragma once

#include <QString>
#include <functional>
#include <memory>

namespace ui {

// What every secondary window offers: whether it is shown, and showing (modeless) and hiding.
class Window {
 public:
  virtual ~Window() = default;
  virtual bool Shown() const = 0;
  virtual void ShowWindow() = 0;
  virtual void HideWindow() = 0;
};

// The main window (Form1), as the other windows see it.
class MainWindow {
 public:
  virtual ~MainWindow() = default;
  // The text of Text1, Text2 or Text3 (box 1, 2 or 3).
  virtual QString BoxText(int box) const = 0;
  // Enables or disables Text1..Text3 and the four operation buttons.
  virtual void SetInputsEnabled(bool enabled) = 0;
};

// The alternative-mode window (Form2).
class AltWindow : public Window {
 public:
  // The text of its Text1, Text2 or Text3 (box 1, 2 or 3).
  virtual QString BoxText(int box) const = 0;
  // 1, 2 or 3: which of Option1..Option3 is selected.
  virtual int SelectedOption() const = 0;
};

// The layout window (Form3).
class ClipWindow : public Window {
 public:
  // What the "Clip" switch does before it shows its colour: read the current calculation,
  // write its stacked layout, select "Above" and show the window.
  virtual void Open() = 0;
};

// The help window (Form4).
class HelpWindow : public Window {};

class Windows {
 public:
  template <typename T>
  using Factory = std::function<std::unique_ptr<T>()>;

  static void SetMain(MainWindow* main);
  static MainWindow* Main();

  static void RegisterForm2(Factory<AltWindow> factory);
  static void RegisterForm3(Factory<ClipWindow> factory);
  static void RegisterForm4(Factory<HelpWindow> factory);

  // The window, created hidden on the first call; nullptr while no factory is registered.
  static AltWindow* Form2();
  static ClipWindow* Form3();
  static HelpWindow* Form4();

  // Destroys the created windows and forgets the factories and the main window.
  static void Reset();
};

// The main window's boxes and operation buttons are enabled exactly when neither the
// alternative-mode window nor the layout window is shown. Asking creates them (hidden).
bool MainInputsEnabled();

// Applies MainInputsEnabled to the main window, if there is one.
void ApplyMainInputsEnabled();

}  // namespace ui
