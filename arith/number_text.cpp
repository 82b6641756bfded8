// The number text rules: digit values, the normal form, the decimal alignment, the comparison
// of integer parts and the refusal messages.
#include <algorithm>
#include <cstdint>
#include <new>
#include <stdexcept>

#include "arith/guard.h"
#include "arith/magnitude/cutoffs.h"
#include "arith/magnitude/magnitude.h"
#include "arith/magnitude/threads.h"
#include "arith/magnitude/work.h"
#include "arith/module1.h"
#include "arith/text_rules.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Module1 {
namespace detail {

namespace {

// How many characters one vector load holds, and the mask of those of them that are
// separators: "," is 0x2C and "." is 0x2E, so a character is one exactly when it reads 0x2E
// with bit 1 set.
#if defined(__SSE2__)
template <class Char>
struct SeparatorLanes;

template <>
struct SeparatorLanes<char16_t> {
  static constexpr std::size_t kLanes = 8;
  // Loads kLanes characters from `at` at any alignment, so the caller must have that many left.
  // The compare takes whole 16-bit lanes: 0x002C | 2 = 0x002E is a hit, 0x012C | 2 = 0x012E is
  // not.
  static __m128i Hits(const char16_t* at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    return _mm_cmpeq_epi16(_mm_or_si128(v, _mm_set1_epi16(2)), _mm_set1_epi16(u'.'));
  }
};

template <>
struct SeparatorLanes<char> {
  static constexpr std::size_t kLanes = 16;
  static __m128i Hits(const char* at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    return _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(2)), _mm_set1_epi8('.'));
  }
};
#endif

}  // namespace

// Gives the index of the first separator at or after `from`, or kNoSeparator, also when `from` is
// the text's size. The vector loop only finds the block that holds a separator; the loop after it
// finds the character.
template <class Char>
std::size_t FindSeparator(View<Char> text, std::size_t from) {
  const Char* chars = text.data();
  const std::size_t n = text.size();
  std::size_t i = from;
#if defined(__SSE2__)
  // Four loads at a time while none holds a separator.
  using Lanes = SeparatorLanes<Char>;
  constexpr std::size_t kStep = 4 * Lanes::kLanes;
  // In stretches, with a check for a cancelled calculation between them.
  constexpr std::size_t kStretch = magnitude::cutoffs::kTextCheckDigits;
  // Each pass covers one stretch. kStretch must be at least kStep: with a smaller one the inner
  // loop could take no step, `i` would stand still and this loop would not end.
  for (bool found = false; !found && i + kStep <= n;) {
    const std::size_t stop = n - i > kStretch ? i + kStretch : n;
    for (; i + kStep <= stop; i += kStep) {
      constexpr std::size_t k = Lanes::kLanes;
      const __m128i any = _mm_or_si128(
          _mm_or_si128(Lanes::Hits(chars + i), Lanes::Hits(chars + i + k)),
          _mm_or_si128(Lanes::Hits(chars + i + 2 * k), Lanes::Hits(chars + i + 3 * k)));
      // `i` stays at the start of the block with the hit, so the loop below looks at its
      // characters again, from the left.
      if (_mm_movemask_epi8(any) != 0) {
        found = true;
        break;
      }
    }
    if (!found && stop != n) magnitude::Checkpoint();
  }
#endif
  // Runs over the block that held a hit, or over the last characters, too few for a step. Without
  // SSE2 it reads the whole text.
  for (; i < n; ++i) {
    if (IsSeparator(chars[i])) return i;
  }
  return kNoSeparator;
}

template <class Char>
SeparatorScan ScanSeparators(View<Char> text) {
  SeparatorScan scan;
  scan.first = FindSeparator(text, 0);
  // The test for kNoSeparator comes first, so that value never has 1 added to it. The second
  // search stops at its first hit; further separators change nothing.
  scan.two = scan.first != kNoSeparator && FindSeparator(text, scan.first + 1) != kNoSeparator;
  return scan;
}

