// Small helpers shared by the arithmetic's tests.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace arith_test {

// Number texts in the tests are ASCII; these widen and narrow them.
inline std::u16string U(const std::string& s) { return std::u16string(s.begin(), s.end()); }
inline std::string A(const std::u16string& s) {
  std::string out;
  out.reserve(s.size());
  for (char16_t c : s) out.push_back(c < 128 ? static_cast<char>(c) : '?');
  return out;
}

// The characters the sweeps build texts from: digits, both separators, a sign that is not
// first, and characters that only count as zeros.
inline const std::u16string kAlphabet = u"0159,.-a +";

// Every text over kAlphabet of length 0..max_length.
inline std::vector<std::u16string> AllTexts(std::size_t max_length) {
  std::vector<std::u16string> texts{u""};
  std::size_t begin = 0;
  for (std::size_t length = 1; length <= max_length; ++length) {
    const std::size_t end = texts.size();
    for (std::size_t i = begin; i < end; ++i) {
      for (char16_t c : kAlphabet) texts.push_back(texts[i] + c);
    }
    begin = end;
  }
  return texts;
}

inline std::u16string RandomText(std::mt19937_64& rng, std::size_t max_length) {
  std::uniform_int_distribution<std::size_t> length(0, max_length);
  std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
  std::u16string text(length(rng), u'0');
  for (char16_t& c : text) c = kAlphabet[pick(rng)];
  return text;
}

// A seed that is printed with every failure of the test that uses it.
inline std::uint64_t Seed() { return std::random_device{}(); }

}  // namespace arith_test
