#include "tools/protocol.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>

#include "arith/count/count.h"
#include "arith/guard.h"
#include "arith/module1.h"
#include "layouts/layouts.h"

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

namespace {

// Decodes `bytes` through `sink`, which hands out room for units: sink.Room() returns the
// first free unit, sink.End() one past the last one, and sink.Commit(d) takes the units
// before d and makes new room. Every step writes at most 16 units, and never more units than
// it reads bytes; a bounded sink is asked for room for 16 before each step, an unbounded one
// holds at least as many units as there are bytes.
template <typename Sink>
void Decode(std::string_view bytes, Sink& sink) {
  char16_t* d = sink.Room();
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    if constexpr (Sink::kBounded) {
      if (sink.End() - d < 16) d = sink.Commit(d);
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
  sink.Commit(d);
}

// Units gathered in a small buffer and appended to a string, so the text is written once.
class ChunkSink {
 public:
  static constexpr bool kBounded = true;
  explicit ChunkSink(std::u16string& out) : out_(out) {}
  ChunkSink(const ChunkSink&) = delete;
  ChunkSink& operator=(const ChunkSink&) = delete;
  char16_t* Room() { return chunk_; }
  char16_t* End() { return chunk_ + kChunk; }
  char16_t* Commit(char16_t* d) {
    out_.append(chunk_, static_cast<std::size_t>(d - chunk_));
    return chunk_;
  }

 private:
  std::u16string& out_;
  char16_t chunk_[kChunk];
};

// Units written straight into memory that holds a unit for every byte.
class RawSink {
 public:
  static constexpr bool kBounded = false;
  explicit RawSink(char16_t* begin) : d_(begin) {}
  char16_t* Room() { return d_; }
  char16_t* Commit(char16_t* d) { return d_ = d; }

 private:
  char16_t* d_;
};

}  // namespace

std::u16string FromUtf8(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());  // never more units than bytes
  ChunkSink sink(out);
  Decode(bytes, sink);
  return out;
}

std::size_t DecodeUtf8(std::string_view bytes, char16_t* out) {
  RawSink sink(out);
  Decode(bytes, sink);
  return static_cast<std::size_t>(sink.Room() - out);
}

namespace {

// Writes text as UTF-8 into `sink`, with the four escapes when `escape` is set. Every step
// writes at most 8 bytes, after asking for room for them.
template <bool escape>
void Encode(std::u16string_view text, ByteSink& sink) {
  char* d = sink.room;
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (sink.end - d < static_cast<std::ptrdiff_t>(ByteSink::kStep)) d = sink.Refill(d);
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
  sink.room = d;
}

// Bytes gathered in a small buffer and appended to a string, so the string is written once
// and grows only by what it holds.
class StringSink final : public ByteSink {
 public:
  explicit StringSink(std::string& out) : out_(out) {
    room = chunk_;
    end = chunk_ + kChunk;
  }
  StringSink(const StringSink&) = delete;
  StringSink& operator=(const StringSink&) = delete;
  ~StringSink() { Refill(room); }
  char* Refill(char* d) override {
    out_.append(chunk_, static_cast<std::size_t>(d - chunk_));
    return room = chunk_;
  }

 private:
  std::string& out_;
  char chunk_[kChunk];
};

void Reserve(std::string& out, std::size_t more) {
  const std::size_t needed = out.size() + more;
  if (needed > out.capacity()) out.reserve(std::max(needed, 2 * out.capacity()));
}

// The operation and the four fields after it that a request may use, missing ones empty.
// Fields after those are ignored, so the line's length never decides how much is held.
constexpr std::size_t kFields = 5;
struct Fields {
  std::string_view field[kFields];
  // Whether every byte of the field is ASCII (a missing field is); false for the last field
  // when it is there, as it is not scanned.
  bool ascii[kFields] = {true, true, true, true, true};
};

// The index of the first TAB (or LF, with or_lf) at or after `from`, or npos; `ascii` tells
// whether every byte from `from` to it (to the end when there is none) is ASCII. One pass for
// both.
std::size_t FindTab(std::string_view line, std::size_t from, bool& ascii, bool or_lf = false) {
  const char* s = line.data();
  const std::size_t n = line.size();
  std::size_t i = from;
  unsigned high = 0;  // the sign bits seen: set for a byte that is not ASCII
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    __m128i stops = _mm_cmpeq_epi8(v, _mm_set1_epi8('\t'));
    if (or_lf) stops = _mm_or_si128(stops, _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')));
    const auto tabs = static_cast<unsigned>(_mm_movemask_epi8(stops));
    const auto bits = static_cast<unsigned>(_mm_movemask_epi8(v));
    if (tabs != 0) {
      const unsigned before = (tabs & (0u - tabs)) - 1;  // the lanes before the first TAB
      ascii = high == 0 && (bits & before) == 0;
      return i + static_cast<std::size_t>(__builtin_ctz(tabs));
    }
    high |= bits;
  }
#endif
  for (; i < n; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b == '\t' || (or_lf && b == '\n')) break;
    high |= b & 0x80u;
  }
  ascii = high == 0;
  return i < n ? i : std::string_view::npos;
}

