// The decimal text arithmetic: number texts of any length, added, subtracted, multiplied and
// divided exactly, with results in the program's normal form.
//
// A number text is an optional leading "-", digits, and at most one separator ("," or ".").
// Nothing else is validated: any other character counts as a digit of value 0. The only inputs
// that are refused are a second separator in one operand, a zero divisor, and a result that
// would be longer than a text can be; a refusal is returned as an Outcome with the empty text,
// and the caller shows its message (see MessageFor).
//
// Every procedure takes its texts as views, returns a new text and keeps no state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Module1 {

using NumberText = std::u16string;
using NumberView = std::u16string_view;

// The longest text a box can hold and a result may have.
inline constexpr std::int64_t kMaxTextLength = 2147483647;

enum class Outcome {
  kAccepted,
  kTwoSeparators,  // an operand holds more than one "," or "."
  kZeroDivisor,    // the divisor's value is zero
  kTooLong,        // the result would be longer than kMaxTextLength characters
  kOutOfMemory,    // the calculation ran out of memory
};

// What an operation gives back: its text (empty when refused) and whether it was accepted.
template <class Text>
struct BasicResult {
  Text text;
  Outcome outcome = Outcome::kAccepted;

  bool accepted() const { return outcome == Outcome::kAccepted; }
};
using Result = BasicResult<NumberText>;

// Texts of bytes, one byte a character, for callers that hold their texts as bytes (the line
// tool reads them so). The four operations take them too: on texts of ASCII characters they
// give byte for character what they give on the same texts in UTF-16. Any other byte counts
// as a character that is neither a digit nor a separator, as any other unit does.
using ByteText = std::string;
using ByteView = std::string_view;
using ByteResult = BasicResult<ByteText>;

// The message box a refusal is reported with.
enum class MessageIcon { kExclamation, kInformation };
struct Message {
  std::u16string_view text;
  std::u16string_view title;
  MessageIcon icon;
};

inline constexpr std::u16string_view kTwoSeparatorsText = u"You can not enter more than one comma!";
inline constexpr std::u16string_view kZeroDivisorText = u"You can not divide by zero!";
inline constexpr std::u16string_view kTooLongText = u"The result would be too long.";
inline constexpr std::u16string_view kOutOfMemoryText =
    u"There is not enough memory for this calculation.";
inline constexpr std::u16string_view kErrorTitle = u"Error";

// The message for a refused outcome; must not be called with kAccepted.
Message MessageFor(Outcome outcome);

// "0".."9" give 0..9; every other character, separators included, gives 0.
int DigitValue(char16_t c);

// The normal form: "-" kept when the text began with it, no superfluous leading zeros, no
// trailing fraction zeros, the separator kept as written (also with no fraction digit left),
// "0" for an empty integer part. Never adds a separator.
NumberText Normalize(NumberView text);

// Both texts with exactly one separator and equally many fraction digits.
// position is the 1-based place of the separator in AlignedSecond, or 0 when refused: a text
// holds two separators (kTwoSeparators), an aligned text would be too long or memory ran out;
// then both texts are empty.
struct Alignment {
  NumberText AlignedFirst;
  NumberText AlignedSecond;
  std::int32_t position = 0;
  Outcome outcome = Outcome::kAccepted;
};
Alignment AlignDecimals(NumberView first, NumberView second);

// What AlignDecimals does to one text on its own: a "0" put in front when the text begins with
// a separator, "," appended when it has none, and the length of its own fraction (the
// characters after its separator). The aligned text is then that, followed by as many "0"s as
// the other text's fraction is longer. Lets callers that only place the aligned texts (the
// layouts) work out their shapes without building them.
struct DecimalShape {
  bool zero_in_front = false;
  bool comma_appended = false;
  std::size_t fraction = 0;
  bool two_separators = false;  // then the other fields are meaningless
};
DecimalShape ShapeOf(NumberView text);

// Compares the integer parts (everything before the first separator): 1 when the first is
// larger, 2 when the second is larger, 3 when equal. Longer means larger (leading zeros count);
// equal lengths compare digit values from the left.
std::int32_t CompareNumbers(NumberView first, NumberView second);

Result AddNumbers(NumberView first, NumberView second);
Result SubtractNumbers(NumberView first, NumberView second);
Result MultiplyNumbers(NumberView first, NumberView second);
// The quotient rounded half up to `precision` digits after the separator (a negative precision
// gives the whole part unrounded); a quotient that comes out exactly keeps its own digits.
Result DivideNumbers(NumberView dividend, NumberView divisor, std::int32_t precision);

// The same four on texts of bytes (see ByteText).
namespace bytes {
ByteResult AddNumbers(ByteView first, ByteView second);
ByteResult SubtractNumbers(ByteView first, ByteView second);
ByteResult MultiplyNumbers(ByteView first, ByteView second);
ByteResult DivideNumbers(ByteView dividend, ByteView divisor, std::int32_t precision);
}  // namespace bytes

// The length of the text DivideNumbers writes with all `precision` fraction digits (the whole
// part alone for a negative precision), found without dividing: exact before the normal form
// drops trailing fraction zeros, except that at precision 0 it counts the digit a rounding carry
// may add. DivideNumbers never refuses as too long a division this does not put above
// kMaxTextLength; one it puts above is refused unless the quotient comes out exactly within
// 4 · (the divisor's significant digits + the dividend's fraction digits) + 1 fraction digits,
// fewer than `precision`. 0 for the inputs DivideNumbers refuses otherwise.
std::uint64_t QuotientLength(NumberView dividend, NumberView divisor, std::int32_t precision);

// Gets long products and quotients ready in the background and returns at once, so that the
// first long calculation does not wait for them: makes the transform's tables that are built
// on first need, by a product of 144,000 digits on a thread of its own, which ends with it (or
// with the program); after KeepFreedMemory, that thread also maps 16 MiB of memory for the
// first calculations (to about 10^6 digits). For a program that will calculate, at its start.
void WarmUp();

// Keeps freed memory of numbers up to about 10^7 digits for the next calculation, on any
// thread, instead of giving it back (magnitude::KeepFreedMemory). For a program that
// calculates again and again, at its start, before it starts threads.
void KeepFreedMemory();

// Asks for huge pages for a long block of memory not yet written (magnitude::AskForHugePages):
// for the long texts a program makes of results.
void AskForHugePages(void* block, std::size_t bytes);

}  // namespace Module1
