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

#include "arith/guard.h"
#include "arith/magnitude/magnitude.h"
#include "arith/magnitude/work.h"
#include "arith/module1.h"
#include "arith/text_rules.h"

namespace Module1 {
namespace {

using detail::BasicSplitOperand;
using detail::Ch;
using detail::Text;
using detail::View;

template <class Char>
BasicResult<Text<Char>> Refused(Outcome outcome) {
  return {{}, outcome};
}

// The sign, then the digits of `value` with the separator placed `fraction` digits from their
// end (zeros filled in front when there are fewer digits), then the normal form. With no
// fraction digits, the separator ends the text when `separator` is not 0. The digits are
// written once, straight into the result, and the room left in front is what the normal form
// puts there (a "-", a "0" before the separator), so it moves nothing.
template <class Char>
Text<Char> PlaceSeparator(const magnitude::Natural& value, std::uint64_t fraction, Char separator,
                          bool negative) {
  const std::size_t fraction_count = static_cast<std::size_t>(fraction);
  const std::size_t count = magnitude::DigitCount(value);
  const bool zero_in_front = fraction_count > 0 && count <= fraction_count;
  const std::size_t room = (negative ? 1u : 0u) + (zero_in_front ? 1u : 0u);
  Text<Char> text;
  text.reserve(room + std::max(count, fraction_count) + 1);
  detail::AskForHugePages(text);
  text.resize(room);
  if (fraction_count == 0) {
    magnitude::AppendDigits(value, text);
    if (separator != 0) text.push_back(separator);
  } else if (!zero_in_front) {
    magnitude::AppendDigits(value, text, separator, fraction_count);
  } else {
    text.push_back(separator);
    text.append(fraction_count - count, Ch<Char>('0'));
    magnitude::AppendDigits(value, text);
  }
  detail::NormalizeInPlace(text, room, negative, 0);
  return text;
}

// The digit string integer + fraction of an operand: a view of the text when it is one piece,
// else a copy in `storage`. Leading zero-valued characters may stay; they add nothing.
template <class Char>
View<Char> DigitString(const BasicSplitOperand<Char>& operand, Text<Char>& storage) {
  if (operand.fraction.empty()) return operand.integer;
  if (operand.integer.empty()) return operand.fraction;
  storage = detail::SignificantDigits(operand);
  return storage;
}

template <class Char>
BasicResult<Text<Char>> Multiply(View<Char> first, View<Char> second) {
  const BasicSplitOperand<Char> a = detail::Split(first);
  if (a.two_separators) return Refused<Char>(Outcome::kTwoSeparators);
  const BasicSplitOperand<Char> b = detail::Split(second);
  if (b.two_separators) return Refused<Char>(Outcome::kTwoSeparators);
  const Char separator = b.separator != 0   ? b.separator
                         : a.separator != 0 ? a.separator
                                            : Ch<Char>(',');
  const std::uint64_t fraction = a.fraction.size() + b.fraction.size();
  const bool negative = a.negative != b.negative;
  // The product has at most as many digits as the operands' significant digits together.
  const std::uint64_t digit_bound =
      std::max<std::uint64_t>(detail::SignificantLength(a) + detail::SignificantLength(b), 1);
  if (!detail::FitsText(3 + std::max(digit_bound, fraction))) {
    return Refused<Char>(Outcome::kTooLong);
  }
  // An empty first digit string runs no row of the long multiplication: its total is the bare
  // "0". Otherwise the rows are summed by the addition, whose whole sum ends with ",".
  const bool no_rows = a.integer.empty() && a.fraction.empty();
  // Progress: reading the operands is a tenth of the work, the product most of it, writing the
  // digits the last tenth; each kernel reports its own part.
  magnitude::Natural product;
  if (!no_rows) {
    Text<Char> a_storage;
    Text<Char> b_storage;
    magnitude::Natural a_limbs;
    magnitude::Natural b_limbs;
    {
      const magnitude::ProgressStage stage(0.0, 0.05);
      a_limbs = magnitude::FromDigits(DigitString(a, a_storage));
    }
    {
      const magnitude::ProgressStage stage(0.05, 0.1);
      b_limbs = magnitude::FromDigits(DigitString(b, b_storage));
    }
    const magnitude::ProgressStage stage(0.1, 0.9);
    product = magnitude::Multiply(a_limbs, b_limbs);
  }
  const Char trailing = no_rows ? Char{0} : Ch<Char>(',');
  const magnitude::ProgressStage writing(0.9, 1.0);
  return {PlaceSeparator(product, fraction, fraction == 0 ? trailing : separator, negative),
          Outcome::kAccepted};
}

// n · 10^shift · kBase and d for a signed shift: the shift moves onto the side where it is a
// multiplication, and the factor kBase gives the quotient its guard limb (DivRoundGuarded).
struct Scaled {
  magnitude::Natural numerator;
  magnitude::Natural denominator;
};
template <class Char>
Scaled ScaleFraction(View<Char> n_digits, View<Char> d_digits, std::int64_t shift) {
  const auto guard = static_cast<std::size_t>(magnitude::kLimbDigits);
  if (shift >= 0) {
    return {magnitude::FromDigits(n_digits, static_cast<std::size_t>(shift) + guard),
            magnitude::FromDigits(d_digits)};
  }
  return {magnitude::FromDigits(n_digits, guard),
          magnitude::FromDigits(d_digits, static_cast<std::size_t>(-shift))};
}

// The significant digits of an operand (integer then fraction part, leading zero-valued
// characters dropped) read one value at a time, without copying them.
template <class Char>
class SignificantView {
 public:
  explicit SignificantView(const BasicSplitOperand<Char>& operand) {
    const std::size_t total = detail::SignificantLength(operand);
    if (total > operand.fraction.size()) {
      head_ = operand.integer.substr(operand.integer.size() - (total - operand.fraction.size()));
      tail_ = operand.fraction;
    } else {
      tail_ = operand.fraction.substr(operand.fraction.size() - total);
    }
  }
  std::size_t size() const { return head_.size() + tail_.size(); }
  unsigned operator[](std::size_t i) const {
    return detail::Digit(i < head_.size() ? head_[i] : tail_[i - head_.size()]);
  }

