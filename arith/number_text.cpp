// The number text rules: digit values, the normal form, the decimal alignment, the comparison
// of integer parts and the refusal messages.
#include <algorithm>
#include <new>
#include <stdexcept>

#include "arith/guard.h"
#include "arith/magnitude/cutoffs.h"
#include "arith/magnitude/work.h"
#include "arith/module1.h"
#include "arith/text_rules.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Module1 {
namespace detail {

std::size_t FindSeparator(std::u16string_view text, std::size_t from) {
  const char16_t* chars = text.data();
  const std::size_t n = text.size();
  std::size_t i = from;
#if defined(__SSE2__)
  // 32 characters at a time while none is a separator: "," is 0x2C and "." is 0x2E, so a
  // character is one exactly when it reads 0x2E with bit 1 set.
  const __m128i bit1 = _mm_set1_epi16(2);
  const __m128i point = _mm_set1_epi16(u'.');
  auto hits = [&](std::size_t at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + at));
    return _mm_cmpeq_epi16(_mm_or_si128(v, bit1), point);
  };
  // In stretches, with a check for a cancelled calculation between them.
  constexpr std::size_t kStretch = magnitude::cutoffs::kTextCheckDigits;
  for (bool found = false; !found && i + 32 <= n;) {
    const std::size_t stop = n - i > kStretch ? i + kStretch : n;
    for (; i + 32 <= stop; i += 32) {
      const __m128i any = _mm_or_si128(_mm_or_si128(hits(i), hits(i + 8)),
                                       _mm_or_si128(hits(i + 16), hits(i + 24)));
      if (_mm_movemask_epi8(any) != 0) {
        found = true;
        break;
      }
    }
    if (!found && stop != n) magnitude::Checkpoint();
  }
#endif
  for (; i < n; ++i) {
    if (IsSeparator(chars[i])) return i;
  }
  return kNoSeparator;
}

SeparatorScan ScanSeparators(std::u16string_view text) {
  SeparatorScan scan;
  scan.first = FindSeparator(text, 0);
  scan.two = scan.first != kNoSeparator && FindSeparator(text, scan.first + 1) != kNoSeparator;
  return scan;
}

SplitOperand Split(std::u16string_view text) {
  SplitOperand operand;
  if (!text.empty() && text.front() == u'-') {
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

std::size_t LeadingZeroValued(std::u16string_view text) {
  std::size_t i = 0;
  while (i < text.size() && Digit(text[i]) == 0) ++i;
  return i;
}

}  // namespace

std::size_t SignificantLength(const SplitOperand& operand) {
  const std::size_t lead = LeadingZeroValued(operand.integer);
  if (lead < operand.integer.size()) return operand.integer.size() - lead + operand.fraction.size();
  return operand.fraction.size() - LeadingZeroValued(operand.fraction);
}

std::u16string SignificantDigits(const SplitOperand& operand) {
  const std::size_t lead = LeadingZeroValued(operand.integer);
  std::u16string digits;
  if (lead < operand.integer.size()) {
    digits.reserve(operand.integer.size() - lead + operand.fraction.size());
    digits.append(operand.integer.substr(lead));
    digits.append(operand.fraction);
  } else {
    digits.assign(operand.fraction.substr(LeadingZeroValued(operand.fraction)));
  }
  return digits;
}

void NormalizeInPlace(std::u16string& buffer, std::size_t begin, bool negative,
                      std::size_t minus_count) {
  std::size_t end = buffer.size();
  // Leading zeros go, but never the last character.
  std::size_t start = begin;
  while (start + 1 < end && buffer[start] == u'0') ++start;
  // Trailing fraction zeros go when a separator stands somewhere before them.
  if (end > start && buffer[end - 1] == u'0') {
    std::size_t last = end - 1;
    while (last > start && buffer[last - 1] == u'0') --last;
    // [last, end) are zeros; the character before them decides, else a separator further left.
    bool separator_before = false;
    for (std::size_t i = last; i-- > start;) {
      if (IsSeparator(buffer[i])) {
        separator_before = true;
        break;
      }
    }
    if (separator_before) end = last;
  }
  const bool empty = start == end;
  const bool zero_in_front = empty || IsSeparator(buffer[start]);
  const std::size_t prefix = minus_count + (negative ? 1 : 0) + (zero_in_front ? 1 : 0);
  buffer.resize(end);
  if (prefix > start) {
    buffer.insert(0, prefix - start, u'0');
    start = prefix;
  }
  std::size_t at = start - prefix;
  std::fill_n(buffer.begin() + static_cast<std::ptrdiff_t>(at), minus_count + (negative ? 1 : 0),
              u'-');
  if (zero_in_front) buffer[start - 1] = u'0';
  buffer.erase(0, at);
}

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

DecimalShape ShapeOf(NumberView text) {
  const detail::SeparatorScan scan = detail::ScanSeparators(text);
  DecimalShape shape;
  shape.two_separators = scan.two;
  shape.zero_in_front = !text.empty() && IsSeparator(text.front());
  shape.comma_appended = scan.first == detail::kNoSeparator;
  shape.fraction = shape.comma_appended ? 0 : text.size() - scan.first - 1;
  return shape;
}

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
  if (!detail::FitsText(length_first) || !detail::FitsText(length_second)) {
    alignment.outcome = Outcome::kTooLong;
    return alignment;
  }
  const Outcome built = Guarded([&] {
    alignment.AlignedFirst = build(first, shape_first, length_first);
    alignment.AlignedSecond = build(second, shape_second, length_second);
  });
  if (built != Outcome::kAccepted) return Alignment{{}, {}, 0, built};
  alignment.position = static_cast<std::int32_t>(length_second - fraction);
  return alignment;
}

std::int32_t CompareNumbers(NumberView first, NumberView second) {
  auto integer_part = [](NumberView text) {
    const std::size_t separator = detail::FindSeparator(text, 0);
    return separator == detail::kNoSeparator ? text : text.substr(0, separator);
  };
  const NumberView a = integer_part(first);
  const NumberView b = integer_part(second);
  if (a.size() != b.size()) return a.size() > b.size() ? 1 : 2;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const unsigned da = Digit(a[i]);
    const unsigned db = Digit(b[i]);
    if (da != db) return da > db ? 1 : 2;
  }
  return 3;
}

}  // namespace Module1
