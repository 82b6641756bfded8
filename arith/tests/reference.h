// A deliberately literal, slow implementation of the number text procedures, one step at a time:
// texts grown by concatenation, characters put in front one at a time, the addition and
// subtraction calling each other, the multiplication's rows summed with the addition, and the
// alignment's two module-level output texts. Used only to hold the fast procedures against.
#pragma once

#include <cstdint>
#include <string>

namespace reference {

using Text = std::u16string;

// How many refusal messages the procedures have shown; tests reset it.
extern int messages_shown;
extern Text AlignedFirst;
extern Text AlignedSecond;

int DigitValue(char16_t c);
Text Normalize(Text text);
std::int32_t AlignDecimals(Text first, Text second);
std::int32_t CompareNumbers(Text first, Text second);
Text AddNumbers(Text first, Text second);
Text SubtractNumbers(Text first, Text second);
Text MultiplyNumbers(Text first, Text second);

}  // namespace reference
