#include "arith/count/count.h"

#include <algorithm>
#include <cstddef>
#include <limits>

namespace count {
namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
int ValueOf(char16_t c) { return c - u'0'; }

// Any exponent beyond this already decides the result (0 or the clamp), and keeps the
// arithmetic on exponents far from overflowing.
constexpr std::int64_t kExponentLimit = std::int64_t{1} << 40;

}  // namespace

std::int32_t CountFromAnswer(std::u16string_view answer) {
  std::size_t i = 0;
  const std::size_t n = answer.size();
  while (i < n && (answer[i] == u' ' || answer[i] == u'\t')) ++i;

  bool negative = false;
  if (i < n && (answer[i] == u'+' || answer[i] == u'-')) {
    negative = answer[i] == u'-';
    ++i;
  }

  // The mantissa's digits are the integer digits followed by the fraction digits; `point` is
  // how many of them stand before the decimal point, counted after the leading zeros.
  const std::size_t int_begin = i;
  while (i < n && IsDigit(answer[i])) ++i;
  const std::size_t int_end = i;
  std::size_t frac_begin = i;
  std::size_t frac_end = i;
  if (i < n && answer[i] == u'.') {
    frac_begin = i + 1;
    frac_end = frac_begin;
    while (frac_end < n && IsDigit(answer[frac_end])) ++frac_end;
    if (int_end > int_begin || frac_end > frac_begin) i = frac_end;
  }
  if (int_end == int_begin && frac_end == frac_begin) return 0;  // no digit: no number

  std::int64_t exponent = 0;
  if (i < n && (answer[i] == u'e' || answer[i] == u'E')) {
    std::size_t j = i + 1;
    bool exp_negative = false;
    if (j < n && (answer[j] == u'+' || answer[j] == u'-')) {
      exp_negative = answer[j] == u'-';
      ++j;
    }
    if (j < n && IsDigit(answer[j])) {
      for (; j < n && IsDigit(answer[j]); ++j) {
        exponent = std::min(exponent * 10 + ValueOf(answer[j]), kExponentLimit);
      }
      if (exp_negative) exponent = -exponent;
    }
  }

  // The significant digits: the mantissa's digits without leading zeros.
  auto digit_at = [&](std::size_t k) -> char16_t {  // k-th mantissa digit
    const std::size_t int_count = int_end - int_begin;
    return k < int_count ? answer[int_begin + k] : answer[frac_begin + (k - int_count)];
  };
  const std::size_t total = (int_end - int_begin) + (frac_end - frac_begin);
  std::size_t first = 0;
  while (first < total && digit_at(first) == u'0') ++first;
  if (first == total) return 0;  // the value is zero

  // value = 0.d1 d2 d3 ... × 10^point, with d1 the first significant digit (not zero).
  const std::int64_t point =
      static_cast<std::int64_t>(int_end - int_begin) - static_cast<std::int64_t>(first) + exponent;
  const std::size_t sig = total - first;
  auto sig_digit = [&](std::int64_t k) -> int {  // k-th significant digit, 0 beyond the end
    return static_cast<std::size_t>(k) < sig
               ? ValueOf(digit_at(first + static_cast<std::size_t>(k)))
               : 0;
  };

  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
  if (point > 10)
    return negative ? static_cast<std::int32_t>(kMin) : static_cast<std::int32_t>(kMax);
  if (point < 0) return 0;  // below 0.1 in magnitude

  // Whole part: the first `point` significant digits (at most 10, so it fits in 64 bits).
  std::int64_t whole = 0;
  for (std::int64_t k = 0; k < point; ++k) whole = whole * 10 + sig_digit(k);

  // Round half to even on the digits behind the point.
  const int next = sig_digit(point);
  bool round_up = next > 5;
  if (next == 5) {
    bool beyond = false;  // any non-zero digit after the 5
    for (std::size_t k = static_cast<std::size_t>(point) + 1; k < sig && !beyond; ++k) {
      beyond = digit_at(first + k) != u'0';
    }
    round_up = beyond || (whole % 2 == 1);
  }
  if (round_up) ++whole;

  const std::int64_t value = negative ? -whole : whole;
  return static_cast<std::int32_t>(std::clamp(value, kMin, kMax));
}

}  // namespace count
