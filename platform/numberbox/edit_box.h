#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QClipboard>
#include <QString>
#include <QWidget>
#include <limits>
#include <vector>

#include "platform/numberbox/box_services.h"
#include "platform/numberbox/edit_actions.h"
#include "platform/numberbox/edit_core.h"
#include "platform/numberbox/file_entries.h"

class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QFontMetrics;
class QMenu;
class QMimeData;
class QPainter;

namespace numberbox {

// What the long-text boxes share, over the widget each one is (QWidget for the single line,
// QAbstractScrollArea for many): the keys, the mouse selection, the clipboard, undo, the context
// menu, the caret blink, input methods, and the change signals, each reported once. A box adds
// its geometry (where the caret is, which position a point is at, how the caret is kept in view),
// its lines, and its signals, through the hooks below.
template <class Widget>
class EditBox : public Widget {
 public:
  bool isReadOnly() const { return read_only_; }
  void setReadOnly(bool read_only);

  int cursorPosition() const { return static_cast<int>(core_.cursor()); }
  bool hasSelectedText() const { return core_.HasSelection(); }
  QString selectedText() const { return core_.SelectedText(); }
  // The rectangle of the caret on the widget it is drawn on.
  virtual QRect cursorRect() const = 0;

  QMenu* createStandardContextMenu();
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

  void selectAll();
  void copy() const;
  void cut();
  void paste();
  void undo();
  void redo();

  // The file commands the box offers, none unless set: Open… (in an editable box) and Save As…
  // in its context menu, Ctrl+O and Ctrl+S while it has the focus, and a file dropped onto an
  // editable box that opens files (dropped text is inserted where it falls).
  void setFileCommands(FileCommands commands);
  FileCommands fileCommands() const { return file_commands_; }
  // Asks for a file and puts its text into the box as if the user had typed it.
  void openFile();
  // Puts the text of the file `path` into the box as if typed; false when it could not, which
  // it has reported, and the box is unchanged.
  bool openFile(const QString& path);
  // Asks for a file name and writes the box's text there.
  void saveFile();

 protected:
  EditBox(QWidget* parent, bool multi_line);

  // The widget the text is drawn on: the box itself, or its viewport.
  QWidget* Canvas() const;

  // One line of text as drawn: its characters [start, end), the canvas x at which text x 0 falls,
  // and the top of its row.
  struct Row {
    qsizetype start;
    qsizetype end;
    double origin;
    int top;
  };
  // The characters of `row` between text x `left` and `right` as they will be drawn: made before
  // the painting starts, so that running out of memory stops it before anything is drawn.
  struct RowText {
    struct Piece {
      QPointF at;
      QString text;
      bool selected;
    };
    std::vector<Piece> pieces;
    QRectF highlight;  // the selection's background; empty when none shows
  };
  RowText LayOutRow(const QFontMetrics& metrics, const Row& row, double left, double right) const;
  void DrawRow(QPainter& painter, const RowText& row) const;
  void PaintCaret(QPainter& painter) const;

  // What a warning names when memory runs short: the edit in general, or a paste.
  enum class Failure { kMemory, kPaste, kPasteMissing };

  // Applies an edit, cut to what the box may hold, and reports it; `edited` when the user made it.
  // When memory runs short the box stays as it was, the user is warned about `failure`, and
  // the result is false.
  bool Edit(qsizetype pos, qsizetype length, const QString& inserted, EditCore::EditKind kind,
            bool edited, Failure failure = Failure::kMemory);
  // Inserts at the caret, replacing the selection, as if pasted.
  void InsertText(const QString& text);
  // Inserts text that came from outside the box (a paste, a drop) at `at`, or in place of the
  // selection when `at` is negative, as the box keeps such text (AdjustPasted); false when
  // memory ran short, and then the box is unchanged and the user warned.
  bool PasteText(QString text, qsizetype at = -1);
  // Pastes the clipboard, or in X11 the primary selection, the same way.
  bool PasteFrom(QClipboard::Mode mode, qsizetype at = -1);
  // What the box keeps of a pasted text; may allocate.
  virtual void AdjustPasted(QString& /*text*/) const {}
  // A middle click into an editable box pastes the primary selection at the point clicked.
  // True when the event was taken.
  bool MiddleClickPaste(QMouseEvent* event);
  // The selection, when there is one, becomes the primary selection.
  void OfferSelection() const;
  // True when the clipboard holds text, found without reading it.
  bool CanPaste() const;
  // Tells the user, once the event loop runs again, that memory ran short (or a paste's
  // text did not arrive). Repeats before then are shown once.
  void WarnLater(Failure failure) const noexcept;

