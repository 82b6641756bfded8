#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QPlainTextEdit>
#include <QString>
#include <vector>

#include "edit_actions.h"
#include "edit_core.h"

namespace longhand {

// A multi-line text box for a few very long lines (a written-out calculation of ten-million-digit
// numbers). It mirrors the part of QPlainTextEdit the layout window uses; lines never wrap, and
// only the visible part of each visible line is laid out and drawn. The text is kept exactly as
// given: CR LF (or a lone LF or CR) shows as one line break, and Enter inserts CR LF.
class LongTextView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit LongTextView(QWidget* parent = nullptr);
  ~LongTextView() override;

  QString toPlainText() const { return core_.text(); }
  void setPlainText(const QString& text);
  bool isReadOnly() const { return read_only_; }
  void setReadOnly(bool read_only);
  // Lines never wrap; accepted for QPlainTextEdit's sake.
  void setLineWrapMode(QPlainTextEdit::LineWrapMode) {}
  QPlainTextEdit::LineWrapMode lineWrapMode() const { return QPlainTextEdit::NoWrap; }

  int cursorPosition() const { return static_cast<int>(core_.cursor()); }
  void setCursorPosition(int pos);
  // Selects from `start` over `length` characters (negative: leftwards); the caret ends there.
  void setSelection(int start, int length);
  int selectionStart() const { return static_cast<int>(core_.SelectionStart()); }
  int selectionEnd() const { return static_cast<int>(core_.SelectionEnd()); }
  bool hasSelectedText() const { return core_.HasSelection(); }
  QString selectedText() const { return core_.SelectedText(); }
  int lineCount() const { return static_cast<int>(lines_.size()); }
  // The caret's rectangle in viewport coordinates.
  QRect cursorRect() const;
  void ensureCursorVisible();
  QMenu* createStandardContextMenu();
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

 public slots:
  void clear() { setPlainText(QString()); }
  void selectAll();
  void copy() const;
  void cut();
  void paste();
  void undo();
  void redo();

 signals:
  void textChanged();
  void cursorPositionChanged();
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
  void scrollContentsBy(int dx, int dy) override;

 private:
  struct Line {
    qsizetype start;  // first character
    qsizetype end;    // one past the last character before the line break
  };

  void Perform(EditAction action, const QString& typed);
  void Edit(qsizetype pos, qsizetype length, const QString& inserted, EditCore::EditKind kind);
  void DeleteSelectionOr(qsizetype from, qsizetype to);
  void MoveTo(qsizetype pos, bool keep_anchor, bool keep_column = false);
  void Finish(bool text_changed);
  void SyncLines();
  void UpdateScrollBars();
  void RestartBlink();

  std::size_t LineOf(qsizetype pos) const;
  double LineX(qsizetype pos) const;  // x of `pos` from the start of its line
  qsizetype PositionAt(QPoint viewport_pos) const;
  qsizetype VerticalMove(qsizetype lines) const;
  int LineHeight() const;
  int VisibleLines() const;
  // `pos`, or the position after the CR LF or surrogate pair it would split.
  qsizetype Snap(qsizetype pos) const;
  qsizetype StepBack(qsizetype pos) const;
  qsizetype StepForward(qsizetype pos) const;

  EditCore core_;
  std::vector<qsizetype> breaks_;  // positions of every CR and LF, ascending
  std::vector<Line> lines_;
  double widest_ = 0.0;
  bool read_only_ = false;
  bool caret_on_ = false;
  bool selecting_ = false;
  double column_x_ = -1.0;  // where Up and Down aim, kept across vertical moves
  QBasicTimer blink_;
  qsizetype reported_cursor_ = 0;
  qsizetype reported_sel_start_ = 0;
  qsizetype reported_sel_end_ = 0;
  quint64 finish_serial_ = 0;
};

}  // namespace longhand
