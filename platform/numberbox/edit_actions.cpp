/*
 * Translates a key press into one EditAction and builds the context menu, without touching a box
 * itself. KeyAction tries the platform's standard bindings in a fixed order and returns the first
 * match, so the order of the tests decides which meaning a shared key gets. The caller carries out
 * the action, and asks ExtendsSelection whether the anchor stays where it is. The menu works the
 * other way round: the caller passes in what is possible and which functions to run.
 */
#include "platform/numberbox/edit_actions.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>

namespace numberbox {

namespace {

// Ignores the keypad flag, so that Home on the numeric keypad counts like the Home key. The other
// modifiers must match exactly.
bool IsKey(const QKeyEvent* event, Qt::KeyboardModifiers modifiers, int key) {
  return event->key() == key && (event->modifiers() & ~Qt::KeypadModifier) == modifiers;
}

}  // namespace

EditAction KeyAction(const QKeyEvent* event, bool editable, bool multi_line) {
  using QKS = QKeySequence;
  using A = EditAction;
  const auto is = [event](QKS::StandardKey key) { return event->matches(key); };
  const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
  const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
  // Editing keys in a read-only box become kNone, so they are reported as not meant for the box.
  const auto edit = [editable](A action) { return editable ? action : A::kNone; };

  if (is(QKS::Undo)) return edit(A::kUndo);
  // Ctrl+Y and Ctrl+Shift+Z both redo, whichever of them the platform binds.
  if (is(QKS::Redo) || IsKey(event, ctrl, Qt::Key_Y) || IsKey(event, ctrl | shift, Qt::Key_Z)) {
    return edit(A::kRedo);
  }
  if (is(QKS::SelectAll)) return A::kSelectAll;
  if (is(QKS::Copy)) return A::kCopy;
  if (is(QKS::Cut)) return edit(A::kCut);
  if (is(QKS::Paste)) return edit(A::kPaste);

  // The document bindings are tested before the line ones, so a key bound to both moves through
  // the whole text in a box of many lines.
  if (multi_line) {
    if (is(QKS::MoveToStartOfDocument)) return A::kDocumentStart;
    if (is(QKS::MoveToEndOfDocument)) return A::kDocumentEnd;
    if (is(QKS::SelectStartOfDocument)) return A::kSelectDocumentStart;
    if (is(QKS::SelectEndOfDocument)) return A::kSelectDocumentEnd;
    if (is(QKS::MoveToPreviousLine)) return A::kUp;
    if (is(QKS::MoveToNextLine)) return A::kDown;
    if (is(QKS::SelectPreviousLine)) return A::kSelectUp;
    if (is(QKS::SelectNextLine)) return A::kSelectDown;
    if (is(QKS::MoveToPreviousPage)) return A::kPageUp;
    if (is(QKS::MoveToNextPage)) return A::kPageDown;
    if (is(QKS::SelectPreviousPage)) return A::kSelectPageUp;
    if (is(QKS::SelectNextPage)) return A::kSelectPageDown;
  }
  if (is(QKS::MoveToStartOfLine) || is(QKS::MoveToStartOfBlock) ||
      IsKey(event, Qt::NoModifier, Qt::Key_Home)) {
    return A::kHome;
  }
  if (is(QKS::MoveToEndOfLine) || is(QKS::MoveToEndOfBlock) ||
      IsKey(event, Qt::NoModifier, Qt::Key_End)) {
    return A::kEnd;
  }
  if (is(QKS::SelectStartOfLine) || is(QKS::SelectStartOfBlock) ||
      IsKey(event, shift, Qt::Key_Home)) {
    return A::kSelectHome;
  }
  if (is(QKS::SelectEndOfLine) || is(QKS::SelectEndOfBlock) || IsKey(event, shift, Qt::Key_End)) {
    return A::kSelectEnd;
  }
  if (!multi_line) {
    // A single line has no start or end of document of its own: Ctrl+Home and Ctrl+End
    // go to its ends.
    if (is(QKS::MoveToStartOfDocument)) return A::kHome;
    if (is(QKS::MoveToEndOfDocument)) return A::kEnd;
    if (is(QKS::SelectStartOfDocument)) return A::kSelectHome;
    if (is(QKS::SelectEndOfDocument)) return A::kSelectEnd;
  }
  if (is(QKS::MoveToPreviousChar)) return A::kLeft;
  if (is(QKS::MoveToNextChar)) return A::kRight;
  if (is(QKS::SelectPreviousChar)) return A::kSelectLeft;
  if (is(QKS::SelectNextChar)) return A::kSelectRight;
  if (is(QKS::MoveToPreviousWord)) return A::kWordLeft;
  if (is(QKS::MoveToNextWord)) return A::kWordRight;
  if (is(QKS::SelectPreviousWord)) return A::kSelectWordLeft;
  if (is(QKS::SelectNextWord)) return A::kSelectWordRight;

  // Past this point there are just editing actions, so a read-only box stops here with movement,
  // selection and copying already handled.
  if (!editable) return A::kNone;
  if (is(QKS::Delete)) return A::kDelete;
  if (is(QKS::DeleteStartOfWord)) return A::kDeleteWordBack;
  if (is(QKS::DeleteEndOfWord)) return A::kDeleteWordForward;
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  // Shift+Backspace deletes like Backspace. With Ctrl or Alt held it does not match here, as the
  // word deletion above has had its turn.
  if (event->key() == Qt::Key_Backspace && (mods & ~shift) == Qt::NoModifier) {
    return A::kBackspace;
  }
  if (multi_line && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      (mods & ~shift) == Qt::NoModifier) {
    return A::kNewLine;
  }
  const QString typed = event->text();
  // Ctrl together with Alt is not taken as a command, because AltGr can arrive as that pair and
  // still type a character.
  const bool command = mods.testFlag(Qt::ControlModifier) && !mods.testFlag(Qt::AltModifier);
  // Keys such as Tab and Escape carry a control character as their text; isPrint keeps these out
  // of the box.
  if (!typed.isEmpty() && !command && typed.front().isPrint()) return A::kInsert;
  return A::kNone;
}

bool ExtendsSelection(EditAction action) {
  using A = EditAction;
  switch (action) {
    case A::kSelectLeft:
    case A::kSelectRight:
    case A::kSelectWordLeft:
    case A::kSelectWordRight:
    case A::kSelectHome:
    case A::kSelectEnd:
    case A::kSelectUp:
    case A::kSelectDown:
    case A::kSelectPageUp:
    case A::kSelectPageDown:
    case A::kSelectDocumentStart:
    case A::kSelectDocumentEnd:
      return true;
    default:
      return false;
  }
}

// The menu is a child of the owner and goes with it at the latest; a caller that wants it gone
// sooner has to delete it.
QMenu* BuildEditMenu(QWidget* owner, const EditMenuState& state) {
  auto* menu = new QMenu(owner);
  menu->setObjectName(QStringLiteral("qt_edit_menu"));
  auto add = [menu](const QString& label, QKeySequence::StandardKey key, const char* name,
                    bool enabled, const std::function<void()>& slot) {
    QString shown = label;
    const QString accel = QKeySequence(key).toString(QKeySequence::NativeText);
    // Text behind a tab is shown in the menu's shortcut column, but registers no shortcut, so the
    // key still reaches the box through KeyAction. UnknownKey gives an empty string, which leaves
    // Delete without one.
    if (!accel.isEmpty()) shown += u'\t' + accel;
    QAction* action = menu->addAction(shown);
    // The function is copied into the connection, since the state it came from may be gone by the
    // time the entry is chosen.
    QObject::connect(action, &QAction::triggered, menu, [slot] { slot(); });
    action->setEnabled(enabled);
    action->setObjectName(QLatin1String(name));
  };
  if (state.editable) {
    add(QMenu::tr("&Undo"), QKeySequence::Undo, "edit-undo", state.can_undo, state.undo);
    add(QMenu::tr("&Redo"), QKeySequence::Redo, "edit-redo", state.can_redo, state.redo);
    menu->addSeparator();
    add(QMenu::tr("Cu&t"), QKeySequence::Cut, "edit-cut", state.has_selection, state.cut);
  }
  add(QMenu::tr("&Copy"), QKeySequence::Copy, "edit-copy", state.has_selection, state.copy);
  if (state.editable) {
    add(QMenu::tr("&Paste"), QKeySequence::Paste, "edit-paste", state.can_paste, state.paste);
    add(QMenu::tr("Delete"), QKeySequence::UnknownKey, "edit-delete", state.has_selection,
        state.remove);
  }
  menu->addSeparator();
  add(QMenu::tr("Select All"), QKeySequence::SelectAll, "select-all", state.can_select_all,
      state.select_all);
  return menu;
}

// Replaces one character by one, so the length and the positions in the piece stay the same.
QString ShownText(QString piece) {
  for (QChar& c : piece) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) c = u' ';
  }
  return piece;
}

}  // namespace numberbox