// Takes off one leading "-" only: "--5" is negative with the integer part "-5", whose "-" then
// counts as a digit worth 0. The parts are views into the caller's text, which must outlive them.
// With two separators the fraction still contains the second one, so callers test two_separators
// before using the parts.
template <class Char>
BasicSplitOperand<Char> Split(View<Char> text) {
  BasicSplitOperand<Char> operand;
  if (!text.empty() && text.front() == Ch<Char>('-')) {
    operand.negative = true;
    text.remove_prefix(1);
  }
  const SeparatorScan scan = ScanSeparators(text);
  operand.two_separators = scan.two;
  if (scan.first == kNoSeparator) {
    operand.integer = text;
  } else {
    operand.integer = text.substr(0, scan.first);
    operand.fraction = text.substr(scan.first + 1);
    operand.separator = text[scan.first];
  }
  return operand;
}

namespace {

// Counts characters by value, so non-digits count too: "a07" gives 2. A text with no digit above 0
// gives its full length.
template <class Char>
std::size_t LeadingZeroValued(View<Char> text) {
  std::size_t i = 0;
  while (i < text.size() && Digit(text[i]) == 0) ++i;
  return i;
}

}  // namespace

// The fraction's own leading zeros count once the integer part has a digit above 0: "01" and "05"
// give 3 (the digits 105), while "0" and "05" give 1. The result is 0 exactly when the operand is
// worth 0, which is how Divide finds a zero divisor.
template <class Char>
std::size_t SignificantLength(const BasicSplitOperand<Char>& operand) {
  const std::size_t lead = LeadingZeroValued(operand.integer);
  if (lead < operand.integer.size()) return operand.integer.size() - lead + operand.fraction.size();
  return operand.fraction.size() - LeadingZeroValued(operand.fraction);
}

// Must drop the same characters as SignificantLength, so that the copy has the length reported
// there.
template <class Char>
Text<Char> SignificantDigits(const BasicSplitOperand<Char>& operand) {
  const std::size_t lead = LeadingZeroValued(operand.integer);
  Text<Char> digits;
  if (lead < operand.integer.size()) {
    digits.reserve(operand.integer.size() - lead + operand.fraction.size());
    digits.append(operand.integer.substr(lead));
    digits.append(operand.fraction);
  } else {
    digits.assign(operand.fraction.substr(LeadingZeroValued(operand.fraction)));
  }
  return digits;
}

// The number stands in [begin, size); what is in front of `begin` is room to be overwritten. For
// "-0012,500" Normalize passes "000012,500" with begin 2: `start` moves to 4, `end` to 8, the "-"
// goes to index 3 and the erase leaves "-12,5".
template <class Char>
void NormalizeInPlace(Text<Char>& buffer, std::size_t begin, bool negative,
                      std::size_t minus_count) {
  constexpr Char kZero = Ch<Char>('0');
  std::size_t end = buffer.size();
  // Leading zeros go, but never the last character.
  std::size_t start = begin;
  while (start + 1 < end && buffer[start] == kZero) ++start;
  // Trailing fraction zeros go when a separator stands somewhere before them.
  if (end > start && buffer[end - 1] == kZero) {
    std::size_t last = end - 1;
    while (last > start && buffer[last - 1] == kZero) --last;
    // [last, end) are zeros; the character before them decides, else a separator further left.
    bool separator_before = false;
    for (std::size_t i = last; i-- > start;) {
      if (IsSeparator(buffer[i])) {
        separator_before = true;
        break;
      }
    }
    // The separator itself stays, so "1,00" becomes "1,", while "100" has no separator and keeps
    // its zeros.
    if (separator_before) end = last;
  }
  // Only a `begin` at the buffer's end gives an empty number, which becomes "0". Testing it first
  // keeps buffer[start] from being read past the text.
  const bool empty = start == end;
  const bool zero_in_front = empty || IsSeparator(buffer[start]);
  const std::size_t prefix = minus_count + (negative ? 1 : 0) + (zero_in_front ? 1 : 0);
  buffer.resize(end);
  // Too little room in front: the text moves right by what is missing. Callers that leave enough
  // room avoid this move.
  if (prefix > start) {
    buffer.insert(0, prefix - start, kZero);
    start = prefix;
  }
  std::size_t at = start - prefix;
  std::fill_n(buffer.begin() + static_cast<std::ptrdiff_t>(at), minus_count + (negative ? 1 : 0),
              Ch<Char>('-'));
  // `prefix` counts this zero, so it falls just behind the last "-" and overwrites none.
  if (zero_in_front) buffer[start - 1] = kZero;
  buffer.erase(0, at);
}

