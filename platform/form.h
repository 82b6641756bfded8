// A top-level window of the calculator: fixed single border drawn by the window itself, no
// title bar, no control box, not resizable, place and client size in twips. The program ends
// only through its own "Exit": a close request from the desktop (Alt+F4) does what Escape
// does (SetEscapeAction), and nothing in a window without one.
//
// Controls are children of the form and are placed with PlaceTwips in client coordinates
// (the 1-pixel border is added here). Mouse moves over the bare background arrive as
// MouseMove; controls of this engine keep their own moves from reaching the background.
//
// What every form does for its users:
// - Tab and Shift+Tab go through the controls in the order AddControl created them (the
//   focus chain is the creation order); labels take part as buttons or switches only.
// - Escape runs the window's escape action, Ctrl+Q the program's quit action (SetQuitAction).
// - Its colours are fixed (FixedPalette), the light look whatever the desktop's theme, so
//   text drawn in the windows' black keeps its contrast under a dark theme.
// - When shown it is moved just enough to lie inside the available area of its screen; a drag
//   on its bare background (left button) moves it.
// - Hidden while active, it gives the activation back to the window that was active when it
//   was shown (window managers leave the focus nowhere when a window out of the task bar
//   goes, and their window switchers may not list ours), so keyboard users go on there.
// - On X11: no window-manager title when the window has no title text, the normal window type
//   (so window switchers list it), and out of the task bar when SetShowInTaskbar(false).
#pragma once

#include <QPalette>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>
#include <string>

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
  // What Escape (and a close request) does in this window; none by default.
  void SetEscapeAction(std::function<void()> action) { escape_action_ = std::move(action); }
  // Runs first at every Escape; when it returns true (it stopped work in progress), that
  // Escape does nothing more.
  void SetEscapeFirst(std::function<bool()> handler) { escape_first_ = std::move(handler); }
  // What Ctrl+Q does in every form of the program, set once at start-up; none by default.
  static void SetQuitAction(std::function<void()> action);

  // Moves the window just enough to lie inside `area` (the screen's available area when it is
  // shown).
  void KeepInside(const QRect& area);

  // The fixed light colours of every form.
  static QPalette FixedPalette();

  // Whether the window has an entry in the task bar (default: yes).
  void SetShowInTaskbar(bool shown) { show_in_taskbar_ = shown; }
  bool ShowInTaskbar() const { return show_in_taskbar_; }

  bool IsShown() const { return isVisible(); }
  void setVisible(bool visible) override;

  static constexpr int kBorderPixels = 1;

 signals:
  void MouseMove();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  double Dpi() const;
  void Escape();

  bool show_in_taskbar_ = true;
  std::function<void()> escape_action_;
  std::function<bool()> escape_first_;
  QPointer<QWidget> opener_;  // the window active when this one was shown
  bool dragging_ = false;
  QPoint drag_offset_;  // from the window's corner to the pointer, global pixels
};

// Asks the X11 window manager to leave `window` out of the task bar. Must be called before
// every show (window managers drop the state on hide); does nothing off X11.
void SkipTaskbarOnX11(QWidget* window);

// What the X11 window manager is told of a form before each show: the normal window type only
// (Qt adds a KDE "override" type to frameless windows, which takes them out of window
// switchers), and no title at all when the window has no title text (Qt would put the
// program's name there). Does nothing off X11.
void PrepareX11Window(QWidget* window);

// Whether the windows can be shown: false, with one line on standard error, when no display
// can be opened (no platform chosen, no Wayland display, and no X display or one that does not
// answer). The X display is $DISPLAY, or the one named by a -display argument. Call before creating
// the QApplication, which would abort instead.
bool DisplayAvailable(int argc, char** argv);
// The line DisplayAvailable writes, from what it saw: whether a platform was chosen
// (QT_QPA_PLATFORM or -platform), $DISPLAY and $WAYLAND_DISPLAY (nullptr when unset), and
// whether the X display answered. Empty when the windows can be shown.
std::string DisplayProblem(bool platform_chosen, const char* display, const char* wayland_display,
                           bool x_answers);

}  // namespace platform
