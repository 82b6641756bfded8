/*
 * Builds a plain-text layout of the current calculation and lets the user edit and copy it.
 * Opening the window or clicking an option leads to WriteLayout, which takes fresh inputs from
 * ReadLayoutInputs, has the layouts module build the text, and either replaces the box's content
 * or reports a refusal. The operator travels through the shared LastOperator, which reading the
 * inputs can itself change.
 */
#include "ui/clip/form3.h"

#include "arith/guard.h"
#include "layouts/layouts.h"
#include "platform/fonts.h"
#include "platform/services.h"
#include "ui/common/operations.h"
#include "ui/common/refusal.h"
#include "ui/common/text_view.h"
#include "ui/state/shared.h"

namespace ui {

// With neither a shown alternative window nor a main window, the three texts stay empty and only
// the operator is filled in.
LayoutInputs ReadLayoutInputs() {
  LayoutInputs inputs;
  AltWindow* alt = Windows::Form2();
  if (alt != nullptr && alt->Shown()) {
    inputs.first = alt->BoxText(1);
    inputs.second = alt->BoxText(2);
    inputs.result = alt->BoxText(3);
    // This outlasts the alternative window: after its third option was used here, a later layout
    // from the main window's texts still shows "*" until something else sets the operator.
    LastOperator.assign(1, OptionOperation(alt->SelectedOption()).sign);
  } else if (const MainWindow* main = Windows::Main()) {
    inputs.first = main->BoxText(1);
    inputs.second = main->BoxText(2);
    inputs.result = main->BoxText(3);
  }
  // Read after the branches so that it includes a sign assigned just above. It is empty before any
  // calculation, and the layout then shows a blank in its place.
  inputs.op = LastOperator;
  return inputs;
}

Form3::Form3(QWidget* parent) : Form(parent) {
  setObjectName(QStringLiteral("Form3"));
  setAccessibleName(QStringLiteral("Longhand – layout"));
  SetShowInTaskbar(false);
  // Twips are 1/1440 inch: at 96 dpi, 15 make a pixel, so 4455 by 3195 is 297 by 213 pixels.
  SetClientSizeTwips(4455, 3195);
  SetPlaceTwips(5910, 2565);

  Text1 = AddControl<platform::MultiLineTextBox>("Text1", 120, 120, 4215, 1935);
  Text1->setFont(platform::MakeFont(QStringLiteral("Courier New"), 9.75));
  Text1->setAccessibleName(QStringLiteral("Calculation layout"));
  // Save As… writes the text as "Copy" puts it on the clipboard.
  Text1->setFileCommands(numberbox::FileCommands::kSave);

  Option1 = AddControl<platform::OptionButton>("Option1", 240, 2160, 855, 255);
  Option1->setText(QStringLiteral("Above"));
  Option1->setChecked(true);
  Option2 = AddControl<platform::OptionButton>("Option2", 1200, 2160, 735, 255);
  Option2->setText(QStringLiteral("In line"));
  Option1->GrowToFitCaption();
  Option2->GrowToFitCaption();  // "In line" is a pixel wider than its place in the stand-in font

  Label1 = AddControl<platform::Label>("Label1", 1800, 2640, 630, 315);
  Label1->setFont(platform::MakeFont(QStringLiteral("Times New Roman"), 14.25));
  Label1->SetCaption(QStringLiteral("Copy"));
  Label1->SetAutoSize(true);
  Label1->SetForeColor(platform::kBlack);
  Label1->SetAccessibleRole(QAccessible::Button);

  connect(Option1, &platform::OptionButton::Click, this, &Form3::Option1_Click);
  connect(Option2, &platform::OptionButton::Click, this, &Form3::Option2_Click);
  connect(Label1, &platform::Label::Click, this, &Form3::Label1_Click);
  connect(Label1, &platform::Label::MouseDown, this, &Form3::Label1_MouseDown);
  connect(Label1, &platform::Label::MouseUp, this, &Form3::Label1_MouseUp);
}

void Form3::ShowWindow() {
  show();
  activateWindow();
}

void Form3::Open() {
  // Built before the window is shown, so it appears with the new text; after a refusal it still
  // opens, with the old text.
  WriteLayout(Kind::kStacked);
  // Selecting "Above" from "In line" would rebuild the same text (the inputs cannot change in
  // between), and a refused text would report its message a second time: select it quietly.
  Option1->setChecked(true);
  ShowWindow();
}

// A click rebuilds even when the option is already selected, which discards edits made in the box.
void Form3::Option1_Click() { WriteLayout(Kind::kStacked); }
void Form3::Option2_Click() { WriteLayout(Kind::kInline); }

void Form3::WriteLayout(Kind kind) {
  const LayoutInputs in = ReadLayoutInputs();
  QString text;
  Module1::Outcome outcome = Module1::Outcome::kAccepted;
  const Module1::Outcome guard = Module1::Guarded([&] {
    const layouts::Layout layout =
        kind == Kind::kStacked ? layouts::BuildStackedLayout(ViewOf(in.first), ViewOf(in.second),
                                                             ViewOf(in.result), in.op)
                               : layouts::BuildInlineLayout(ViewOf(in.first), ViewOf(in.second),
                                                            ViewOf(in.result), in.op);
    outcome = layout.outcome;
    if (layout.accepted()) text = ToQString(layout.text);
  });
  // The guard's outcome wins: if the work stopped before assigning outcome, that would still read
  // kAccepted and an empty text would overwrite the box.
  if (guard != Module1::Outcome::kAccepted) outcome = guard;
  // A refused layout leaves the box as it was, with the refusal's message shown once.
  if (outcome != Module1::Outcome::kAccepted) {
    ShowRefusal(outcome);
    return;
  }
  ShowResult(*Text1, text);
}

void Form3::Label1_Click() {
  // Takes the box's present text, edits included, not the layout last built.
  if (!platform::SetClipboardText(Text1->Text())) {
    platform::ShowMessage(QString::fromLatin1(kCopyFailedText),
                          QString::fromLatin1(kCopyFailedTitle), platform::Icon::kExclamation);
    return;
  }
  platform::ShowMessage(QString::fromLatin1(kCopiedText), QString::fromLatin1(kCopiedTitle),
                        platform::Icon::kInformation);
}

}  // namespace ui
