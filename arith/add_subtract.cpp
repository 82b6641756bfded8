// AddNumbers and SubtractNumbers.
//
// The two procedures hand mixed signs to each other: each strips one leading "-" from each
// operand, aligns the magnitudes (a "0" before a leading separator, "," after a text without
// one, zeros after the shorter fraction, zeros in front of the shorter text) and either runs
// its digit loop or passes the aligned texts on to the other procedure, which strips a "-"
// again. An operand such as a million "-" before a digit makes a million such hand-offs, so an
// aligned operand is kept virtually: a view of the caller's text between counts of zeros and an
// optional ",". A hand-off costs O(1); only the final digit loop touches the characters.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>

#include "module1.h"
#include "text_rules.h"

namespace Module1 {
namespace {

using detail::Digit;
using detail::IsSeparator;
using detail::kNoSeparator;

// zeros_before × "0", body, optional ",", zeros_after × "0".
struct Operand {
  std::size_t zeros_before = 0;
  NumberView body;
  std::size_t separator = kNoSeparator;  // index of the first separator in body
  bool comma_after = false;
  std::size_t zeros_after = 0;

  explicit Operand(NumberView text, std::size_t first_separator)
      : body(text), separator(first_separator) {}

  std::uint64_t Length() const {
    return zeros_before + body.size() + (comma_after ? 1 : 0) + zeros_after;
  }
  bool HasSeparator() const { return separator != kNoSeparator || comma_after; }
  // Index of the separator in the whole text; requires HasSeparator().
  std::size_t SeparatorIndex() const {
    return zeros_before + (separator != kNoSeparator ? separator : body.size());
  }
  char16_t SeparatorChar() const { return separator != kNoSeparator ? body[separator] : u','; }
  std::size_t FractionLength() const { return Length() - SeparatorIndex() - 1; }

  bool StartsWithMinus() const { return zeros_before == 0 && !body.empty() && body[0] == u'-'; }
  void DropFirst() {
    body.remove_prefix(1);
    if (separator != kNoSeparator) --separator;
  }
  bool StartsWithSeparator() const {
    if (zeros_before > 0) return false;
    if (!body.empty()) return IsSeparator(body[0]);
    return comma_after;
  }

  // The digit values of the whole text, DigitValue of every character, into out[0, Length()).
  void DigitValues(unsigned char* out) const {
    std::memset(out, 0, zeros_before);
    out += zeros_before;
    const char16_t* chars = body.data();
    const std::size_t n = body.size();
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(Digit(chars[i]));
    out += n;
    std::memset(out, 0, (comma_after ? 1 : 0) + zeros_after);
  }
};

// Both operands with one separator each, equally many fraction digits and equal lengths.
void Align(Operand& first, Operand& second) {
  for (Operand* operand : {&first, &second}) {
    if (operand->StartsWithSeparator()) operand->zeros_before += 1;
    if (!operand->HasSeparator()) operand->comma_after = true;
  }
  const std::size_t fraction_first = first.FractionLength();
  const std::size_t fraction_second = second.FractionLength();
  if (fraction_first < fraction_second) first.zeros_after += fraction_second - fraction_first;
  if (fraction_second < fraction_first) second.zeros_after += fraction_first - fraction_second;
  const std::uint64_t length_first = first.Length();
  const std::uint64_t length_second = second.Length();
  if (length_first < length_second) first.zeros_before += length_second - length_first;
  if (length_second < length_first) second.zeros_before += length_first - length_second;
}

enum class Operation { kAdd, kSubtract };

// The digit sum of two aligned operands: '1' or nothing, then the digits with the first
// operand's separator, written into buffer from begin on; returns where the sum starts.
std::size_t DigitSum(const Operand& first, const Operand& second, NumberText& buffer,
                     std::size_t begin) {
  const std::size_t length = static_cast<std::size_t>(first.Length());
  const std::size_t separator = first.SeparatorIndex();
  const std::unique_ptr<unsigned char[]> a(new unsigned char[length]);
  const std::unique_ptr<unsigned char[]> b(new unsigned char[length]);
  first.DigitValues(a.get());
  second.DigitValues(b.get());
  buffer.resize(begin + 1 + length);
  char16_t* out = buffer.data() + begin + 1;
  for (std::size_t i = 0; i < length; ++i) out[i] = static_cast<char16_t>(a[i] + b[i]);
  unsigned carry = 0;
  auto propagate = [&](std::size_t from, std::size_t to) {  // positions [to, from), right to left
    for (std::size_t i = from; i-- > to;) {
      const unsigned v = out[i] + carry;
      carry = v > 9 ? 1u : 0u;
      out[i] = static_cast<char16_t>(u'0' + v - 10 * carry);
    }
  };
  propagate(length, separator + 1);
  out[separator] = first.SeparatorChar();
  propagate(separator, 0);
  if (carry == 0) return begin + 1;
  out[-1] = u'1';
  return begin;
}

// The digit difference of two aligned operands, larger magnitude first; negative is set when
// the second was the larger. Written into buffer[begin, ...).
void DigitDifference(const Operand& first, const Operand& second, NumberText& buffer,
                     std::size_t begin, bool& negative) {
  const std::size_t length = static_cast<std::size_t>(first.Length());
  std::unique_ptr<unsigned char[]> a(new unsigned char[length]);
  std::unique_ptr<unsigned char[]> b(new unsigned char[length]);
  first.DigitValues(a.get());
  second.DigitValues(b.get());
  const Operand* larger = &first;
  if (std::memcmp(a.get(), b.get(), length) < 0) {
    std::swap(a, b);
    larger = &second;
    negative = true;
  }
  const std::size_t separator = larger->SeparatorIndex();
  buffer.resize(begin + length);
  char16_t* out = buffer.data() + begin;
  for (std::size_t i = 0; i < length; ++i) {
    out[i] = static_cast<char16_t>(10 + a[i] - b[i]);
  }
  unsigned borrow = 0;
  auto propagate = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i-- > to;) {
      const unsigned v = out[i] - borrow;  // 10 + a - b - borrow, in 1..19
      borrow = v < 10 ? 1u : 0u;
      out[i] = static_cast<char16_t>(u'0' + v - 10 + 10 * borrow);
    }
  };
  propagate(length, separator + 1);
  out[separator] = larger->SeparatorChar();
  propagate(separator, 0);
}

