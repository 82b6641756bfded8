#pragma once

#include <QString>
#include <functional>

class QKeyEvent;
class QMenu;
class QWidget;

namespace numberbox {

// What a key press asks of a text box, under the platform's key bindings.
enum class EditAction {
  kNone,  // not for the box: the window gets the key (F1 to F4 among others)
  kUndo,
  kRedo,
  kSelectAll,
  kCopy,
  kCut,
  kPaste,
  kLeft,
  kRight,
  kSelectLeft,
  kSelectRight,
  kWordLeft,
  kWordRight,
  kSelectWordLeft,
  kSelectWordRight,
  kHome,  // start of the line
  kEnd,
  kSelectHome,
  kSelectEnd,
  kUp,  // the rest of the movements only in multi-line boxes
  kDown,
  kSelectUp,
  kSelectDown,
  kPageUp,
  kPageDown,
  kSelectPageUp,
  kSelectPageDown,
  kDocumentStart,
  kDocumentEnd,
  kSelectDocumentStart,
  kSelectDocumentEnd,
  kBackspace,
  kDelete,
  kDeleteWordBack,
  kDeleteWordForward,
  kNewLine,
  kInsert,  // the event's text
};

EditAction KeyAction(const QKeyEvent* event, bool editable, bool multi_line);
// True for the movements that extend the selection (Shift with an arrow, Home, End, ...).
bool ExtendsSelection(EditAction action);

// The context menu every box shows: Undo, Redo, Cut, Copy, Paste, Delete and Select All, with
// the editing entries left out of a read-only box.
struct EditMenuState {
  bool editable = true;
  bool can_undo = false;
  bool can_redo = false;
  bool has_selection = false;
  bool can_paste = false;
  bool can_select_all = false;
  std::function<void()> undo, redo, cut, copy, paste, remove, select_all;
};
QMenu* BuildEditMenu(QWidget* owner, const EditMenuState& state);

// Blanks for control characters, which the boxes measure as a blank too.
QString ShownText(QString piece);

}  // namespace numberbox
