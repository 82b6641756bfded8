// The help window's six topics as data: the caption of each topic label and the text it shows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ui {

inline constexpr std::int32_t kHelpTopicCount = 6;

// The caption of topic label `topic` (1 to 6); empty for any other number.
std::u16string_view HelpTopicCaption(std::int32_t topic);

// Sets HelpText to the text of `topic` (1 to 6): its lines joined with CR LF, no line end after
// the last. Any other number leaves HelpText unchanged.
void BuildHelpText(std::int32_t topic, std::u16string& HelpText);

}  // namespace ui
