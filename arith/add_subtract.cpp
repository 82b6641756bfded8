// AddNumbers and SubtractNumbers.
//
// The two procedures hand mixed signs to each other: each strips one leading "-" from each
// operand, aligns the magnitudes (a "0" before a leading separator, "," after a text without
// one, zeros after the shorter fraction, zeros in front of the shorter text) and either runs
// its digit loop or passes the aligned texts on to the other procedure, which strips a "-"
// again. An aligned operand is kept virtually, as a view of the caller's text between counts of
// zeros and an optional ",", so a hand-off costs O(1) however long the texts and however many
// "-" they begin with; only the final digit loop touches the characters, once.
#include <algorithm>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <utility>

#include "arith/guard.h"
#include "arith/magnitude/cutoffs.h"
#include "arith/magnitude/work.h"
#include "arith/module1.h"
#include "arith/text_rules.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Module1 {
namespace {

using detail::Ch;
using detail::Digit;
using detail::IsSeparator;
using detail::kNoSeparator;
using detail::Text;
using detail::View;

// zeros_before × "0", body, optional ",", zeros_after × "0".
template <class Char>
struct Operand {
  std::size_t zeros_before = 0;
  View<Char> body;
  std::size_t separator = kNoSeparator;  // index of the first separator in body
  bool comma_after = false;
  std::size_t zeros_after = 0;

  explicit Operand(View<Char> text, std::size_t first_separator)
      : body(text), separator(first_separator) {}

  std::uint64_t Length() const {
    return zeros_before + body.size() + (comma_after ? 1 : 0) + zeros_after;
  }
  bool HasSeparator() const { return separator != kNoSeparator || comma_after; }
  // Index of the separator in the whole text; requires HasSeparator().
  std::size_t SeparatorIndex() const {
    return zeros_before + (separator != kNoSeparator ? separator : body.size());
  }
  Char SeparatorChar() const { return separator != kNoSeparator ? body[separator] : Ch<Char>(','); }
  std::size_t FractionLength() const { return Length() - SeparatorIndex() - 1; }

  bool StartsWithMinus() const {
    return zeros_before == 0 && !body.empty() && body[0] == Ch<Char>('-');
  }
  void DropFirst() {
    body.remove_prefix(1);
    if (separator != kNoSeparator) --separator;
  }
  bool StartsWithSeparator() const {
    if (zeros_before > 0) return false;
    if (!body.empty()) return IsSeparator(body[0]);
    return comma_after;
  }

