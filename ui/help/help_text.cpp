/*
 * Holds the help topics as a constant table and turns a topic number into a caption or a finished
 * text. Both public functions check the number with IsTopic before TopicAt indexes the table. The
 * texts are stored as single lines and joined anew on each call, so the line end is chosen in one
 * place.
 */
#include "ui/help/help_text.h"

#include <array>
#include <cstddef>
#include <utility>

namespace ui {
namespace {

// Capacity of a topic's line array, used up by topic 5 with its 10 lines. A longer text does not
// compile until this grows.
inline constexpr std::size_t kMostLines = 10;

struct Topic {
  std::u16string_view caption;
  // Entries of `lines` in use. An empty entry cannot mark the end, because the texts have empty
  // lines of their own, such as the ninth of topic 5.
  std::size_t line_count;
  std::array<std::u16string_view, kMostLines> lines;
};

// Each text: a title, a rule as long as the title, an empty line, then the body, broken by hand
// at 42 characters at most. Topic 5's title is worded differently from its label on purpose.
// clang-format off
const std::array<Topic, kHelpTopicCount> kTopics = {{
    {u"How to add", 7, {
        u"How to add",
        u"=--------=",
        u"",
        u"To add in normal mode, just enter the",
        u"two numbers to add, in the two text-boxes,",
        u"and then hit the \"Add (+)\"-button.",
        u"You can also use the F1-button",
    }},
    {u"How to subtract", 8, {
        u"How to subtract",
        u"=-------------=",
        u"",
        u"To subtract in normal mode, just enter the",
        u"two numbers to subtract, in the two text-",
        u"boxes, and then hit the \"Subtract (-)\"-",
        u"button.",
        u"You can also use the F2-button",
    }},
    {u"How to multiply", 8, {
        u"How to multiply",
        u"=-------------=",
        u"",
        u"To multiply in normal mode, just enter the",
        u"two numbers to multiply, in the two text-",
        u"boxes, and then hit the \"Multiply (*)\"-",
        u"button.",
        u"You can also use the F3-button",
    }},
    {u"How to divide", 8, {
        u"How to divide",
        u"=-----------=",
        u"",
        u"To divide in normal mode, just enter the",
        u"two numbers to divide, in the two text-",
        u"boxes, and then hit the \"Divide (/)\"-",
        u"button.",
        u"You can also use the F4-button",
    }},
    {u"Using the \"clip\" function", 10, {
        u"How to use the \"clip\" function",
        u"=----------------------------=",
        u"",
        u"This is very simple:",
        u"1) Perform a calculation",
        u"2) Press the \"clip\"-button",
        u"3) Choose between the different setups",
        u"4) Hit the \"copy\"-button",
        u"",
        u"That's it!",
    }},
    {u"Normal and alternative mode", 9, {
        u"Normal and alternative mode",
        u"=-------------------------=",
        u"",
        u"In the normal mode, you have to click one",
        u"of the buttons to perform a calculation.",
        u"",
        u"In alternative mode, the program will",
        u"calculate the result, as you",
        u"enter the numbers.",
    }},
}};
// clang-format on

bool IsTopic(std::int32_t topic) { return topic >= 1 && topic <= kHelpTopicCount; }

// Needs IsTopic(topic): topic 1 is row 0, and topic 0 would become a huge index after the cast.
const Topic& TopicAt(std::int32_t topic) { return kTopics[static_cast<std::size_t>(topic - 1)]; }

}  // namespace

// The view points at a string literal, so it stays valid for the whole run.
std::u16string_view HelpTopicCaption(std::int32_t topic) {
  return IsTopic(topic) ? TopicAt(topic).caption : std::u16string_view();
}

void BuildHelpText(std::int32_t topic, std::u16string& HelpText) {
  if (!IsTopic(topic)) return;
  std::u16string text;
  const Topic& entry = TopicAt(topic);
  for (std::size_t i = 0; i < entry.line_count; ++i) {
    // Written before each line but the first, so topic 1's 7 lines get 6 line ends: 163 characters
    // of text and 12 of line ends make 175.
    if (i > 0) text += u"\r\n";
    text += entry.lines[i];
  }
  // Replaces the old content as a whole; nothing is appended to it.
  HelpText = std::move(text);
}

}  // namespace ui
