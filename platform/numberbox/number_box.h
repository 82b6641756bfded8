#pragma once

#include <QBasicTimer>
#include <QString>
#include <QWidget>
#include <climits>

#include "platform/numberbox/edit_box.h"

class QStyleOptionFrame;

namespace numberbox {

// A single-line text box for numbers of any length. It mirrors the part of QLineEdit the windows
// use, but lays out and paints only the characters in view, so showing, typing, moving the caret,
// selecting and the caret blink cost the same at ten million characters as at ten.
class NumberBox : public EditBox<QWidget> {
  Q_OBJECT

 public:
  explicit NumberBox(QWidget* parent = nullptr);
  explicit NumberBox(const QString& text, QWidget* parent = nullptr);
  ~NumberBox() override;

  QString text() const { return core_.text(); }
  void setText(const QString& text);

  bool hasFrame() const { return frame_; }
  // No limit unless one is set (QLineEdit's default of 32767 would cut long numbers).
  int maxLength() const { return static_cast<int>(max_length_); }
  void setMaxLength(int length);
  void setFrame(bool frame);

  void setCursorPosition(int pos);
  void setSelection(int start, int length);
  int selectionStart() const;
  int selectionEnd() const;
  int selectionLength() const;
  void deselect();

  bool isUndoAvailable() const { return !read_only_ && core_.CanUndo(); }
  bool isRedoAvailable() const { return !read_only_ && core_.CanRedo(); }
  // Inserts at the caret, replacing the selection, as if typed.
  void insert(const QString& text);

  // The rectangle of the caret in widget coordinates.
  QRect cursorRect() const override { return CaretRectAt(core_.cursor()); }
  // Left edge, in text coordinates, of the first visible pixel column.
  double horizontalScrollOffset() const { return scroll_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

 public slots:
  void clear();

 signals:
  void textChanged(const QString& text);
  void textEdited(const QString& text);
  void cursorPositionChanged(int old_pos, int new_pos);
  void selectionChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  qsizetype PositionAt(QPoint pos) const override;
  qsizetype LineStart(qsizetype) const override { return 0; }
  qsizetype LineEnd(qsizetype) const override { return core_.size(); }
  void RevealCursor() override;
  // A pasted text's one final line end (LF or CR LF) goes; the rest stays as it is.
  void AdjustPasted(QString& text) const override;
  qsizetype MaxLength() const override { return max_length_; }
  void EmitTextEdited() override { emit textEdited(text()); }
  void EmitTextChanged() override { emit textChanged(text()); }
  void EmitSelectionChanged() override { emit selectionChanged(); }
  void EmitCursorPositionChanged(qsizetype old_pos, qsizetype new_pos) override {
    emit cursorPositionChanged(static_cast<int>(old_pos), static_cast<int>(new_pos));
  }

  void Paint();
  void InitStyleOption(QStyleOptionFrame* option) const;
  QRect LineRect() const;
  QRect CaretRectAt(qsizetype pos) const;
  // Text x of a widget x.
  double TextX(int widget_x) const;

  bool frame_ = true;
  qsizetype max_length_ = INT_MAX;
  double scroll_ = 0.0;
  QBasicTimer triple_click_;
  QPoint triple_click_pos_;
};

}  // namespace numberbox
