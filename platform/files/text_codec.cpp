/*
 * Turns file bytes into UTF-16 units and units into UTF-8, one piece of a stream at a time.
 * Nothing is remembered between calls: a decoder stops in front of a character the piece cuts off
 * and says so through `consumed`, and the caller puts those bytes in front of the next piece.
 * Decode picks the decoder by encoding, which DetectByteOrderMark reads from the file's start.
 * Both UTF-8 directions alternate between a block run of ASCII and a single character handled by
 * branches.
 */
#include "platform/files/text_codec.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace files {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Widens the ASCII bytes at the start of `in` into `out`, 16 at a time; returns how many it took
// (a multiple of 16, stopping before the first block that holds another byte).
qsizetype WidenAscii(const unsigned char* in, qsizetype size, char16_t* out) {
  qsizetype i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= size; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    // The mask gathers the top bit of the 16 bytes, so it is zero only for pure ASCII. A mixed
    // block is left unwritten to the caller, which takes it character by character.
    if (_mm_movemask_epi8(bytes) != 0) break;
    // Interleaving with zero bytes gives little-endian units: 0x41 becomes 41 00, the unit 0x0041.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(bytes, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(bytes, zero));
  }
#else
  for (; i + 16 <= size; i += 16) {
    std::uint64_t words[2];
    // Copied because `in + i` need not be aligned for 64-bit reads.
    std::memcpy(words, in + i, sizeof words);
    if (((words[0] | words[1]) & 0x8080808080808080u) != 0) break;
    for (int k = 0; k < 16; ++k) out[i + k] = in[i + k];
  }
#endif
  return i;
}

// Narrows the ASCII units at the start of `in` into `out`, 16 at a time, as WidenAscii.
qsizetype NarrowAscii(const char16_t* in, qsizetype size, char* out) {
  qsizetype i = 0;
#if defined(__SSE2__)
  const __m128i high_bits = _mm_set1_epi16(static_cast<short>(0xFF80));
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= size; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 8));
    const __m128i above = _mm_and_si128(_mm_or_si128(a, b), high_bits);
    // A lane compares equal when neither unit has a bit above 0x7F; 0xFFFF means all eight lanes
    // did, so the packing below cannot saturate.
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(above, zero)) != 0xFFFF) break;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(a, b));
  }
#else
  for (; i + 16 <= size; i += 16) {
    char16_t any = 0;
    for (int k = 0; k < 16; ++k) any |= in[i + k];
    if ((any & 0xFF80) != 0) break;
    for (int k = 0; k < 16; ++k) out[i + k] = static_cast<char>(in[i + k]);
  }
#endif
  return i;
}

// `out` needs no more units than there are bytes: one to three bytes give one unit, four give two.
// `i` moves only past a whole character, so each early return points at its lead byte.
Decoded DecodeUtf8(const unsigned char* in, qsizetype size, char16_t* out, bool last) {
  qsizetype i = 0;
  qsizetype w = 0;
  while (i < size) {
    const qsizetype run = WidenAscii(in + i, size - i, out + w);
    i += run;
    w += run;
    if (i == size) break;
    const unsigned char lead = in[i];
    if (lead < 0x80) {
      out[w++] = lead;
      ++i;
      continue;
    }
    // The well-formed sequences: the second byte's range depends on the lead, which rules out
    // overlong forms, surrogates and code points past U+10FFFF.
    int trail = 0;
    char32_t code = 0;
    unsigned char second_low = 0x80;
    unsigned char second_high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      trail = 1;
      code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      trail = 2;
      code = lead & 0x0Fu;
      // E0 80 to E0 9F would spell code points below U+0800, which fit in two bytes.
      if (lead == 0xE0) second_low = 0xA0;
      // ED A0 and above would spell U+D800 to U+DFFF, the surrogates.
      if (lead == 0xED) second_high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      trail = 3;
      code = lead & 0x07u;
      if (lead == 0xF0) second_low = 0x90;
      if (lead == 0xF4) second_high = 0x8F;
    } else {
      return {i, w, false};
    }
    for (int k = 1; k <= trail; ++k) {
      if (i + k >= size) return {i, w, !last};  // cut off: the next piece completes it
      const unsigned char next = in[i + k];
      const unsigned char low = k == 1 ? second_low : 0x80;
      const unsigned char high = k == 1 ? second_high : 0xBF;
      if (next < low || next > high) return {i, w, false};
      // Each trail byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
      code = (code << 6) | (next & 0x3Fu);
    }
    i += trail + 1;
    if (code >= 0x10000) {
      // U+1F600 leaves 0xF600: the top ten bits 0x3D give D83D, the low ten 0x200 give DE00.
      code -= 0x10000;
      out[w++] = static_cast<char16_t>(0xD800 + (code >> 10));
      out[w++] = static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    } else {
      out[w++] = static_cast<char16_t>(code);
    }
  }
  return {i, w, true};
}