  // DigitValue of character i.
  unsigned ValueAt(std::size_t i) const {
    if (i < zeros_before) return 0;
    i -= zeros_before;
    return i < body.size() ? Digit(body[i]) : 0;
  }
  // columns[k] += (or -=) DigitValue of character start + k, for k in [0, count).
  void Accumulate(std::size_t start, std::size_t count, char16_t* columns, bool subtract) const {
    const std::size_t lo = std::max(start, zeros_before);
    const std::size_t hi = std::min(start + count, zeros_before + body.size());
    if (lo >= hi) return;
    const Char* chars = body.data() + (lo - zeros_before);
    char16_t* column = columns + (lo - start);
    const std::size_t n = hi - lo;
    if (subtract) {
      for (std::size_t k = 0; k < n; ++k) {
        column[k] = static_cast<char16_t>(column[k] - detail::Digit16(chars[k]));
      }
    } else {
      for (std::size_t k = 0; k < n; ++k) {
        column[k] = static_cast<char16_t>(column[k] + detail::Digit16(chars[k]));
      }
    }
  }
};

// Both operands with one separator each, equally many fraction digits and equal lengths.
template <class Char>
void Align(Operand<Char>& first, Operand<Char>& second) {
  for (Operand<Char>* operand : {&first, &second}) {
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

// The columns [start, start + count) of two aligned operands: the sum of their digit values,
// or 9 + first − second for a difference; the separator's column is 9.
template <class Char>
void Columns(const Operand<Char>& first, const Operand<Char>& second, bool difference,
             std::size_t start, std::size_t count, std::size_t separator, char16_t* columns) {
  std::fill_n(columns, count, difference ? char16_t{9} : char16_t{0});
  first.Accumulate(start, count, columns, false);
  second.Accumulate(start, count, columns, difference);
  if (separator >= start && separator < start + count) columns[separator - start] = 9;
}

// Digits of a long pass between two checks for a cancelled calculation.
constexpr std::size_t kCheckEvery = magnitude::cutoffs::kTextCheckDigits;

// buffer.resize(size) with the new characters written in stretches and a check for a
// cancelled calculation between them: the first touch of hundreds of megabytes of fresh
// memory takes longer than a cancel may wait.
template <class Char>
void GrowChecked(Text<Char>& buffer, std::size_t size) {
  buffer.reserve(size);
  while (buffer.size() < size) {
    buffer.resize(std::min(size, buffer.size() + 4 * kCheckEvery));
    magnitude::Checkpoint();
  }
}

// The first column at or after `from` (counted from the left) whose value is not 9, or `to`
// when every column in [from, to) is 9. For a difference a 9 means equal digit values, so this
// finds where two operands first differ; for a sum it finds where a carry stops running.
template <class Char>
std::size_t FirstColumnNotNine(const Operand<Char>& first, const Operand<Char>& second,
                               bool difference, std::size_t from, std::size_t to) {
  const std::size_t separator = first.SeparatorIndex();
  constexpr std::size_t kScan = 64;
  alignas(16) char16_t columns[kScan];
  std::size_t since_check = 0;
  for (std::size_t at = from; at < to; at += kScan) {
    const std::size_t count = std::min(kScan, to - at);
    Columns(first, second, difference, at, count, separator, columns);
    std::size_t k = 0;
#if defined(__SSE2__)
    const __m128i nine = _mm_set1_epi16(9);
    for (; k + 8 <= count; k += 8) {
      const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(columns + k));
      if (_mm_movemask_epi8(_mm_cmpeq_epi16(v, nine)) != 0xFFFF) break;
    }
#endif
    for (; k < count; ++k) {
      if (columns[k] != 9) return at + k;
    }
    since_check += count;
    if (since_check >= kCheckEvery) {
      since_check = 0;
      magnitude::Checkpoint();
    }
  }
  return to;
}

// The digit loop over two aligned operands, right to left, 64 columns at a time: a column
// holds the sum of the two digit values, or 9 + larger − smaller for a difference, where
// "no borrow" then is a carry entering as 1 at the right. A column of 9 passes a carry on
// unchanged, which is how the separator's column is stepped over. Each block's columns are
// built in a small buffer from the two texts and written out once as characters
// ((column + carry into it) mod 10); the separator's own character is written afterwards.
// Returns the carry out of the first column.
//
// A block finds its carries at once: with bit k for the k-th column from the right, g marks
// the columns that make a carry (value >= 10) and p those that pass one on (value 9). Then
// ((g << 1) | carry_in) + p, exclusive-or p, has bit k set exactly when a carry enters column
// k, and the carry out of the block is g's top bit or the sum's overflow.
template <class Char>
class DigitLoop {
 public:
  DigitLoop(const Operand<Char>& first, const Operand<Char>& second, bool difference)
      : first_(first), second_(second), difference_(difference) {}

  // Writes the characters [from, length), character i at out[i - drop] for drop <= from, and
  // returns the carry out of column `from`; the characters before `from` are left to the caller.
  unsigned Run(Char* out, std::size_t from = 0, std::size_t drop = 0) {
    const std::size_t length = static_cast<std::size_t>(first_.Length());
    const std::size_t separator = first_.SeparatorIndex();
    unsigned carry = difference_ ? 1u : 0u;
    std::size_t end = length;
    alignas(16) char16_t columns[kBlock];
    std::size_t since_check = 0;
    while (end >= from + kBlock) {
      end -= kBlock;
#if defined(__SSE2__)
      if constexpr (sizeof(Char) == 1) {
        if (Inside(first_, end) && Inside(second_, end) &&
            (separator < end || separator >= end + kBlock)) {
          carry = ResolveBytes(first_.body.data() + (end - first_.zeros_before),
                               second_.body.data() + (end - second_.zeros_before), difference_,
                               out + (end - drop), carry);
        } else {
          Columns(first_, second_, difference_, end, kBlock, separator, columns);
          carry = ResolveBlock(columns, out + (end - drop), carry);
        }
      } else
#endif
      {
        Columns(first_, second_, difference_, end, kBlock, separator, columns);
        carry = ResolveBlock(columns, out + (end - drop), carry);
      }
      since_check += kBlock;
      if (since_check >= kCheckEvery) {
        since_check = 0;
        magnitude::Checkpoint();
        magnitude::ReportProgress(static_cast<double>(length - end) /
                                  static_cast<double>(length - from));
      }
    }
    if (end > from) {
      Columns(first_, second_, difference_, from, end - from, separator, columns);
      carry = ResolveSerial(columns, out + (from - drop), end - from, carry);
    }
    if (separator >= from) out[separator - drop] = first_.SeparatorChar();
    return carry;
  }

 private:
  static constexpr std::size_t kBlock = 64;

  // Whether the columns [start, start + kBlock) of the operand all lie in its body.
  static bool Inside(const Operand<Char>& operand, std::size_t start) {
    return start >= operand.zeros_before &&
           start - operand.zeros_before + kBlock <= operand.body.size();
  }

#if defined(__SSE2__)
  // ResolveBlock for bytes whose block lies in both bodies and holds no separator: the columns
  // are built from the characters a[0, 64) and b[0, 64) and resolved in byte lanes, sixteen at
  // a time, without the buffer of columns. The same carries as in ResolveBlock.
  static unsigned ResolveBytes(const char* a, const char* b, bool difference, char* out,
                               unsigned carry_in) {
    const __m128i zero_char = _mm_set1_epi8('0');
    const __m128i nine = _mm_set1_epi8(9);
    const __m128i ten = _mm_set1_epi8(10);
    // DigitValue in each lane: c - '0' where that is 0..9 as an unsigned byte, else 0.
    auto digits = [&](const char* at) {
      const __m128i d =
          _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), zero_char);
      return _mm_and_si128(d, _mm_cmpeq_epi8(_mm_min_epu8(d, nine), d));
    };
    __m128i columns[4];
    std::uint64_t make = 0, pass = 0;
    for (int part = 0; part < 4; ++part) {
      const __m128i da = digits(a + 16 * part);
      const __m128i db = digits(b + 16 * part);
      const __m128i v =
          difference ? _mm_sub_epi8(_mm_add_epi8(da, nine), db) : _mm_add_epi8(da, db);
      columns[part] = v;  // 0..18, so the signed comparisons hold
      make |= static_cast<std::uint64_t>(
                  static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpgt_epi8(v, nine))))
              << (16 * part);
      pass |= static_cast<std::uint64_t>(
                  static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, nine))))
              << (16 * part);
    }
    const std::uint64_t g = Reverse(make);
    const std::uint64_t p = Reverse(pass);
    std::uint64_t sum = 0;
    const bool overflow_shift = __builtin_add_overflow(g << 1, p, &sum);
    const bool overflow_in = __builtin_add_overflow(sum, std::uint64_t{carry_in}, &sum);
    const std::uint64_t carries = Reverse(sum ^ p);  // bit k: a carry enters column k
    // Byte k of each half selects bit k of that half's eight carry bits.
    const __m128i lane_bit = _mm_set1_epi64x(static_cast<long long>(0x8040201008040201ULL));
    for (int part = 0; part < 4; ++part) {
      const std::uint64_t bits = carries >> (16 * part);
      const __m128i spread =
          _mm_set_epi64x(static_cast<long long>(((bits >> 8) & 0xFF) * 0x0101010101010101ULL),
                         static_cast<long long>((bits & 0xFF) * 0x0101010101010101ULL));
      const __m128i carry = _mm_cmpeq_epi8(_mm_and_si128(spread, lane_bit), lane_bit);
      __m128i v = _mm_sub_epi8(columns[part], carry);
      v = _mm_sub_epi8(v, _mm_and_si128(_mm_cmpgt_epi8(v, nine), ten));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * part), _mm_add_epi8(v, zero_char));
    }
    return static_cast<unsigned>((g >> 63) | (overflow_shift || overflow_in ? 1u : 0u));
  }
