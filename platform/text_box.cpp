#include "platform/text_box.h"

#include <QApplication>
#include <QCursor>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <climits>
#include <memory>
#include <utility>

#include "platform/accessibility.h"
#include "platform/border.h"
#include "platform/fonts.h"
#include "platform/services.h"

namespace platform {

int ClassicKeyCode(int qt_key) {
  if (qt_key >= Qt::Key_F1 && qt_key <= Qt::Key_F24) return 112 + (qt_key - Qt::Key_F1);
  if (qt_key >= Qt::Key_A && qt_key <= Qt::Key_Z) return qt_key;  // same codes, 65..90
  if (qt_key >= Qt::Key_0 && qt_key <= Qt::Key_9) return qt_key;  // 48..57
  switch (qt_key) {
    case Qt::Key_Backspace:
      return 8;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return 13;
    case Qt::Key_Shift:
      return 16;
    case Qt::Key_Control:
      return 17;
    case Qt::Key_Alt:
      return 18;
    case Qt::Key_Escape:
      return 27;
    case Qt::Key_Space:
      return 32;
    case Qt::Key_PageUp:
      return 33;
    case Qt::Key_PageDown:
      return 34;
    case Qt::Key_End:
      return 35;
    case Qt::Key_Home:
      return 36;
    case Qt::Key_Left:
      return 37;
    case Qt::Key_Up:
      return 38;
    case Qt::Key_Right:
      return 39;
    case Qt::Key_Down:
      return 40;
    case Qt::Key_Insert:
      return 45;
    case Qt::Key_Delete:
      return 46;
    case Qt::Key_Minus:
      return 189;
    case Qt::Key_Comma:
      return 188;
    case Qt::Key_Period:
      return 190;
    default:
      return 0;
  }
}

int ClassicShiftState(Qt::KeyboardModifiers modifiers) {
  return (modifiers.testFlag(Qt::ShiftModifier) ? 1 : 0) |
         (modifiers.testFlag(Qt::ControlModifier) ? 2 : 0) |
         (modifiers.testFlag(Qt::AltModifier) ? 4 : 0);
}

// QLineEdit's default maxLength of 32767 would cut long numbers silently; editors without
// a limit have no such setter.
template <typename E>
void LiftMaxLength(E* editor) {
  if constexpr (requires { editor->setMaxLength(INT_MAX); }) editor->setMaxLength(INT_MAX);
}

// The editor with the engine's events added on top of its own handling.
//
// When a mouse press brings the focus and a GotFocus handler selects text, that press would
// otherwise place the caret at once and undo the selection ("12" typed into a selected "0"
// would give "012"). So the press is held back: released where it was, the selection stays;
// dragged, the press is delivered after all and the drag selects from where it began. A press
// in a box that has the focus already is the editor's own.
class TextBox::Inner : public TextBox::Editor {
 public:
  explicit Inner(TextBox* owner) : Editor(owner), owner_(owner) {}

