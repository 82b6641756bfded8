#include "ui/alt/form2.h"

#include "platform/services.h"
#include "ui/common/calculation.h"
#include "ui/common/operations.h"
#include "ui/state/shared.h"

namespace ui {

Form2::Form2(QWidget* parent) : Form(parent), calculator_(this) {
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
  Text1 = box("Text1", 120);
  Text2 = box("Text2", 480);
  Text3 = box("Text3", 840);
  Text3->SetLocked(true);
  Text1->SetAccessibleName(QStringLiteral("First number"));
  Text2->SetAccessibleName(QStringLiteral("Second number"));
  Text3->SetAccessibleName(QStringLiteral("Result"));

  const auto option = [this](const char* name, const QString& caption, int top) {
    auto* button = AddControl<platform::OptionButton>(name, 120, top, 1215, 255);
    button->setText(caption);
    button->GrowToFitCaption();
    return button;
  };
  // One option for each operation that has one, 240 twips apart.
  for (const Operation& operation : kOperations) {
    if (operation.option == nullptr) continue;
    const int option_top = 1320 + 240 * static_cast<int>(options_.size());
    options_.push_back(
        option(operation.option, QString::fromLatin1(operation.caption), option_top));
  }
  options_.front()->SetValue(true);

  const auto label = [this](const char* name, const QString& caption, int left, int top,
                            int width) {
    auto* l = AddControl<platform::Label>(name, left, top, width, 195);
    l->SetCaption(caption);
    l->SetAutoSize(true);
    return l;
  };
  Label1 = label("Label1", QStringLiteral("Label1"), 1800, 1320, 480);
  label("Label2", QStringLiteral("Length of 1st number:"), 120, 2280, 1545);
  Label4 = label("Label4", QStringLiteral("1"), 1800, 2280, 90);
  label("Label3", QStringLiteral("Length of 2nd number:"), 120, 2520, 1605);
  Label5 = label("Label5", QStringLiteral("1"), 1800, 2520, 90);
  label("Label7", QStringLiteral("Length of 3rd number:"), 120, 2760, 1560);
  Label6 = label("Label6", QStringLiteral("1"), 1800, 2760, 90);
  // Each length readout is read with its caption.
  findChild<platform::Label*>(QStringLiteral("Label2"))->setBuddy(Label4);
  findChild<platform::Label*>(QStringLiteral("Label3"))->setBuddy(Label5);
  findChild<platform::Label*>(QStringLiteral("Label7"))->setBuddy(Label6);

  // Escape in any box cancels a long recalculation; only with none running does it hide the
  // window.
  SetEscapeFirst([this] { return calculator_.Cancel(); });
  connect(Text1, &platform::TextBox::Change, this, &Form2::Text1_Change);
  connect(Text2, &platform::TextBox::Change, this, &Form2::Text2_Change);
  connect(Text1, &platform::TextBox::GotFocus, this, &Form2::Text1_GotFocus);
  connect(Text2, &platform::TextBox::GotFocus, this, &Form2::Text2_GotFocus);
  Text1->setFocus();
}

void Form2::ShowWindow() {
  show();
  activateWindow();
}

QString Form2::BoxText(int box) const { return ui::BoxText(Controls(), box); }

int Form2::SelectedOption() const {
  for (std::size_t i = 0; i < options_.size(); ++i) {
    if (options_[i]->Value()) return static_cast<int>(i) + 1;
  }
  return 1;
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
  ResetIfEmpty(Text1);
  StartTick = platform::GetTickCount();
  Recalculate();
}

void Form2::Text2_Change() {
  StartTick = platform::GetTickCount();
  ResetIfEmpty(Text2);
  Recalculate();
}

void Form2::Recalculate() { calculator_.Run(Controls(), OptionOperation(SelectedOption())); }

}  // namespace ui