#endif

  static unsigned ResolveSerial(const char16_t* columns, Char* out, std::size_t count,
                                unsigned carry) {
    for (std::size_t i = count; i-- > 0;) {
      const unsigned v = columns[i] + carry;
      carry = v > 9 ? 1u : 0u;
      out[i] = static_cast<Char>(unsigned{'0'} + v - 10 * carry);
    }
    return carry;
  }

  static unsigned ResolveBlock(const char16_t* columns, Char* out, unsigned carry_in) {
#if defined(__SSE2__)
    const __m128i nine = _mm_set1_epi16(9);
    const __m128i ten = _mm_set1_epi16(10);
    const __m128i zero_char = _mm_set1_epi16(u'0');
    const __m128i lane_bits = _mm_setr_epi16(1, 2, 4, 8, 16, 32, 64, 128);
    // Bit k of these masks is columns[k], from the left.
    std::uint64_t make = 0, pass = 0;
    for (int part = 0; part < 4; ++part) {
      const __m128i lo = _mm_load_si128(reinterpret_cast<const __m128i*>(columns + 16 * part));
      const __m128i hi = _mm_load_si128(reinterpret_cast<const __m128i*>(columns + 16 * part + 8));
      const auto ge = static_cast<std::uint32_t>(
          _mm_movemask_epi8(_mm_packs_epi16(_mm_cmpgt_epi16(lo, nine), _mm_cmpgt_epi16(hi, nine))));
      const auto eq = static_cast<std::uint32_t>(
          _mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(lo, nine), _mm_cmpeq_epi16(hi, nine))));
      make |= static_cast<std::uint64_t>(ge) << (16 * part);
      pass |= static_cast<std::uint64_t>(eq) << (16 * part);
    }
    const std::uint64_t g = Reverse(make);
    const std::uint64_t p = Reverse(pass);
    std::uint64_t sum = 0;
    const bool overflow_shift = __builtin_add_overflow(g << 1, p, &sum);
    const bool overflow_in = __builtin_add_overflow(sum, std::uint64_t{carry_in}, &sum);
    const std::uint64_t carries = Reverse(sum ^ p);  // bit k: a carry enters columns[k]
    for (int part = 0; part < 8; ++part) {
      const auto bits = static_cast<short>((carries >> (8 * part)) & 0xFF);
      const __m128i carry = _mm_cmpeq_epi16(_mm_and_si128(_mm_set1_epi16(bits), lane_bits),
                                            lane_bits);  // -1 where a carry enters
      __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(columns + 8 * part));
      v = _mm_sub_epi16(v, carry);
      v = _mm_sub_epi16(v, _mm_and_si128(_mm_cmpgt_epi16(v, nine), ten));
      v = _mm_add_epi16(v, zero_char);
      if constexpr (sizeof(Char) == 2) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * part), v);
      } else {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 8 * part), _mm_packus_epi16(v, v));
      }
    }
    return static_cast<unsigned>((g >> 63) | (overflow_shift || overflow_in ? 1u : 0u));
