// MultiplyNumbers and DivideNumbers.
//
// Both take the sign and the separator off each operand, turn the two digit strings (integer
// part followed by fraction part, every non-digit worth 0) into base-10^9 limbs once, run the
// limb kernels of arith/magnitude and write the result's digits back once. The rows of a long
// multiplication add up to the exact product of the two digit strings, so that product and the
// fraction count (the two fraction lengths added) decide the text. The quotient is that of the
// two numbers, not of their digit strings, rounded half up at the last kept digit with the
// carry running into earlier digits.
#include <algorithm>
#include <new>
#include <stdexcept>
#include <utility>

#include "arith/magnitude/magnitude.h"
#include "module1.h"
#include "text_rules.h"

namespace Module1 {
namespace {

using detail::SplitOperand;

Result Refused(Outcome outcome) { return {{}, outcome}; }

// The sign, then the digits of `value` with the separator placed `fraction` digits from their
// end (zeros filled in front when there are fewer digits), then the normal form. With no
// fraction digits, the separator ends the text when `separator` is not 0. The digits are
// written once, straight into the result, and the room left in front is what the normal form
// puts there (a "-", a "0" before the separator), so it moves nothing.
NumberText PlaceSeparator(const magnitude::Natural& value, std::uint64_t fraction,
                          char16_t separator, bool negative) {
  const std::size_t fraction_count = static_cast<std::size_t>(fraction);
  const std::size_t count = magnitude::DigitCount(value);
  const bool zero_in_front = fraction_count > 0 && count <= fraction_count;
  const std::size_t room = (negative ? 1u : 0u) + (zero_in_front ? 1u : 0u);
  NumberText text;
  text.reserve(room + std::max(count, fraction_count) + 1);
  text.resize(room);
  if (fraction_count == 0) {
    magnitude::AppendDigits(value, text);
    if (separator != 0) text.push_back(separator);
  } else if (!zero_in_front) {
    magnitude::AppendDigits(value, text, separator, fraction_count);
  } else {
    text.push_back(separator);
    text.append(fraction_count - count, u'0');
    magnitude::AppendDigits(value, text);
  }
  detail::NormalizeInPlace(text, room, negative, 0);
  return text;
}

// The digit string integer + fraction of an operand: a view of the text when it is one piece,
// else a copy in `storage`. Leading zero-valued characters may stay; they add nothing.
std::u16string_view DigitString(const SplitOperand& operand, std::u16string& storage) {
  if (operand.fraction.empty()) return operand.integer;
  if (operand.integer.empty()) return operand.fraction;
  storage = detail::SignificantDigits(operand);
  return storage;
}

Result Multiply(NumberView first, NumberView second) {
  const SplitOperand a = detail::Split(first);
  if (a.two_separators) return Refused(Outcome::kTwoSeparators);
  const SplitOperand b = detail::Split(second);
  if (b.two_separators) return Refused(Outcome::kTwoSeparators);
  const char16_t separator = b.separator != 0 ? b.separator : a.separator != 0 ? a.separator : u',';
  const std::uint64_t fraction = a.fraction.size() + b.fraction.size();
  const bool negative = a.negative != b.negative;
  // The product has at most as many digits as the operands' significant digits together.
  const std::uint64_t digit_bound =
      std::max<std::uint64_t>(detail::SignificantLength(a) + detail::SignificantLength(b), 1);
  if (!detail::FitsText(3 + std::max(digit_bound, fraction))) return Refused(Outcome::kTooLong);
  // An empty first digit string runs no row of the long multiplication: its total is the bare
  // "0". Otherwise the rows are summed by the addition, whose whole sum ends with ",".
  const bool no_rows = a.integer.empty() && a.fraction.empty();
  magnitude::Natural product;
  if (!no_rows) {
    std::u16string a_storage;
    std::u16string b_storage;
    product = magnitude::Multiply(magnitude::FromDigits(DigitString(a, a_storage)),
                                  magnitude::FromDigits(DigitString(b, b_storage)));
  }
  const char16_t trailing = no_rows ? char16_t{0} : u',';
  return {PlaceSeparator(product, fraction, fraction == 0 ? trailing : separator, negative),
          Outcome::kAccepted};
}

// floor(n · 10^shift / d) and its remainder, for a signed shift: the shift moves onto the
// side where it is a multiplication.
struct Scaled {
  magnitude::Natural numerator;
  magnitude::Natural denominator;
};
Scaled ScaleFraction(std::u16string_view n_digits, std::u16string_view d_digits,
                     std::int64_t shift) {
  if (shift >= 0) {
    return {magnitude::FromDigits(n_digits, static_cast<std::size_t>(shift)),
            magnitude::FromDigits(d_digits)};
  }
  return {magnitude::FromDigits(n_digits),
          magnitude::FromDigits(d_digits, static_cast<std::size_t>(-shift))};
}

// Whether 2·r ≥ d: the dropped part of a quotient is at least one half.
bool HalfOrMore(const magnitude::Natural& r, const magnitude::Natural& d) {
  return magnitude::Compare(magnitude::Multiply(r, magnitude::Natural{2}), d) >= 0;
}

Result Divide(NumberView dividend, NumberView divisor, std::int32_t precision) {
  const SplitOperand a = detail::Split(dividend);
  if (a.two_separators) return Refused(Outcome::kTwoSeparators);
  const SplitOperand b = detail::Split(divisor);
  if (b.two_separators) return Refused(Outcome::kTwoSeparators);
  const std::size_t divisor_digits = detail::SignificantLength(b);
  if (divisor_digits == 0) return Refused(Outcome::kZeroDivisor);
  const char16_t separator = b.separator != 0 ? b.separator : u',';
  const bool negative = a.negative != b.negative;
  const std::size_t dividend_digits = detail::SignificantLength(a);
  if (dividend_digits == 0)
    return {PlaceSeparator(magnitude::Natural{}, 0, separator, negative), Outcome::kAccepted};

  // The quotient is (N / 10^fa) / (M / 10^fb) for the digit strings' values N and M.
  const auto fa = static_cast<std::int64_t>(a.fraction.size());
  const auto fb = static_cast<std::int64_t>(b.fraction.size());
  const auto n_digits_count = static_cast<std::int64_t>(dividend_digits);
  const auto m_digits_count = static_cast<std::int64_t>(divisor_digits);
  // Digits of the whole part, one more for a rounding carry: N·10^fb < 10^(dN + fb) and
  // M·10^fa ≥ 10^(dM - 1 + fa).
  const std::int64_t whole_bound =
      std::max<std::int64_t>(1, n_digits_count + fb - fa - m_digits_count + 2);
  auto fits = [&](std::int64_t fraction_digits) {
    return detail::FitsText(
        static_cast<std::uint64_t>((negative ? 1 : 0) + whole_bound + 1 + fraction_digits));
  };
  std::u16string n_storage;
  std::u16string m_storage;
  const std::u16string_view n_digits = DigitString(a, n_storage);
  const std::u16string_view m_digits = DigitString(b, m_storage);

  // The quotient truncated to `digits` fraction digits, as limbs, with the remainder.
  auto quotient_at = [&](std::int64_t digits) {
    const std::int64_t shift = fb + digits - fa;
    if (shift >= 0 && m_digits_count <= magnitude::kLimbDigits) {
      // A one-limb divisor reads the zero limbs appended to the dividend without storing them.
      magnitude::Natural denominator = magnitude::FromDigits(m_digits);
      const auto zeros = static_cast<std::size_t>(shift);
      const auto limb_digits = static_cast<std::size_t>(magnitude::kLimbDigits);
      magnitude::QuotientRemainder qr =
          magnitude::DivModShifted(magnitude::FromDigits(n_digits, zeros % limb_digits),
                                   zeros / limb_digits, denominator[0]);
      return std::pair{std::move(qr), std::move(denominator)};
    }
    Scaled scaled = ScaleFraction(n_digits, m_digits, shift);
    magnitude::QuotientRemainder qr = magnitude::DivMod(scaled.numerator, scaled.denominator);
    return std::pair{std::move(qr), std::move(scaled.denominator)};
  };
  auto text_of = [&](const magnitude::Natural& q, std::int64_t digits) {
    return PlaceSeparator(q, static_cast<std::uint64_t>(digits), separator, negative);
  };

  if (precision < 0) {
    if (!fits(0)) return Refused(Outcome::kTooLong);
    auto [qr, denominator] = quotient_at(0);
    return {text_of(qr.quotient, 0), Outcome::kAccepted};
  }
  // A quotient that comes out exactly has no more fraction digits than the reduced
  // denominator has factors 2 or 5, at most log2(M·10^fa) < 4·(dM + fa).
  const std::int64_t exact_bound = 4 * (m_digits_count + fa) + 1;
  if (precision > exact_bound) {
    if (!fits(exact_bound)) return Refused(Outcome::kTooLong);
    auto [qr, denominator] = quotient_at(exact_bound);
    if (magnitude::IsZero(qr.remainder)) {
      return {text_of(qr.quotient, exact_bound), Outcome::kAccepted};
    }
  }
  if (!fits(precision)) return Refused(Outcome::kTooLong);
  auto [qr, denominator] = quotient_at(precision);
  if (HalfOrMore(qr.remainder, denominator)) magnitude::Increment(qr.quotient);
  return {text_of(qr.quotient, precision), Outcome::kAccepted};
}

template <typename Operation>
Result Guarded(Operation operation) {
  try {
    return operation();
  } catch (const std::bad_alloc&) {
    return Refused(Outcome::kOutOfMemory);
  } catch (const std::length_error&) {
    return Refused(Outcome::kOutOfMemory);
  }
}

}  // namespace

Result MultiplyNumbers(NumberView first, NumberView second) {
  return Guarded([&] { return Multiply(first, second); });
}

Result DivideNumbers(NumberView dividend, NumberView divisor, std::int32_t precision) {
  return Guarded([&] { return Divide(dividend, divisor, precision); });
}

}  // namespace Module1
