// The calculation written out as plain text, for the layout window and the clipboard:
// stacked like a sum on paper, or on one line. Pure text; no user interface.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "arith/module1.h"

namespace layouts {

// A built layout, or its refusal: a text with two separators, an aligned text or the whole
// layout too long, or not enough memory for the layout (then `text` is empty and the window
// keeps the text it had and shows the refusal's message once).
struct Layout {
  std::u16string text;
  Module1::Outcome outcome = Module1::Outcome::kAccepted;

  bool accepted() const { return outcome == Module1::Outcome::kAccepted; }
};

// Both layouts first bring the three numbers to one shape with three alignments, in this
// order: (first, second), (first, result), (first, second), each time taking the aligned texts
// back. All three then carry a separator and the longest fraction of the three; an empty first
// or second text becomes "0,", an empty result ",". Signs and other characters are laid out as
// they stand. A text with two separators stops the build at the alignment that refuses it.
// An empty operator is laid out as one blank, so the stacked lines keep one width.
// Both run in time linear in the lengths of the texts.

// The lengths of the layouts of aligned texts of these lengths with an operator of `op`
// characters (an empty one is laid out as one blank). A layout longer than a text can be
// (Module1::kMaxTextLength) is refused with kTooLong before anything is built, as the
// operations refuse such a result.
std::uint64_t StackedLength(std::uint64_t first, std::uint64_t second, std::uint64_t result,
                            std::uint64_t op);
std::uint64_t InlineLength(std::uint64_t first, std::uint64_t second, std::uint64_t result,
                           std::uint64_t op);

// Five lines joined by CR LF, no line end after the last: the first number, the operator and
// the second number, a rule of "=", the result, the rule again. With W the largest of the
// first's length, the second's length + 1 and the result's length, every line is W + 1
// characters wide (for a one-character operator), the numbers right-aligned.
Layout BuildStackedLayout(std::u16string_view first, std::u16string_view second,
                          std::u16string_view result, std::u16string_view op);

// "first op second = result" with single blanks between the parts.
Layout BuildInlineLayout(std::u16string_view first, std::u16string_view second,
                         std::u16string_view result, std::u16string_view op);

}  // namespace layouts