#else
    return ResolveSerial(columns, out, kBlock, carry_in);
#endif
  }

  static std::uint64_t Reverse(std::uint64_t x) {
    x = __builtin_bswap64(x);
    x = ((x >> 1) & 0x5555555555555555u) | ((x & 0x5555555555555555u) << 1);
    x = ((x >> 2) & 0x3333333333333333u) | ((x & 0x3333333333333333u) << 2);
    return ((x >> 4) & 0x0F0F0F0F0F0F0F0Fu) | ((x & 0x0F0F0F0F0F0F0F0Fu) << 4);
  }

  const Operand<Char>& first_;
  const Operand<Char>& second_;
  const bool difference_;
};

// The digit sum of two aligned operands, with the first operand's separator, written into
// buffer from begin on: a leading '1' when the sum carries out of its first column and
// `carry_room` is set, else the digits; returns where the sum starts.
template <class Char>
std::size_t DigitSum(const Operand<Char>& first, const Operand<Char>& second, Text<Char>& buffer,
                     std::size_t begin, bool carry_room) {
  const std::size_t digits = begin + (carry_room ? 1 : 0);
  GrowChecked(buffer, digits + static_cast<std::size_t>(first.Length()));
  Char* out = buffer.data() + digits;
  if (DigitLoop<Char>(first, second, false).Run(out) == 0) return digits;
  out[-1] = Ch<Char>('1');
  return begin;
}

// The digit difference larger − smaller of two aligned operands, with the larger one's
// separator, written into buffer from begin on; by the ordering no borrow is left. The two
// agree on the columns before `first_difference`: each of them is 9 with a carry entering from
// the right (what follows of the larger is not below the smaller's), so it writes a 0 and
// passes the carry on. The loop builds none of them, and the zeros before the separator are
// not written at all: the normal form would drop them. Equal operands give "0" and the
// separator, which the normal form reads as it reads any run of zeros around one.
template <class Char>
void DigitDifference(const Operand<Char>& larger, const Operand<Char>& smaller, Text<Char>& buffer,
                     std::size_t begin, std::size_t first_difference) {
  const auto length = static_cast<std::size_t>(larger.Length());
  const std::size_t separator = larger.SeparatorIndex();
  if (first_difference == length) {
    buffer.resize(begin + 2);
    buffer[begin] = Ch<Char>('0');
    buffer[begin + 1] = larger.SeparatorChar();
    return;
  }
  const std::size_t drop = std::min(first_difference, separator);
  GrowChecked(buffer, begin + length - drop);
  Char* out = buffer.data() + begin;
  DigitLoop<Char>(larger, smaller, true).Run(out, first_difference, drop);
  std::fill_n(out, first_difference - drop, Ch<Char>('0'));
  if (separator < first_difference) out[separator - drop] = larger.SeparatorChar();
}

