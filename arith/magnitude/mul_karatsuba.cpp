// Karatsuba multiplication, subtractive form: with a = a1 B^m + a0 and b = b1 B^m + b0,
//   a b = a1 b1 B^2m + (a0 b0 + a1 b1 - (a0 - a1)(b0 - b1)) B^m + a0 b0,
// so three half-size products replace four.
#include <algorithm>

#include "arith/magnitude/kernels.h"

namespace magnitude::kernels {
namespace {

// r[0..xn) = |x - y| for xn >= yn; returns true when x < y.
bool AbsDiff(Limb* r, const Limb* x, std::size_t xn, const Limb* y, std::size_t yn) {
  bool x_below = false;
  if (Normalized(x + yn, xn - yn) == 0) x_below = CompareSame(x, y, yn) < 0;
  if (x_below) {
    Sub(r, y, yn, x, yn);
    for (std::size_t i = yn; i < xn; ++i) r[i] = 0;
  } else {
    Sub(r, x, xn, y, yn);
  }
  return x_below;
}

}  // namespace

std::size_t KaratsubaScratch(std::size_t an, std::size_t bn) {
  const std::size_t m = (an + 1) / 2;
  if (bn <= m || bn > an) InternalError("Karatsuba operands out of balance");
  return 6 * m + 1 + std::max(MulRecScratch(m, m), MulRecScratch(an - m, bn - m));
}

void MulKaratsuba(Limb* r, const Limb* a, std::size_t an, const Limb* b, std::size_t bn,
                  Limb* scratch) {
  const std::size_t m = (an + 1) / 2;
  if (bn <= m || bn > an) InternalError("Karatsuba operands out of balance");
  const bool square = a == b && an == bn;
  Limb* da = scratch;   // m limbs
  Limb* db = da + m;    // m limbs
  Limb* t = db + m;     // 2m limbs
  Limb* w = t + 2 * m;  // 2m + 1 limbs
  Limb* rest = w + 2 * m + 1;
  const std::size_t rn = an + bn;

  // (a0 - a1)(b0 - b1) is negative when exactly one difference is.
  const bool a_negative = AbsDiff(da, a, m, a + m, an - m);
  const bool negative = !square && a_negative != AbsDiff(db, b, m, b + m, bn - m);
  if (square) {
    MulRec(r, a, m, a, m, rest);
    MulRec(r + 2 * m, a + m, an - m, a + m, an - m, rest);
    MulRec(t, da, m, da, m, rest);
  } else {
    MulRec(r, a, m, b, m, rest);
    MulRec(r + 2 * m, a + m, an - m, b + m, bn - m, rest);
    MulRec(t, da, m, db, m, rest);
  }
  // w = a0 b0 + a1 b1 -+ |a0 - a1| |b0 - b1|, which is a0 b1 + a1 b0 >= 0.
  for (std::size_t i = 0; i < 2 * m; ++i) w[i] = r[i];
  w[2 * m] = AddInPlace(w, 2 * m, r + 2 * m, rn - 2 * m);
  if (negative) {
    AddInPlace(w, 2 * m + 1, t, 2 * m);
  } else if (SubInPlace(w, 2 * m + 1, t, 2 * m) != 0) {
    InternalError("Karatsuba middle term negative");
  }
  const std::size_t wn = Normalized(w, 2 * m + 1);
  if (wn > rn - m || AddInPlace(r + m, rn - m, w, wn) != 0) {
    InternalError("Karatsuba middle term too large");
  }
}

}  // namespace magnitude::kernels
