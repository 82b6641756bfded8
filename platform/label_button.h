// A label that can serve as a button or a switch: caption, text colour, border, centring,
// auto size, tool tip. Its text colour reads back exactly as written.
// Events (none while disabled; a disabled label is drawn in the disabled style):
//   MouseDown(), MouseUp()  a mouse button pressed on it / released after such a press
//   Click()                 after MouseUp, when the button is released over the label
//   DblClick()              the second press of a double click, which gives no MouseDown and
//                           no Click of its own (its release gives MouseUp)
//   MouseMove()             pointer moves over it (no button needed)
// Only the left mouse button presses and clicks a label; the other buttons do nothing.
//
// A button or a switch (SetAccessibleRole) also takes the focus from the keyboard, Tab and
// Shift+Tab, never from a click, so the mouse leaves the focus where it was. While focused from
// the keyboard it shows a dotted rectangle inside its edge, and Space or Return clicks it.
//
// For assistive technology (platform/accessibility.h) a label is static text unless its window
// makes it a button (QAccessible::Button: pressed while a mouse button is held on it) or a
// switch (QAccessible::CheckBox, checked as its window sets it); both are named by their
// caption, and pressing them there is a Click.
#pragma once

#include <QAccessible>
#include <QLabel>
#include <QString>

namespace platform {

// A text colour as red, green and blue, 0 to 255 each.
struct Rgb {
  int red = 0;
  int green = 0;
  int blue = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

inline constexpr Rgb kBlack{0, 0, 0};
inline constexpr Rgb kRed{255, 0, 0};
inline constexpr Rgb kDarkRed{192, 0, 0};

class Label : public QLabel {
  Q_OBJECT

 public:
  explicit Label(QWidget* parent = nullptr);

  QString Caption() const { return text(); }
  void SetCaption(const QString& caption);

  // Before the first SetForeColor this is the style's default label colour.
  Rgb ForeColor() const;
  void SetForeColor(Rgb color);

  void SetBorder(bool single);
  bool Border() const { return border_; }
  void SetCentred(bool centred);
  // When on, the label grows or shrinks to fit its caption, keeping its top left corner.
  void SetAutoSize(bool on);
  bool AutoSize() const { return auto_size_; }

  QAccessible::Role AccessibleRole() const { return role_; }
  // A button or a check box also takes the focus from the keyboard; any other role none.
  void SetAccessibleRole(QAccessible::Role role);
  // The state of a switch: its window or its text is shown.
  bool Checked() const { return checked_; }
  void SetChecked(bool checked);
  // A switch shows its state: on is red text and checked, off is black text and unchecked.
  void SetSwitchOn(bool on) {
    SetForeColor(on ? kRed : kBlack);
    SetChecked(on);
  }
  // Whether a mouse button pressed on the label is held.
  bool Pressed() const { return pressed_; }
  // A click requested by assistive technology. It runs queued, once control is back in the
  // event loop, so the request returns at once even when the click opens a modal box; nothing
  // when the label is disabled by then.
  void Activate();
  // A click now, as from the keyboard; nothing while disabled.
  void PerformClick();
  // Whether the focus mark is drawn: the label has the focus and got it from the keyboard.
  bool ShowsFocusMark() const { return focus_mark_ && hasFocus(); }

 signals:
  void Click();
  void MouseDown();
  void MouseUp();
  void MouseMove();
  void DblClick();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void FitCaption();
  void SetPressed(bool pressed);

  bool border_ = false;
  bool auto_size_ = false;
  bool pressed_ = false;
  bool color_set_ = false;
  bool checked_ = false;
  bool focus_mark_ = false;
  bool space_held_ = false;
  QAccessible::Role role_ = QAccessible::StaticText;
  Rgb color_;
};

}  // namespace platform
