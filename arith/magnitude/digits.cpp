// Decimal digits to limbs and back, one linear pass each.
#include <algorithm>

#include "arith/magnitude/magnitude.h"

namespace magnitude {
namespace {

// '0'..'9' give 0..9, every other character 0.
inline Limb DigitOf(char16_t c) {
  const auto v = static_cast<Limb>(c) - static_cast<Limb>(u'0');
  return v <= 9 ? v : 0;
}

}  // namespace

Natural FromDigits(std::u16string_view digits, std::size_t zeros) {
  const std::size_t length = digits.size();
  const std::size_t total = length + zeros;
  // Limb k holds the digits at positions [total - 9k - 9, total - 9k) of the text followed by
  // its zeros; positions from `length` on are zeros.
  Natural n((total + kLimbDigits - 1) / kLimbDigits, 0);
  const std::size_t zero_limbs = zeros / kLimbDigits;
  for (std::size_t k = zero_limbs; k < n.size(); ++k) {
    const std::size_t hi = total - k * kLimbDigits;
    const std::size_t lo = hi > kLimbDigits ? hi - kLimbDigits : 0;
    Limb v = 0;
    if (hi <= length) {
      for (std::size_t i = lo; i < hi; ++i) v = v * 10 + DigitOf(digits[i]);
    } else {
      for (std::size_t i = lo; i < hi; ++i) v = v * 10 + (i < length ? DigitOf(digits[i]) : 0);
    }
    n[k] = v;
  }
  while (!n.empty() && n.back() == 0) n.pop_back();
  return n;
}

std::size_t DigitCount(const Natural& n) {
  if (n.empty()) return 1;
  std::size_t top = 1;
  for (Limb v = n.back(); v >= 10; v /= 10) ++top;
  return (n.size() - 1) * kLimbDigits + top;
}

std::u16string ToDigits(const Natural& n) {
  if (n.empty()) return u"0";
  std::u16string out(DigitCount(n), u'0');
  std::size_t end = out.size();
  // Full limbs from the lowest up, nine digits each; the top limb without its leading zeros.
  for (std::size_t k = 0; k + 1 < n.size(); ++k) {
    Limb v = n[k];
    char16_t* p = out.data() + end - kLimbDigits;
    for (int j = kLimbDigits - 1; j >= 0; --j) {
      p[j] = static_cast<char16_t>(u'0' + v % 10);
      v /= 10;
    }
    end -= kLimbDigits;
  }
  for (Limb v = n.back(); v != 0; v /= 10) out[--end] = static_cast<char16_t>(u'0' + v % 10);
  return out;
}

}  // namespace magnitude
