#pragma once

#include <QBasicTimer>
#include <QString>
#include <QWidget>
#include <climits>

#include "edit_actions.h"
#include "edit_core.h"

class QMenu;
class QStyleOptionFrame;

namespace longhand {

// A single-line text box for numbers of any length. It mirrors the part of QLineEdit the windows
// use, but lays out and paints only the characters in view, so showing, typing, moving the caret,
// selecting and the caret blink cost the same at ten million characters as at ten.
class NumberBox : public QWidget {
  Q_OBJECT

 public:
  explicit NumberBox(QWidget* parent = nullptr);
  explicit NumberBox(const QString& text, QWidget* parent = nullptr);
  ~NumberBox() override;

  QString text() const { return core_.text(); }
  void setText(const QString& text);

  bool isReadOnly() const { return read_only_; }
  void setReadOnly(bool read_only);
  bool hasFrame() const { return frame_; }
  // No limit unless one is set (QLineEdit's default of 32767 would cut long numbers).
  int maxLength() const { return static_cast<int>(max_length_); }
  void setMaxLength(int length);
  void setFrame(bool frame);

  int cursorPosition() const { return static_cast<int>(core_.cursor()); }
  void setCursorPosition(int pos);
  void setSelection(int start, int length);
  int selectionStart() const;
  int selectionEnd() const;
  int selectionLength() const;
  bool hasSelectedText() const { return core_.HasSelection(); }
  QString selectedText() const { return core_.SelectedText(); }
  void selectAll();
  void deselect();

  bool isUndoAvailable() const { return !read_only_ && core_.CanUndo(); }
  bool isRedoAvailable() const { return !read_only_ && core_.CanRedo(); }
  // Inserts at the caret, replacing the selection, as if typed.
  void insert(const QString& text);

  // The rectangle of the caret in widget coordinates.
  QRect cursorRect() const;
  // Left edge, in text coordinates, of the first visible pixel column.
  double horizontalScrollOffset() const { return scroll_; }

  QMenu* createStandardContextMenu();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

 public slots:
  void clear();
  void undo();
  void redo();
  void cut();
  void copy() const;
  void paste();

 signals:
  void textChanged(const QString& text);
  void textEdited(const QString& text);
  void cursorPositionChanged(int old_pos, int new_pos);
  void selectionChanged();

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;

 private:
  void Perform(EditAction action, const QString& typed);

  void InitStyleOption(QStyleOptionFrame* option) const;
  QRect LineRect() const;
  qsizetype IndexAt(int widget_x) const;
  void DrawRange(QPainter& painter, const QRect& line, qsizetype from, qsizetype to,
                 int baseline) const;

  // Applies a user edit (or a program edit when `edited` is false) and reports it.
  void Edit(qsizetype pos, qsizetype length, const QString& inserted, EditCore::EditKind kind,
            bool edited);
  void MoveTo(qsizetype pos, bool keep_anchor);
  // Scrolls so the caret is in view, repaints, restarts the blink and emits the signals
  // for whatever changed since the last call.
  void Finish(bool text_changed, bool edited);
  void UpdateScroll();
  void RestartBlink();
  void DeleteSelectionOr(qsizetype from, qsizetype to);

  EditCore core_;
  bool read_only_ = false;
  bool frame_ = true;
  qsizetype max_length_ = INT_MAX;
  double scroll_ = 0.0;
  bool caret_on_ = false;
  QBasicTimer blink_;
  QBasicTimer triple_click_;
  QPoint triple_click_pos_;
  bool selecting_ = false;
  // What the signals last reported, so each change is reported once.
  qsizetype reported_cursor_ = 0;
  qsizetype reported_sel_start_ = 0;
  qsizetype reported_sel_end_ = 0;
  quint64 finish_serial_ = 0;
};

}  // namespace longhand
