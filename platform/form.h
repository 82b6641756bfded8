// A top-level window of the calculator: fixed single border drawn by the window itself, no
// title bar, no control box, not resizable, place and client size in twips. Close requests
// from the desktop (Alt+F4) are ignored: the program ends only through its own "Exit".
//
// Controls are children of the form and are placed with PlaceTwips in client coordinates
// (the 1-pixel border is added here). Mouse moves over the bare background arrive as
// MouseMove; controls of this engine keep their own moves from reaching the background.
#pragma once

#include <QString>
#include <QWidget>

namespace platform {

class Form : public QWidget {
  Q_OBJECT

 public:
  explicit Form(QWidget* parent = nullptr);

  // Top left corner of the window on the screen, in twips.
  void SetPlaceTwips(int left, int top);
  // Size of the client area (inside the border), in twips.
  void SetClientSizeTwips(int width, int height);
  // Places a control inside the client area, in twips.
  void PlaceTwips(QWidget* control, int left, int top, int width, int height) const;
  // Creates a control of type T as a child of the form, with object name `name`, placed in
  // twips. Creation order is the default tab order.
  template <class T>
  T* AddControl(const QString& name, int left, int top, int width, int height) {
    auto* control = new T(this);
    control->setObjectName(name);
    PlaceTwips(control, left, top, width, height);
    return control;
  }
  template <class T>
  T* AddControl(const char* name, int left, int top, int width, int height) {
    return AddControl<T>(QString::fromLatin1(name), left, top, width, height);
  }
  int Pixels(int twips) const;

  // Whether the window has an entry in the task bar (default: yes).
  void SetShowInTaskbar(bool shown) { show_in_taskbar_ = shown; }
  bool ShowInTaskbar() const { return show_in_taskbar_; }

  bool IsShown() const { return isVisible(); }

  static constexpr int kBorderPixels = 1;

 signals:
  void MouseMove();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  double Dpi() const;

  bool show_in_taskbar_ = true;
};

// Asks the X11 window manager to leave `window` out of the task bar. Must be called before
// every show (window managers drop the state on hide); does nothing off X11.
void SkipTaskbarOnX11(QWidget* window);

}  // namespace platform
