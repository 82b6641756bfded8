// Character rules and the normal form shared by the operations of module1.h. Internal to the
// arithmetic; the windows use module1.h only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "arith/module1.h"

namespace Module1::detail {

inline bool IsSeparator(char16_t c) { return c == u',' || c == u'.'; }

// DigitValue without a branch, so digit loops vectorise: "0".."9" give 0..9, all else 0.
inline unsigned Digit(char16_t c) {
  const unsigned d = static_cast<unsigned>(c) - u'0';
  return d < 10 ? d : 0;
}
// The same in 16 bits, so loops over texts vectorise without widening.
inline char16_t Digit16(char16_t c) {
  const auto d = static_cast<char16_t>(c - u'0');
  return d < 10 ? d : char16_t{0};
}

inline constexpr std::size_t kNoSeparator = static_cast<std::size_t>(-1);

// The index of the first separator at or after `from`, or kNoSeparator.
std::size_t FindSeparator(std::u16string_view text, std::size_t from);

// Where the separators of a text stand: the first one, and whether there is a second.
struct SeparatorScan {
  std::size_t first = kNoSeparator;
  bool two = false;
};
SeparatorScan ScanSeparators(std::u16string_view text);

// An operand of the multiplication or division after its sign: the parts on either side of its
// separator (or the whole text and an empty fraction) and the separator character (0 if none).
struct SplitOperand {
  bool negative = false;
  std::u16string_view integer;
  std::u16string_view fraction;
  char16_t separator = 0;
  bool two_separators = false;
};
SplitOperand Split(std::u16string_view text);

// The number of characters of the digit string integer + fraction that follow its leading
// zero-valued characters (digits "0" and every non-digit).
std::size_t SignificantLength(const SplitOperand& operand);

// The digit string integer + fraction without its leading zero-valued characters, as one text.
std::u16string SignificantDigits(const SplitOperand& operand);

// The normal form of `minus_count` "-" characters followed by `negative ? "-" : ""` followed by
// `magnitude`, where `magnitude` is the text Normalize works on after dropping its sign. Built
// in place: `buffer` holds the magnitude at [begin, buffer.size()) and is rewritten to the
// result, so a long result costs one move and no second buffer.
void NormalizeInPlace(std::u16string& buffer, std::size_t begin, bool negative,
                      std::size_t minus_count);

// True when a text of `length` characters may be returned.
inline bool FitsText(std::uint64_t length) {
  return length <= static_cast<std::uint64_t>(kMaxTextLength);
}

}  // namespace Module1::detail
