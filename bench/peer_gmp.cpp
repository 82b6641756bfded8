// The peer benchmark's GMP side: one request in numtext's line format on standard input
// ("add A B", "sub A B", "mul A B" or "div A B P", TAB-separated; decimal texts with an
// optional "-" and one "," or "."), the result on standard output as a decimal text, and on
// standard error "text_ms T arith_ms A": T from the input texts in memory to the output text
// in memory, A the arithmetic alone. The quotient is rounded half up at its P-th fraction
// digit, as the calculator's is. Bench-only: GMP is no part of the product.
#include <gmp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A fixed-point number: value = digits / 10^fraction.
struct Fixed {
  mpz_t digits;
  std::size_t fraction = 0;
  Fixed() { mpz_init(digits); }
  ~Fixed() { mpz_clear(digits); }
  Fixed(const Fixed&) = delete;
  Fixed& operator=(const Fixed&) = delete;
};

void Parse(const std::string& text, Fixed& out) {
  std::string digits;
  digits.reserve(text.size());
  bool negative = false, seen_separator = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i == 0 && c == '-') {
      negative = true;
    } else if (c == ',' || c == '.') {
      seen_separator = true;
    } else if (c >= '0' && c <= '9') {
      digits += c;
      if (seen_separator) ++out.fraction;
    }
  }
  if (digits.empty()) digits.push_back('0');
  mpz_set_str(out.digits, digits.c_str(), 10);
  if (negative) mpz_neg(out.digits, out.digits);
}

void TimesPowerOfTen(mpz_t z, std::size_t exponent) {
  if (exponent == 0) return;
  mpz_t p;
  mpz_init(p);
  mpz_ui_pow_ui(p, 10, exponent);
  mpz_mul(z, z, p);
  mpz_clear(p);
}

std::string Print(const mpz_t z, std::size_t fraction) {
  const bool negative = mpz_sgn(z) < 0;
  std::vector<char> buffer(mpz_sizeinbase(z, 10) + 2);
  mpz_get_str(buffer.data(), 10, z);
  std::string digits(buffer.data() + (negative ? 1 : 0));
  if (digits.size() <= fraction) digits.insert(0, fraction + 1 - digits.size(), '0');
  digits.insert(digits.size() - fraction, 1, ',');
  if (negative) digits.insert(digits.begin(), '-');
  return digits;
}

}  // namespace

int main() {
  std::string input;
  char block[1 << 16];
  for (std::size_t got; (got = std::fread(block, 1, sizeof block, stdin)) > 0;) {
    input.append(block, got);
  }
  std::vector<std::string> fields(1);
  for (const char c : input) {
    if (c == '\t') {
      fields.emplace_back();
    } else if (c != '\n' && c != '\r') {
      fields.back() += c;
    }
  }
  fields.resize(4);
  const std::string& op = fields[0];

  const Clock::time_point text_start = Clock::now();
  Fixed a, b;
  Parse(fields[1], a);
  Parse(fields[2], b);
  mpz_t r;
  mpz_init(r);
  std::size_t fraction = 0;

  const Clock::time_point arith_start = Clock::now();
  if (op == "add" || op == "sub") {
    fraction = std::max(a.fraction, b.fraction);
    TimesPowerOfTen(a.digits, fraction - a.fraction);
    TimesPowerOfTen(b.digits, fraction - b.fraction);
    (op == "add" ? mpz_add : mpz_sub)(r, a.digits, b.digits);
  } else if (op == "mul") {
    fraction = a.fraction + b.fraction;
    mpz_mul(r, a.digits, b.digits);
  } else if (op == "div") {
    // a/10^fa / (b/10^fb) to P digits: a·10^(fb+P) / (b·10^fa), rounded half up.
    fraction = static_cast<std::size_t>(std::strtoul(fields[3].c_str(), nullptr, 10));
    const int sign = mpz_sgn(a.digits) * mpz_sgn(b.digits);
    mpz_abs(a.digits, a.digits);
    mpz_abs(b.digits, b.digits);
    TimesPowerOfTen(a.digits, b.fraction + fraction);
    TimesPowerOfTen(b.digits, a.fraction);
    mpz_t rem;
    mpz_init(rem);
    mpz_tdiv_qr(r, rem, a.digits, b.digits);
    mpz_mul_2exp(rem, rem, 1);
    if (mpz_cmp(rem, b.digits) >= 0) mpz_add_ui(r, r, 1);
    if (sign < 0) mpz_neg(r, r);
    mpz_clear(rem);
  } else {
    std::fprintf(stderr, "peer_gmp: unknown operation \"%s\"\n", op.c_str());
    return 2;
  }
  const Clock::time_point arith_end = Clock::now();
  const std::string result = Print(r, fraction);
  const Clock::time_point text_end = Clock::now();
  mpz_clear(r);

  std::fwrite(result.data(), 1, result.size(), stdout);
  std::fputc('\n', stdout);
  std::fprintf(stderr, "text_ms %.3f arith_ms %.3f\n", Ms(text_end - text_start),
               Ms(arith_end - arith_start));
  return 0;
}