Fields Split(std::string_view line) {
  Fields out;
  std::size_t start = 0;
  for (std::size_t k = 0; k < kFields; ++k) {
    bool ascii = true;
    const std::size_t tab = k + 1 < kFields ? FindTab(line, start, ascii) : line.find('\t', start);
    out.field[k] = line.substr(start, tab == std::string_view::npos ? tab : tab - start);
    // The last field is not scanned, and no operation on bytes uses it.
    out.ascii[k] = k + 1 < kFields && ascii;
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  return out;
}

using Clock = std::chrono::steady_clock;

}  // namespace

void AppendUtf8(std::u16string_view text, std::string& out) {
  Reserve(out, text.size());  // exact for ASCII
  StringSink sink(out);
  Encode<false>(text, sink);
}

void AppendEscaped(std::u16string_view text, std::string& out) {
  Reserve(out, text.size());
  StringSink sink(out);
  Encode<true>(text, sink);
}

void WriteEscaped(std::u16string_view text, ByteSink& sink) { Encode<true>(text, sink); }

void ByteSink::Write(const char* bytes, std::size_t n) {
  while (n > 0) {
    if (room == end) room = Refill(room);
    const std::size_t take = std::min(n, static_cast<std::size_t>(end - room));
    std::memcpy(room, bytes, take);
    room += take;
    bytes += take;
    n -= take;
  }
}

namespace {

// The index of the first byte at or after `from` that WriteEscapedBytes escapes, or
// text.size(). Results of the operations hold none, so this is one pass over them.
std::size_t NextEscape(std::string_view text, std::size_t from) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = from;
#if defined(__SSE2__)
  // Sixteen bytes at a time while none is below 0x20 (TAB, LF, CR among them) or "\".
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    // Below 0x20 as unsigned: the saturating subtraction of 0x1F leaves 0 exactly there.
    const __m128i low = _mm_cmpeq_epi8(_mm_subs_epu8(v, _mm_set1_epi8(0x1F)), _mm_setzero_si128());
    const __m128i slash = _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'));
    if (_mm_movemask_epi8(_mm_or_si128(low, slash)) != 0) break;
  }
#endif
  for (; i < n; ++i) {
    const unsigned char c = s[i];
    if (c == '\\' || c == '\t' || c == '\r' || c == '\n') return i;
  }
  return n;
}

}  // namespace

void WriteEscapedBytes(std::string_view text, ByteSink& sink) {
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t stop = NextEscape(text, at);
    sink.Write(text.data() + at, stop - at);
    if (stop == text.size()) break;
    const char c = text[stop];
    const char escaped[2] = {'\\', c == '\\' ? '\\' : c == '\t' ? 't' : c == '\r' ? 'r' : 'n'};
    sink.Write(escaped, 2);
    at = stop + 1;
  }
}

std::size_t FieldsUsed(std::string_view op) {
  if (op == "add" || op == "sub" || op == "mul" || op == "cmp") return 3;
  if (op == "div") return 4;
  if (op == "norm") return 2;
  if (op == "stacked" || op == "inline") return 5;
  return 0;
}

