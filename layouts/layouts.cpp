#include "layouts.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace layouts {
namespace {

struct Aligned {
  std::u16string first, second, result;
  Module1::Outcome outcome = Module1::Outcome::kAccepted;
};

// The three alignments, in their fixed order. The third cannot refuse once the first two
// passed, but it is made all the same: it lengthens the second's fraction to the result's.
Aligned AlignThree(std::u16string_view first, std::u16string_view second,
                   std::u16string_view result) {
  Aligned out;
  Module1::Alignment a = Module1::AlignDecimals(first, second);
  if (a.outcome != Module1::Outcome::kAccepted) return {{}, {}, {}, a.outcome};
  out.first = std::move(a.AlignedFirst);
  out.second = std::move(a.AlignedSecond);

  a = Module1::AlignDecimals(out.first, result);
  if (a.outcome != Module1::Outcome::kAccepted) return {{}, {}, {}, a.outcome};
  out.first = std::move(a.AlignedFirst);
  out.result = std::move(a.AlignedSecond);

  a = Module1::AlignDecimals(out.first, out.second);
  if (a.outcome != Module1::Outcome::kAccepted) return {{}, {}, {}, a.outcome};
  out.first = std::move(a.AlignedFirst);
  out.second = std::move(a.AlignedSecond);
  return out;
}

std::u16string_view OperatorOrBlank(std::u16string_view op) { return op.empty() ? u" " : op; }

}  // namespace

Layout BuildStackedLayout(std::u16string_view first, std::u16string_view second,
                          std::u16string_view result, std::u16string_view op) {
  Aligned t = AlignThree(first, second, result);
  if (t.outcome != Module1::Outcome::kAccepted) return {{}, t.outcome};
  op = OperatorOrBlank(op);

  const std::size_t width =
      std::max({t.first.size(), t.second.size() + 1, t.result.size()}) + 1;  // W + 1
  std::u16string text;
  text.reserve(5 * width + 8 + op.size());
  auto right_aligned = [&](const std::u16string& number) {
    text.append(width - number.size(), u' ');
    text += number;
  };
  auto rule = [&] { text.append(width, u'='); };

  right_aligned(t.first);
  text += u"\r\n";
  // The second line's first character, always a blank, gives way to the operator.
  text += op;
  text.append(width - t.second.size() - 1, u' ');
  text += t.second;
  text += u"\r\n";
  rule();
  text += u"\r\n";
  right_aligned(t.result);
  text += u"\r\n";
  rule();
  return {std::move(text), Module1::Outcome::kAccepted};
}

Layout BuildInlineLayout(std::u16string_view first, std::u16string_view second,
                         std::u16string_view result, std::u16string_view op) {
  Aligned t = AlignThree(first, second, result);
  if (t.outcome != Module1::Outcome::kAccepted) return {{}, t.outcome};
  op = OperatorOrBlank(op);

  std::u16string text;
  text.reserve(t.first.size() + op.size() + t.second.size() + t.result.size() + 6);
  text += t.first;
  text += u' ';
  text += op;
  text += u' ';
  text += t.second;
  text += u" = ";
  text += t.result;
  return {std::move(text), Module1::Outcome::kAccepted};
}

}  // namespace layouts
