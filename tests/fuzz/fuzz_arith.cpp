// The four operations on any operand texts, held against GMP.
//
// Input: the first operand's line, "\n", the second operand's line, "\n", and the precision
// (a decimal whole number, clamped to -5..80; "M" stands for 2147483647). Lines are read as
// fuzz::TextFromLine reads them, so they can hold any characters, both separators, signs and
// long runs of 9 and 0.
//
// For every input:
//   - each operation is refused exactly when an operand holds two separators, and the
//     division also exactly when the divisor's value is zero;
//   - every accepted result is in normal form: one "-" at most and only in front, digits and
//     at most one separator, no "0" in front of another digit, no zero at the end of the
//     fraction, and Normalize leaves it as it is;
//   - products and quotients have the value GMP gives (the quotient rounded half up to the
//     precision, a negative precision truncating to the whole part), the sign of exactly one
//     negative operand, and the separator the rules give;
//   - sums and differences have the value GMP gives when the operands are plain numbers (no
//     "-" inside the magnitude, which the operations hand to each other as a sign), with the
//     separator of the operand that stands first in the digit loop and the sign of zero the
//     sign rules give;
//   - CompareNumbers and AlignDecimals agree with their definitions.
#include <gmpxx.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "arith/module1.h"
#include "tests/fuzz/fuzz_common.h"

namespace {

using Module1::NumberText;
using Module1::NumberView;
using Module1::Outcome;

bool IsSeparator(char16_t c) { return c == u',' || c == u'.'; }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// An operand as the operations read it: one leading "-" dropped, then split at the first
// separator; each character counts by its digit value.
struct Operand {
  bool negative = false;
  std::size_t separators = 0;
  char16_t separator = 0;   // the first separator, 0 when there is none
  std::u16string integer;   // characters before the first separator
  std::u16string fraction;  // characters after it
  bool plain = true;        // no "-" in the magnitude

  explicit Operand(NumberView text) {
    if (!text.empty() && text[0] == u'-') {
      negative = true;
      text.remove_prefix(1);
    }
    for (char16_t c : text) {
      if (c == u'-') plain = false;
      if (IsSeparator(c)) {
        if (++separators == 1) {
          separator = c;
          continue;
        }
      }
      (separators == 0 ? integer : fraction).push_back(c);
    }
  }

  // The magnitude's digit string as an integer, and the number of fraction digits.
  mpz_class Digits() const { return DigitsOf(integer + fraction); }
  std::size_t Scale() const { return fraction.size(); }
  mpq_class Value() const {
    mpq_class v(Digits(), Pow10(Scale()));
    v.canonicalize();
    return negative ? mpq_class(-v) : v;
  }
  bool ZeroValue() const { return Digits() == 0; }

  static mpz_class DigitsOf(std::u16string_view chars) {
    std::string ascii;
    ascii.reserve(chars.size() + 1);
    for (char16_t c : chars) ascii.push_back(IsDigit(c) ? static_cast<char>(c) : '0');
    if (ascii.empty()) ascii.push_back('0');
    return mpz_class(ascii, 10);
  }
  static mpz_class Pow10(std::size_t n) {
    mpz_class p;
    mpz_ui_pow_ui(p.get_mpz_t(), 10, n);
    return p;
  }
};

std::string Case(const char* op, NumberView a, NumberView b) {
  return std::string(op) + "(" + fuzz::Show(a) + ", " + fuzz::Show(b) + ")";
}

std::string ShowValue(const mpq_class& v) { return v.get_str(); }

// Empty when `r` is a result in normal form, else what is wrong with it.
std::string NormalFormFault(NumberView r, bool separator_required) {
  NumberView body = r;
  if (!body.empty() && body[0] == u'-') body.remove_prefix(1);
  if (body.empty()) return "no digits";
  std::size_t sep = NumberView::npos;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (IsSeparator(body[i])) {
      if (sep != NumberView::npos) return "two separators";
      sep = i;
    } else if (!IsDigit(body[i])) {
      return "a character that is not a digit";
    }
  }
  const NumberView integer = body.substr(0, std::min(sep, body.size()));
  if (integer.empty()) return "an empty integer part";
  if (integer.size() > 1 && integer[0] == u'0') return "a superfluous leading zero";
  if (sep != NumberView::npos && sep + 1 < body.size() && body.back() == u'0') {
    return "a zero at the end of the fraction";
  }
  if (separator_required && sep == NumberView::npos) return "no separator";
  if (Module1::Normalize(r) != r) return "Normalize changes it";
  return {};
}

// The value of a result in normal form.
mpq_class ValueOf(NumberView r) { return Operand(r).Value(); }

