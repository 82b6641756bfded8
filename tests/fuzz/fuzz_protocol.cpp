// numtext's line protocol on any bytes: every request gives one answer line or an unknown
// operation, never a crash, and the text conversions it is built on are lossless.
//
// Input: the request line (up to the first LF, which is kept, so the line-end handling runs),
// then any bytes, which go through the UTF-8 conversions and the escaping.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "arith/count/count.h"
#include "arith/module1.h"
#include "tests/fuzz/fuzz_common.h"
#include "tools/protocol.h"

namespace {

std::string ShowBytes(std::string_view bytes) {
  std::string out;
  for (char ch : bytes.substr(0, 200)) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out.push_back(static_cast<char>(c));
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
  }
  return "\"" + out + (bytes.size() > 200 ? "...\"" : "\"");
}

// A division whose result would be hundreds of thousands of characters long is a long
// calculation, not a fault: it is left out, by the length the division itself judges it by.
// One that would be longer than a text can be still runs, since it is refused at once (or
// comes out exactly in a few digits).
bool LongDivision(std::string_view line) {
  std::string_view rest = line;
  std::string_view fields[4];
  for (auto& field : fields) {
    const std::size_t tab = rest.find('\t');
    field = rest.substr(0, tab);
    rest = tab == std::string_view::npos ? std::string_view() : rest.substr(tab + 1);
  }
  if (fields[0] != "div") return false;
  const std::int32_t p = count::CountFromAnswer(numtext::FromUtf8(fields[3]));
  const std::uint64_t length =
      Module1::QuotientLength(numtext::FromUtf8(fields[1]), numtext::FromUtf8(fields[2]), p);
  return length > 100'000 && length <= static_cast<std::uint64_t>(Module1::kMaxTextLength);
}

void CheckRequest(std::string_view line) {
  const std::string_view request = numtext::WithoutLineEnd(line);
  if (request.find('\n') != std::string_view::npos || request.size() + 2 < line.size() ||
      line.substr(0, request.size()) != request) {
    fuzz::Fail("WithoutLineEnd(" + ShowBytes(line) + ") gave " + ShowBytes(request));
  }
  if (LongDivision(request)) return;
  const numtext::Reply reply = numtext::Run(request);
  std::string answer;
  numtext::AppendAnswer(reply, answer);
  if (answer.find_first_of("\r\n") != std::string::npos) {
    fuzz::Fail("the answer to " + ShowBytes(request) + " spans lines: " + ShowBytes(answer));
  }
  std::size_t tabs = 0;
  for (char c : answer) tabs += c == '\t' ? 1 : 0;
  if (tabs != reply.messages.size()) {
    fuzz::Fail("the answer to " + ShowBytes(request) + " has " + std::to_string(tabs) +
               " TABs for " + std::to_string(reply.messages.size()) + " messages");
  }
  if (!reply.known && (!reply.result.empty() || !reply.messages.empty())) {
    fuzz::Fail("an unknown operation answered " + ShowBytes(answer));
  }
}

// Undoes AppendEscaped's four escapes.
std::string Unescape(std::string_view escaped) {
  std::string out;
  for (std::size_t i = 0; i < escaped.size(); ++i) {
    if (escaped[i] == '\\' && i + 1 < escaped.size()) {
      const char e = escaped[++i];
      out.push_back(e == 't' ? '\t' : e == 'r' ? '\r' : e == 'n' ? '\n' : e);
    } else {
      out.push_back(escaped[i]);
    }
  }
  return out;
}

void CheckConversions(std::string_view bytes) {
  const std::u16string text = numtext::FromUtf8(bytes);
  std::string utf8;
  numtext::AppendUtf8(text, utf8);
  if (numtext::FromUtf8(utf8) != text) {
    fuzz::Fail("UTF-8 of " + ShowBytes(bytes) + " does not read back: " + ShowBytes(utf8));
  }
  // Input without ill-formed sequences (nothing was replaced) comes back byte for byte.
  if (text.find(char16_t{0xFFFD}) == std::u16string::npos && utf8 != bytes) {
    fuzz::Fail("well-formed " + ShowBytes(bytes) + " came back as " + ShowBytes(utf8));
  }
  std::string escaped;
  numtext::AppendEscaped(text, escaped);
  if (escaped.find_first_of("\t\r\n") != std::string::npos || Unescape(escaped) != utf8) {
    fuzz::Fail("escaping " + ShowBytes(bytes) + " gave " + ShowBytes(escaped));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  const std::size_t lf = all.find('\n');
  const std::string_view line = lf == std::string_view::npos ? all : all.substr(0, lf + 1);
  CheckRequest(line);
  CheckConversions(all.substr(line.size()));
  CheckConversions(all);
  return 0;
}
