#include "protocol.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "arith/count/count.h"
#include "layouts.h"
#include "module1.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace numtext {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

// The conversions write through a buffer of this many units or bytes.
constexpr std::size_t kChunk = 4096;

bool InRange(unsigned char c, unsigned char lo, unsigned char hi) { return c >= lo && c <= hi; }

}  // namespace

std::u16string FromUtf8(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());  // never more units than bytes
  // Units are gathered in a small buffer and appended, so the text is written once.
  char16_t chunk[kChunk];
  char16_t* d = chunk;
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    if (d - chunk > static_cast<std::ptrdiff_t>(kChunk - 16)) {  // room for one step of 16
      out.append(chunk, static_cast<std::size_t>(d - chunk));
      d = chunk;
    }
#if defined(__SSE2__)
    // ASCII, sixteen bytes at a time.
    if (i + 16 <= n) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
      if (_mm_movemask_epi8(v) == 0) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi8(v, _mm_setzero_si128()));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 8),
                         _mm_unpackhi_epi8(v, _mm_setzero_si128()));
        d += 16;
        i += 16;
        continue;
      }
    }
#endif
    // ASCII, eight bytes at a time.
    if (i + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, s + i, 8);
      if ((word & 0x8080808080808080ULL) == 0) {
        for (int k = 0; k < 8; ++k) d[k] = s[i + static_cast<std::size_t>(k)];
        d += 8;
        i += 8;
        continue;
      }
    }
    const unsigned char b = s[i];
    if (b < 0x80) {
      *d++ = b;
      ++i;
      continue;
    }
    // The lead byte fixes the length and the range of the first continuation byte.
    std::size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    std::uint32_t cp = 0;
    if (InRange(b, 0xC2, 0xDF)) {
      len = 2;
      cp = b & 0x1Fu;
    } else if (InRange(b, 0xE0, 0xEF)) {
      len = 3;
      cp = b & 0x0Fu;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;  // no surrogates
    } else if (InRange(b, 0xF0, 0xF4)) {
      len = 4;
      cp = b & 0x07u;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
      *d++ = kReplacement;
      ++i;
      continue;
    }
    std::size_t k = 1;
    for (; k < len && i + k < n; ++k) {
      const unsigned char c = s[i + k];
      if (!InRange(c, k == 1 ? lo : 0x80, k == 1 ? hi : 0xBF)) break;
      cp = (cp << 6) | (c & 0x3Fu);
    }
    if (k < len) {  // the valid prefix is replaced as one; the offending byte starts anew
      *d++ = kReplacement;
      i += k;
      continue;
    }
    i += len;
    if (cp < 0x10000) {
      *d++ = static_cast<char16_t>(cp);
    } else {
      cp -= 0x10000;
      *d++ = static_cast<char16_t>(0xD800 + (cp >> 10));
      *d++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
  }
  out.append(chunk, static_cast<std::size_t>(d - chunk));
  return out;
}

namespace {

// Appends text as UTF-8, with the four escapes when `escape` is set. The bytes are gathered in
// a small buffer and appended, so the output is written once and grows only by what it holds.
template <bool escape>
void Encode(std::u16string_view text, std::string& out) {
  const std::size_t needed = out.size() + text.size();  // exact for ASCII without escapes
  if (needed > out.capacity()) out.reserve(std::max(needed, 2 * out.capacity()));
  char chunk[kChunk];
  char* d = chunk;
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (d - chunk > static_cast<std::ptrdiff_t>(kChunk - 8)) {  // room for 8 bytes
      out.append(chunk, static_cast<std::size_t>(d - chunk));
      d = chunk;
    }
#if defined(__SSE2__)
    // Eight ASCII units that need no escape (none below 0x20, no "\\") at once.
    if (i + 8 <= n) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
      __m128i slow = _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(-0x80)), _mm_setzero_si128());
      slow = _mm_xor_si128(slow, _mm_set1_epi16(-1));  // lanes of 0x80 and above
      if constexpr (escape) {
        slow = _mm_or_si128(slow, _mm_cmplt_epi16(v, _mm_set1_epi16(0x20)));
        slow = _mm_or_si128(slow, _mm_cmpeq_epi16(v, _mm_set1_epi16(u'\\')));
      }
      if (_mm_movemask_epi8(slow) == 0) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(v, v));
        d += 8;
        i += 7;
        continue;
      }
    }
