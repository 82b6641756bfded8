// Decimal digits to limbs and back, one linear pass each. A whole limb is read eight digits at
// a time in one vector register (SSE2, which every x86-64 processor has; a plain loop
// elsewhere) and written with two-digit table lookups, so neither direction divides per digit.
#include <algorithm>
#include <array>
#include <cstring>

#include "arith/magnitude/cutoffs.h"
#include "arith/magnitude/kernels.h"
#include "arith/magnitude/magnitude.h"
#include "arith/magnitude/work.h"

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace magnitude {
namespace {

// '0'..'9' give 0..9, every other character 0.
inline Limb DigitOf(char16_t c) {
  const auto v = static_cast<Limb>(c) - static_cast<Limb>(u'0');
  return v <= 9 ? v : 0;
}
inline Limb DigitOf(char c) {
  const auto v = static_cast<Limb>(static_cast<unsigned char>(c)) - static_cast<Limb>('0');
  return v <= 9 ? v : 0;
}

// The value of the eight characters p[0..8), each worth DigitOf.
template <class Char>
inline Limb EightDigits(const Char* p) {
#if defined(__SSE2__) && defined(__x86_64__)
  // Eight characters in 16-bit lanes: units as they are, bytes widened.
  __m128i units;
  if constexpr (sizeof(Char) == 2) {
    units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  } else {
    units = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                              _mm_setzero_si128());
  }
  __m128i d = _mm_sub_epi16(units, _mm_set1_epi16(static_cast<short>(u'0')));
  // Unsigned d < 10 as a signed comparison with the sign bits flipped; other lanes become 0.
  const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
  d = _mm_and_si128(d, _mm_cmplt_epi16(_mm_xor_si128(d, flip), _mm_set1_epi16(-0x8000 + 10)));
  // Lanes of 16 bits, p[0] lowest: pairs 10·p[2j] + p[2j+1] in 32 bits, then quads
  // 100·pair[2j] + pair[2j+1], then the two quads.
  const __m128i pairs = _mm_madd_epi16(d, _mm_set_epi16(1, 10, 1, 10, 1, 10, 1, 10));
  const __m128i quads =
      _mm_madd_epi16(_mm_packs_epi32(pairs, pairs), _mm_set_epi16(1, 100, 1, 100, 1, 100, 1, 100));
  const auto both = static_cast<std::uint64_t>(_mm_cvtsi128_si64(quads));
  return static_cast<Limb>(both & 0xFFFF'FFFFu) * 10'000 + static_cast<Limb>(both >> 32);
#else
  Limb v = 0;
  for (int i = 0; i < 8; ++i) v = v * 10 + DigitOf(p[i]);
  return v;
#endif
}

// "00", "01", .., "99": two characters of a pair side by side.
template <class Char>
constexpr std::array<Char, 200> kPairs = [] {
  std::array<Char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[static_cast<std::size_t>(2 * i)] = static_cast<Char>('0' + i / 10);
    pairs[static_cast<std::size_t>(2 * i + 1)] = static_cast<Char>('0' + i % 10);
  }
  return pairs;
}();

template <class Char>
inline void WritePair(Char* out, Limb v) {
  std::memcpy(out, &kPairs<Char>[2 * v], 2 * sizeof(Char));
}

// The four digits of v < 10^4, leading zeros included.
template <class Char>
inline void WriteFour(Char* out, Limb v) {
  const Limb hi = v / 100;
  WritePair(out, hi);
  WritePair(out + 2, v - hi * 100);
}

// The eight digits of v < 10^8, leading zeros included.
template <class Char>
inline void WriteEight(Char* out, Limb v) {
  const Limb hi = v / 10'000;
  const Limb lo = v - hi * 10'000;
#if defined(__SSE2__) && defined(__x86_64__)
  // Lanes 0-3 hold hi, lanes 4-7 lo. Each quad of lanes becomes x / 1000, x / 100, x / 10, x
  // (multiply-high by 8389 then >> 7, by 5243 then >> 3, by 6554: exact for every x < 10^4),
  // and each digit is its lane less ten times the lane before it.
  const __m128i x = _mm_unpacklo_epi64(_mm_set1_epi16(static_cast<short>(hi)),
                                       _mm_set1_epi16(static_cast<short>(lo)));
  const __m128i by1000 = _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(8389)), 7);
  const __m128i by100 = _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(5243)), 3);
  const __m128i by10 = _mm_mulhi_epu16(x, _mm_set1_epi16(6554));
  const __m128i first = _mm_set_epi16(0, 0, 0, -1, 0, 0, 0, -1);
  const __m128i second = _mm_slli_si128(first, 2);
  const __m128i third = _mm_slli_si128(first, 4);
  const __m128i fourth = _mm_slli_si128(first, 6);
  const __m128i quotients =
      _mm_or_si128(_mm_or_si128(_mm_and_si128(by1000, first), _mm_and_si128(by100, second)),
                   _mm_or_si128(_mm_and_si128(by10, third), _mm_and_si128(x, fourth)));
  const __m128i before = _mm_andnot_si128(first, _mm_slli_si128(quotients, 2));
  const __m128i digits = _mm_sub_epi16(quotients, _mm_mullo_epi16(before, _mm_set1_epi16(10)));
  const __m128i chars = _mm_add_epi16(digits, _mm_set1_epi16(static_cast<short>(u'0')));
  if constexpr (sizeof(Char) == 2) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), chars);
  } else {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(chars, chars));
  }
#else
  WriteFour(out, hi);
  WriteFour(out + 4, lo);