char16_t SeparatorOf(NumberView r) {
  for (char16_t c : r) {
    if (IsSeparator(c)) return c;
  }
  return 0;
}

bool HasSign(NumberView r) { return !r.empty() && r[0] == u'-'; }

// Checks the parts every operation shares; returns true when the result was accepted.
bool CheckOutcome(const std::string& where, const Module1::Result& got, Outcome expected,
                  bool separator_required, bool plain = true) {
  if (got.outcome != expected) {
    fuzz::Fail(where + ": outcome " + std::to_string(static_cast<int>(got.outcome)) +
               ", expected " + std::to_string(static_cast<int>(expected)) + ", text " +
               fuzz::Show(got.text));
  }
  if (!got.accepted()) {
    if (!got.text.empty()) fuzz::Fail(where + ": refused with text " + fuzz::Show(got.text));
    return false;
  }
  // A "-" inside a magnitude is read as a sign again when the sum and the difference hand it
  // to each other, and can come back as a second sign ("--5" minus 1 gives "--4,"); such
  // results are only held to being left alone by Normalize.
  const std::string fault = plain ? NormalFormFault(got.text, separator_required)
                            : Module1::Normalize(got.text) != got.text ? "Normalize changes it"
                                                                       : "";
  if (!fault.empty()) fuzz::Fail(where + " gave " + fuzz::Show(got.text) + ": " + fault);
  return true;
}

void CheckValue(const std::string& where, NumberView got, const mpq_class& expected) {
  if (ValueOf(got) != expected) {
    fuzz::Fail(where + " gave " + fuzz::Show(got) + ", expected the value " + ShowValue(expected));
  }
}

void CheckSeparator(const std::string& where, NumberView got, char16_t expected) {
  if (SeparatorOf(got) != expected) {
    fuzz::Fail(where + " gave " + fuzz::Show(got) + ", expected the separator " +
               (expected == 0 ? std::string("none") : std::string(1, static_cast<char>(expected))));
  }
}

void CheckSign(const std::string& where, NumberView got, bool expected) {
  if (HasSign(got) != expected) {
    fuzz::Fail(where + " gave " + fuzz::Show(got) +
               (expected ? ", expected a \"-\"" : ", expected no \"-\""));
  }
}

// The separator an operand brings into the digit loops: its own, else ",".
char16_t LoopSeparator(const Operand& x) { return x.separator != 0 ? x.separator : u','; }

void CheckSumAndDifference(NumberView a, NumberView b, const Operand& x, const Operand& y) {
  const Outcome expected =
      x.separators > 1 || y.separators > 1 ? Outcome::kTwoSeparators : Outcome::kAccepted;
  const mpq_class ax = abs(x.Value()), ay = abs(y.Value());
  for (bool subtract : {false, true}) {
    const std::string where = Case(subtract ? "SubtractNumbers" : "AddNumbers", a, b);
    const Module1::Result got =
        subtract ? Module1::SubtractNumbers(a, b) : Module1::AddNumbers(a, b);
    if (!CheckOutcome(where, got, expected, true, x.plain && y.plain)) continue;
    if (!x.plain || !y.plain) continue;
    const mpq_class value =
        subtract ? mpq_class(x.Value() - y.Value()) : mpq_class(x.Value() + y.Value());
    CheckValue(where, got.text, value);
    // The result is minus the sum of the magnitudes when the second operand's sign, after the
    // operation, agrees with a negative first one; then even a zero keeps its "-".
    const bool second_negative = subtract ? !y.negative : y.negative;
    const bool minus_sum = x.negative && second_negative;
    if (value == 0) CheckSign(where, got.text, minus_sum);
    // Which magnitude stands first in the digit loop: the first operand's for a sum of
    // magnitudes, the larger one's for a difference (the first's when they are equal, except
    // that two negative operands of a subtraction start exchanged).
    char16_t separator;
    if (x.negative == second_negative) {
      separator = LoopSeparator(x);
    } else if (subtract && x.negative && y.negative) {
      separator = ax > ay ? LoopSeparator(x) : LoopSeparator(y);
    } else if (!x.negative) {
      separator = ay > ax ? LoopSeparator(y) : LoopSeparator(x);
    } else {
      // A negative first addend: the second operand's magnitude goes first.
      separator = ax > ay ? LoopSeparator(x) : LoopSeparator(y);
    }
    CheckSeparator(where, got.text, separator);
  }
}

