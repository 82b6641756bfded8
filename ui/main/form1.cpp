/*
 * Builds the main window and routes its input. Buttons and function keys both end in RunOperation,
 * which hands the boxes and readouts to calculator_ together with the chosen operation. The
 * switches for the other windows share ToggleWindow, which looks at the window's own state and
 * copes with a window that does not exist. Button colours follow the pointer and are kept apart
 * from the calculation.
 */
#include "ui/main/form1.h"

#include <QCoreApplication>
#include <QPointer>
#include <initializer_list>

#include "arith/count/count.h"
#include "platform/services.h"
#include "ui/common/text_view.h"
#include "ui/state/shared.h"

namespace ui {

namespace {

const QString kDividePrompt = QStringLiteral("Enter the max number of numbers after the comma");
const QString kDivideTitle = QStringLiteral("Max numbers");
const QString kDivideDefault = QStringLiteral("5");

// Position and size in twips.
struct Place {
  int left, top, width, height;
};

// What a window switch does: hides `window` when it is shown, else shows it with `show`, and
// lets the switch show the new state. False, with nothing done, when there is no such window.
template <class W, class Show>
bool ToggleWindow(W* window, platform::Label* window_switch, Show show) {
  if (window == nullptr) return false;
  // The new state comes from the window itself, not from the switch, so the two agree again even
  // if the window was hidden in some other way.
  const bool on = !window->Shown();
  if (on) {
    show(*window);
  } else {
    window->HideWindow();
  }
  window_switch->SetSwitchOn(on);
  // Escape (or the desktop's close request) in that window is this switch's click.
  if (auto* form = dynamic_cast<platform::Form*>(window)) {
    // A window that implements only the interface and is no platform::Form gets no Escape action.
    // The QPointer becomes null when the switch is destroyed, so an action still held by the other
    // window then does nothing.
    form->SetEscapeAction([s = QPointer<platform::Label>(window_switch)] {
      if (s != nullptr) s->PerformClick();
    });
  }
  return true;
}

}  // namespace

// Creates the controls first and wires them afterwards: the control pointers have no value until
// they are assigned here, and the tab order, the buddies and the connections all read them.
Form1::Form1(QWidget* parent)
    : platform::Form(parent), exit_action_([] { QCoreApplication::exit(0); }), calculator_(this) {
  setObjectName(QStringLiteral("Form1"));
  setAccessibleName(QStringLiteral("Longhand"));
  SetShowInTaskbar(false);
  SetClientSizeTwips(4455, 3075);
  SetPlaceTwips(1395, 990);

  const auto box = [this](const char* name, const QString& text, Place p) {
    auto* b = AddControl<platform::TextBox>(name, p.left, p.top, p.width, p.height);
    b->SetText(text);
    return b;
  };
  const auto label = [this](const char* name, const QString& caption, Place p, bool auto_size) {
    auto* l = AddControl<platform::Label>(name, p.left, p.top, p.width, p.height);
    l->SetCaption(caption);
    l->SetAutoSize(auto_size);
    return l;
  };
  // This helper and the two above live only as long as the constructor, so no connected slot may
  // capture them.
  const auto button = [&label](const char* name, const QString& caption, Place p) {
    platform::Label* l = label(name, caption, p, false);
    l->SetBorder(true);
    l->SetCentred(true);
    l->SetAccessibleRole(QAccessible::Button);
    return l;
  };

  Text1 = box("Text1", QStringLiteral("0"), {120, 120, 4095, 285});
  Text2 = box("Text2", QStringLiteral("0"), {120, 480, 4095, 285});
  Text3 = box("Text3", QStringLiteral("0"), {120, 840, 4095, 285});
  // Locked, yet still in the tab order, and a function key released here runs its operation just
  // as in the input boxes.
  Text3->SetLocked(true);
  // The operation buttons in a row, 1080 twips apart.
  for (std::size_t i = 0; i < kOperations.size(); ++i) {
    const Operation& operation = kOperations[i];
    // The first button starts at 120 and the fourth at 120 + 3 * 1080 = 3360, so the row ends at
    // 3360 + 945 = 4305, inside the client width of 4455.
    platform::Label* b = button(operation.button, QString::fromLatin1(operation.caption),
                                {120 + 1080 * static_cast<int>(i), 1320, 945, 255});
    b->SetForeColor(platform::kBlack);
    operation_buttons_[i] = b;
    // `operation` refers to an element of kOperations, which outlives the window, so the reference
    // stays valid after the loop. The index changes each round and is captured by value below.
    connect(b, &platform::Label::Click, this, [this, &operation] { RunOperation(operation); });
    connect(b, &platform::Label::MouseMove, this, [this, i] { OperationButton_MouseMove(i); });
    connect(b, &platform::Label::MouseDown, this, [this, i] { OperationButton_MouseDown(i); });
    connect(b, &platform::Label::MouseUp, this, [this, i] { OperationButton_MouseUp(i); });
  }
  // The numbers in the names do not follow the layout: Label4, Label5 and Label6 are the readouts
  // beside the captions Label2, Label3 and Label7. Each readout starts at 1, the length of the "0"
  // in its box.
  Label1 = label("Label1", QStringLiteral("[Time]"), {120, 1680, 435, 195}, true);
  Label2 = label("Label2", QStringLiteral("Length of 1st number:"), {120, 2040, 1545, 195}, true);
  Label4 = label("Label4", QStringLiteral("1"), {1800, 2040, 90, 195}, true);
  Label3 = label("Label3", QStringLiteral("Length of 2nd number:"), {120, 2280, 1605, 195}, true);
  Label5 = label("Label5", QStringLiteral("1"), {1800, 2280, 90, 195}, true);
  Label7 = label("Label7", QStringLiteral("Length of 3rd number:"), {120, 2520, 1560, 195}, true);
  Label6 = label("Label6", QStringLiteral("1"), {1800, 2520, 90, 195}, true);
  // The bottom row ends at 2880 + 195 = 3075, exactly the client height, so a taller row needs a
  // taller window.
  Label10 = label("Label10", QStringLiteral("Exit"), {120, 2880, 255, 195}, true);
  Label15 = label("Label15", QStringLiteral("Help"), {480, 2880, 330, 195}, true);
  Label9 = label("Label9", QStringLiteral("Clip"), {3840, 2880, 255, 195}, true);
  Label9->setToolTip(QStringLiteral("Copy result to clipboard"));
  Label8 = label("Label8", QStringLiteral("Alt"), {4200, 2880, 180, 195}, true);
  Label8->setToolTip(QStringLiteral("Alternative"));
  // For assistive technology: "Exit" is a button, the three window switches are check boxes,
  // checked while their window is shown.
  Label10->SetAccessibleRole(QAccessible::Button);
  for (platform::Label* s : {Label15, Label9, Label8}) s->SetAccessibleRole(QAccessible::CheckBox);
  Text1->SetAccessibleName(QStringLiteral("First number"));
  Text2->SetAccessibleName(QStringLiteral("Second number"));
  Text3->SetAccessibleName(QStringLiteral("Result"));
  // Each length readout is read with its caption.
  Label2->setBuddy(Label4);
  Label3->setBuddy(Label5);
  Label7->setBuddy(Label6);

  setTabOrder(Text1, Text2);
  setTabOrder(Text2, Text3);
  Text1->setFocus();

  connect(this, &Form::MouseMove, this, &Form1::Form_MouseMove);

  connect(Text1, &platform::TextBox::GotFocus, this, &Form1::Text1_GotFocus);
  connect(Text2, &platform::TextBox::GotFocus, this, &Form1::Text2_GotFocus);
  // Escape anywhere in the window cancels a running calculation.
  SetEscapeFirst([this] { return calculator_.Cancel(); });
  connect(Text1, &platform::TextBox::KeyUp, this, &Form1::Text1_KeyUp);
  connect(Text2, &platform::TextBox::KeyUp, this, &Form1::Text2_KeyUp);
  connect(Text3, &platform::TextBox::KeyUp, this, &Form1::Text3_KeyUp);
  connect(Text3, &platform::TextBox::MouseMove, this, &Form1::Text3_MouseMove);

  connect(Label1, &platform::Label::MouseMove, this, &Form1::Label1_MouseMove);

  connect(Label10, &platform::Label::MouseDown, this, &Form1::Label10_MouseDown);
  connect(Label10, &platform::Label::MouseUp, this, &Form1::Label10_MouseUp);
  connect(Label10, &platform::Label::Click, this, &Form1::Label10_Click);
  connect(Label8, &platform::Label::Click, this, &Form1::Label8_Click);
  connect(Label9, &platform::Label::Click, this, &Form1::Label9_Click);
  connect(Label15, &platform::Label::Click, this, &Form1::Label15_Click);
}

QString Form1::BoxText(int box) const { return ui::BoxText(Controls(), box); }

void Form1::SetInputsEnabled(bool enabled) {
  // Disabling the focused box leaves the window with no focus at all (nothing else here takes
  // it), so the box is remembered and given the focus back when the inputs return.
  if (!enabled) {
    for (platform::TextBox* box : {Text1, Text2, Text3}) {
      // The focus may sit on a widget inside the box, such as its editor, so ancestry is tested.
      // This has to happen before the boxes are disabled below. When no box has the focus, the one
      // remembered earlier is kept.
      if (focusWidget() != nullptr && box->isAncestorOf(focusWidget())) focused_box_ = box;
    }
  }
  for (QWidget* w : std::initializer_list<QWidget*>{Text1, Text2, Text3}) w->setEnabled(enabled);
  for (QWidget* w : operation_buttons_) w->setEnabled(enabled);
  // The focus is given back only if nothing else has taken it in the meantime.
  if (enabled && focusWidget() == nullptr && focused_box_ != nullptr) focused_box_->setFocus();
}

// Starts one operation and returns without waiting for a long one to end; the result reaches the
// window later through calculator_.
void Form1::RunOperation(const Operation& operation) {
  std::int32_t count = 0;
  if (operation.asks_count) {
    const QString answer = platform::InputBox(kDividePrompt, kDivideTitle, kDivideDefault);
    count = count::CountFromAnswer(ViewOf(answer));
  }
  // Taken after the prompt, so the time spent answering it is not counted as calculating time.
  StartTick = platform::GetTickCount();
  // LastOperator is set through this callback and not here, because a cancelled or replaced
  // command must leave it as it was. The sign is copied, so the callback does not depend on
  // `operation`.
  calculator_.Run(Controls(), operation, count,
                  [sign = operation.sign] { LastOperator.assign(1, sign); });
}

// Each key released in a box comes through here; OperationForKey gives null for a key without an
// operation, so ordinary typing does nothing.
void Form1::RunFunctionKey(int key_code) {
  if (const Operation* operation = OperationForKey(key_code)) RunOperation(*operation);
}

void Form1::Text1_KeyUp(int key_code, int /*shift*/) { RunFunctionKey(key_code); }
void Form1::Text2_KeyUp(int key_code, int /*shift*/) { RunFunctionKey(key_code); }
void Form1::Text3_KeyUp(int key_code, int /*shift*/) { RunFunctionKey(key_code); }

// Sets every button on each call, so at most one is red whatever the colours were before. kNone
// equals the number of buttons, an index none of them has, and so turns them all black.
void Form1::SetOperationColours(std::size_t red_button) {
  for (std::size_t i = 0; i < operation_buttons_.size(); ++i) {
    operation_buttons_[i]->SetForeColor(i == red_button ? platform::kRed : platform::kBlack);
  }
}

void Form1::OperationButton_MouseMove(std::size_t index) { SetOperationColours(index); }
void Form1::Form_MouseMove() { SetOperationColours(kNone); }
void Form1::Label1_MouseMove() { SetOperationColours(kNone); }
void Form1::Text3_MouseMove() { SetOperationColours(kNone); }

void Form1::OperationButton_MouseDown(std::size_t index) {
  operation_buttons_[index]->SetForeColor(platform::kDarkRed);
}
// Goes back to the colour of a button under the pointer, not to black.
void Form1::OperationButton_MouseUp(std::size_t index) {
  operation_buttons_[index]->SetForeColor(platform::kRed);
}

void Form1::Label10_MouseDown() { Label10->SetForeColor(platform::kRed); }
void Form1::Label10_MouseUp() { Label10->SetForeColor(platform::kBlack); }
void Form1::Label10_Click() { exit_action_(); }

// With everything selected, the first character typed replaces the old number.
void Form1::Text1_GotFocus() { Text1->SetSelection(0, static_cast<int>(Text1->Text().size())); }
void Form1::Text2_GotFocus() { Text2->SetSelection(0, static_cast<int>(Text2->Text().size())); }

// The inputs are brought up to date after the toggle, when the other window already has its new
// state, and not at all when there is no such window.
void Form1::Label8_Click() {
  if (ToggleWindow(ui::Windows::Form2(), Label8, [](ui::AltWindow& w) { w.ShowWindow(); })) {
    ui::ApplyMainInputsEnabled();
  }
}

// This window is shown with Open instead of ShowWindow, which is why ToggleWindow takes the
// showing step as an argument.
void Form1::Label9_Click() {
  if (ToggleWindow(ui::Windows::Form3(), Label9, [](ui::ClipWindow& w) { w.Open(); })) {
    ui::ApplyMainInputsEnabled();
  }
}

// Showing help does not touch the main inputs, so the result of the toggle is not needed.
void Form1::Label15_Click() {
  ToggleWindow(ui::Windows::Form4(), Label15, [](ui::HelpWindow& w) { w.ShowWindow(); });
}

}  // namespace ui