Result Run(Operation operation, NumberView first_text, NumberView second_text) {
  const detail::SeparatorScan scan_first = detail::ScanSeparators(first_text);
  Operand first(first_text, scan_first.first);
  Operand second(second_text, kNoSeparator);
  bool first_forced_negative = false;  // the "-" the addition puts before two negatives
  std::size_t minus_count = 0;         // "-" put before the result by the hand-offs
  bool aligned_once = false;
  for (;;) {
    bool negative_first = first_forced_negative;
    first_forced_negative = false;
    if (!negative_first && first.StartsWithMinus()) {
      negative_first = true;
      first.DropFirst();
    }
    const bool negative_second = second.StartsWithMinus();
    if (negative_second) second.DropFirst();
    if (!aligned_once) {
      // Only the callers' texts can hold two separators; aligned texts hold exactly one.
      if (scan_first.two) return {{}, Outcome::kTwoSeparators};
      const detail::SeparatorScan scan_second = detail::ScanSeparators(second.body);
      if (scan_second.two) return {{}, Outcome::kTwoSeparators};
      second.separator = scan_second.first;
      aligned_once = true;
    }
    Align(first, second);
    if (operation == Operation::kAdd) {
      if (!negative_first && !negative_second) break;
      operation = Operation::kSubtract;
      if (negative_first && negative_second) {
        first_forced_negative = true;
      } else if (negative_first) {
        std::swap(first, second);
      }
    } else {
      if (!negative_first && !negative_second) break;
      if (negative_first && negative_second) {
        std::swap(first, second);
        break;
      }
      if (negative_first) ++minus_count;
      operation = Operation::kAdd;
    }
  }
  // Sign characters, a carry, the aligned length and a "0" before a leading separator.
  const std::uint64_t longest = minus_count + 1 + 1 + first.Length() + 1;
  if (!detail::FitsText(longest)) return {{}, Outcome::kTooLong};
  const std::size_t room = minus_count + 2;
  NumberText buffer;
  buffer.reserve(static_cast<std::size_t>(longest) + 1);
  buffer.resize(room);
  bool negative = false;
  std::size_t begin = room;
  if (operation == Operation::kAdd) {
    begin = DigitSum(first, second, buffer, room);
  } else {
    DigitDifference(first, second, buffer, room, negative);
  }
  detail::NormalizeInPlace(buffer, begin, negative, minus_count);
  return {std::move(buffer), Outcome::kAccepted};
}

Result Guarded(Operation operation, NumberView first, NumberView second) {
  try {
    return Run(operation, first, second);
  } catch (const std::bad_alloc&) {
    return {{}, Outcome::kOutOfMemory};
  } catch (const std::length_error&) {
    return {{}, Outcome::kOutOfMemory};
  }
}

}  // namespace

Result AddNumbers(NumberView first, NumberView second) {
  return Guarded(Operation::kAdd, first, second);
}

Result SubtractNumbers(NumberView first, NumberView second) {
  return Guarded(Operation::kSubtract, first, second);
}

}  // namespace Module1
