#include "ui/alt/form2.h"

#include "app/state/shared.h"
#include "arith/module1.h"
#include "platform/refusal.h"
#include "platform/services.h"
#include "platform/text_view.h"

namespace ui {

using platform::ViewOf;

Form2::Form2(QWidget* parent) : Form(parent) {
  setObjectName(QStringLiteral("Form2"));
  setAccessibleName(QStringLiteral("Longhand – alternative mode"));
  SetShowInTaskbar(false);
  SetClientSizeTwips(4455, 3195);
  SetPlaceTwips(1395, 4125);

  // Created in focus order: Text1, Text2, Text3.
  const auto box = [this](const char* name, int top) {
    auto* text_box = AddControl<platform::TextBox>(name, 120, top, 4095, 285);
    text_box->SetText(QStringLiteral("0"));
    return text_box;
  };
  text1_ = box("Text1", 120);
  text2_ = box("Text2", 480);
  text3_ = box("Text3", 840);
  text3_->SetLocked(true);
  text1_->SetAccessibleName(QStringLiteral("First number"));
  text2_->SetAccessibleName(QStringLiteral("Second number"));
  text3_->SetAccessibleName(QStringLiteral("Result"));

  const auto option = [this](const char* name, const QString& caption, int top) {
    auto* button = AddControl<platform::OptionButton>(name, 120, top, 1215, 255);
    button->setText(caption);
    button->GrowToFitCaption();
    return button;
  };
  option1_ = option("Option1", QStringLiteral("Add (+)"), 1320);
  option2_ = option("Option2", QStringLiteral("Subtract (-)"), 1560);
  option3_ = option("Option3", QStringLiteral("Multiply (*)"), 1800);
  option1_->SetValue(true);

  const auto label = [this](const char* name, const QString& caption, int left, int top,
                            int width) {
    auto* l = AddControl<platform::Label>(name, left, top, width, 195);
    l->SetCaption(caption);
    l->SetAutoSize(true);
    return l;
  };
  label1_ = label("Label1", QStringLiteral("Label1"), 1800, 1320, 480);
  label("Label2", QStringLiteral("Length of 1st number:"), 120, 2280, 1545);
  label4_ = label("Label4", QStringLiteral("1"), 1800, 2280, 90);
  label("Label3", QStringLiteral("Length of 2nd number:"), 120, 2520, 1605);
  label5_ = label("Label5", QStringLiteral("1"), 1800, 2520, 90);
  label("Label7", QStringLiteral("Length of 3rd number:"), 120, 2760, 1560);
  label6_ = label("Label6", QStringLiteral("1"), 1800, 2760, 90);
  // Each length readout is read with its caption.
  findChild<platform::Label*>(QStringLiteral("Label2"))->setBuddy(label4_);
  findChild<platform::Label*>(QStringLiteral("Label3"))->setBuddy(label5_);
  findChild<platform::Label*>(QStringLiteral("Label7"))->setBuddy(label6_);

  connect(text1_, &platform::TextBox::Change, this, &Form2::Text1_Change);
  connect(text2_, &platform::TextBox::Change, this, &Form2::Text2_Change);
  connect(text1_, &platform::TextBox::GotFocus, this, &Form2::Text1_GotFocus);
  connect(text2_, &platform::TextBox::GotFocus, this, &Form2::Text2_GotFocus);
  text1_->setFocus();
}

void Form2::ShowWindow() {
  show();
  activateWindow();
}

QString Form2::BoxText(int box) const {
  switch (box) {
    case 1:
      return text1_->Text();
    case 2:
      return text2_->Text();
    case 3:
      return text3_->Text();
    default:
      return {};
  }
}

int Form2::SelectedOption() const {
  if (option1_->Value()) return 1;
  if (option2_->Value()) return 2;
  return 3;
}

bool Form2::ResetIfEmpty(platform::TextBox* box) {
  if (!box->Text().isEmpty()) return false;
  box->SetText(QStringLiteral("0"));
  box->SetSelection(0, 1);
  return true;
}

// The two handlers differ only in when StartTick is taken: Text2_Change takes it first, so
// after an emptied box its time covers the nested run as well as its own calculation;
// Text1_Change takes it after the reset.
void Form2::Text1_Change() {
  ResetIfEmpty(text1_);
  app::StartTick = platform::GetTickCount();
  Recalculate();
}

void Form2::Text2_Change() {
  app::StartTick = platform::GetTickCount();
  ResetIfEmpty(text2_);
  Recalculate();
}

void Form2::Recalculate() {
  const QString first = text1_->Text();
  const QString second = text2_->Text();
  QString result;
  const auto calculate = [&] {
    Module1::Result r;
    if (option1_->Value()) {
      r = Module1::AddNumbers(ViewOf(first), ViewOf(second));
    } else if (option2_->Value()) {
      r = Module1::SubtractNumbers(ViewOf(first), ViewOf(second));
    } else {
      r = Module1::MultiplyNumbers(ViewOf(first), ViewOf(second));
    }
    result = platform::ToQString(r.text);
    return Module1::Result{Module1::NumberText(), r.outcome};
  };
  const Module1::Outcome outcome = platform::RunGuarded(calculate).outcome;
  platform::ShowRefusal(outcome);
  platform::ShowResult(text3_, result);
  app::EndTick = platform::GetTickCount();

  label4_->SetCaption(QString::number(text1_->Text().size()));
  label5_->SetCaption(QString::number(text2_->Text().size()));
  label6_->SetCaption(QString::number(text3_->Text().size()));
  label1_->SetCaption(platform::MillisecondsText(app::StartTick, app::EndTick));
}

}  // namespace ui
