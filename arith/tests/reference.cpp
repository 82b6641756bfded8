/*
 * Does signed decimal arithmetic digit by digit on UTF-16 texts that may hold one comma or point
 * each. Addition and subtraction first strip signs and align their operands through two
 * namespace-level output texts, then either work from right to left or hand a sign combination to
 * each other. Multiplication builds one row per digit of the first factor and sums the rows with
 * the addition. Results go through a common normal form, while an operand with two separators
 * bumps the message counter and yields an empty text.
 */
#include "arith/tests/reference.h"

namespace reference {

int messages_shown = 0;
// Both texts are written together, and only when an alignment succeeds. After a refusal they still
// hold the previous pair, so check the return value before reading them.
Text AlignedFirst;
Text AlignedSecond;

namespace {

bool IsSep(char16_t c) { return c == u',' || c == u'.'; }

void ShowMessage() { ++messages_shown; }

// The 0-based index of the first separator, or -1.
long FindSep(const Text& t) {
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (IsSep(t[i])) return static_cast<long>(i);
  }
  return -1;
}

Text DecimalText(long v) {
  std::string s = std::to_string(v);
  return Text(s.begin(), s.end());
}

}  // namespace

// Characters other than digits count as zero instead of failing, so the digit loops accept
// arbitrary text.
int DigitValue(char16_t c) { return (c >= u'0' && c <= u'9') ? c - u'0' : 0; }

// Drops leading zeros, and trailing ones after a separator, keeping a single leading minus:
// "-007,50" becomes "-7,5". A separator left at the end stays, so "5,00" becomes "5,".
Text Normalize(Text text) {
  bool negative = false;
  if (!text.empty() && text[0] == u'-') {
    negative = true;
    text = text.substr(1);
  }
  std::size_t pos = 0;
  while (pos < text.size() && text[pos] == u'0' && pos != text.size() - 1) ++pos;
  Text work = text.substr(pos);
  long sep = FindSep(work);
  // Without a separator, trailing zeros are significant: "100" must stay as it is.
  if (sep >= 0 && static_cast<std::size_t>(sep) + 1 < work.size()) {
    while (!work.empty() && work.back() == u'0') work = work.substr(0, work.size() - 1);
  }
  // Reached for an empty text or a lone minus. It also guarantees a character for the index on the
  // next line.
  if (work.empty()) work = u"0";
  if (IsSep(work[0])) work = u"0" + work;
  if (negative) work = u"-" + work;
  return work;
}

std::int32_t AlignDecimals(Text first, Text second) {
  if (!first.empty() && IsSep(first[0])) first = u"0" + first;
  if (!second.empty() && IsSep(second[0])) second = u"0" + second;
  long tail_first = 0;
  bool seen = false;
  for (std::size_t i = 0; i < first.size(); ++i) {
    if (IsSep(first[i])) {
      if (seen) {
        ShowMessage();
        return 0;
      }
      seen = true;
      // Counts the separator itself as well as what follows it: "1,25" gives 3, hence the later
      // subtraction of 1.
      tail_first = static_cast<long>(first.size() - i);
    }
  }
  if (!seen) {
    first += u",";
    tail_first = 1;
  }
  long tail_second = 0;
  seen = false;
  for (std::size_t i = 0; i < second.size(); ++i) {
    if (IsSep(second[i])) {
      if (seen) {
        ShowMessage();
        return 0;
      }
      seen = true;
      tail_second = static_cast<long>(second.size() - i);
    }
  }
  if (!seen) {
    second += u",";
    tail_second = 1;
  }
  long frac_first = tail_first - 1;
  long frac_second = tail_second - 1;
  while (frac_first < frac_second) {
    first += u"0";
    ++frac_first;
  }
  while (frac_second < frac_first) {
    second += u"0";
    ++frac_second;
  }
  AlignedFirst = first;
  AlignedSecond = second;
  // Both fractions now have equal length, so this is the 1-based position of the separator in the
  // second text. "1,25" with "3" stores "3,00" and returns 4 - 2 = 2. Success gives at least 1,
  // which leaves 0 free to mean refusal.
  return static_cast<std::int32_t>(static_cast<long>(second.size()) - frac_first);
}

