// The help window: six topic labels on the left, the text of the shown topic in a framed area
// on the right. A click on a topic shows its text (and ends any other topic's shown state); a
// second click on the same topic clears the area. The window reads no numbers and changes
// nothing elsewhere; unlike the other windows it has an entry in the task bar.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/form.h"
#include "platform/label_button.h"
#include "ui/state/windows.h"

namespace ui {

class Form4 : public platform::Form, public ui::HelpWindow {
  Q_OBJECT

 public:
  explicit Form4(QWidget* parent = nullptr);

  // ui::HelpWindow
  bool Shown() const override { return IsShown(); }
  void ShowWindow() override;
  void HideWindow() override { hide(); }

  // Topic clicks, one per topic label.
  void Label1_Click() { TopicClick(1); }
  void Label2_Click() { TopicClick(2); }
  void Label3_Click() { TopicClick(3); }
  void Label4_Click() { TopicClick(4); }
  void Label5_Click() { TopicClick(5); }
  void Label6_Click() { TopicClick(6); }

  // The last text built for the area; kept when the area is cleared.
  const std::u16string& HelpText() const { return help_text_; }

  // Topic label `topic` (1 to 6).
  platform::Label* TopicLabel(std::int32_t topic) const;
  platform::Label* lblHelp() const { return lbl_help_; }

 private:
  void TopicClick(std::int32_t topic);

  std::array<platform::Label*, 6> topics_{};
  platform::Label* lbl_help_ = nullptr;
  std::u16string help_text_;
};

}  // namespace ui
