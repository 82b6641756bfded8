// The layout window: the current calculation as editable plain text, stacked ("Above") or on
// one line ("In line"), and "Copy", which puts the text on the clipboard as the user sees it.
//
// The numbers come from the alternative-mode window while it is shown (its option then sets
// LastOperator), else from the main window; see ReadLayoutInputs. A layout is written only
// when it could be built: a refused text shows its message once and the box keeps its text.
#pragma once

#include <QString>
#include <string>

#include "platform/form.h"
#include "platform/label_button.h"
#include "platform/option_button.h"
#include "platform/text_box.h"
#include "ui/state/windows.h"

namespace ui {

// What a layout is built from.
struct LayoutInputs {
  QString first;
  QString second;
  QString result;
  std::u16string op;  // LastOperator after the read
};

// The three texts of the alternative-mode window while it is shown, with LastOperator set
// from its selected option ("+", "-" or "*"); otherwise those of the main window, with
// LastOperator as the main window's last command left it.
LayoutInputs ReadLayoutInputs();

class Form3 : public platform::Form, public ui::ClipWindow {
  Q_OBJECT

 public:
  explicit Form3(QWidget* parent = nullptr);

  // ui::ClipWindow
  bool Shown() const override { return IsShown(); }
  void ShowWindow() override;
  void HideWindow() override { hide(); }
  // Writes the stacked layout of the current calculation, selects "Above" and shows the
  // window, whatever layout was chosen when it was last hidden.
  void Open() override;

  void Option1_Click();  // "Above": the stacked layout
  void Option2_Click();  // "In line": the one-line layout
  void Label1_Click();   // "Copy"
  void Label1_MouseDown() { Label1->SetForeColor(platform::kRed); }
  void Label1_MouseUp() { Label1->SetForeColor(platform::kBlack); }

  QString LayoutText() const { return Text1->Text(); }

 private:
  enum class Kind { kStacked, kInline };
  void WriteLayout(Kind kind);

  platform::MultiLineTextBox* Text1;
  platform::OptionButton* Option1;
  platform::OptionButton* Option2;
  platform::Label* Label1;
};

// The messages "Copy" ends with.
inline constexpr const char* kCopiedText = "Data has been copied to clipboard";
inline constexpr const char* kCopiedTitle = "Information";
inline constexpr const char* kCopyFailedText =
    "The text could not be placed on the clipboard. Please try again.";
inline constexpr const char* kCopyFailedTitle = "Error";

}  // namespace ui