 protected:
  void keyReleaseEvent(QKeyEvent* event) override {
    Editor::keyReleaseEvent(event);
    if (event->isAutoRepeat()) return;
    emit owner_->KeyUp(ClassicKeyCode(event->key()), ClassicShiftState(event->modifiers()));
  }
  void focusInEvent(QFocusEvent* event) override {
    held_press_.reset();
    Editor::focusInEvent(event);
    // Lent focus comes back by whatever way the window system hands it back; only the user's
    // own moves (a click, Tab, a shortcut) are a new focus.
    const Qt::FocusReason reason = event->reason();
    const bool back_from_loan = std::exchange(focus_lent_, false) &&
                                reason != Qt::MouseFocusReason && reason != Qt::TabFocusReason &&
                                reason != Qt::BacktabFocusReason &&
                                reason != Qt::ShortcutFocusReason;
    if (!back_from_loan) emit owner_->GotFocus();
    // A click into a box of a background window activates the window first and presses
    // afterwards, so the focus then comes with the window while the pointer is over the box.
    const bool by_press = event->reason() == Qt::MouseFocusReason ||
                          (event->reason() == Qt::ActiveWindowFocusReason &&
                           rect().contains(mapFromGlobal(QCursor::pos())));
    keep_focus_selection_ = !back_from_loan && by_press && hasSelectedText();
  }
  void focusOutEvent(QFocusEvent* event) override {
    keep_focus_selection_ = false;
    held_press_.reset();
    // A context menu, or a message or input box opened while the box has the focus, only
    // borrows it: the focus coming back is no GotFocus, so the user's caret and selection stay
    // (the menu's Paste goes where the caret was; a key after an error message edits the text
    // instead of replacing it).
    focus_lent_ = event->reason() == Qt::PopupFocusReason ||
                  (event->reason() == Qt::ActiveWindowFocusReason &&
                   (QApplication::activeModalWidget() != nullptr || ModalBoxOpen()));
    Editor::focusOutEvent(event);
  }
  void mousePressEvent(QMouseEvent* event) override {
    const bool keep = std::exchange(keep_focus_selection_, false);
    if (keep && event->button() == Qt::LeftButton && event->modifiers() == Qt::NoModifier) {
      held_press_.reset(event->clone());
      event->accept();
      return;
    }
    held_press_.reset();
    Editor::mousePressEvent(event);
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (held_press_ && (event->buttons() & Qt::LeftButton) &&
        (event->position() - held_press_->position()).manhattanLength() >=
            QApplication::startDragDistance()) {
      const std::unique_ptr<QMouseEvent> press = std::move(held_press_);
      Editor::mousePressEvent(press.get());
    }
    if (!held_press_) Editor::mouseMoveEvent(event);
    event->accept();
    emit owner_->MouseMove();
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (held_press_ && event->button() == Qt::LeftButton) {
      held_press_.reset();
      event->accept();
      return;
    }
    Editor::mouseReleaseEvent(event);
  }

 private:
  TextBox* owner_;
  bool keep_focus_selection_ = false;
  bool focus_lent_ = false;
  std::unique_ptr<QMouseEvent> held_press_;
};

TextBox::TextBox(QWidget* parent) : QWidget(parent), inner_(new Inner(this)), editor_(inner_) {
  InstallAccessibility();
  ReportTextChanges(editor_);
  LiftMaxLength(editor_);
  editor_->setFileCommands(numberbox::FileCommands::kOpenAndSave);  // a locked box only saves
  editor_->setMouseTracking(true);
  editor_->setAttribute(Qt::WA_NoMousePropagation);
  setAttribute(Qt::WA_NoMousePropagation);
  setFocusPolicy(Qt::StrongFocus);
  setFocusProxy(editor_);
  connect(editor_, &Editor::textChanged, this, [this](const QString&) { emit Change(); });
}

void TextBox::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  editor_->setGeometry(rect());
}

QString TextBox::Text() const { return editor_->text(); }
void TextBox::SetText(const QString& text) { editor_->setText(text); }

bool TextBox::Locked() const { return editor_->isReadOnly(); }
void TextBox::SetLocked(bool locked) { editor_->setReadOnly(locked); }

int TextBox::SelStart() const {
  const int start = editor_->selectionStart();
  return start < 0 ? 0 : start;
}
int TextBox::SelLength() const { return editor_->selectionLength(); }
void TextBox::SetSelection(int start, int length) { editor_->setSelection(start, length); }
void TextBox::SelectAll() { editor_->selectAll(); }

// On the editor only, which takes the focus: naming the frame around it as well would have
// screen readers say the name twice.
void TextBox::SetAccessibleName(const QString& name) { editor_->setAccessibleName(name); }

MultiLineTextBox::MultiLineTextBox(QWidget* parent) : LongTextView(parent) {
  InstallAccessibility();
  ReportTextChanges(this);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setAttribute(Qt::WA_NoMousePropagation);
  setFont(MakeFont(QStringLiteral("Courier New"), 9.75));
  connect(this, &LongTextView::textChanged, this, &MultiLineTextBox::Change);
}

// The style draws the frame as a 1-pixel outline, whose top and left edges vanish at 1.5
// device pixels a pixel; the same colour is filled over it, which changes nothing at whole
// scales.
bool MultiLineTextBox::event(QEvent* event) {
  const bool handled = LongTextView::event(event);
  if (event->type() == QEvent::Paint && frameShape() != QFrame::NoFrame) {
    QPainter painter(this);
    FillSingleBorder(painter, rect(), palette().color(QPalette::Window).darker(140).lighter(108));
  }
  return handled;
}

// The view keeps its text exactly as given, CR LF included.
QString MultiLineTextBox::Text() const { return toPlainText(); }
void MultiLineTextBox::SetText(const QString& text) { setPlainText(text); }

}  // namespace platform
