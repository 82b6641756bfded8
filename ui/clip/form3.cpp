#include "ui/clip/form3.h"

#include <new>
#include <stdexcept>

#include "app/state/shared.h"
#include "layouts.h"
#include "platform/fonts.h"
#include "platform/refusal.h"
#include "platform/services.h"
#include "platform/text_view.h"

namespace ui {

using platform::ViewOf;

LayoutInputs ReadLayoutInputs() {
  LayoutInputs inputs;
  app::AltWindow* alt = app::Windows::Form2();
  if (alt != nullptr && alt->Shown()) {
    inputs.first = alt->BoxText(1);
    inputs.second = alt->BoxText(2);
    inputs.result = alt->BoxText(3);
    switch (alt->SelectedOption()) {
      case 1:
        app::LastOperator = u"+";
        break;
      case 2:
        app::LastOperator = u"-";
        break;
      default:
        app::LastOperator = u"*";
        break;
    }
  } else if (const app::MainWindow* main = app::Windows::Main()) {
    inputs.first = main->BoxText(1);
    inputs.second = main->BoxText(2);
    inputs.result = main->BoxText(3);
  }
  inputs.op = app::LastOperator;
  return inputs;
}

Form3::Form3(QWidget* parent) : Form(parent) {
  setObjectName(QStringLiteral("Form3"));
  SetShowInTaskbar(false);
  SetClientSizeTwips(4455, 3195);
  SetPlaceTwips(5910, 2565);

  text1_ = AddControl<platform::MultiLineTextBox>("Text1", 120, 120, 4215, 1935);
  text1_->setFont(platform::MakeFont(QStringLiteral("Courier New"), 9.75));
  text1_->setAccessibleName(QStringLiteral("Calculation layout"));
  // Save As… writes the text as "Copy" puts it on the clipboard.
  text1_->setFileCommands(longhand::FileCommands::kSave);

  option1_ = AddControl<platform::OptionButton>("Option1", 240, 2160, 855, 255);
  option1_->setText(QStringLiteral("Above"));
  option1_->setChecked(true);
  option2_ = AddControl<platform::OptionButton>("Option2", 1200, 2160, 735, 255);
  option2_->setText(QStringLiteral("In line"));
  option1_->GrowToFitCaption();
  option2_->GrowToFitCaption();  // "In line" is a pixel wider than its place in the stand-in font

  label1_ = AddControl<platform::Label>("Label1", 1800, 2640, 630, 315);
  label1_->setFont(platform::MakeFont(QStringLiteral("Times New Roman"), 14.25));
  label1_->SetCaption(QStringLiteral("Copy"));
  label1_->SetAutoSize(true);
  label1_->SetForeColor(platform::kBlack);
  label1_->SetAccessibleRole(QAccessible::Button);

  connect(option1_, &platform::OptionButton::Click, this, &Form3::Option1_Click);
  connect(option2_, &platform::OptionButton::Click, this, &Form3::Option2_Click);
  connect(label1_, &platform::Label::Click, this, &Form3::Label1_Click);
  connect(label1_, &platform::Label::MouseDown, this, &Form3::Label1_MouseDown);
  connect(label1_, &platform::Label::MouseUp, this, &Form3::Label1_MouseUp);
}

void Form3::ShowWindow() {
  show();
  activateWindow();
}

void Form3::Open() {
  WriteLayout(Kind::kStacked);
  // Selecting "Above" from "In line" would rebuild the same text (the inputs cannot change in
  // between), and a refused text would report its message a second time: select it quietly.
  option1_->setChecked(true);
  ShowWindow();
}

void Form3::Option1_Click() { WriteLayout(Kind::kStacked); }
void Form3::Option2_Click() { WriteLayout(Kind::kInline); }

void Form3::WriteLayout(Kind kind) {
  const LayoutInputs in = ReadLayoutInputs();
  layouts::Layout layout;
  QString text;
  try {
    layout = kind == Kind::kStacked
                 ? layouts::BuildStackedLayout(ViewOf(in.first), ViewOf(in.second),
                                               ViewOf(in.result), in.op)
                 : layouts::BuildInlineLayout(ViewOf(in.first), ViewOf(in.second),
                                              ViewOf(in.result), in.op);
    if (layout.accepted()) text = platform::ToQString(layout.text);
  } catch (const std::bad_alloc&) {
    layout.outcome = Module1::Outcome::kOutOfMemory;
  } catch (const std::length_error&) {
    layout.outcome = Module1::Outcome::kTooLong;
  }
  // A refused layout leaves the box as it was, with the refusal's message shown once.
  if (!layout.accepted()) {
    platform::ShowRefusal(layout.outcome);
    return;
  }
  text1_->SetText(text);
}

void Form3::Label1_Click() {
  if (!platform::SetClipboardText(text1_->Text())) {
    platform::ShowMessage(QString::fromLatin1(kCopyFailedText),
                          QString::fromLatin1(kCopyFailedTitle), platform::Icon::kExclamation);
    return;
  }
  platform::ShowMessage(QString::fromLatin1(kCopiedText), QString::fromLatin1(kCopiedTitle),
                        platform::Icon::kInformation);
}

}  // namespace ui
