// Test helpers: random operands with a printed seed, and GMP as the independent oracle.
#pragma once

#include <gmp.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

#include "arith/magnitude/magnitude.h"

namespace magnitude::testing {

// An mpz_t that frees itself.
class Mpz {
 public:
  Mpz() { mpz_init(v_); }
  explicit Mpz(const std::string& digits) { mpz_init_set_str(v_, digits.c_str(), 10); }
  Mpz(const Mpz&) = delete;
  Mpz& operator=(const Mpz&) = delete;
  ~Mpz() { mpz_clear(v_); }
  mpz_ptr get() { return v_; }
  std::string str() const {
    std::string s(mpz_sizeinbase(v_, 10) + 2, '\0');
    mpz_get_str(s.data(), 10, v_);
    s.resize(s.find('\0'));
    return s;
  }

 private:
  mpz_t v_;
};

inline std::u16string Wide(const std::string& s) { return {s.begin(), s.end()}; }
inline std::string Narrow(const std::u16string& s) {
  std::string out(s.size(), '\0');
  for (std::size_t i = 0; i < s.size(); ++i) out[i] = static_cast<char>(s[i]);
  return out;
}

// The value of n as GMP reads it, built limb by limb without ToDigits.
inline std::string OracleDigits(const Natural& n) {
  Mpz x;
  for (std::size_t k = n.size(); k-- > 0;) {
    mpz_mul_ui(x.get(), x.get(), kBase);
    mpz_add_ui(x.get(), x.get(), n[k]);
  }
  return x.str();
}

// Random numbers of a given shape, from a seed the test prints when it fails.
class Operands {
 public:
  explicit Operands(std::uint64_t seed) : gen_(seed) {}

  // `digits` decimal digits, the first not zero (the empty text for 0 digits).
  std::string Digits(std::size_t digits) {
    std::string s(digits, '0');
    std::uniform_int_distribution<int> d(0, 9);
    for (char& c : s) c = static_cast<char>('0' + d(gen_));
    if (!s.empty() && s[0] == '0') s[0] = '1';
    return s;
  }
  // `n` limbs, the top one not zero. With `nines`, every limb is kBase - 1.
  Natural Limbs(std::size_t n, bool nines = false) {
    std::uniform_int_distribution<Limb> d(0, kBase - 1);
    Natural x(n);
    for (Limb& l : x) l = nines ? kBase - 1 : d(gen_);
    if (n > 0 && x.back() == 0) x.back() = 1;
    return x;
  }
  std::size_t Between(std::size_t lo, std::size_t hi) {
    return std::uniform_int_distribution<std::size_t>(lo, hi)(gen_);
  }

 private:
  std::mt19937_64 gen_;
};

// A fresh seed per run, or the one in LONGHAND_TEST_SEED to replay a failure.
inline std::uint64_t TestSeed() {
  static const std::uint64_t seed = [] {
    if (const char* env = std::getenv("LONGHAND_TEST_SEED"))
      return std::uint64_t{std::strtoull(env, nullptr, 10)};
    return (std::uint64_t{std::random_device{}()} << 32) | std::random_device{}();
  }();
  return seed;
}

#define LONGHAND_TRACE_SEED(seed) \
  SCOPED_TRACE(::testing::Message() << "LONGHAND_TEST_SEED=" << (seed))

}  // namespace magnitude::testing
