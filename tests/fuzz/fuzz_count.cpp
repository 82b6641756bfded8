// The Divide command's count conversion on any answer text, held against an exact reading
// with GMP rationals.
//
// Input: the answer text, read as fuzz::TextFromLine reads a line (long digit runs included).
// The reference reads the documented notation: leading spaces and tabs, an optional sign,
// digits with an optional "." and more digits (at least one digit in all), an optional
// exponent ("e" or "E", an optional sign, at least one digit); the value rounded to the nearest
// whole number with halves to even, clamped to the signed 32-bit range; no number gives 0.
#include <gmpxx.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "arith/count/count.h"
#include "tests/fuzz/fuzz_common.h"

namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

std::int32_t Reference(std::u16string_view t) {
  std::size_t i = 0;
  while (i < t.size() && (t[i] == u' ' || t[i] == u'\t')) ++i;
  bool negative = false;
  if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) negative = t[i++] == u'-';
  std::string mantissa;    // all digits of the mantissa
  std::int64_t scale = 0;  // how many of them stand after the point
  for (; i < t.size() && IsDigit(t[i]); ++i) mantissa.push_back(static_cast<char>(t[i]));
  if (i < t.size() && t[i] == u'.') {
    std::size_t j = i + 1;
    for (; j < t.size() && IsDigit(t[j]); ++j) {
      mantissa.push_back(static_cast<char>(t[j]));
      ++scale;
    }
    if (!mantissa.empty()) i = j;
  }
  if (mantissa.empty()) return 0;

  // The exponent, saturated far beyond any that matters.
  std::int64_t exponent = 0;
  if (i < t.size() && (t[i] == u'e' || t[i] == u'E')) {
    std::size_t j = i + 1;
    bool exp_negative = false;
    if (j < t.size() && (t[j] == u'+' || t[j] == u'-')) exp_negative = t[j++] == u'-';
    if (j < t.size() && IsDigit(t[j])) {
      for (; j < t.size() && IsDigit(t[j]); ++j) {
        exponent = std::min<std::int64_t>(exponent * 10 + (t[j] - u'0'), 1'000'000'000'000);
      }
      if (exp_negative) exponent = -exponent;
    }
  }

  const mpz_class digits(mantissa, 10);
  if (digits == 0) return 0;
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  const std::int64_t shift = exponent - scale;  // value = digits × 10^shift
  const auto length = static_cast<std::int64_t>(mantissa.size());
  if (shift > 20) return negative ? kMin : kMax;  // at least 10^20
  if (shift < -length - 2) return 0;              // below 0.01
  mpz_class ten_power;
  mpz_ui_pow_ui(ten_power.get_mpz_t(), 10, static_cast<unsigned long>(shift < 0 ? -shift : shift));
  mpq_class value = shift >= 0 ? mpq_class(digits * ten_power) : mpq_class(digits, ten_power);
  value.canonicalize();
  // Round half to even.
  mpz_class whole = value.get_num() / value.get_den();  // floor for a positive value
  const mpq_class rest = value - mpq_class(whole);
  const int half = cmp(rest, mpq_class(1, 2));
  if (half > 0 || (half == 0 && whole % 2 == 1)) ++whole;
  if (negative) whole = -whole;
  if (whole > kMax) return kMax;
  if (whole < kMin) return kMin;
  return static_cast<std::int32_t>(whole.get_si());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::u16string answer = fuzz::TextFromLine(bytes);
  const std::int32_t expected = Reference(answer);
  const std::int32_t got = count::CountFromAnswer(answer);
  if (got != expected) {
    fuzz::Fail("CountFromAnswer(" + fuzz::Show(answer) + ") gave " + std::to_string(got) +
               ", expected " + std::to_string(expected));
  }
  return 0;
}
