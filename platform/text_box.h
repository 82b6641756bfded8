// Text boxes of the form engine.
//
// TextBox is a one-line box for a text of any length. Its inner editor is the long-number box,
// which lays out only what is in view; it is used only through the API that box shares with
// QLineEdit (text, setText, read-only, selection, font, frame, textChanged), so QLineEdit can
// stand in by changing the one type below.
// Events:
//   KeyUp(key_code, shift)  on key release; key codes are the classic ones (F1..F4 = 112..115),
//                           shift is 1 Shift | 2 Ctrl | 4 Alt; auto-repeated releases skipped
//   GotFocus()              whenever the box receives the focus (after the editor's own handling);
//                           not when a context menu or a modal box gives back the focus it took
//   MouseMove()             pointer moves over the box (no button needed)
//   Change()                after every change of the text, also one made by the program;
//                           it runs nested inside the SetText call that made it
//
// MultiLineTextBox is an editable, non-wrapping box with a horizontal scroll bar only, in a
// fixed-pitch font unless told otherwise. Its text uses CR LF between lines, as written and as
// read back. It is the long-text view, which lays out only the visible part of each line, so
// a few lines of ten million characters show, scroll to their ends and take keys at once.
#pragma once

#include <QString>
#include <QWidget>

#include "platform/numberbox/long_text_view.h"
#include "platform/numberbox/number_box.h"

namespace platform {

// The classic key code for a Qt key (F1 = 112, "A" = 65, Enter = 13, ...), 0 when none.
int ClassicKeyCode(int qt_key);
// 1 for Shift, 2 for Ctrl, 4 for Alt, added up.
int ClassicShiftState(Qt::KeyboardModifiers modifiers);

class TextBox : public QWidget {
  Q_OBJECT

 public:
  using Editor = numberbox::NumberBox;

  explicit TextBox(QWidget* parent = nullptr);

  QString Text() const;
  void SetText(const QString& text);

  // Locked: the user cannot edit the text but can focus, select and copy it.
  bool Locked() const;
  void SetLocked(bool locked);

  // The selection; with nothing selected SelStart is 0 and SelLength 0.
  int SelStart() const;
  int SelLength() const;
  void SetSelection(int start, int length);
  void SelectAll();

  // The name assistive technology reads for the box ("First number").
  void SetAccessibleName(const QString& name);

  Editor* editor() const { return editor_; }

 signals:
  void KeyUp(int key_code, int shift);
  void GotFocus();
  void MouseMove();
  void Change();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  class Inner;
  Inner* inner_;
  Editor* editor_;
};

class MultiLineTextBox : public numberbox::LongTextView {
  Q_OBJECT

 public:
  explicit MultiLineTextBox(QWidget* parent = nullptr);

  QString Text() const;
  void SetText(const QString& text);

 signals:
  void Change();

 protected:
  bool event(QEvent* event) override;
};

}  // namespace platform
