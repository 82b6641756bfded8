#include "ui/main/form1.h"

#include <QCoreApplication>
#include <QPointer>
#include <initializer_list>

#include "app/state/shared.h"
#include "count.h"
#include "platform/refusal.h"
#include "platform/services.h"
#include "platform/text_view.h"

namespace ui {

using platform::ToQString;
using platform::ViewOf;

namespace {

const QString kDividePrompt = QStringLiteral("Enter the max number of numbers after the comma");
const QString kDivideTitle = QStringLiteral("Max numbers");
const QString kDivideDefault = QStringLiteral("5");

struct Place {
  int left, top, width, height;
};

// What a window switch does: hides `window` when it is shown, else shows it with `show`, and
// lets the switch show the new state. False, with nothing done, when there is no such window.
template <class W, class Show>
bool ToggleWindow(W* window, platform::Label* window_switch, Show show) {
  if (window == nullptr) return false;
  const bool on = !window->Shown();
  if (on) {
    show(*window);
  } else {
    window->HideWindow();
  }
  window_switch->SetSwitchOn(on);
  // Escape (or the desktop's close request) in that window is this switch's click.
  if (auto* form = dynamic_cast<platform::Form*>(window)) {
    form->SetEscapeAction([s = QPointer<platform::Label>(window_switch)] {
      if (s != nullptr) s->PerformClick();
    });
  }
  return true;
}

}  // namespace

Form1::Form1(QWidget* parent)
    : platform::Form(parent), exit_action_([] { QCoreApplication::exit(0); }) {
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
  Text3->SetLocked(true);
  Label11 = button("Label11", QStringLiteral("Add (+)"), {120, 1320, 945, 255});
  Label11->SetForeColor(platform::kBlack);
  Label12 = button("Label12", QStringLiteral("Subtract (-)"), {1200, 1320, 945, 255});
  Label13 = button("Label13", QStringLiteral("Multiply (*)"), {2280, 1320, 945, 255});
  Label14 = button("Label14", QStringLiteral("Divide (/)"), {3360, 1320, 945, 255});
  Label1 = label("Label1", QStringLiteral("[Time]"), {120, 1680, 435, 195}, true);
  Label2 = label("Label2", QStringLiteral("Length of 1st number:"), {120, 2040, 1545, 195}, true);
  Label4 = label("Label4", QStringLiteral("1"), {1800, 2040, 90, 195}, true);
  Label3 = label("Label3", QStringLiteral("Length of 2nd number:"), {120, 2280, 1605, 195}, true);
  Label5 = label("Label5", QStringLiteral("1"), {1800, 2280, 90, 195}, true);
  Label7 = label("Label7", QStringLiteral("Length of 3rd number:"), {120, 2520, 1560, 195}, true);
  Label6 = label("Label6", QStringLiteral("1"), {1800, 2520, 90, 195}, true);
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
  connect(Text1, &platform::TextBox::KeyUp, this, &Form1::Text1_KeyUp);
  connect(Text2, &platform::TextBox::KeyUp, this, &Form1::Text2_KeyUp);
  connect(Text3, &platform::TextBox::KeyUp, this, &Form1::Text3_KeyUp);
  connect(Text3, &platform::TextBox::MouseMove, this, &Form1::Text3_MouseMove);

  connect(Label11, &platform::Label::Click, this, &Form1::Label11_Click);
  connect(Label12, &platform::Label::Click, this, &Form1::Label12_Click);
  connect(Label13, &platform::Label::Click, this, &Form1::Label13_Click);
  connect(Label14, &platform::Label::Click, this, &Form1::Label14_Click);
  connect(Label11, &platform::Label::MouseMove, this, &Form1::Label11_MouseMove);
  connect(Label12, &platform::Label::MouseMove, this, &Form1::Label12_MouseMove);
  connect(Label13, &platform::Label::MouseMove, this, &Form1::Label13_MouseMove);
  connect(Label14, &platform::Label::MouseMove, this, &Form1::Label14_MouseMove);
  connect(Label11, &platform::Label::MouseDown, this, &Form1::Label11_MouseDown);
  connect(Label12, &platform::Label::MouseDown, this, &Form1::Label12_MouseDown);
  connect(Label13, &platform::Label::MouseDown, this, &Form1::Label13_MouseDown);
  connect(Label14, &platform::Label::MouseDown, this, &Form1::Label14_MouseDown);
  connect(Label11, &platform::Label::MouseUp, this, &Form1::Label11_MouseUp);
  connect(Label12, &platform::Label::MouseUp, this, &Form1::Label12_MouseUp);
  connect(Label13, &platform::Label::MouseUp, this, &Form1::Label13_MouseUp);
  connect(Label14, &platform::Label::MouseUp, this, &Form1::Label14_MouseUp);
  connect(Label1, &platform::Label::MouseMove, this, &Form1::Label1_MouseMove);

  connect(Label10, &platform::Label::MouseDown, this, &Form1::Label10_MouseDown);
  connect(Label10, &platform::Label::MouseUp, this, &Form1::Label10_MouseUp);
  connect(Label10, &platform::Label::Click, this, &Form1::Label10_Click);
  connect(Label8, &platform::Label::Click, this, &Form1::Label8_Click);
  connect(Label9, &platform::Label::Click, this, &Form1::Label9_Click);
  connect(Label15, &platform::Label::Click, this, &Form1::Label15_Click);
}

QString Form1::BoxText(int box) const {
  switch (box) {
    case 1:
      return Text1->Text();
    case 2:
      return Text2->Text();
    case 3:
      return Text3->Text();
    default:
      return QString();
  }
}

void Form1::SetInputsEnabled(bool enabled) {
  // Disabling the focused box leaves the window with no focus at all (nothing else here takes
  // it), so the box is remembered and given the focus back when the inputs return.
  if (!enabled) {
    for (platform::TextBox* box : {Text1, Text2, Text3}) {
      if (focusWidget() != nullptr && box->isAncestorOf(focusWidget())) focused_box_ = box;
    }
  }
  for (QWidget* w :
       std::initializer_list<QWidget*>{Text1, Text2, Text3, Label11, Label12, Label13, Label14}) {
    w->setEnabled(enabled);
  }
  if (enabled && focusWidget() == nullptr && focused_box_ != nullptr) focused_box_->setFocus();
}

void Form1::Calculate(const Operation& operation, char16_t sign) {
  app::StartTick = platform::GetTickCount();
  const QString first = Text1->Text();
  const QString second = Text2->Text();
  QString result_text;
  const Module1::Result result = platform::RunGuarded([&] {
    Module1::Result r = operation(ViewOf(first), ViewOf(second));
    if (r.accepted()) result_text = ToQString(r.text);
    return Module1::Result{Module1::NumberText(), r.outcome};
  });
  platform::ShowRefusal(result.outcome);
  platform::ShowResult(Text3, result_text);
  app::EndTick = platform::GetTickCount();

  Label4->SetCaption(QString::number(Text1->Text().size()));
  Label5->SetCaption(QString::number(Text2->Text().size()));
  Label6->SetCaption(QString::number(Text3->Text().size()));
  Label1->SetCaption(platform::MillisecondsText(app::StartTick, app::EndTick));
  app::LastOperator.assign(1, sign);
}

void Form1::Label11_Click() { Calculate(&Module1::AddNumbers, u'+'); }
void Form1::Label12_Click() { Calculate(&Module1::SubtractNumbers, u'-'); }
void Form1::Label13_Click() { Calculate(&Module1::MultiplyNumbers, u'*'); }

void Form1::Label14_Click() {
  const QString answer = platform::InputBox(kDividePrompt, kDivideTitle, kDivideDefault);
  const std::int32_t count = count::CountFromAnswer(ViewOf(answer));
  Calculate(
      [count](Module1::NumberView first, Module1::NumberView second) {
        return Module1::DivideNumbers(first, second, count);
      },
      u'/');
}

void Form1::RunFunctionKey(int key_code) {
  switch (key_code) {
    case 112:
      Label11_Click();
      break;
    case 113:
      Label12_Click();
      break;
    case 114:
      Label13_Click();
      break;
    case 115:
      Label14_Click();
      break;
    default:
      break;
  }
}

void Form1::Text1_KeyUp(int key_code, int /*shift*/) { RunFunctionKey(key_code); }
void Form1::Text2_KeyUp(int key_code, int /*shift*/) { RunFunctionKey(key_code); }
void Form1::Text3_KeyUp(int key_code, int /*shift*/) { RunFunctionKey(key_code); }

void Form1::SetOperationColours(int red_button) {
  platform::Label* const buttons[] = {Label11, Label12, Label13, Label14};
  for (int i = 0; i < 4; ++i) {
    buttons[i]->SetForeColor(i == red_button ? platform::kRed : platform::kBlack);
  }
}

void Form1::Label11_MouseMove() { SetOperationColours(0); }
void Form1::Label12_MouseMove() { SetOperationColours(1); }
void Form1::Label13_MouseMove() { SetOperationColours(2); }
void Form1::Label14_MouseMove() { SetOperationColours(3); }
void Form1::Form_MouseMove() { SetOperationColours(-1); }
void Form1::Label1_MouseMove() { SetOperationColours(-1); }
void Form1::Text3_MouseMove() { SetOperationColours(-1); }

void Form1::Label11_MouseDown() { Label11->SetForeColor(platform::kDarkRed); }
void Form1::Label12_MouseDown() { Label12->SetForeColor(platform::kDarkRed); }
void Form1::Label13_MouseDown() { Label13->SetForeColor(platform::kDarkRed); }
void Form1::Label14_MouseDown() { Label14->SetForeColor(platform::kDarkRed); }
void Form1::Label11_MouseUp() { Label11->SetForeColor(platform::kRed); }
void Form1::Label12_MouseUp() { Label12->SetForeColor(platform::kRed); }
void Form1::Label13_MouseUp() { Label13->SetForeColor(platform::kRed); }
void Form1::Label14_MouseUp() { Label14->SetForeColor(platform::kRed); }

void Form1::Label10_MouseDown() { Label10->SetForeColor(platform::kRed); }
void Form1::Label10_MouseUp() { Label10->SetForeColor(platform::kBlack); }
void Form1::Label10_Click() { exit_action_(); }

void Form1::Text1_GotFocus() { Text1->SetSelection(0, static_cast<int>(Text1->Text().size())); }
void Form1::Text2_GotFocus() { Text2->SetSelection(0, static_cast<int>(Text2->Text().size())); }

void Form1::Label8_Click() {
  if (ToggleWindow(app::Windows::Form2(), Label8, [](app::AltWindow& w) { w.ShowWindow(); })) {
    app::ApplyMainInputsEnabled();
  }
}

void Form1::Label9_Click() {
  if (ToggleWindow(app::Windows::Form3(), Label9, [](app::ClipWindow& w) { w.Open(); })) {
    app::ApplyMainInputsEnabled();
  }
}

void Form1::Label15_Click() {
  ToggleWindow(app::Windows::Form4(), Label15, [](app::HelpWindow& w) { w.ShowWindow(); });
}

}  // namespace ui
