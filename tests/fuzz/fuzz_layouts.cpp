// The stacked and one-line layouts on any texts.
//
// Input: the first number's line, the second's and the result's (read as fuzz::TextFromLine
// reads them), then a line whose first byte picks the operator: "", "+", "-", "*" or "/".
//
// A layout is refused exactly when one of the three texts holds two separators. Otherwise the
// one-line text is the three aligned parts with the operator, and the stacked text is five
// lines of one width, the numbers right-aligned with their separators in one column, the
// operator first on the second line and a rule of "=" under the second number and the result.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "layouts/layouts.h"
#include "tests/fuzz/fuzz_common.h"

namespace {

bool IsSeparator(char16_t c) { return c == u',' || c == u'.'; }

std::size_t Separators(std::u16string_view t) {
  return static_cast<std::size_t>(std::count_if(t.begin(), t.end(), IsSeparator));
}

std::size_t FractionLength(std::u16string_view t) {
  const std::size_t sep = t.find_first_of(u",.");
  return sep == std::u16string_view::npos ? 0 : t.size() - sep - 1;
}

// A text as the alignments leave it: "0" in front of a leading separator, "," at the end when
// it has none, zeros after the fraction up to `fraction` digits. The first and second numbers
// pass the alignment twice, so an empty one ends as "0," where an empty result ends as ",".
std::u16string Aligned(std::u16string_view t, std::size_t fraction, bool twice) {
  std::u16string out(t);
  if (out.empty() && twice) out.push_back(u'0');
  if (!out.empty() && IsSeparator(out[0])) out.insert(out.begin(), u'0');
  if (out.find_first_of(u",.") == std::u16string::npos) out.push_back(u',');
  out.append(fraction - FractionLength(out), u'0');
  return out;
}

std::vector<std::u16string_view> Lines(std::u16string_view text) {
  std::vector<std::u16string_view> lines;
  while (true) {
    const std::size_t end = text.find(u"\r\n");
    lines.push_back(text.substr(0, end));
    if (end == std::u16string_view::npos) return lines;
    text.remove_prefix(end + 2);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  const std::u16string first = fuzz::TextFromLine(input.Until('\n'));
  const std::u16string second = fuzz::TextFromLine(input.Until('\n'));
  const std::u16string result = fuzz::TextFromLine(input.Until('\n'));
  static constexpr std::u16string_view kOperators[] = {u"", u"+", u"-", u"*", u"/"};
  const std::u16string_view op = kOperators[input.Byte() % 5];
  // Length adds no case to code without cut-offs, only time.
  if (first.size() + second.size() + result.size() > 4000) return 0;
  // The boxes hold one line each: a CR inside a text is no case for the line structure.
  for (const auto* t : {&first, &second, &result}) {
    if (t->find(u'\r') != std::u16string::npos) return 0;
  }

  const std::string where = "layouts of " + fuzz::Show(first) + ", " + fuzz::Show(second) + ", " +
                            fuzz::Show(result) + ", " + fuzz::Show(op);
  const layouts::Layout stacked = layouts::BuildStackedLayout(first, second, result, op);
  const layouts::Layout inline_text = layouts::BuildInlineLayout(first, second, result, op);

  if (Separators(first) > 1 || Separators(second) > 1 || Separators(result) > 1) {
    for (const auto* l : {&stacked, &inline_text}) {
      if (l->outcome != Module1::Outcome::kTwoSeparators || !l->text.empty()) {
        fuzz::Fail(where + ": a text with two separators gave " + fuzz::Show(l->text));
      }
    }
    return 0;
  }
  if (!stacked.accepted() || !inline_text.accepted()) fuzz::Fail(where + ": refused");

  const std::size_t fraction =
      std::max({FractionLength(first), FractionLength(second), FractionLength(result)});
  const std::u16string a = Aligned(first, fraction, true);
  const std::u16string b = Aligned(second, fraction, true);
  const std::u16string r = Aligned(result, fraction, false);
  const std::u16string shown_op = op.empty() ? u" " : std::u16string(op);

  const std::u16string expected_inline = a + u" " + shown_op + u" " + b + u" = " + r;
  if (inline_text.text != expected_inline) {
    fuzz::Fail(where + ": one-line text " + fuzz::Show(inline_text.text) + ", expected " +
               fuzz::Show(expected_inline));
  }

  const std::size_t width = std::max({a.size(), b.size() + 1, r.size()}) + 1;
  const std::vector<std::u16string_view> lines = Lines(stacked.text);
  if (lines.size() != 5) fuzz::Fail(where + ": stacked text " + fuzz::Show(stacked.text));
  const std::u16string rule(width, u'=');
  const std::u16string line1 = std::u16string(width - a.size(), u' ') + a;
  const std::u16string line2 = shown_op + std::u16string(width - b.size() - 1, u' ') + b;
  const std::u16string line4 = std::u16string(width - r.size(), u' ') + r;
  for (std::size_t i = 0; i < 5; ++i) {
    if (lines[i].size() != width) {
      fuzz::Fail(where + ": stacked line " + std::to_string(i + 1) + " is " + fuzz::Show(lines[i]) +
                 ", not " + std::to_string(width) + " characters");
    }
  }
  // Each aligned part holds exactly one separator, so its column is that of the first one.
  const std::size_t column = lines[0].find_first_of(u",.");
  if (lines[1].find_first_of(u",.", 1) != column || lines[3].find_first_of(u",.") != column) {
    fuzz::Fail(where + ": separators not in one column: " + fuzz::Show(stacked.text));
  }
  if (lines[0] != line1 || lines[1] != line2 || lines[2] != rule || lines[3] != line4 ||
      lines[4] != rule) {
    fuzz::Fail(where + ": stacked text " + fuzz::Show(stacked.text) + ", expected the lines " +
               fuzz::Show(line1) + ", " + fuzz::Show(line2) + ", " + fuzz::Show(line4));
  }
  return 0;
}