namespace {

void OutOfMemory(Reply& reply) {
  reply.result = std::u16string();
  reply.in_bytes = false;
  reply.result_bytes = std::string();
  reply.messages.clear();
  reply.messages.push_back(Module1::kOutOfMemoryText);
}

// Runs the operation into `reply`; allocations that fail throw.
void Answer(std::string_view op, const Fields16& texts, Reply& reply) {
  const std::u16string_view a = texts[0], b = texts[1], c = texts[2], d = texts[3];
  auto take = [&](Module1::Outcome outcome, std::u16string text) {
    reply.result = std::move(text);
    if (outcome != Module1::Outcome::kAccepted) {
      reply.messages.push_back(Module1::MessageFor(outcome).text);
    }
  };
  Clock::time_point start = Clock::now();
  if (op == "add" || op == "sub" || op == "mul") {
    Module1::Result r = op == "add"   ? Module1::AddNumbers(a, b)
                        : op == "sub" ? Module1::SubtractNumbers(a, b)
                                      : Module1::MultiplyNumbers(a, b);
    reply.elapsed = Clock::now() - start;
    take(r.outcome, std::move(r.text));
  } else if (op == "div") {
    const std::int32_t precision = count::CountFromAnswer(c);
    start = Clock::now();
    Module1::Result r = Module1::DivideNumbers(a, b, precision);
    reply.elapsed = Clock::now() - start;
    take(r.outcome, std::move(r.text));
  } else if (op == "cmp") {
    const std::int32_t order = Module1::CompareNumbers(a, b);
    reply.elapsed = Clock::now() - start;
    reply.result = std::u16string(1, static_cast<char16_t>(u'0' + order));
  } else if (op == "norm") {
    reply.result = Module1::Normalize(a);
    reply.elapsed = Clock::now() - start;
  } else if (op == "stacked" || op == "inline") {
    layouts::Layout l = op == "stacked" ? layouts::BuildStackedLayout(a, b, c, d)
                                        : layouts::BuildInlineLayout(a, b, c, d);
    reply.elapsed = Clock::now() - start;
    take(l.outcome, std::move(l.text));
  } else {
    reply.known = false;
  }
}

// Runs an operation RunsOnBytes accepts on its byte fields into `reply`, as Answer does.
void AnswerBytes(std::string_view op, const Fields8& texts, Reply& reply) {
  const std::string_view a = texts[0], b = texts[1], c = texts[2];
  reply.in_bytes = true;
  Clock::time_point start;
  Module1::ByteResult r;
  if (op == "div") {
    // The count is read as the Divide command reads its box, from its UTF-16 text.
    const std::u16string count_text(c.begin(), c.end());
    const std::int32_t precision = count::CountFromAnswer(count_text);
    start = Clock::now();
    r = Module1::bytes::DivideNumbers(a, b, precision);
  } else {
    start = Clock::now();
    r = op == "add"   ? Module1::bytes::AddNumbers(a, b)
        : op == "sub" ? Module1::bytes::SubtractNumbers(a, b)
                      : Module1::bytes::MultiplyNumbers(a, b);
  }
  reply.elapsed = Clock::now() - start;
  reply.result_bytes = std::move(r.text);
  if (r.outcome != Module1::Outcome::kAccepted) {
    reply.messages.push_back(Module1::MessageFor(r.outcome).text);
  }
}

}  // namespace

Reply RunDecoded(std::string_view op, const Fields16& texts) {
  Reply reply;
  if (Module1::Guarded([&] { Answer(op, texts, reply); }) != Module1::Outcome::kAccepted) {
    OutOfMemory(reply);
  }
  return reply;
}

bool RunsOnBytes(std::string_view op) {
  return op == "add" || op == "sub" || op == "mul" || op == "div";
}

bool IsAscii(std::string_view bytes) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  // Eight bytes a word, four words a step, the high bits gathered.
  for (; i + 32 <= n; i += 32) {
    std::uint64_t w[4];
    std::memcpy(w, s + i, sizeof w);
    if (((w[0] | w[1] | w[2] | w[3]) & 0x8080808080808080ULL) != 0) return false;
  }
  for (; i < n; ++i) {
    if (s[i] >= 0x80) return false;
  }
  return true;
}

Reply RunBytes(std::string_view op, const Fields8& texts) {
  Reply reply;
  if (Module1::Guarded([&] { AnswerBytes(op, texts, reply); }) != Module1::Outcome::kAccepted) {
    OutOfMemory(reply);
  }
  return reply;
}

