/*
 * Checks the help texts against full copies, against the layout rules they share, and with numbers
 * that name no topic. The full copies catch any changed character, while the layout test tells
 * which rule a changed text breaks. Changing a help text therefore means changing its row here
 * too, length included.
 */
#include "ui/help/help_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <string>
#include <vector>

namespace ui {
namespace {

struct TopicCase {
  std::int32_t topic;
  std::u16string_view caption;
  // Size of `text` in UTF-16 units, where each CR LF counts as two.
  std::size_t length;
  std::u16string_view text;
};

// The exact texts, written out independently of the data table they come from.
const TopicCase kCases[] = {
    {1, u"How to add", 175,
     u"How to add\r\n=--------=\r\n\r\nTo add in normal mode, just enter the\r\n"
     u"two numbers to add, in the two text-boxes,\r\nand then hit the \"Add (+)\"-button.\r\n"
     u"You can also use the F1-button"},
    {2, u"How to subtract", 203,
     u"How to subtract\r\n=-------------=\r\n\r\nTo subtract in normal mode, just enter the\r\n"
     u"two numbers to subtract, in the two text-\r\nboxes, and then hit the \"Subtract (-)\"-\r\n"
     u"button.\r\nYou can also use the F2-button"},
    {3, u"How to multiply", 203,
     u"How to multiply\r\n=-------------=\r\n\r\nTo multiply in normal mode, just enter the\r\n"
     u"two numbers to multiply, in the two text-\r\nboxes, and then hit the \"Multiply (*)\"-\r\n"
     u"button.\r\nYou can also use the F3-button"},
    {4, u"How to divide", 193,
     u"How to divide\r\n=-----------=\r\n\r\nTo divide in normal mode, just enter the\r\n"
     u"two numbers to divide, in the two text-\r\nboxes, and then hit the \"Divide (/)\"-\r\n"
     u"button.\r\nYou can also use the F4-button"},
    {5, u"Using the \"clip\" function", 220,
     u"How to use the \"clip\" function\r\n=----------------------------=\r\n\r\n"
     u"This is very simple:\r\n1) Perform a calculation\r\n2) Press the \"clip\"-button\r\n"
     u"3) Choose between the different setups\r\n4) Hit the \"copy\"-button\r\n\r\nThat's it!"},
    {6, u"Normal and alternative mode", 234,
     u"Normal and alternative mode\r\n=-------------------------=\r\n\r\n"
     u"In the normal mode, you have to click one\r\nof the buttons to perform a calculation.\r\n"
     u"\r\nIn alternative mode, the program will\r\ncalculate the result, as you\r\n"
     u"enter the numbers."},
};

// Cuts at each CR LF and keeps empty pieces, so a text that ends in CR LF yields an empty last
// line and an empty text yields one empty line. A lone CR or LF stays inside its line, where the
// layout test looks for it.
std::vector<std::u16string> SplitLines(const std::u16string& text) {
  std::vector<std::u16string> lines;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find(u"\r\n", start);
    // For the last piece `end` is npos, and npos - start is still at least as long as the rest, so
    // substr takes all that remains.
    lines.push_back(text.substr(start, end - start));
    if (end == std::u16string::npos) return lines;
    start = end + 2;
  }
}

TEST(HelpText, EachTopicIsExactlyItsText) {
  for (const TopicCase& c : kCases) {
    SCOPED_TRACE(c.topic);
    std::u16string help_text;
    BuildHelpText(c.topic, help_text);
    EXPECT_EQ(help_text, c.text);
    EXPECT_EQ(help_text.size(), c.length);
    EXPECT_EQ(HelpTopicCaption(c.topic), c.caption);
  }
}

// Guards the hand-made shape of every text: title, a rule as long as it, an empty line, body
// lines of at most 42 characters, CR LF only in pairs, nothing after the last line.
TEST(HelpText, EveryTextHasTitleRuleAndShortLines) {
  for (std::int32_t topic = 1; topic <= kHelpTopicCount; ++topic) {
    SCOPED_TRACE(topic);
    std::u16string help_text;
    BuildHelpText(topic, help_text);
    std::vector<std::u16string> lines = SplitLines(help_text);
    // Stops the test here when it fails, since lines[1] and lines[2] are read below.
    ASSERT_GE(lines.size(), 4u);
    const std::u16string& rule = lines[1];
    ASSERT_EQ(rule.size(), lines[0].size());
    EXPECT_EQ(rule.front(), u'=');
    EXPECT_EQ(rule.back(), u'=');
    // The search skips the first "=", so the first character that is not "-" must be the closing
    // one: in "=--------=", size 10, that is index 9.
    EXPECT_EQ(rule.find_first_not_of(u'-', 1), rule.size() - 1);
    EXPECT_TRUE(lines[2].empty());
    // SplitLines would give an empty last line if the text ended in CR LF.
    EXPECT_FALSE(lines.back().empty());
    for (const std::u16string& line : lines) {
      EXPECT_LE(line.size(), 42u);
      // The pairs were removed by the split, so a CR or LF found here stood alone.
      EXPECT_EQ(line.find_first_of(u"\r\n"), std::u16string::npos);
    }
  }
}

// 0 and 7 lie just outside the valid range. INT_MIN shows that the range check comes before the
// subtraction of 1, which would overflow.
TEST(HelpText, OtherNumbersLeaveHelpTextAlone) {
  // Starting with some text tells "left unchanged" apart from "cleared".
  std::u16string help_text = u"kept";
  for (std::int32_t topic : {0, 7, -1, INT_MIN, INT_MAX}) {
    BuildHelpText(topic, help_text);
    EXPECT_EQ(help_text, u"kept") << topic;
    EXPECT_TRUE(HelpTopicCaption(topic).empty()) << topic;
  }
}

}  // namespace
}  // namespace ui