// Whether the first character the digit loop writes is a digit 1..9 with no carry out of it,
// so the result needs no "0" removed in front and no "1" put before it; found from the
// columns on the left, usually the first two. `difference` selects 9 + first − second columns.
// A run of 9 columns longer than a few blocks is not followed to its end: the answer is then
// "not plain", which costs the normal form one move of the digits instead of a second pass.
template <class Char>
bool PlainLead(const Operand<Char>& first, const Operand<Char>& second, bool difference) {
  const std::size_t length = static_cast<std::size_t>(first.Length());
  const std::size_t separator = first.SeparatorIndex();
  auto column = [&](std::size_t i) -> unsigned {
    if (i == separator) return 9;
    return difference ? 9 + first.ValueAt(i) - second.ValueAt(i)
                      : first.ValueAt(i) + second.ValueAt(i);
  };
  constexpr std::size_t kFollow = magnitude::cutoffs::kCarryFollowDigits;
  const std::size_t j =
      FirstColumnNotNine(first, second, difference, 1, std::min(length, 1 + kFollow));
  if (j == 1 + kFollow && j < length) return false;
  const unsigned carry = j < length ? (column(j) > 9 ? 1u : 0u) : (difference ? 1u : 0u);
  const unsigned lead = column(0) + carry;
  return difference ? lead >= 11 : (lead >= 1 && lead <= 9);
}

template <class Char>
BasicResult<Text<Char>> Run(Operation operation, View<Char> first_text, View<Char> second_text) {
  const detail::SeparatorScan scan_first = detail::ScanSeparators(first_text);
  Operand<Char> first(first_text, scan_first.first);
  Operand<Char> second(second_text, kNoSeparator);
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
  bool negative = false;
  std::size_t first_difference = 0;
  const Operand<Char>* larger = &first;
  const Operand<Char>* smaller = &second;
  if (operation == Operation::kSubtract) {
    // The ordering: the first column, from the left, whose digit values differ.
    const std::size_t length = static_cast<std::size_t>(first.Length());
    first_difference = FirstColumnNotNine(first, second, true, 0, length);
    const std::size_t i = first_difference;
    if (i < length && second.ValueAt(i) > first.ValueAt(i)) {
      negative = true;
      std::swap(larger, smaller);
    }
  }
  // The digits go straight to their final place when the first one is known to stay; else
  // they leave room for the signs, a carry and a "0", and the normal form moves them once.
  // A difference whose operands agree on the first column starts with a 0.
  const bool plain = (operation == Operation::kAdd || first_difference == 0) &&
                     PlainLead(*larger, *smaller, operation == Operation::kSubtract);
  const std::size_t signs = minus_count + (negative ? 1 : 0);
  const std::size_t room = plain ? signs : signs + 2;
  Text<Char> buffer;
  buffer.reserve(static_cast<std::size_t>(longest) + 1);
  detail::AskForHugePages(buffer);
  buffer.resize(room);
  std::size_t begin = room;
  if (operation == Operation::kAdd) {
    begin = DigitSum(first, second, buffer, room, !plain);
  } else {
    DigitDifference(*larger, *smaller, buffer, room, first_difference);
  }
  detail::NormalizeInPlace(buffer, begin, negative, minus_count);
  return {std::move(buffer), Outcome::kAccepted};
}

template <class Char>
BasicResult<Text<Char>> Guarded(Operation operation, View<Char> first, View<Char> second) {
  return GuardedResult([&] { return Run(operation, first, second); });
}

}  // namespace

Result AddNumbers(NumberView first, NumberView second) {
  return Guarded(Operation::kAdd, first, second);
}

Result SubtractNumbers(NumberView first, NumberView second) {
  return Guarded(Operation::kSubtract, first, second);
}

namespace bytes {

ByteResult AddNumbers(ByteView first, ByteView second) {
  return Guarded(Operation::kAdd, first, second);
}

ByteResult SubtractNumbers(ByteView first, ByteView second) {
  return Guarded(Operation::kSubtract, first, second);
}

}  // namespace bytes

}  // namespace Module1