#endif
}

// The nine digits of v < kBase, leading zeros included; the divisions by constants compile to
// multiplications.
template <class Char>
inline void WriteNine(Char* out, Limb v) {
  const Limb top = v / 100'000'000;
  out[0] = static_cast<Char>('0' + top);
  WriteEight(out + 1, v - top * 100'000'000);
}

// How many digits v > 0 has.
inline std::size_t DigitsOf(Limb v) {
  std::size_t count = 1;
  for (; v >= 10; v /= 10) ++count;
  return count;
}

template <class Char>
Natural FromDigitsOf(std::basic_string_view<Char> digits, std::size_t zeros) {
  const std::size_t length = digits.size();
  const std::size_t total = length + zeros;
  // Limb k holds the digits at positions [total - 9k - 9, total - 9k) of the text followed by
  // its zeros; positions from `length` on are zeros. The limbs below zero_limbs stay 0.
  // Sized in stretches with a check for a cancelled calculation between them: the zero limbs
  // below the digits may be hundreds of megabytes of fresh memory.
  const std::size_t limbs = (total + kLimbDigits - 1) / kLimbDigits;
  Natural n;
  n.reserve(limbs);
  kernels::AskForHugePages(n);
  while (n.size() < limbs) {
    n.resize(std::min(limbs, n.size() + (std::size_t{1} << 20)));
    Checkpoint();
  }
  const std::size_t zero_limbs = zeros / kLimbDigits;
  const Char* text = digits.data();
  for (std::size_t k = zero_limbs; k < n.size(); ++k) {
    if (k % cutoffs::kDigitsCheckLimbs == 0) {
      Checkpoint();
      ReportProgress(static_cast<double>(k) / static_cast<double>(n.size()));
    }
    const std::size_t hi = total - k * kLimbDigits;
    Limb v = 0;
    if (hi <= length && hi >= kLimbDigits) {
      const Char* p = text + (hi - kLimbDigits);
      v = DigitOf(p[0]) * 100'000'000 + EightDigits(p + 1);
    } else {
      const std::size_t lo = hi > kLimbDigits ? hi - kLimbDigits : 0;
      for (std::size_t i = lo; i < hi; ++i) v = v * 10 + (i < length ? DigitOf(text[i]) : 0);
    }
    n[k] = v;
  }
  while (!n.empty() && n.back() == 0) n.pop_back();
  ReportProgress(1.0);
  return n;
}

template <class Char>
void AppendDigitsTo(const Natural& n, std::basic_string<Char>& text, Char mark,
                    std::size_t mark_from_end);

}  // namespace

Natural FromDigits(std::u16string_view digits, std::size_t zeros) {
  return FromDigitsOf(digits, zeros);
}

Natural FromDigits(std::string_view digits, std::size_t zeros) {
  return FromDigitsOf(digits, zeros);
}

void AppendDigits(const Natural& n, std::u16string& text, char16_t mark,
                  std::size_t mark_from_end) {
  AppendDigitsTo(n, text, mark, mark_from_end);
}

void AppendDigits(const Natural& n, std::string& text, char mark, std::size_t mark_from_end) {
  AppendDigitsTo(n, text, mark, mark_from_end);
}

std::size_t DigitCount(const Natural& n) {
  if (n.empty()) return 1;
  return (n.size() - 1) * kLimbDigits + DigitsOf(n.back());
}

namespace {

template <class Char>
void AppendDigitsTo(const Natural& n, std::basic_string<Char>& text, Char mark,
                    std::size_t mark_from_end) {
  const std::size_t count = DigitCount(n);
  // Digits go through a small buffer that stays in the first-level cache, so text's memory is
  // written once, by the appends.
  constexpr std::size_t kBlockLimbs = 256;
  Char block[kBlockLimbs * kLimbDigits];
  std::size_t written = 0;
  const std::size_t mark_at = mark != 0 ? count - mark_from_end : count + 1;
  text.reserve(text.size() + count + (mark != 0 ? 1 : 0));
  auto put = [&](std::size_t length) {
    if (written <= mark_at && mark_at < written + length) {
      text.append(block, mark_at - written);
      text.push_back(mark);
      text.append(block + (mark_at - written), length - (mark_at - written));
    } else {
      text.append(block, length);
    }
    written += length;
  };
  // The top limb without its leading zeros, then the others from the highest down, nine
  // digits each.
  if (n.empty()) {
    block[0] = Char{'0'};
    put(1);
  } else {
    const std::size_t top = DigitsOf(n.back());
    Char* p = block + top;
    for (Limb v = n.back(); p != block; v /= 10) *--p = static_cast<Char>('0' + v % 10);
    put(top);
    std::size_t blocks = 0;
    for (std::size_t k = n.size() - 1; k > 0;) {
      const std::size_t limbs = std::min(k, kBlockLimbs);
      for (std::size_t j = 0; j < limbs; ++j) WriteNine(block + j * kLimbDigits, n[k - 1 - j]);
      put(limbs * kLimbDigits);
      k -= limbs;
      if (++blocks % (cutoffs::kDigitsCheckLimbs / kBlockLimbs + 1) == 0) {
        Checkpoint();
        ReportProgress(static_cast<double>(written) / static_cast<double>(count));
      }
    }
  }
  if (mark_at == count) text.push_back(mark);
  ReportProgress(1.0);
}

}  // namespace

std::u16string ToDigits(const Natural& n) {
  std::u16string out;
  AppendDigits(n, out);
  return out;
}

}  // namespace magnitude