// Looks only at the characters before the first separator. The longer part wins without its digits
// being read, so leading zeros count; equal lengths are decided by the first differing digit.
// Returns 1 for first, 2 for second and 3 for a tie.
std::int32_t CompareNumbers(Text first, Text second) {
  long sa = FindSep(first);
  long sb = FindSep(second);
  Text a = sa < 0 ? first : first.substr(0, static_cast<std::size_t>(sa));
  Text b = sb < 0 ? second : second.substr(0, static_cast<std::size_t>(sb));
  if (a.size() > b.size()) return 1;
  if (a.size() < b.size()) return 2;
  for (std::size_t i = 0; i < a.size(); ++i) {
    int da = DigitValue(a[i]);
    int db = DigitValue(b[i]);
    if (da > db) return 1;
    if (da < db) return 2;
  }
  return 3;
}

namespace {

// Steps 1 to 3 shared by the addition and the subtraction; false when refused.
bool Prepare(Text& first, Text& second, bool& neg_first, bool& neg_second) {
  neg_first = false;
  neg_second = false;
  if (!first.empty() && first[0] == u'-') {
    neg_first = true;
    first = first.substr(1);
  }
  if (!second.empty() && second[0] == u'-') {
    neg_second = true;
    second = second.substr(1);
  }
  if (AlignDecimals(first, second) == 0) return false;
  // Copied out at once, because a nested addition or subtraction aligns again and overwrites the
  // shared texts. The padding that follows puts both separators at the same index: "12,5" and "3"
  // become "12,5" and "03,0".
  first = AlignedFirst;
  second = AlignedSecond;
  while (first.size() < second.size()) first = u"0" + first;
  while (second.size() < first.size()) second = u"0" + second;
  return true;
}

}  // namespace

Text AddNumbers(Text first, Text second) {
  bool neg_first, neg_second;
  if (!Prepare(first, second, neg_first, neg_second)) return Text();
  Text result;
  if (!neg_first && !neg_second) {
    int carry = 0;
    for (std::size_t k = first.size(); k-- > 0;) {
      // The separator is copied from the first operand and the carry passes over it: "9,5" + "0,7"
      // writes 2, the comma, then 0, and the last carry makes "10,2".
      if (IsSep(first[k])) {
        result = Text(1, first[k]) + result;
      } else {
        int sum = DigitValue(first[k]) + DigitValue(second[k]) + carry;
        result = Text(1, static_cast<char16_t>(u'0' + sum % 10)) + result;
        carry = sum / 10;
      }
    }
    // The largest column is 9 + 9 + 1 = 19, so the carry is 0 or 1.
    if (carry == 1) result = u"1" + result;
  } else if (neg_first && neg_second) {
    // (-a) + (-b) is passed on as (-a) - b, which the subtraction turns into the negated sum of
    // two unsigned texts.
    result = SubtractNumbers(u"-" + first, second);
  } else if (neg_first) {
    result = SubtractNumbers(second, first);
  } else {
    result = SubtractNumbers(first, second);
  }
  return Normalize(result);
}

Text SubtractNumbers(Text first, Text second) {
  bool neg_first, neg_second;
  if (!Prepare(first, second, neg_first, neg_second)) return Text();
  if (neg_first && !neg_second) return Normalize(u"-" + AddNumbers(first, second));
  if (!neg_first && neg_second) return Normalize(AddNumbers(first, second));
  // (-a) - (-b) equals b - a, and the signs are already stripped.
  if (neg_first && neg_second) std::swap(first, second);
  bool negative = false;
  // With equal lengths, the first differing digit tells which operand is larger. Putting that one
  // on top ensures no borrow is left after the leftmost column; equal operands get no minus.
  for (std::size_t k = 0; k < first.size(); ++k) {
    int da = DigitValue(first[k]);
    int db = DigitValue(second[k]);
    if (da != db) {
      if (db > da) {
        std::swap(first, second);
        negative = true;
      }
      break;
    }
  }
  Text result;
  int borrow = 0;
  for (std::size_t k = first.size(); k-- > 0;) {
    if (IsSep(first[k])) {
      result = Text(1, first[k]) + result;
    } else {
      // For "5,2" - "3,7", 2 - 7 gives -5, written as 5 with a borrow, then 5 - 3 - 1 = 1, so the
      // result is "1,5".
      int d = DigitValue(first[k]) - DigitValue(second[k]) - borrow;
      if (d < 0) {
        d += 10;
        borrow = 1;
      } else {
        borrow = 0;
      }
      result = Text(1, static_cast<char16_t>(u'0' + d)) + result;
    }
  }
  if (negative) result = u"-" + result;
  return Normalize(result);
}

