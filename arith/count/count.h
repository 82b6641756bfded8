// The count typed into the Divide command's input box, as a whole number.
#pragma once

#include <cstdint>
#include <string_view>

namespace count {

// The whole number an answer text stands for:
//   - leading blanks (spaces and tabs) are skipped;
//   - the longest leading decimal number is read: an optional "+" or "-", digits, optionally
//     "." and more digits (at least one digit in all, so ".5" and "5." are numbers), and an
//     optional exponent: "e" or "E", an optional sign and digits. An "e" without digits after
//     it is not part of the number ("7e" reads as 7);
//   - only "." is a decimal point: "," ends the number, as does a blank inside it ("2,9" and
//     "2 9" both read as 2), and any other character;
//   - no number (an empty answer, "abc", "-", ".", and also "nan" and "inf", which are not
//     notations here) gives 0;
//   - the value is rounded to the nearest whole number, an exact half to the even neighbour,
//     and clamped to the signed 32-bit range.
// Exact for any number of digits and any exponent (no floating-point step), in one pass over
// the number's characters.
std::int32_t CountFromAnswer(std::u16string_view answer);

}  // namespace count
