// Helpers shared by the fuzz targets: reading the fuzz input, building texts from it, and
// reporting a fault with the texts that caused it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzz {

// Reads the fuzz input front to back; past its end every read gives 0.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool empty() const { return pos_ >= size_; }
  std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  // The bytes up to the next `end` byte (which is consumed) or to the end of the input.
  std::string_view Until(std::uint8_t end) {
    const std::size_t start = pos_;
    while (pos_ < size_ && data_[pos_] != end) ++pos_;
    std::string_view part(reinterpret_cast<const char*>(data_) + start, pos_ - start);
    if (pos_ < size_) ++pos_;
    return part;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// A small deterministic generator for long pseudo-random digit runs.
struct Lcg {
  std::uint64_t state;
  std::uint32_t Next() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(state >> 33);
  }
};

// The text a line of the fuzz input stands for. Every byte is the character of that code
// (Latin-1), except these escapes, each followed by a count byte k:
//   N k: k + 1 nines          Z k: k + 1 zeros
//   L k: 50 (k + 1) nines     R k: 20 (k + 1) pseudo-random digits
// and two bytes that stand for characters outside Latin-1:
//   0xFE: U+0661 (a digit in another script, which counts as 0)   0xFD: an unpaired surrogate
inline std::u16string TextFromLine(std::string_view line) {
  std::u16string text;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto b = static_cast<std::uint8_t>(line[i]);
    const bool escape = (b == 'N' || b == 'Z' || b == 'L' || b == 'R') && i + 1 < line.size();
    if (escape) {
      const std::size_t k = static_cast<std::uint8_t>(line[++i]);
      if (b == 'N') text.append(k + 1, u'9');
      if (b == 'Z') text.append(k + 1, u'0');
      if (b == 'L') text.append(50 * (k + 1), u'9');
      if (b == 'R') {
        Lcg lcg{k * 7919 + text.size()};
        for (std::size_t j = 0; j < 20 * (k + 1); ++j) {
          text.push_back(static_cast<char16_t>(u'0' + lcg.Next() % 10));
        }
      }
    } else if (b == 0xFE) {
      text.push_back(u'\u0661');
    } else if (b == 0xFD) {
      text.push_back(static_cast<char16_t>(0xD800));
    } else {
      text.push_back(static_cast<char16_t>(b));
    }
  }
  return text;
}

// The text for a report: printable ASCII as it stands, everything else as \uXXXX; long texts
// show their start, their length and their end.
inline std::string Show(std::u16string_view text) {
  std::string out = "\"";
  auto put = [&out](char16_t c) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out.push_back(static_cast<char>(c));
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
      out += buf;
    }
  };
  if (text.size() <= 160) {
    for (char16_t c : text) put(c);
  } else {
    for (char16_t c : text.substr(0, 70)) put(c);
    out += "...(" + std::to_string(text.size()) + " characters)...";
    for (char16_t c : text.substr(text.size() - 70)) put(c);
  }
  return out + "\"";
}

// Stops the run with a report; libFuzzer saves the input that led here.
[[noreturn]] inline void Fail(const std::string& what) {
  std::fprintf(stderr, "\nFUZZ FAULT: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace fuzz