Reply Run(std::string_view line) {
  Reply reply = RunInPlace(line);
  if (!reply.in_bytes) return reply;
  // The line API answers in UTF-16; the bytes widen one to one.
  try {
    reply.result.assign(reply.result_bytes.begin(), reply.result_bytes.end());
  } catch (const std::bad_alloc&) {
    OutOfMemory(reply);
    return reply;
  }
  reply.in_bytes = false;
  reply.result_bytes = std::string();
  return reply;
}

Reply RunInPlace(std::string_view line) {
  const Fields fields = Split(line);
  Request request;
  request.op = fields.field[0];
  for (std::size_t k = 1; k < FieldsUsed(request.op); ++k) {
    request.fields[k - 1] = fields.field[k];
    request.ascii = request.ascii && fields.ascii[k];
  }
  return RunRequest(request);
}

Reply RunRequest(const Request& request) {
  const std::string_view op = request.op;
  if (RunsOnBytes(op) && request.ascii) return RunBytes(op, request.fields);
  const std::size_t used = FieldsUsed(op);
  Fields16 texts;
  // The fields are decoded into one block, never more units than bytes, written once.
  std::size_t total = 0;
  for (std::size_t k = 1; k < used; ++k) total += request.fields[k - 1].size();
  std::unique_ptr<char16_t[]> units;
  try {
    units.reset(new char16_t[std::max<std::size_t>(total, 1)]);
  } catch (const std::bad_alloc&) {
    Reply reply;
    OutOfMemory(reply);
    return reply;
  }
  Module1::AskForHugePages(units.get(), total * sizeof(char16_t));
  char16_t* next = units.get();
  for (std::size_t k = 1; k < used; ++k) {
    const std::size_t n = DecodeUtf8(request.fields[k - 1], next);
    texts[k - 1] = std::u16string_view(next, n);
    next += n;
  }
  return RunDecoded(op, texts);
}

bool SplitRequest(std::string_view bytes, Request& request) {
  request = Request();
  // The next TAB or LF from `from` on, and whether it is an LF; npos when there is neither.
  bool lf = false;
  auto next_stop = [&](std::size_t from, bool& ascii) {
    const std::size_t stop = FindTab(bytes, from, ascii, /*or_lf=*/true);
    lf = stop != std::string_view::npos && bytes[stop] == '\n';
    return stop;
  };
  // A piece that ends at the LF leaves the CR before it to the line end.
  auto piece = [&](std::size_t from, std::size_t stop) {
    std::string_view text = bytes.substr(from, stop - from);
    if (lf && !text.empty() && text.back() == '\r') text.remove_suffix(1);
    return text;
  };
  bool ascii = true;
  std::size_t stop = next_stop(0, ascii);
  if (stop == std::string_view::npos) return false;
  request.op = piece(0, stop);
  const std::size_t used = FieldsUsed(request.op);
  for (std::size_t k = 1; k < used && !lf; ++k) {
    const std::size_t from = stop + 1;
    stop = next_stop(from, ascii);
    if (stop == std::string_view::npos) return false;
    request.fields[k - 1] = piece(from, stop);
    request.ascii = request.ascii && ascii;
  }
  if (!lf) {
    stop = bytes.find('\n', stop + 1);
    if (stop == std::string_view::npos) return false;
  }
  request.length = stop + 1;
  return true;
}

std::size_t AnswerSize(const Reply& reply) {
  std::size_t n = reply.in_bytes ? reply.result_bytes.size() : reply.result.size();
  for (const std::u16string_view m : reply.messages) n += 1 + m.size();
  return n;
}

void WriteAnswer(const Reply& reply, ByteSink& sink) {
  if (reply.in_bytes) {
    WriteEscapedBytes(reply.result_bytes, sink);
  } else {
    WriteEscaped(reply.result, sink);
  }
  for (const std::u16string_view m : reply.messages) {
    if (sink.end == sink.room) sink.room = sink.Refill(sink.room);
    *sink.room++ = '\t';
    WriteEscaped(m, sink);
  }
}

void AppendAnswer(const Reply& reply, std::string& out) {
  Reserve(out, AnswerSize(reply));
  StringSink sink(out);
  WriteAnswer(reply, sink);
}

std::string_view WithoutLineEnd(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace numtext