void CheckProduct(NumberView a, NumberView b, const Operand& x, const Operand& y) {
  const std::string where = Case("MultiplyNumbers", a, b);
  const Outcome expected =
      x.separators > 1 || y.separators > 1 ? Outcome::kTwoSeparators : Outcome::kAccepted;
  const std::size_t fraction_count = x.Scale() + y.Scale();
  // An empty first digit string runs no row: a product without fraction digits is then "0".
  const bool bare_zero = x.integer.empty() && x.fraction.empty() && fraction_count == 0;
  const Module1::Result got = Module1::MultiplyNumbers(a, b);
  if (!CheckOutcome(where, got, expected, !bare_zero)) return;
  CheckValue(where, got.text, x.Value() * y.Value());
  CheckSign(where, got.text, x.negative != y.negative);
  char16_t separator = u',';
  if (bare_zero) {
    separator = 0;
  } else if (fraction_count > 0) {
    separator = y.separator != 0 ? y.separator : x.separator;
  }
  CheckSeparator(where, got.text, separator);
}

// The quotient's magnitude: rounded half up to `precision` digits, or truncated to the whole
// part for a negative precision.
mpq_class RoundedQuotient(const Operand& x, const Operand& y, std::int64_t precision) {
  const mpz_class num = x.Digits() * Operand::Pow10(y.Scale());
  const mpz_class den = y.Digits() * Operand::Pow10(x.Scale());
  if (precision < 0) return mpq_class(num / den);
  const mpz_class scale = Operand::Pow10(static_cast<std::size_t>(precision));
  const mpz_class rounded = (2 * num * scale + den) / (2 * den);
  mpq_class q(rounded, scale);
  q.canonicalize();
  return q;
}

// Whether the quotient has a finite decimal expansion.
bool Terminates(const Operand& x, const Operand& y) {
  mpq_class q(x.Digits() * Operand::Pow10(y.Scale()), y.Digits() * Operand::Pow10(x.Scale()));
  q.canonicalize();
  mpz_class den = q.get_den();
  while (den % 2 == 0) den /= 2;
  while (den % 5 == 0) den /= 5;
  return den == 1;
}

void CheckQuotient(NumberView a, NumberView b, const Operand& x, const Operand& y,
                   std::int32_t precision) {
  const std::string where =
      Case("DivideNumbers", a, b) + " with precision " + std::to_string(precision);
  Outcome expected = Outcome::kAccepted;
  const bool huge = precision > 1000;
  if (x.separators > 1 || y.separators > 1) {
    expected = Outcome::kTwoSeparators;
  } else if (y.ZeroValue()) {
    expected = Outcome::kZeroDivisor;
  } else if (huge && !Terminates(x, y)) {
    // Every one of the 2147483647 digits would be kept: longer than a text can be.
    expected = Outcome::kTooLong;
  }
  const Module1::Result got = Module1::DivideNumbers(a, b, precision);
  if (!CheckOutcome(where, got, expected, true)) return;
  mpq_class q;
  if (huge) {
    q = mpq_class(x.Digits() * Operand::Pow10(y.Scale()), y.Digits() * Operand::Pow10(x.Scale()));
    q.canonicalize();
  } else {
    q = RoundedQuotient(x, y, precision);
  }
  CheckValue(where, got.text, x.negative != y.negative ? mpq_class(-q) : q);
  CheckSign(where, got.text, x.negative != y.negative);
  CheckSeparator(where, got.text, y.separator != 0 ? y.separator : u',');
}

void CheckCompare(NumberView a, NumberView b) {
  auto integer_part = [](NumberView t) {
    std::size_t i = 0;
    while (i < t.size() && !IsSeparator(t[i])) ++i;
    return t.substr(0, i);
  };
  const NumberView ia = integer_part(a), ib = integer_part(b);
  std::int32_t expected = 3;
  if (ia.size() != ib.size()) {
    expected = ia.size() > ib.size() ? 1 : 2;
  } else {
    for (std::size_t i = 0; i < ia.size(); ++i) {
      const int da = Module1::DigitValue(ia[i]), db = Module1::DigitValue(ib[i]);
      if (da != db) {
        expected = da > db ? 1 : 2;
        break;
      }
    }
  }
  const std::int32_t got = Module1::CompareNumbers(a, b);
  if (got != expected) {
    fuzz::Fail(Case("CompareNumbers", a, b) + " gave " + std::to_string(got) + ", expected " +
               std::to_string(expected));
  }
}

// The aligned form: "0" in front of a leading separator, "," appended when there is none, and
// zeros after the fraction up to `fraction` digits.
NumberText Aligned(NumberView t, std::size_t fraction) {
  NumberText out(t);
  if (!out.empty() && IsSeparator(out[0])) out.insert(out.begin(), u'0');
  const std::size_t sep = out.find_first_of(u",.");
  if (sep == NumberText::npos) out.push_back(u',');
  const std::size_t have = out.size() - out.find_first_of(u",.") - 1;
  out.append(fraction - std::min(fraction, have), u'0');
  return out;
}