// Covers the capacity, not the size, so it can be called on a text that is reserved but still
// empty, as PlaceSeparator does. A later reallocation would leave the block asked for.
template <class Char>
void AskForHugePages(Text<Char>& text) {
  magnitude::AskForHugePages(text.data(), text.capacity() * sizeof(Char));
}

// The templates are defined in this source file, so other files can link only to the
// instantiations listed here. A new template or character type needs its own lines.
template void AskForHugePages(Text<char16_t>&);
template void AskForHugePages(Text<char>&);
template std::size_t FindSeparator(View<char16_t>, std::size_t);
template std::size_t FindSeparator(View<char>, std::size_t);
template SeparatorScan ScanSeparators(View<char16_t>);
template SeparatorScan ScanSeparators(View<char>);
template BasicSplitOperand<char16_t> Split(View<char16_t>);
template BasicSplitOperand<char> Split(View<char>);
template std::size_t SignificantLength(const BasicSplitOperand<char16_t>&);
template std::size_t SignificantLength(const BasicSplitOperand<char>&);
template Text<char16_t> SignificantDigits(const BasicSplitOperand<char16_t>&);
template Text<char> SignificantDigits(const BasicSplitOperand<char>&);
template void NormalizeInPlace(Text<char16_t>&, std::size_t, bool, std::size_t);
template void NormalizeInPlace(Text<char>&, std::size_t, bool, std::size_t);

}  // namespace detail

using detail::Digit;
using detail::IsSeparator;

Message MessageFor(Outcome outcome) {
  switch (outcome) {
    case Outcome::kTwoSeparators:
      return {kTwoSeparatorsText, kErrorTitle, MessageIcon::kExclamation};
    case Outcome::kZeroDivisor:
      return {kZeroDivisorText, kErrorTitle, MessageIcon::kExclamation};
    case Outcome::kTooLong:
      return {kTooLongText, kErrorTitle, MessageIcon::kExclamation};
    case Outcome::kOutOfMemory:
      return {kOutOfMemoryText, kErrorTitle, MessageIcon::kExclamation};
    case Outcome::kAccepted:
      break;
  }
  // Reached for kAccepted, and for a value without a case above.
  return {u"", u"", MessageIcon::kInformation};
}

int DigitValue(char16_t c) { return static_cast<int>(Digit(c)); }

NumberText Normalize(NumberView text) {
  const bool negative = !text.empty() && text.front() == u'-';
  if (negative) text.remove_prefix(1);
  // Two spare characters in front hold the sign and a "0" without moving the text twice.
  NumberText buffer;
  buffer.reserve(text.size() + 2);
  buffer.append(2, u'0');
  buffer.append(text);
  detail::NormalizeInPlace(buffer, 2, negative, 0);
  return buffer;
}

// Takes no sign off: "-,5" starts with "-", so zero_in_front is false. For "12,345" the fraction
// is 6 - 2 - 1 = 3.
DecimalShape ShapeOf(NumberView text) {
  const detail::SeparatorScan scan = detail::ScanSeparators(text);
  DecimalShape shape;
  shape.two_separators = scan.two;
  shape.zero_in_front = !text.empty() && IsSeparator(text.front());
  shape.comma_appended = scan.first == detail::kNoSeparator;
  shape.fraction = shape.comma_appended ? 0 : text.size() - scan.first - 1;
  return shape;
}

