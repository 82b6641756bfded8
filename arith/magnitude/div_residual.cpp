// The residual u - x y of a division step whose size is known in advance: an estimated quotient
// block times the divisor against the dividend, or the divisor times a reciprocal against a
// power of kBase. Only its lowest `need` limbs can be nonzero, so x y is formed modulo a number
// just above kBase^need: kBase^w - 1 by one cyclic transform of w points, times kBase^low by a
// short product of the lowest limbs when w is the power of two just below need.
#include <algorithm>
#include <bit>
#include <limits>
#include <memory>
#include <vector>

#include "arith/magnitude/cutoffs.h"
#include "arith/magnitude/kernels.h"
#include "arith/magnitude/work.h"

namespace magnitude::kernels {
namespace {

using Limbs = LongLimbs;

// Limbs left unset: each buffer below is written whole before it is read. Long ones are long
// blocks, as LongLimbs' are.
struct GiveBack {
  std::size_t n = 0;
  void operator()(Limb* p) const noexcept { LongAllocator<Limb>().deallocate(p, n); }
};
using Buffer = std::unique_ptr<Limb[], GiveBack>;
Buffer NewLimbs(std::size_t n) {
  n = std::max<std::size_t>(n, 1);
  return Buffer(LongAllocator<Limb>().allocate(n), GiveBack{n});
}

// out[0..w) = a[0..an) modulo kBase^w - 1 (kBase^w - 1 itself may stand for 0): the sum of its
// w-limb pieces, each carry out of the top added back at the bottom (kBase^w = 1).
void Fold(Limb* out, std::size_t w, const Limb* a, std::size_t an) {
  const std::size_t first = std::min(w, an);
  std::copy(a, a + first, out);
  std::fill(out + first, out + w, 0u);
  for (std::size_t at = w; at < an; at += w) {
    Limb carry = AddInPlace(out, w, a + at, std::min(w, an - at));
    while (carry != 0) {
      const Limb one = 1;
      carry = AddInPlace(out, w, &one, 1);
    }
  }
}

// The cost of the product of the lowest `low` limbs (0 below the transform's sizes, where it is
// small beside the cyclic transform it goes with).
double LowCost(std::size_t low, std::size_t xn, std::size_t yn) {
  const std::size_t xl = std::min(xn, low), yl = std::min(yn, low);
  return std::min(xl, yl) < cutoffs::kNttMul ? 0.0 : TransformCost(xl, yl);
}

bool Representable(std::size_t w) { return IsWrappedLength(w); }

}  // namespace

std::size_t ResidualWrap(std::size_t need, std::size_t xn, std::size_t yn) {
  if (xn == 0 || yn == 0 || std::min(xn, yn) < cutoffs::kNttMul) return 0;
  std::size_t best = 0;
  double best_cost = TransformCost(xn, yn);  // infinite beyond the transform's lengths
  // Lengths the cyclic transform takes only: its cost table ends there.
  auto consider = [&](std::size_t w, std::size_t low) {
    if (!Representable(w)) return;
    const double cost = WrappedCost(w) + (low == 0 ? 0.0 : LowCost(low, xn, yn));
    if (cost < best_cost) {
      best = w;
      best_cost = cost;
    }
  };
  consider(WrappedLengthAtLeast(need), 0);
  // On several threads only a short rest pays for its linear work (cutoffs.h).
  const std::size_t down = WrappedLengthAtMost(need);
  const bool split_pays = Threads() == 1 || cutoffs::kResidualLowShare * (need - down) <= down;
  if (down < need && need - down <= down && split_pays) consider(down, need - down);
  return best;
}

double ResidualCostAt(std::size_t need, std::size_t xn, std::size_t yn, std::size_t w, bool kept) {
  const std::size_t low = need > w ? need - w : 0;
  const bool split_pays = Threads() == 1 || cutoffs::kResidualLowShare * low <= w;
  if (xn == 0 || yn == 0 || !Representable(w) || low > w || !split_pays) {
    return std::numeric_limits<double>::infinity();
  }
  return (kept ? FftKeptCost(w) : WrappedCost(w)) + (low == 0 ? 0.0 : LowCost(low, xn, yn));
}

double ResidualCost(std::size_t need, std::size_t xn, std::size_t yn) {
  const std::size_t w = ResidualWrap(need, xn, yn);
  if (w == 0) return TransformCost(std::max<std::size_t>(xn, 1), std::max<std::size_t>(yn, 1));
  return WrappedCost(w) + (need > w ? LowCost(need - w, xn, yn) : 0.0);
}

std::unique_ptr<KeptOperand> KeepResidualOperand(std::size_t wrap, const Limb* y, std::size_t yn) {
  yn = Normalized(y, yn);
  if (!Representable(wrap) || yn == 0) return nullptr;
  Buffer yf;
  if (yn > wrap) {
    Fold((yf = NewLimbs(wrap)).get(), wrap, y, yn);
    y = yf.get();
    yn = Normalized(y, wrap);
    if (yn == 0) return nullptr;
  }
  return std::make_unique<KeptOperand>(wrap, y, yn);
}

bool ProductResidual(Limb* diff, std::size_t need, const Limb* u, std::size_t un, const Limb* x,
                     std::size_t xn, const Limb* y, std::size_t yn, std::size_t wrap,
                     const KeptOperand* y_kept) {
  un = Normalized(u, un);
  xn = Normalized(x, xn);
  yn = Normalized(y, yn);
  if (xn == 0 || yn == 0) wrap = 0;
  if (wrap == 0) {
    Limbs p(xn + yn);
    if (xn != 0 && yn != 0) MulAny(p.data(), x, xn, y, yn);
    const std::size_t pn = Normalized(p.data(), p.size());
    const bool above = pn > un || (pn == un && CompareSame(p.data(), u, un) > 0);
    Limbs d(std::max(un, pn));
    if (above) {
      Sub(d.data(), p.data(), pn, u, un);
    } else {
      Sub(d.data(), u, un, p.data(), pn);
    }
    if (Normalized(d.data(), d.size()) >= need) InternalError("residual out of range");
    std::fill(diff, diff + need, 0u);
    std::copy(d.data(), d.data() + std::min(d.size(), need), diff);
    return above;
  }
  const std::size_t w = wrap;
  const std::size_t low = need > w ? need - w : 0;
  if (!Representable(w) || low > w) InternalError("residual length out of range");
  if (y_kept != nullptr && y_kept->length() != w) InternalError("kept operand of another length");

  // (1) m[0..w) = (u - x y) modulo kBase^w - 1, in [0, kBase^w - 1): the operands folded to w
  //     limbs where they are longer, one cyclic product.
  const std::size_t len = w + low;
  const Buffer m = NewLimbs(len);
  // The readout's share of the cyclic product, the rest for the low limbs' product.
  const double low_cost = low == 0 ? 0.0 : LowCost(low, xn, yn);
  const double cyclic_share = WrappedCost(w) / (WrappedCost(w) + low_cost);
  {
    Buffer xf, yf;
    if (xn > w) Fold((xf = NewLimbs(w)).get(), w, x, xn);
    if (yn > w && y_kept == nullptr) Fold((yf = NewLimbs(w)).get(), w, y, yn);
    const Limb* xw = xn > w ? xf.get() : x;
    const Limb* yw = yn > w && y_kept == nullptr ? yf.get() : y;
    const std::size_t xwn = xn > w ? Normalized(xw, w) : xn;
    // A kept y is y folded (KeepResidualOperand), never 0.
    const std::size_t ywn = y_kept != nullptr ? 1 : yn > w ? Normalized(yw, w) : yn;
    Fold(m.get(), w, u, un);
    if (xwn != 0 && ywn != 0) {
      const Buffer p = NewLimbs(w);
      const ProgressStage stage(0.0, cyclic_share);
      if (y_kept != nullptr) {
        y_kept->WrappedProduct(p.get(), xw, xwn);
      } else {
        MulWrapped(p.get(), w, xw, xwn, yw, ywn);
      }
      if (Sub(m.get(), m.get(), w, p.get(), w) != 0) {
        const Limb one = 1;  // the difference wrapped by kBase^w; the modulus is one less
        Sub(m.get(), m.get(), w, &one, 1);
      }
    }
  }
  if (std::all_of(m.get(), m.get() + w, [](Limb l) { return l == kBase - 1; })) {
    std::fill(m.get(), m.get() + w, 0u);
  }
  Checkpoint();

  // (2) With low > 0: dl = (u - x y) modulo kBase^low from the lowest limbs, and the one number
  //     below M = kBase^low (kBase^w - 1) that is dw = m[0..w) modulo kBase^w - 1 and dl modulo
  //     kBase^low: as kBase^w - 1 = -1 modulo kBase^low (low <= w), it is dw + (kBase^w - 1) t
  //     with t = (dw - dl) mod kBase^low, which is below dw + (kBase^low - 1)(kBase^w - 1) < M.
  //     With low = 0 it is dw itself, below M = kBase^w - 1.
  if (low > 0) {
    const std::size_t xl = Normalized(x, std::min(xn, low));
    const std::size_t yl = Normalized(y, std::min(yn, low));
    // t = dw - dl = dw - u + x y modulo kBase^low; dw's residue there is its lowest limbs.
    Limb* const t = m.get() + w;
    std::copy(m.get(), m.get() + low, t);
    SubInPlace(t, low, u, std::min(un, low));
    if (xl != 0 && yl != 0) {
      const Buffer p = NewLimbs(xl + yl);
      const ProgressStage stage(cyclic_share, 1.0);
      MulAny(p.get(), x, xl, y, yl);
      AddInPlace(t, low, p.get(), std::min(low, xl + yl));
    }
    // m = dw + kBase^w t - t: t is subtracted from the whole, its own copy at the top included.
    const Buffer tc = NewLimbs(low);
    std::copy(t, t + low, tc.get());
    if (Sub(m.get(), m.get(), len, tc.get(), low) != 0) InternalError("residual below zero");
  }

  ReportProgress(1.0);

  // (3) m is u - x y modulo M, and |u - x y| < kBase^(need-1) <= M / 2: fewer than need limbs
  //     is the difference itself, anything else is M minus the (negative) difference.
  if (Normalized(m.get(), len) < need) {
    std::copy(m.get(), m.get() + need, diff);
    return false;
  }
  // kBase^len - 1 - m, then less kBase^low - 1: M - m
  for (std::size_t i = 0; i < len; ++i) m[i] = kBase - 1 - m[i];
  if (low > 0) {
    const Limbs nines(low, kBase - 1);
    if (Sub(m.get(), m.get(), len, nines.data(), low) != 0) InternalError("residual above M");
  }
  if (Normalized(m.get(), len) >= need) InternalError("residual out of range");
  std::copy(m.get(), m.get() + need, diff);
  return true;
}

}  // namespace magnitude::kernels
