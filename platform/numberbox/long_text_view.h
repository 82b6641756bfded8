#pragma once

#include <QAbstractScrollArea>
#include <QPlainTextEdit>
#include <QString>
#include <vector>

#include "platform/numberbox/edit_box.h"

namespace numberbox {

// A multi-line text box for a few very long lines (a written-out calculation of ten-million-digit
// numbers). It mirrors the part of QPlainTextEdit the layout window uses; lines never wrap, and
// only the visible part of each visible line is laid out and drawn. The text is kept exactly as
// given: CR LF (or a lone LF or CR) shows as one line break, and Enter inserts CR LF.
class LongTextView : public EditBox<QAbstractScrollArea> {
  Q_OBJECT

 public:
  explicit LongTextView(QWidget* parent = nullptr);
  ~LongTextView() override;

  QString toPlainText() const { return core_.text(); }
  void setPlainText(const QString& text);
  // Lines never wrap; accepted for QPlainTextEdit's sake.
  void setLineWrapMode(QPlainTextEdit::LineWrapMode) {}
  QPlainTextEdit::LineWrapMode lineWrapMode() const { return QPlainTextEdit::NoWrap; }

  void setCursorPosition(int pos);
  // Selects from `start` over `length` characters (negative: leftwards); the caret ends there.
  void setSelection(int start, int length);
  int selectionStart() const { return static_cast<int>(core_.SelectionStart()); }
  int selectionEnd() const { return static_cast<int>(core_.SelectionEnd()); }
  int lineCount() const { return static_cast<int>(lines_.size()); }
  // The caret's rectangle in viewport coordinates.
  QRect cursorRect() const override;
  void ensureCursorVisible();

 public slots:
  void clear() { setPlainText(QString()); }

 signals:
  void textChanged();
  void cursorPositionChanged();
  void selectionChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  struct Line {
    qsizetype start;  // first character
    qsizetype end;    // one past the last character before the line break
  };

  void Perform(EditAction action, const QString& typed) override;
  // Any move but Up and Down forgets the column they aim at.
  void MoveTo(qsizetype pos, bool keep_anchor) override;
  void MoveLines(qsizetype lines, bool keep_anchor);
  qsizetype PositionAt(QPoint viewport_pos) const override;
  qsizetype LineStart(qsizetype pos) const override { return lines_[LineOf(pos)].start; }
  qsizetype LineEnd(qsizetype pos) const override { return lines_[LineOf(pos)].end; }
  void RevealCursor() override { ensureCursorVisible(); }
  void PrepareTextChange(const EditCore::Change& change, QStringView inserted) override;
  void TextReplaced() override;
  void Paint();
  void EmitTextChanged() override { emit textChanged(); }
  void EmitSelectionChanged() override { emit selectionChanged(); }
  void EmitCursorPositionChanged(qsizetype, qsizetype) override { emit cursorPositionChanged(); }
  // Also between the CR and LF of a line break.
  bool InsideUnit(qsizetype pos) const override;

  void MeasureWidest();
  void UpdateScrollBars();
  std::size_t LineOf(qsizetype pos) const;
  double LineX(qsizetype pos) const;  // x of `pos` from the start of its line
  int LineHeight() const;
  int VisibleLines() const;
  // `pos`, or the position after the CR LF or surrogate pair it would split.
  qsizetype Snap(qsizetype pos) const;

  std::vector<qsizetype> breaks_;  // positions of every CR and LF, ascending
  std::vector<Line> lines_{{0, 0}};
  // Both for the text as the change being made leaves it, while staged_.
  std::vector<qsizetype> staged_breaks_;
  std::vector<Line> staged_lines_;
  bool staged_ = false;
  double widest_ = 0.0;
  double column_x_ = -1.0;  // where Up and Down aim, kept across vertical moves
};

}  // namespace numberbox
