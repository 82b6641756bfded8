/*
 * Builds the help window and keeps at most one topic shown at a time. The constructor places the
 * text area and the topic labels and routes each label's click to TopicClick, which swaps the text
 * and the label states. No field records the shown topic: a label's red colour is that record, so
 * anything that changes a label's switch state or colour also changes what the next click does.
 */
#include "ui/help/form4.h"

#include <QString>
#include <cstddef>

#include "platform/fonts.h"
#include "ui/common/text_view.h"
#include "ui/help/help_text.h"

namespace ui {
namespace {

struct Place {
  int left, top, width, height;
};

// Places of the topic labels; each then fits its caption.
constexpr std::array<Place, kHelpTopicCount> kTopicPlaces = {{
    {120, 120, 825, 195},
    {120, 360, 1125, 195},
    {120, 600, 1065, 195},
    {120, 840, 975, 195},
    {120, 1080, 1725, 195},
    {120, 1320, 2025, 195},
}};

}  // namespace

Form4::Form4(QWidget* parent) : Form(parent) {
  setObjectName(QStringLiteral("Form4"));
  SetShowInTaskbar(true);
  SetClientSizeTwips(7470, 4455);
  SetPlaceTwips(4350, 4425);

  lbl_help_ = AddControl<platform::Label>("lblHelp", 2760, 120, 4575, 4215);
  lbl_help_->setFont(platform::MakeFont(QStringLiteral("Courier New"), 8.25));
  lbl_help_->SetBorder(true);
  lbl_help_->setAccessibleName(QStringLiteral("Help text"));

  // Topics count from 1 and arrays from 0: topic 3 takes kTopicPlaces[2], gets the object name
  // Label3 and lands in topics_[2].
  for (std::int32_t topic = 1; topic <= kHelpTopicCount; ++topic) {
    const Place& place = kTopicPlaces[static_cast<std::size_t>(topic - 1)];
    auto* label = AddControl<platform::Label>(QStringLiteral("Label%1").arg(topic), place.left,
                                              place.top, place.width, place.height);
    label->SetCaption(ToQString(HelpTopicCaption(topic)));
    label->SetAutoSize(true);
    label->SetForeColor(platform::kBlack);
    // A check box for assistive technology, checked while its text is shown.
    label->SetAccessibleRole(QAccessible::CheckBox);
    topics_[static_cast<std::size_t>(topic - 1)] = label;
  }
  // These read topics_, so they must come after the loop that fills it.
  connect(topics_[0], &platform::Label::Click, this, &Form4::Label1_Click);
  connect(topics_[1], &platform::Label::Click, this, &Form4::Label2_Click);
  connect(topics_[2], &platform::Label::Click, this, &Form4::Label3_Click);
  connect(topics_[3], &platform::Label::Click, this, &Form4::Label4_Click);
  connect(topics_[4], &platform::Label::Click, this, &Form4::Label5_Click);
  connect(topics_[5], &platform::Label::Click, this, &Form4::Label6_Click);
}

void Form4::ShowWindow() {
  show();
  activateWindow();
}

platform::Label* Form4::TopicLabel(std::int32_t topic) const {
  if (topic < 1 || topic > kHelpTopicCount) return nullptr;
  return topics_[static_cast<std::size_t>(topic - 1)];
}

// Needs a topic from 1 to 6, as the LabelN_Click slots pass it; TopicLabel returns null for other
// numbers.
void Form4::TopicClick(std::int32_t topic) {
  platform::Label* label = TopicLabel(topic);
  if (label->ForeColor() == platform::kRed) {
    label->SetSwitchOn(false);
    lbl_help_->SetCaption(QString());
    return;
  }
  // Switching all labels off first leaves one red label: a click on 5 while 3 is red ends 3 and
  // shows 5.
  for (platform::Label* other : topics_) other->SetSwitchOn(false);
  label->SetSwitchOn(true);
  BuildHelpText(topic, help_text_);
  lbl_help_->SetCaption(ToQString(help_text_));
}

}  // namespace ui