 private:
  View<Char> head_;
  View<Char> tail_;
};

// Whether n ≥ m for the digit strings n and m read as numbers of equally many digits (the
// shorter one with zeros appended): the first differing digit decides.
template <class Char>
bool LeadsAtLeast(const SignificantView<Char>& n, const SignificantView<Char>& m) {
  const std::size_t common = std::min(n.size(), m.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (n[i] != m[i]) return n[i] > m[i];
  }
  for (std::size_t i = common; i < m.size(); ++i) {
    if (m[i] != 0) return false;
  }
  return true;
}

// What the length of a quotient's text depends on, found without dividing.
struct QuotientShape {
  bool negative = false;
  std::uint64_t whole_digits = 1;  // of the unrounded whole part, "0" counted as one digit
};

// For the operands' digit strings N and M (dN and dM significant digits, both non-zero) and
// fraction lengths fa, fb, the quotient is X / Y with X = N·10^fb < 10^(dN + fb) and
// Y = M·10^fa < 10^(dM + fa). With e = (dN + fb) - (dM + fa), 10^(e-1) ≤ X / Y < 10^(e+1),
// and X / Y ≥ 10^e exactly when N ≥ M read as numbers of equally many digits.
template <class Char>
QuotientShape ShapeOfQuotient(const BasicSplitOperand<Char>& a, const BasicSplitOperand<Char>& b) {
  const SignificantView<Char> n(a);
  const SignificantView<Char> m(b);
  QuotientShape shape;
  shape.negative = a.negative != b.negative;
  const auto e = static_cast<std::int64_t>(n.size() + b.fraction.size()) -
                 static_cast<std::int64_t>(m.size() + a.fraction.size());
  if (e < 0) return shape;
  const std::int64_t digits = LeadsAtLeast(n, m) ? e + 1 : e;
  shape.whole_digits = static_cast<std::uint64_t>(std::max<std::int64_t>(digits, 1));
  return shape;
}

// The length of the quotient's text with `precision` fraction digits (the whole part alone for
// a negative precision), before the normal form drops trailing fraction zeros. A rounding carry
// that lengthens the whole part leaves only zeros in the fraction, so it makes the text shorter,
// except at precision 0: there the length counts the digit a carry may add.
std::uint64_t TextLength(const QuotientShape& shape, std::int64_t precision) {
  const std::uint64_t sign = shape.negative ? 1 : 0;
  if (precision < 0) return sign + shape.whole_digits + 1;
  if (precision == 0) return sign + shape.whole_digits + 1 + 1;
  return sign + shape.whole_digits + 1 + static_cast<std::uint64_t>(precision);
}

template <class Char>
BasicResult<Text<Char>> Divide(View<Char> dividend, View<Char> divisor, std::int32_t precision) {
  const BasicSplitOperand<Char> a = detail::Split(dividend);
  if (a.two_separators) return Refused<Char>(Outcome::kTwoSeparators);
  const BasicSplitOperand<Char> b = detail::Split(divisor);
  if (b.two_separators) return Refused<Char>(Outcome::kTwoSeparators);
  const std::size_t divisor_digits = detail::SignificantLength(b);
  if (divisor_digits == 0) return Refused<Char>(Outcome::kZeroDivisor);
  const Char separator = b.separator != 0 ? b.separator : Ch<Char>(',');
  const bool negative = a.negative != b.negative;
  const std::size_t dividend_digits = detail::SignificantLength(a);
  if (dividend_digits == 0)
    return {PlaceSeparator(magnitude::Natural{}, 0, separator, negative), Outcome::kAccepted};

  // The quotient is (N / 10^fa) / (M / 10^fb) for the digit strings' values N and M.
  const auto fa = static_cast<std::int64_t>(a.fraction.size());
  const auto fb = static_cast<std::int64_t>(b.fraction.size());
  const auto m_digits_count = static_cast<std::int64_t>(divisor_digits);
  const QuotientShape shape = ShapeOfQuotient(a, b);
  auto fits = [&](std::int64_t fraction_digits) {
    return detail::FitsText(TextLength(shape, fraction_digits));
  };
  Text<Char> n_storage;
  Text<Char> m_storage;
  const View<Char> n_digits = DigitString(a, n_storage);
  const View<Char> m_digits = DigitString(b, m_storage);

  // The quotient truncated to `digits` fraction digits, as limbs, with what its rounding needs
  // of the remainder.
  auto quotient_at = [&](std::int64_t digits) {
    const std::int64_t shift = fb + digits - fa;
    if (shift >= 0 && m_digits_count <= magnitude::kLimbDigits) {
      // A one-limb divisor reads the zero limbs appended to the dividend without storing them.
      const magnitude::Limb denominator = magnitude::FromDigits(m_digits)[0];
      const auto zeros = static_cast<std::size_t>(shift);
      const auto limb_digits = static_cast<std::size_t>(magnitude::kLimbDigits);
      magnitude::QuotientRemainder qr = magnitude::DivModShifted(
          magnitude::FromDigits(n_digits, zeros % limb_digits), zeros / limb_digits, denominator);
      const std::uint64_t r = qr.remainder.empty() ? 0 : qr.remainder[0];
      return magnitude::RoundingQuotient{std::move(qr.quotient), r == 0, 2 * r >= denominator};
    }
    const Scaled scaled = ScaleFraction(n_digits, m_digits, shift);
    return magnitude::DivRoundGuarded(scaled.numerator, scaled.denominator);
  };
  auto text_of = [&](const magnitude::Natural& q, std::int64_t digits) {
    return PlaceSeparator(q, static_cast<std::uint64_t>(digits), separator, negative);
  };

  if (precision < 0) {
    if (!fits(-1)) return Refused<Char>(Outcome::kTooLong);
    return {text_of(quotient_at(0).quotient, 0), Outcome::kAccepted};
  }
  // A quotient that comes out exactly has no more fraction digits than the reduced
  // denominator has factors 2 or 5, at most log2(M·10^fa) < 4·(dM + fa).
  const std::int64_t exact_bound = 4 * (m_digits_count + fa) + 1;
  // Past that bound the quotient at `precision` digits is exact too when it comes out exactly,
  // and its text is the same. So the quotient at the bound is tried first only when it is much
  // shorter (it then costs at most a quarter more), or when `precision` digits would not fit.
  if (precision > exact_bound && (precision / 4 >= exact_bound || !fits(precision))) {
    if (!fits(exact_bound)) return Refused<Char>(Outcome::kTooLong);
    const magnitude::RoundingQuotient early = quotient_at(exact_bound);
    if (early.exact) return {text_of(early.quotient, exact_bound), Outcome::kAccepted};
  }
  if (!fits(precision)) return Refused<Char>(Outcome::kTooLong);
  magnitude::RoundingQuotient rounded = quotient_at(precision);
  if (rounded.half_or_more) magnitude::Increment(rounded.quotient);
  return {text_of(rounded.quotient, precision), Outcome::kAccepted};
}

}  // namespace

Result MultiplyNumbers(NumberView first, NumberView second) {
  return GuardedResult([&] { return Multiply(first, second); });
}

Result DivideNumbers(NumberView dividend, NumberView divisor, std::int32_t precision) {
  return GuardedResult([&] { return Divide(dividend, divisor, precision); });
}

namespace bytes {

ByteResult MultiplyNumbers(ByteView first, ByteView second) {
  return GuardedResult([&] { return Multiply(first, second); });
}

ByteResult DivideNumbers(ByteView dividend, ByteView divisor, std::int32_t precision) {
  return GuardedResult([&] { return Divide(dividend, divisor, precision); });
}

}  // namespace bytes

std::uint64_t QuotientLength(NumberView dividend, NumberView divisor, std::int32_t precision) {
  const BasicSplitOperand<char16_t> a = detail::Split(dividend);
  const BasicSplitOperand<char16_t> b = detail::Split(divisor);
  if (a.two_separators || b.two_separators || detail::SignificantLength(b) == 0) return 0;
  if (detail::SignificantLength(a) == 0) return (a.negative != b.negative ? 1 : 0) + 2;
  return TextLength(ShapeOfQuotient(a, b), precision);
}

}  // namespace Module1