// Pads both fractions to the longer one and leaves the integer parts as they are: "12" and "3,5"
// become "12,0" and "3,5". `position` is where the fraction starts in the second text, here 3 - 1
// = 2; in the first it may start elsewhere.
Alignment AlignDecimals(NumberView first, NumberView second) {
  Alignment alignment;
  const DecimalShape shape_first = ShapeOf(first);
  // The second text is scanned only when the first passed.
  const DecimalShape shape_second = shape_first.two_separators ? shape_first : ShapeOf(second);
  if (shape_first.two_separators || shape_second.two_separators) {
    alignment.outcome = Outcome::kTwoSeparators;
    return alignment;
  }
  const std::size_t fraction = std::max(shape_first.fraction, shape_second.fraction);
  auto length = [fraction](NumberView text, const DecimalShape& shape) -> std::uint64_t {
    // `fraction` is the larger of the two, and it is added before shape.fraction is subtracted, so
    // the unsigned sum cannot wrap below 0. It must count exactly what `build` appends.
    return (shape.zero_in_front ? 1 : 0) + text.size() + (shape.comma_appended ? 1 : 0) + fraction -
           shape.fraction;
  };
  auto build = [fraction](NumberView text, const DecimalShape& shape, std::uint64_t size) {
    NumberText aligned;
    aligned.reserve(static_cast<std::size_t>(size));
    if (shape.zero_in_front) aligned.push_back(u'0');
    aligned.append(text);
    if (shape.comma_appended) aligned.push_back(u',');
    aligned.append(fraction - shape.fraction, u'0');
    return aligned;
  };
  const std::uint64_t length_first = length(first, shape_first);
  const std::uint64_t length_second = length(second, shape_second);
  // Both lengths are checked before either text is built, so a refusal allocates nothing.
  if (!detail::FitsText(length_first) || !detail::FitsText(length_second)) {
    alignment.outcome = Outcome::kTooLong;
    return alignment;
  }
  const Outcome built = Guarded([&] {
    alignment.AlignedFirst = build(first, shape_first, length_first);
    alignment.AlignedSecond = build(second, shape_second, length_second);
  });
  // The first text may already be built when the second fails, so a fresh Alignment is returned
  // instead of the half-filled one.
  if (built != Outcome::kAccepted) return Alignment{{}, {}, 0, built};
  alignment.position = static_cast<std::int32_t>(length_second - fraction);
  return alignment;
}

// Returns 1 when the first is larger, 2 when the second is, 3 when they are equal. Fractions are
// not read: "2,9" and "2,1" give 3. The longer integer part wins before any digit is read, so the
// order is numeric only for texts without signs or leading zeros.
std::int32_t CompareNumbers(NumberView first, NumberView second) {
  auto integer_part = [](NumberView text) {
    const std::size_t separator = detail::FindSeparator(text, 0);
    return separator == detail::kNoSeparator ? text : text.substr(0, separator);
  };
  const NumberView a = integer_part(first);
  const NumberView b = integer_part(second);
  if (a.size() != b.size()) return a.size() > b.size() ? 1 : 2;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Compared by value, so "a" and "0" count as equal.
    const unsigned da = Digit(a[i]);
    const unsigned db = Digit(b[i]);
    if (da != db) return da > db ? 1 : 2;
  }
  return 3;
}

void WarmUp() { magnitude::kernels::WarmUp(); }

void KeepFreedMemory() { magnitude::KeepFreedMemory(); }

// The size is in bytes, not characters.
void AskForHugePages(void* block, std::size_t bytes) { magnitude::AskForHugePages(block, bytes); }

}  // namespace Module1