#endif
    const char16_t c = text[i];
    if (c < 0x80) {
      if constexpr (escape) {
        if (c == u'\\' || c == u'\t' || c == u'\r' || c == u'\n') {
          *d++ = '\\';
          *d++ = c == u'\\' ? '\\' : c == u'\t' ? 't' : c == u'\r' ? 'r' : 'n';
          continue;
        }
      }
      *d++ = static_cast<char>(c);
      continue;
    }
    std::uint32_t cp = c;
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<std::uint32_t>(text[i + 1]) - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      cp = kReplacement;
    }
    if (cp < 0x800) {
      *d++ = static_cast<char>(0xC0 | (cp >> 6));
      *d++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      *d++ = static_cast<char>(0xE0 | (cp >> 12));
      *d++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      *d++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      *d++ = static_cast<char>(0xF0 | (cp >> 18));
      *d++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      *d++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      *d++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  out.append(chunk, static_cast<std::size_t>(d - chunk));
}

// The fields of a request, with missing ones empty.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (true) {
    const std::size_t tab = line.find('\t', start);
    if (tab == std::string_view::npos) {
      fields.push_back(line.substr(start));
      return fields;
    }
    fields.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
}

using Clock = std::chrono::steady_clock;

}  // namespace

void AppendUtf8(std::u16string_view text, std::string& out) { Encode<false>(text, out); }

void AppendEscaped(std::u16string_view text, std::string& out) { Encode<true>(text, out); }

Reply Run(std::string_view line) {
  const std::vector<std::string_view> fields = Fields(line);
  const std::string_view op = fields[0];
  auto field = [&](std::size_t k) {
    return k < fields.size() ? FromUtf8(fields[k]) : std::u16string();
  };

  Reply reply;
  auto take = [&](Module1::Outcome outcome, std::u16string text) {
    reply.result = std::move(text);
    if (outcome != Module1::Outcome::kAccepted) {
      reply.messages.emplace_back(Module1::MessageFor(outcome).text);
    }
  };
  auto binary = [&](Module1::Result (*operation)(Module1::NumberView, Module1::NumberView)) {
    const std::u16string a = field(1), b = field(2);
    const Clock::time_point start = Clock::now();
    Module1::Result r = operation(a, b);
    reply.elapsed = Clock::now() - start;
    take(r.outcome, std::move(r.text));
  };
  auto layout = [&](layouts::Layout (*build)(std::u16string_view, std::u16string_view,
                                             std::u16string_view, std::u16string_view)) {
    const std::u16string a = field(1), b = field(2), r = field(3), o = field(4);
    const Clock::time_point start = Clock::now();
    layouts::Layout l = build(a, b, r, o);
    reply.elapsed = Clock::now() - start;
    take(l.outcome, std::move(l.text));
  };

  if (op == "add") {
    binary(&Module1::AddNumbers);
  } else if (op == "sub") {
    binary(&Module1::SubtractNumbers);
  } else if (op == "mul") {
    binary(&Module1::MultiplyNumbers);
  } else if (op == "div") {
    const std::u16string a = field(1), b = field(2);
    const std::int32_t precision = count::CountFromAnswer(field(3));
    const Clock::time_point start = Clock::now();
    Module1::Result r = Module1::DivideNumbers(a, b, precision);
    reply.elapsed = Clock::now() - start;
    take(r.outcome, std::move(r.text));
  } else if (op == "cmp") {
    const std::u16string a = field(1), b = field(2);
    const Clock::time_point start = Clock::now();
    const std::int32_t c = Module1::CompareNumbers(a, b);
    reply.elapsed = Clock::now() - start;
    reply.result = std::u16string(1, static_cast<char16_t>(u'0' + c));
  } else if (op == "norm") {
    const std::u16string a = field(1);
    const Clock::time_point start = Clock::now();
    reply.result = Module1::Normalize(a);
    reply.elapsed = Clock::now() - start;
  } else if (op == "stacked") {
    layout(&layouts::BuildStackedLayout);
  } else if (op == "inline") {
    layout(&layouts::BuildInlineLayout);
  } else {
    reply.known = false;
  }
  return reply;
}

void AppendAnswer(const Reply& reply, std::string& out) {
  AppendEscaped(reply.result, out);
  for (const std::u16string& m : reply.messages) {
    out += '\t';
    AppendEscaped(m, out);
  }
}

std::string_view WithoutLineEnd(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace numtext