  // Runs before every change of the text, with the change and the characters it puts in: a box
  // that keeps more about its text makes what it needs here, so that TextReplaced cannot fail.
  // May throw std::bad_alloc; the text is then left unchanged.
  virtual void PrepareTextChange(const EditCore::Change& /*change*/, QStringView /*inserted*/) {}
  void DeleteSelectionOr(qsizetype from, qsizetype to);
  virtual void MoveTo(qsizetype pos, bool keep_anchor);
  // Keeps the caret in view, repaints, restarts the blink and emits the signals for whatever
  // changed since the last call.
  void Finish(bool text_changed, bool edited);
  void RestartBlink();
  virtual void Perform(EditAction action, const QString& typed);

  // One step left or right, never into a unit InsideUnit keeps whole.
  qsizetype StepBack(qsizetype pos) const;
  qsizetype StepForward(qsizetype pos) const;
  // True when `pos` falls between the two halves of a surrogate pair (and whatever else the box
  // keeps whole).
  virtual bool InsideUnit(qsizetype pos) const;

  // The character boundary nearest to a point of the canvas.
  virtual qsizetype PositionAt(QPoint canvas_pos) const = 0;
  // Where Home and End go from `pos`.
  virtual qsizetype LineStart(qsizetype pos) const = 0;
  virtual qsizetype LineEnd(qsizetype pos) const = 0;
  // Scrolls so that the caret is in view.
  virtual void RevealCursor() = 0;
  // The most characters the box holds; an edit drops what does not fit.
  virtual qsizetype MaxLength() const { return std::numeric_limits<qsizetype>::max(); }
  // Runs after every change of the text (core_.last_change() says which), before it is reported.
  virtual void TextReplaced() {}
  // The box's own signals; textEdited only for changes the user made.
  virtual void EmitTextEdited() {}
  virtual void EmitTextChanged() = 0;
  virtual void EmitSelectionChanged() = 0;
  virtual void EmitCursorPositionChanged(qsizetype old_pos, qsizetype new_pos) = 0;

  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

  EditCore core_;
  bool read_only_ = false;
  bool selecting_ = false;  // a left-button drag is selecting

 private:
  // Applies a prepared change of core_ (PrepareTextChange, Commit, TextReplaced); false, with
  // the user warned and nothing changed, when memory ran short.
  template <class Prepare>
  bool ApplyGuarded(Prepare prepare, Failure failure);
  // Finish for a change that was made: a handler of the signals that runs out of memory leaves
  // the box as it now is, and the user is told.
  void FinishChange(bool edited);
  bool CopyTo(QClipboard::Mode mode) const;

  const bool multi_line_;
  bool caret_on_ = false;
  QBasicTimer blink_;
  // What the signals last reported, so each change is reported once.
  qsizetype reported_cursor_ = 0;
  qsizetype reported_sel_start_ = 0;
  qsizetype reported_sel_end_ = 0;
  quint64 finish_serial_ = 0;
  mutable bool warning_pending_ = false;

  // The file commands.
  void AddFileMenuEntries(QMenu* menu);
  bool RunFileKey(const QKeyEvent* event);
  bool AcceptsDrop(const QMimeData* mime) const;
  bool PutOpenedText(const QString& text, const QString& path);
  FileCommands file_commands_ = FileCommands::kNone;
};

extern template class EditBox<QWidget>;
extern template class EditBox<QAbstractScrollArea>;

}  // namespace numberbox
