// Character rules and the normal form shared by the operations of module1.h. Internal to the
// arithmetic; the windows use module1.h only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "arith/module1.h"

namespace Module1::detail {

// Every rule here holds for both kinds of text the operations take: UTF-16 units, and bytes
// of one character each (module1.h). Char is char16_t or char.
template <class Char>
using View = std::basic_string_view<Char>;
template <class Char>
using Text = std::basic_string<Char>;

// The character `c` (ASCII) as a Char.
template <class Char>
constexpr Char Ch(char c) {
  return static_cast<Char>(c);
}

// A character's code, 0..0xFFFF for a unit, 0..0xFF for a byte.
template <class Char>
constexpr unsigned Code(Char c) {
  return static_cast<std::make_unsigned_t<Char>>(c);
}

template <class Char>
inline bool IsSeparator(Char c) {
  return c == Ch<Char>(',') || c == Ch<Char>('.');
}

// DigitValue without a branch, so digit loops vectorise: "0".."9" give 0..9, all else 0.
template <class Char>
inline unsigned Digit(Char c) {
  const unsigned d = Code(c) - unsigned{'0'};
  return d < 10 ? d : 0;
}
// The same in 16 bits, so loops over texts vectorise without widening.
inline char16_t Digit16(char16_t c) {
  const auto d = static_cast<char16_t>(c - u'0');
  return d < 10 ? d : char16_t{0};
}
inline char16_t Digit16(char c) {
  const auto d = static_cast<unsigned char>(static_cast<unsigned char>(c) - '0');
  return d < 10 ? char16_t{d} : char16_t{0};
}

inline constexpr std::size_t kNoSeparator = static_cast<std::size_t>(-1);

// The index of the first separator at or after `from`, or kNoSeparator.
template <class Char>
std::size_t FindSeparator(View<Char> text, std::size_t from);

// Where the separators of a text stand: the first one, and whether there is a second.
struct SeparatorScan {
  std::size_t first = kNoSeparator;
  bool two = false;
};
template <class Char>
SeparatorScan ScanSeparators(View<Char> text);

// An operand of the multiplication or division after its sign: the parts on either side of its
// separator (or the whole text and an empty fraction) and the separator character (0 if none).
template <class Char>
struct BasicSplitOperand {
  bool negative = false;
  View<Char> integer;
  View<Char> fraction;
  Char separator = 0;
  bool two_separators = false;
};
template <class Char>
BasicSplitOperand<Char> Split(View<Char> text);

// The number of characters of the digit string integer + fraction that follow its leading
// zero-valued characters (digits "0" and every non-digit).
template <class Char>
std::size_t SignificantLength(const BasicSplitOperand<Char>& operand);

// The digit string integer + fraction without its leading zero-valued characters, as one text.
template <class Char>
Text<Char> SignificantDigits(const BasicSplitOperand<Char>& operand);

// The normal form of `minus_count` "-" characters followed by `negative ? "-" : ""` followed by
// `magnitude`, where `magnitude` is the text Normalize works on after dropping its sign. Built
// in place: `buffer` holds the magnitude at [begin, buffer.size()) and is rewritten to the
// result, so a long result costs one move and no second buffer.
template <class Char>
void NormalizeInPlace(Text<Char>& buffer, std::size_t begin, bool negative,
                      std::size_t minus_count);

// Tells the system that `text`, reserved and about to be written whole, may take its memory
// in huge pages: fresh memory comes page by page, and a long result would otherwise spend much
// of its time in those page faults. A hint for the whole 2 MB pages inside its capacity; where
// it is not honoured (or the text is short) the pages come as usual.
template <class Char>
void AskForHugePages(Text<Char>& text);

// True when a text of `length` characters may be returned.
inline bool FitsText(std::uint64_t length) {
  return length <= static_cast<std::uint64_t>(kMaxTextLength);
}

}  // namespace Module1::detail