// One unit in is one unit out, so `k` counts both and 2 * k is the bytes consumed. An odd last
// byte stays unconsumed for the next piece.
Decoded DecodeUtf16(const unsigned char* in, qsizetype size, char16_t* out, bool big_endian,
                    bool last) {
  const qsizetype units = size / 2;
  const auto unit = [&](qsizetype k) {
    const unsigned first = in[2 * k];
    const unsigned second = in[2 * k + 1];
    return static_cast<char16_t>(big_endian ? (first << 8) | second : (second << 8) | first);
  };
  qsizetype k = 0;
  while (k < units) {
    const char16_t c = unit(k);
    // Pairs are taken whole below, so a low half met here has no partner in front.
    if (IsLow(c)) return {2 * k, k, false};
    if (IsHigh(c)) {
      if (k + 1 == units) {
        if (last) return {2 * k, k, false};
        break;  // the next piece brings its partner
      }
      if (!IsLow(unit(k + 1))) return {2 * k, k, false};
      out[k] = c;
      out[k + 1] = unit(k + 1);
      k += 2;
      continue;
    }
    out[k++] = c;
  }
  if (last && k == units && size % 2 != 0) return {2 * k, k, false};  // half a unit at the end
  return {2 * k, k, true};
}

}  // namespace

ByteOrderMark DetectByteOrderMark(QByteArrayView head) {
  const auto starts = [&](std::initializer_list<unsigned char> mark) {
    if (head.size() < static_cast<qsizetype>(mark.size())) return false;
    return std::equal(mark.begin(), mark.end(),
                      reinterpret_cast<const unsigned char*>(head.data()));
  };
  if (starts({0xEF, 0xBB, 0xBF})) return {Encoding::kUtf8, 3};
  if (starts({0xFF, 0xFE})) return {Encoding::kUtf16LittleEndian, 2};
  if (starts({0xFE, 0xFF})) return {Encoding::kUtf16BigEndian, 2};
  return {Encoding::kUtf8, 0};
}

Decoded Decode(Encoding encoding, QByteArrayView bytes, char16_t* out, bool last) {
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  switch (encoding) {
    case Encoding::kUtf16LittleEndian:
      return DecodeUtf16(in, bytes.size(), out, false, last);
    case Encoding::kUtf16BigEndian:
      return DecodeUtf16(in, bytes.size(), out, true, last);
    case Encoding::kUtf8:
      break;
  }
  return DecodeUtf8(in, bytes.size(), out, last);
}

qsizetype EncodeUtf8(QStringView text, char* out) {
  const char16_t* in = text.utf16();
  const qsizetype size = text.size();
  qsizetype i = 0;
  char* o = out;
  const auto put = [&o](unsigned value) {
    *o++ = static_cast<char>(static_cast<unsigned char>(value));
  };
  while (i < size) {
    const qsizetype run = NarrowAscii(in + i, size - i, o);
    i += run;
    o += run;
    if (i == size) break;
    const char16_t c = in[i++];
    if (c < 0x80) {
      put(c);
    } else if (c < 0x800) {
      put(0xC0u | (c >> 6u));
      put(0x80u | (c & 0x3Fu));
    } else if (IsHigh(c) && i < size && IsLow(in[i])) {
      const char32_t code = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) +
                            (static_cast<char32_t>(in[i++]) - 0xDC00);
      put(0xF0u | (code >> 18u));
      put(0x80u | ((code >> 12u) & 0x3Fu));
      put(0x80u | ((code >> 6u) & 0x3Fu));
      put(0x80u | (code & 0x3Fu));
    } else {
      // A high half at the end of `text` lands here too, so cutting a pair between two calls would
      // write two U+FFFD.
      const char16_t shown = IsHigh(c) || IsLow(c) ? kReplacement : c;
      put(0xE0u | (shown >> 12u));
      put(0x80u | ((shown >> 6u) & 0x3Fu));
      put(0x80u | (shown & 0x3Fu));
    }
  }
  return o - out;
}

qsizetype PieceEnd(QStringView text, qsizetype from, qsizetype most) {
  const qsizetype size = text.size();
  qsizetype end = std::min(size, from + std::max<qsizetype>(most, 1));
  if (end < size && IsHigh(text[end - 1].unicode()) && IsLow(text[end].unicode())) {
    // Steps back before the pair, or over it when the piece would be empty: with a pair at `from`
    // and `most` 1, the end is from + 2.
    end = end - 1 > from ? end - 1 : end + 1;
  }
  return end;
}

}  // namespace files