void CheckAlignment(NumberView a, NumberView b) {
  const std::string where = Case("AlignDecimals", a, b);
  auto separators = [](NumberView t) { return std::count_if(t.begin(), t.end(), IsSeparator); };
  auto fraction = [](NumberView t) {
    const std::size_t sep = t.find_first_of(u",.");
    return sep == NumberView::npos ? 0 : t.size() - sep - 1;
  };
  const Module1::Alignment got = Module1::AlignDecimals(a, b);
  if (separators(a) > 1 || separators(b) > 1) {
    if (got.outcome != Outcome::kTwoSeparators || got.position != 0) {
      fuzz::Fail(where + " accepted a text with two separators");
    }
    return;
  }
  const std::size_t f = std::max(fraction(a), fraction(b));
  const NumberText first = Aligned(a, f), second = Aligned(b, f);
  const auto position = static_cast<std::int64_t>(second.find_first_of(u",.") + 1);
  if (got.outcome != Outcome::kAccepted || got.AlignedFirst != first ||
      got.AlignedSecond != second || got.position != position) {
    fuzz::Fail(where + " gave " + fuzz::Show(got.AlignedFirst) + ", " +
               fuzz::Show(got.AlignedSecond) + ", " + std::to_string(got.position) + "; expected " +
               fuzz::Show(first) + ", " + fuzz::Show(second) + ", " + std::to_string(position));
  }
}

// On ASCII texts the operations on bytes give what they give on UTF-16 texts, byte for unit.
void CheckBytesAgree(NumberView a, NumberView b, std::int32_t precision) {
  auto ascii = [](NumberView t) {
    return std::all_of(t.begin(), t.end(), [](char16_t c) { return c < 0x80; });
  };
  if (!ascii(a) || !ascii(b)) return;
  const std::string a8(a.begin(), a.end()), b8(b.begin(), b.end());
  auto agree = [&](const char* name, const Module1::Result& wide, const Module1::ByteResult& got) {
    if (got.outcome != wide.outcome ||
        got.text != std::string(wide.text.begin(), wide.text.end())) {
      fuzz::Fail(Case(name, a, b) + " on bytes gave " + got.text + ", on UTF-16 " +
                 fuzz::Show(wide.text));
    }
  };
  agree("AddNumbers", Module1::AddNumbers(a, b), Module1::bytes::AddNumbers(a8, b8));
  agree("SubtractNumbers", Module1::SubtractNumbers(a, b), Module1::bytes::SubtractNumbers(a8, b8));
  agree("MultiplyNumbers", Module1::MultiplyNumbers(a, b), Module1::bytes::MultiplyNumbers(a8, b8));
  agree("DivideNumbers", Module1::DivideNumbers(a, b, precision),
        Module1::bytes::DivideNumbers(a8, b8, precision));
}

std::int32_t PrecisionFromLine(std::string_view line) {
  if (!line.empty() && line[0] == 'M') return std::numeric_limits<std::int32_t>::max();
  std::int64_t value = 0;
  bool negative = false;
  std::size_t i = 0;
  if (i < line.size() && line[i] == '-') {
    negative = true;
    ++i;
  }
  bool any = false;
  for (; i < line.size() && line[i] >= '0' && line[i] <= '9' && value < 1000; ++i) {
    value = value * 10 + (line[i] - '0');
    any = true;
  }
  if (!any) return 5;
  if (negative) value = -value;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, -5, 80));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  const NumberText a = fuzz::TextFromLine(input.Until('\n'));
  const NumberText b = fuzz::TextFromLine(input.Until('\n'));
  const std::int32_t precision = PrecisionFromLine(input.Until('\n'));
  // Long enough to pass every cut-off of the multiplication and the division (in limbs of nine
  // digits; lowered in a build with LONGHAND_TEST_CUTOFFS), short enough for many runs.
#if defined(LONGHAND_TEST_CUTOFFS)
  constexpr std::size_t kMaxLength = 3000;
#else
  constexpr std::size_t kMaxLength = 40000;
#endif
  if (a.size() + b.size() > kMaxLength) return 0;

  const Operand x(a), y(b);
  CheckSumAndDifference(a, b, x, y);
  CheckProduct(a, b, x, y);
  CheckQuotient(a, b, x, y, precision);
  CheckCompare(a, b);
  CheckAlignment(a, b);
  CheckBytesAgree(a, b, precision);
  return 0;
}
