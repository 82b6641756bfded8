#include "layouts/layouts.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <utility>

#include "arith/guard.h"

namespace layouts {
namespace {

using Module1::Outcome;

// A text as the three alignments leave it: an optional "0", the text as typed, an optional
// ",", and "0"s after its fraction. The layouts only place such texts, so they are written
// straight into the layout, never built on their own.
struct Shaped {
  std::u16string_view text;
  bool zero_in_front = false;
  bool comma = false;
  std::size_t zeros = 0;

  std::size_t size() const {
    return (zero_in_front ? 1 : 0) + text.size() + (comma ? 1 : 0) + zeros;
  }
  bool Fits() const {
    return static_cast<std::uint64_t>(size()) <=
           static_cast<std::uint64_t>(Module1::kMaxTextLength);
  }
  void AppendTo(std::u16string& out) const {
    if (zero_in_front) out += u'0';
    out += text;
    if (comma) out += u',';
    out.append(zeros, u'0');
  }
};

struct Aligned {
  Shaped first, second, result;
  Outcome outcome = Outcome::kAccepted;
};

Shaped Shape(std::u16string_view text, const Module1::DecimalShape& shape, std::size_t fraction) {
  return {text, shape.zero_in_front, shape.comma_appended, fraction - shape.fraction};
}

// The shapes AlignDecimals gives the texts in its three calls, (first, second), (first,
// result), (first, second), refused as the first call that would refuse them.
Aligned AlignThree(std::u16string_view first, std::u16string_view second,
                   std::u16string_view result) {
  Aligned out;
  const Module1::DecimalShape a = Module1::ShapeOf(first);
  const Module1::DecimalShape b = a.two_separators ? a : Module1::ShapeOf(second);
  if (a.two_separators || b.two_separators) return {{}, {}, {}, Outcome::kTwoSeparators};
  const std::size_t first_two = std::max(a.fraction, b.fraction);
  out.first = Shape(first, a, first_two);
  out.second = Shape(second, b, first_two);
  if (!out.first.Fits() || !out.second.Fits()) return {{}, {}, {}, Outcome::kTooLong};

  // The aligned first begins with its separator only when the first text was empty; this
  // call gives it its "0".
  const Module1::DecimalShape r = Module1::ShapeOf(result);
  if (r.two_separators) return {{}, {}, {}, Outcome::kTwoSeparators};
  const std::size_t all_three = std::max(first_two, r.fraction);
  out.first.zero_in_front = out.first.zero_in_front || first.empty();
  out.first.zeros += all_three - first_two;
  out.result = Shape(result, r, all_three);
  if (!out.first.Fits() || !out.result.Fits()) return {{}, {}, {}, Outcome::kTooLong};

  // The first already has the longest fraction; the second gets it, and its "0" when empty.
  out.second.zero_in_front = out.second.zero_in_front || second.empty();
  out.second.zeros += all_three - first_two;
  if (!out.second.Fits()) return {{}, {}, {}, Outcome::kTooLong};
  return out;
}

std::u16string_view OperatorOrBlank(std::u16string_view op) { return op.empty() ? u" " : op; }

// A long layout is written into fresh memory, and most of its time goes to the kernel handing
// out that memory page by page: huge pages where the system offers them.
void AskForHugePages(std::u16string& text) {
  Module1::AskForHugePages(text.data(), text.capacity() * sizeof(char16_t));
}

// Runs `write` into a text of `length` characters reserved at once, so a long layout is one
// allocation written once; a layout too long for a text, or running out of memory, is a
// refusal, not an exception.
template <typename Write>
Layout Built(std::uint64_t length, Write write) {
  if (length > static_cast<std::uint64_t>(Module1::kMaxTextLength)) return {{}, Outcome::kTooLong};
  Layout layout;
  const Outcome built = Module1::Guarded([&] {
    layout.text.reserve(static_cast<std::size_t>(length));
    AskForHugePages(layout.text);
    write(layout.text);
  });
  if (built != Outcome::kAccepted) return {{}, built};
  return layout;
}

}  // namespace

std::uint64_t StackedLength(std::uint64_t first, std::uint64_t second, std::uint64_t result,
                            std::uint64_t op) {
  // Every line is W + 1 wide, the operator's line op - 1 wider; four CR LF between them.
  const std::uint64_t width = std::max({first, second + 1, result}) + 1;
  return 5 * width + std::max<std::uint64_t>(op, 1) - 1 + 8;
}

std::uint64_t InlineLength(std::uint64_t first, std::uint64_t second, std::uint64_t result,
                           std::uint64_t op) {
  return first + 1 + std::max<std::uint64_t>(op, 1) + 1 + second + 3 + result;  // " op " " = "
}

Layout BuildStackedLayout(std::u16string_view first, std::u16string_view second,
                          std::u16string_view result, std::u16string_view op) {
  const Aligned t = AlignThree(first, second, result);
  if (t.outcome != Outcome::kAccepted) return {{}, t.outcome};
  op = OperatorOrBlank(op);

  const std::uint64_t length =
      StackedLength(t.first.size(), t.second.size(), t.result.size(), op.size());
  const std::size_t width =
      std::max({t.first.size(), t.second.size() + 1, t.result.size()}) + 1;  // W + 1
  return Built(length, [&](std::u16string& text) {
    auto right_aligned = [&](const Shaped& number) {
      text.append(width - number.size(), u' ');
      number.AppendTo(text);
    };
    auto rule = [&] { text.append(width, u'='); };

    right_aligned(t.first);
    text += u"\r\n";
    // The second line's first character, always a blank, gives way to the operator.
    text += op;
    text.append(width - t.second.size() - 1, u' ');
    t.second.AppendTo(text);
    text += u"\r\n";
    rule();
    text += u"\r\n";
    right_aligned(t.result);
    text += u"\r\n";
    rule();
  });
}

Layout BuildInlineLayout(std::u16string_view first, std::u16string_view second,
                         std::u16string_view result, std::u16string_view op) {
  const Aligned t = AlignThree(first, second, result);
  if (t.outcome != Outcome::kAccepted) return {{}, t.outcome};
  op = OperatorOrBlank(op);

  const std::uint64_t length =
      InlineLength(t.first.size(), t.second.size(), t.result.size(), op.size());
  return Built(length, [&](std::u16string& text) {
    t.first.AppendTo(text);
    text += u' ';
    text += op;
    text += u' ';
    t.second.AppendTo(text);
    text += u" = ";
    t.result.AppendTo(text);
  });
}

}  // namespace layouts
