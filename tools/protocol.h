// The line protocol of numtext: one request a line, one answer line each.
//
// A request is fields separated by TAB, the operation first; missing trailing fields are
// empty and extra ones are ignored. Fields are taken as they stand (no escapes are read):
//   add A B | sub A B | mul A B | div A B P | cmp A B | norm A | stacked A B R OP | inline A B R OP
// P is read as the Divide command reads its input box's answer. cmp answers 1, 2 or 3.
// An answer is the result, escaped (see AppendEscaped), then a TAB and the text of each
// message box the operation would show, in order; a refused operation answers its empty
// result and its message.
//
// Texts are UTF-8 outside and UTF-16 inside, one UTF-16 unit per character of a box.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace numtext {

// UTF-8 to UTF-16. Every maximal ill-formed subsequence becomes one U+FFFD (as Unicode
// recommends); nothing is refused. Runs of ASCII take a fast path.
std::u16string FromUtf8(std::string_view bytes);

// Appends `text` as UTF-8; an unpaired surrogate is written as U+FFFD.
void AppendUtf8(std::u16string_view text, std::string& out);

// Decodes like FromUtf8 into `out`, which must have room for bytes.size() units; returns
// the number of units written.
std::size_t DecodeUtf8(std::string_view bytes, char16_t* out);

// Appends `text` as UTF-8 with "\" written as "\\", TAB as "\t", CR as "\r" and LF as "\n",
// so that any text fits in one field of one line.
void AppendEscaped(std::u16string_view text, std::string& out);

// Where encoded bytes go: [room, end) is free. Refill(d) is called with the bytes before d
// written and returns the new room; there is then room for at least kStep bytes.
class ByteSink {
 public:
  static constexpr std::size_t kStep = 16;
  char* room = nullptr;
  char* end = nullptr;
  virtual char* Refill(char* d) = 0;
  // Writes bytes[0, n) after what is in the sink: copied through its room, unless the sink
  // can take a long run as it stands.
  virtual void Write(const char* bytes, std::size_t n);

 protected:
  ~ByteSink() = default;
};

// Writes what AppendEscaped appends.
void WriteEscaped(std::u16string_view text, ByteSink& sink);

// Writes a text of bytes with the same four escapes and every other byte as it stands: for an
// ASCII text, what WriteEscaped writes for the same text in UTF-16. Runs without an escape
// go to ByteSink::Write whole.
void WriteEscapedBytes(std::string_view text, ByteSink& sink);

struct Reply {
  bool known = true;  // false for an unknown operation: then result and messages are empty
  std::u16string result;
  // From RunBytes: the result is these bytes instead, and `result` is empty.
  bool in_bytes = false;
  std::string result_bytes;
  std::vector<std::u16string_view> messages;  // the texts MessageFor gives
  // How long the operation itself took: UTF-16 texts in memory to a UTF-16 text in memory.
  std::chrono::nanoseconds elapsed{0};
};

// Runs one request; `line` is without its line end. The reply holds its result in UTF-16,
// also where the operation ran on bytes. A request the memory cannot hold, in decoding its
// fields or in the operation, answers the empty result and the message of
// Module1::Outcome::kOutOfMemory.
Reply Run(std::string_view line);

// The same, with the fields used where they lie in `line` when the operation runs on bytes and
// they are ASCII; the reply then holds its result in bytes (Reply::in_bytes).
Reply RunInPlace(std::string_view line);

// A request line split where it lies: the operation, the fields it uses (missing ones empty)
// and whether all of them are ASCII.
struct Request {
  std::string_view op;
  std::array<std::string_view, 4> fields;
  bool ascii = true;
  std::size_t length = 0;  // of the line, its LF included
};

// Splits the line at the start of `bytes`, up to its first LF, as RunInPlace splits it without
// its line end; the fields the operation does not use are passed over unread, but for the LF.
// False, with nothing split, when `bytes` holds no LF.
bool SplitRequest(std::string_view bytes, Request& request);

// Answers a request as RunInPlace answers its line.
Reply RunRequest(const Request& request);

// How many fields the operation `op` reads, its own included (add: 3); 0 when it is unknown.
std::size_t FieldsUsed(std::string_view op);

// Runs operation `op` on fields already decoded: texts[k] is the field after the operation's
// k-th TAB, empty when missing.
using Fields16 = std::array<std::u16string_view, 4>;
Reply RunDecoded(std::string_view op, const Fields16& texts);

// Whether `op` runs on fields of ASCII bytes as they stand (add, sub, mul, div), with no UTF-16
// copy of the texts: RunBytes then answers what RunDecoded answers for the same fields.
bool RunsOnBytes(std::string_view op);
// Whether every byte is ASCII.
bool IsAscii(std::string_view bytes);
using Fields8 = std::array<std::string_view, 4>;
// Runs an operation RunsOnBytes accepts on ASCII fields; the reply holds its result in bytes.
Reply RunBytes(std::string_view op, const Fields8& texts);

// Appends the answer line for `reply`, without a line end.
void AppendAnswer(const Reply& reply, std::string& out);

// Writes the same answer line; AnswerSize is its length in bytes when all of it is ASCII.
void WriteAnswer(const Reply& reply, ByteSink& sink);
std::size_t AnswerSize(const Reply& reply);

// The line without its line end: a final LF and a CR before it (a lone CR at the very end of
// the last line too) are dropped, so files with CR LF line ends read as with LF.
std::string_view WithoutLineEnd(std::string_view line);

}  // namespace numtext