Text MultiplyNumbers(Text first, Text second) {
  bool neg_first = false, neg_second = false;
  if (!first.empty() && first[0] == u'-') {
    neg_first = true;
    first = first.substr(1);
  }
  if (!second.empty() && second[0] == u'-') {
    neg_second = true;
    second = second.substr(1);
  }
  long split_first = -1, split_second = -1;
  for (std::size_t i = 0; i < first.size(); ++i) {
    if (IsSep(first[i])) {
      if (split_first >= 0) {
        ShowMessage();
        return Text();
      }
      split_first = static_cast<long>(i);
    }
  }
  for (std::size_t i = 0; i < second.size(); ++i) {
    if (IsSep(second[i])) {
      if (split_second >= 0) {
        ShowMessage();
        return Text();
      }
      split_second = static_cast<long>(i);
    }
  }
  char16_t sep = u',';
  if (split_first >= 0) sep = first[static_cast<std::size_t>(split_first)];
  // When both factors have a separator, the second one's character is used in the product.
  if (split_second >= 0) sep = second[static_cast<std::size_t>(split_second)];
  auto split = [](const Text& t, long at, Text& integer, Text& fraction) {
    if (at < 0) {
      integer = t;
      fraction = Text();
    } else {
      integer = t.substr(0, static_cast<std::size_t>(at));
      fraction = t.substr(static_cast<std::size_t>(at) + 1);
    }
  };
  Text int_first, frac_first, int_second, frac_second;
  split(first, split_first, int_first, frac_first);
  split(second, split_second, int_second, frac_second);
  const long fraction_count = static_cast<long>(frac_first.size() + frac_second.size());
  const Text a = int_first + frac_first;
  const Text b = int_second + frac_second;
  const std::size_t n = a.size(), m = b.size();
  Text total = u"0";
  for (std::size_t c = n; c >= 1; --c) {
    Text partial;
    int carry = 0;
    for (std::size_t d = m; d >= 1; --d) {
      int v = DigitValue(a[c - 1]) * DigitValue(b[d - 1]) + carry;
      // The leftmost column keeps its carry and may be written as two digits, since no further
      // column would take it.
      if (d != 1) {
        carry = v / 10;
        v = v % 10;
      }
      partial = DecimalText(v) + partial;
    }
    // Shifts the row by the position of its digit in the first factor.
    for (std::size_t z = 0; z < n - c; ++z) partial += u"0";
    total = AddNumbers(partial, total);
  }
  // The addition's result ends in the comma that alignment appended to these whole numbers, so it
  // is not counted. With no rows, the total is still the plain "0".
  long digits = n == 0 ? 1 : static_cast<long>(total.size()) - 1;
  if (fraction_count > 0) {
    const Text product = total.substr(0, static_cast<std::size_t>(digits));
    if (digits >= fraction_count) {
      // "1,5" times "0,25" multiplies 15 by 025 to 375. Three fraction digits put the separator in
      // front, and Normalize adds the zero: "0,375".
      total = product.substr(0, static_cast<std::size_t>(digits - fraction_count)) + Text(1, sep) +
              product.substr(static_cast<std::size_t>(digits - fraction_count));
    } else {
      // Fills the places between separator and product: "0,1" times "0,1" has product 1 but two
      // fraction digits, giving ",01" and then "0,01".
      Text zeros;
      for (long z = 0; z < fraction_count - digits; ++z) zeros += u"0";
      total = Text(1, sep) + zeros + product;
    }
  }
  if (neg_first != neg_second) total = u"-" + total;
  return Normalize(total);
}

}  // namespace reference
