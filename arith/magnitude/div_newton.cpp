// Division by a Newton reciprocal: x ~ kBase^(2n) / d is grown by Newton steps that double its
// length, each quotient block is read off a product with x, and a bounded correction step makes
// every quotient block and remainder exact.
#include <algorithm>
#include <bit>
#include <memory>
#include <vector>

#include "arith/magnitude/cutoffs.h"
#include "arith/magnitude/kernels.h"
#include "arith/magnitude/work.h"

namespace magnitude::kernels {
namespace {

using Limbs = LongLimbs;

// An estimated quotient is at most this far from the true one (bounds below).
constexpr int kMaxCorrections = 3;

static_assert(cutoffs::kNewtonReciprocalBase >= 5, "a Newton step needs n > (n + 1) / 2 + 2");

// r = count zero limbs: in the memory r has, or in new memory.
void AssignZeros(Limbs& r, std::size_t count) {
  if (r.capacity() < count) {
    r = Limbs(count);
  } else {
    r.assign(count, 0);
  }
}

// r = a * b, an + bn limbs (zero when either is empty).
void Mul(Limbs& r, const Limb* a, std::size_t an, const Limb* b, std::size_t bn) {
  AssignZeros(r, an + bn);
  if (an != 0 && bn != 0) MulAny(r.data(), a, an, b, bn);
}

void Decrement(Limbs& q) {
  const Limb one = 1;
  if (Sub(q.data(), q.data(), q.size(), &one, 1) != 0) InternalError("quotient below zero");
}
void IncrementLimbs(Limbs& q) {
  const Limb one = 1;
  if (Add(q.data(), q.data(), q.size(), &one, 1) != 0) InternalError("quotient overflow");
}

// diff = |u - x y|, need limbs; returns true when x y > u. The caller guarantees
// |u - x y| < kBase^(need-1); then x y is only needed modulo a number just above kBase^need,
// which ProductResidual forms with a shorter transform than the whole product's where it can.
// With y_kept (y as KeepResidualOperand kept it) the residual takes its length.
bool Residual(Limbs& diff, const Limb* u, std::size_t un, const Limb* x, std::size_t xn,
              const Limb* y, std::size_t yn, std::size_t need,
              const KeptOperand* y_kept = nullptr) {
  AssignZeros(diff, need);
  const std::size_t wrap = y_kept != nullptr
                               ? y_kept->length()
                               : ResidualWrap(need, Normalized(x, xn), Normalized(y, yn));
  return ProductResidual(diff.data(), need, u, un, x, xn, y, yn, wrap, y_kept);
}

// r = a * b by b kept (whole products that fit it): an + bn limbs, as Mul gives them.
void MulKept(Limbs& r, const Limb* a, std::size_t an, const KeptOperand& b, std::size_t bn) {
  AssignZeros(r, an + bn);
  if (an != 0) b.Product(r.data(), a, an);
}

// Makes q exact and sets rem[0..dn) = u mod d, given diff = |u - q d| and its sign, for an
// estimate q of floor(u / d) at most kMaxCorrections off either way. d[dn-1] != 0.
void FixQuotient(Limbs& q, Limbs& diff, bool below, const Limb* d, std::size_t dn, Limb* rem) {
  const std::size_t n = diff.size();
  if (below) {
    // u - q d < 0: step q down until d - diff >= 0.
    for (int step = 0;; ++step) {
      if (step == kMaxCorrections + 1) InternalError("quotient estimate too large");
      Decrement(q);
      const std::size_t fn = Normalized(diff.data(), n);
      if (fn < dn || (fn == dn && CompareSame(diff.data(), d, dn) <= 0)) {
        Sub(rem, d, dn, diff.data(), fn);
        return;
      }
      Sub(diff.data(), diff.data(), fn, d, dn);
    }
  }
  // u - q d >= 0: step q up while the difference is at least d.
  for (int step = 0;; ++step) {
    const std::size_t fn = Normalized(diff.data(), n);
    if (fn < dn || (fn == dn && CompareSame(diff.data(), d, dn) < 0)) {
      std::fill(rem, rem + dn, 0u);
      std::copy(diff.data(), diff.data() + fn, rem);
      return;
    }
    if (step == kMaxCorrections) InternalError("quotient estimate too small");
    IncrementLimbs(q);
    Sub(diff.data(), diff.data(), fn, d, dn);
  }
}

// q[0..c) = floor(u / d) and rem[0..n) = u mod d for u[0..n+c), c <= n, u < d kBase^c, d[0..n)
// normalized, x[0..h+1) the reciprocal of its top h limbs dh = floor(d / kBase^(n-h)), where
// h = n or c < h <= n.
//
// rem may be u itself (its lowest n limbs): it is written after u is read for the last time.
// With rem null the block is only estimated: q[0..c) is within 3 of floor(u / d), and false
// is returned when the estimate does not fit c limbs (true otherwise).
//
// x_kept, unless null, is x kept for the product with the dividend's top (KeptOperand of h + 1
// limbs that fits c + 1); d_kept is d kept for the residual (KeepResidualOperand).
bool DivBlock(Limb* q, Limb* rem, const Limb* u, std::size_t c, const Limb* d, std::size_t n,
              const Limb* x, std::size_t h, const KeptOperand* x_kept, const KeptOperand* d_kept) {
  // With ut = floor(u / kBase^(n-1)) (c + 1 limbs), rh = kBase^(2h) / dh, |x - rh| < 2, and
  // qh = u / (dh kBase^(n-h)) >= u / d:
  // (1) u / d <= qh = ut rh / kBase^(h+1) + (u mod kBase^(n-1)) rh / kBase^(n+h), the last term
  //     below kBase^(n-1) 2 kBase^h / kBase^(n+h) = 2 / kBase;
  // (2) |ut x - ut rh| / kBase^(h+1) < 2 ut / kBase^(h+1) < 2 kBase^(c-h), at most 2, and
  //     below 2 / kBase when h > c;
  // (3) qh - u / d = qh (d - dh kBase^(n-h)) / d < qh / dh < kBase^c (1 + 1 / dh) 2 / kBase^h,
  //     0 when h = n, and below 2.1 / kBase when h > c;
  // (4) so floor(ut x / kBase^(h+1)) is within 3 of floor(u / d) (within 1 when h > c).
  Limbs p;
  if (x_kept != nullptr) {
    MulKept(p, u + n - 1, c + 1, *x_kept, h + 1);
  } else {
    Mul(p, u + n - 1, c + 1, x, h + 1);
  }
  Limbs qe(p.begin() + static_cast<std::ptrdiff_t>(h + 1), p.end());  // c + 1 limbs
  if (rem == nullptr) {
    std::copy(qe.data(), qe.data() + c, q);
    return qe[c] == 0;
  }
  // (5) so |u - qe d| < 4 d < kBase^(n+1).
  Limbs diff;
  const bool below = Residual(diff, u, n + c, qe.data(), qe.size(), d, n, n + 2, d_kept);
  FixQuotient(qe, diff, below, d, n, rem);
  if (Normalized(qe.data(), qe.size()) > c) InternalError("quotient block too long");
  std::copy(qe.data(), qe.data() + c, q);
  return true;
}

// The cost of the transform products a division runs, in TransformCost's units, for choosing its
// block count: a whole product of an x bn limbs, or with `need` one of which only that many
// limbs matter (ResidualCost).
double ProductCost(std::size_t an, std::size_t bn, std::size_t need = 0) {
  return need == 0 ? TransformCost(an, bn) : ResidualCost(need, an, bn);
}
// The length at which a Newton step for n limbs from xh of k + 1 limbs keeps xh for both its
// products (the residual d xh and xh times the top of e, at most n + 3 - k limbs), where that
// costs less than the two products apart; 0 otherwise.
std::size_t StepKeptLength(std::size_t n, std::size_t k) {
  if (!FftInUse() || std::min(n, k + 1) < cutoffs::kNttMul) return 0;
  const std::size_t need = n + 2, eh = n + 3 - k;
  double best_cost = ProductCost(n, k + 1, need) + ProductCost(k + 1, eh);
  std::size_t best = 0;
  // From the length below need (the residual's lowest limbs then apart) to the one at or above
  // both the residual's need and the whole product's columns.
  const std::size_t last = std::max(ProductLength(eh, k + 1), WrappedLengthAtLeast(need));
  for (std::size_t w = WrappedLengthAtMost(need); w != 0 && w <= last;
       w = WrappedLengthAtLeast(w + 1)) {
    // xh kept unfolded: the whole product needs it as it is.
    if (w < k + 1) continue;
    const double cost =
        FftKeepCost(w) + ResidualCostAt(need, n, k + 1, w, true) + FftKeptProductCost(w, eh, k + 1);
    if (cost < best_cost) {
      best = w;
      best_cost = cost;
    }
  }
  return best;
}

// Reciprocal's products for h limbs, each step's two apart.
double ReciprocalCost(std::size_t h) {
  double cost = 0;
  for (std::size_t n = h; n > cutoffs::kNewtonReciprocalBase;) {
    const std::size_t k = (n + 1) / 2 + 2;
    cost += ProductCost(n, k + 1, n + 2) + ProductCost(k + 1, n + 3 - k);
    n = k;
  }
  return cost;
}

// How a division of `pos` quotient limbs by a divisor of `bn` limbs in `blocks` equal blocks
// runs: each block's length, the reciprocal's, the lengths at which the reciprocal (for every
// block's estimate) and the divisor (for every residual) are kept (0: not kept), and a cost of
// its transform products in TransformCost's units for choosing the count. Every block but the
// last forms its residual, and the last one too with `remainder`.
struct BlockPlan {
  std::size_t block = 0;
  std::size_t h = 0;
  std::size_t x_kept = 0;
  std::size_t d_kept = 0;
  double cost = 0;
};

BlockPlan PlanBlocks(std::size_t pos, std::size_t bn, bool remainder, std::size_t blocks) {
  BlockPlan plan;
  plan.block = (pos + blocks - 1) / blocks;
  plan.h = std::min(plan.block + 1, bn);
  const std::size_t c = plan.block, h = plan.h;
  const std::size_t products = (pos + c - 1) / c;
  const std::size_t residuals = remainder ? products : products - 1;
  plan.x_kept = KeptLength(products, c + 1, h + 1);
  const std::size_t w = FftInUse() && residuals >= 2 ? ResidualWrap(bn + 2, c + 1, bn) : 0;
  const double times = static_cast<double>(residuals);
  if (w != 0 && FftKeepCost(w) + times * FftKeptCost(w) < times * FftWrappedCost(w)) {
    plan.d_kept = w;
  }
  // The cost counts every product whole, as if nothing were kept, and each residual's linear
  // passes over the divisor's length (the folds onto the cyclic length, the difference, the
  // correction: about six, at about 1 ns a limb), which TransformCost's units (microseconds)
  // leave out. With them a 10^6-digit divisor takes two blocks, which it divides in 0.95 of the
  // time three take (at 10^5 digits three still win, at 10^7 two by far). Counting the keeps
  // instead (the kept operand's transform once, each product with it at its own cost) takes
  // three blocks at 10^6 and 10^8 digits, which on one thread cost the same as two within the
  // noise (1.01 and 1.03 of two's time, timed in turn in one process) and on six threads 1.23
  // and 1.08 of it: the threads speed the transforms up and not the residuals' linear passes.
  constexpr double kResidualPassesCost = 6 * 0.001;  // per divisor limb
  const double count = static_cast<double>(blocks);
  plan.cost = ReciprocalCost(h) + count * ProductCost(c + 1, h + 1) +
              static_cast<double>(remainder ? blocks : blocks - 1) *
                  (ProductCost(c + 1, bn, bn + 2) + kResidualPassesCost * static_cast<double>(bn));
  return plan;
}

// The plan of the division of `pos` quotient limbs by a divisor of `bn` limbs. At least enough
// blocks of at most bn limbs; more blocks need a shorter reciprocal and shorter products, which
// can land on a smaller transform, at the price of more of them: the cheapest of a few counts
// by PlanBlocks' costs (transform sizes only: shorter products keep the fewest).
BlockPlan ChooseBlocks(std::size_t pos, std::size_t bn, bool remainder) {
  const std::size_t fewest = std::max<std::size_t>(1, (pos + bn - 1) / bn);
  BlockPlan best = PlanBlocks(pos, bn, remainder, fewest);
  if (pos / fewest < cutoffs::kNttMul) return best;
  for (std::size_t blocks = fewest + 1; blocks <= fewest + 3; ++blocks) {
    const BlockPlan plan = PlanBlocks(pos, bn, remainder, blocks);
    if (plan.cost < best.cost) best = plan;
  }
  return best;
}

}  // namespace

void Reciprocal(Limb* x, const Limb* d, std::size_t n) {
  if (n <= cutoffs::kNewtonReciprocalBase) {
    // Exact: floor(kBase^(2n) / d), which is at most 2 kBase^n.
    Limbs num(2 * n + 1, 0);
    num[2 * n] = 1;
    Limbs q(n + 2), r(n);
    if (n == 1) {
      DivShort(q.data(), num.data(), 2 * n + 1, d[0]);
    } else {
      Limbs scratch(DivKnuthScratch(2 * n + 1, n));
      DivKnuth(q.data(), r.data(), num.data(), 2 * n + 1, d, n, scratch.data());
    }
    if (q[n + 1] != 0) InternalError("reciprocal too long");
    std::copy(q.data(), q.data() + n + 1, x);
    return;
  }
  // One Newton step from xh ~ kBase^(2k) / dh, dh the top k limbs of d:
  //   x = xh kBase^(n-k) + xh e / kBase^(2k),  e = kBase^(n+k) - d xh.
  // Let r = kBase^(2n) / d and rh = kBase^(2k) / dh, with kBase^n < r <= 2 kBase^n.
  // (1) dh kBase^(n-k) <= d < (dh + 1) kBase^(n-k), so xh kBase^(n-k) = r (1 - eps) with
  //     |eps| <= 1 / dh + 2 / rh < 3 / kBase^(k-1) (|xh - rh| < 2 by induction).
  // (2) Exactly, the step gives r (1 - eps)(1 + eps) = r - r eps^2, and
  //     r eps^2 < 2 kBase^n 9 / kBase^(2k-2) <= 18 / kBase^2, since 2k >= n + 4.
  // (3) e = -(d mod kBase^(n-k)) rh - d (xh - rh), so |e| < 2 kBase^n + 2 kBase^n = 4 kBase^n.
  // (4) Dropping the k - 2 low limbs of |e| changes xh e / kBase^(2k) by less than
  //     2 kBase^k kBase^(k-2) / kBase^(2k) = 2 / kBase^2, and the final floor by below 1.
  // (5) Together |x - r| < 18 / kBase^2 + 2 / kBase^2 + 1 < 2, the bound the caller relies on.
  const std::size_t k = (n + 1) / 2 + 2;
  Limbs xh(k + 1);
  {
    const ProgressStage stage(0.0, 0.35);
    Reciprocal(xh.data(), d + n - k, k);
  }
  Checkpoint();
  // e = kBase^(n+k) - d xh, as a magnitude and a sign; |e| < 4 kBase^n by (3).
  Limbs power(n + k + 1);
  power[n + k] = 1;
  Limbs e;
  bool negative = false;
  // xh serves both products: kept once for both where that pays.
  std::unique_ptr<KeptOperand> xh_kept;
  if (const std::size_t w = StepKeptLength(n, k); w != 0) {
    const ProgressStage stage(0.35, 0.35);
    xh_kept = KeepResidualOperand(w, xh.data(), k + 1);
  }
  {
    const ProgressStage stage(0.35, 0.7);
    negative = Residual(e, power.data(), n + k + 1, d, n, xh.data(), k + 1, n + 2, xh_kept.get());
    ReportProgress(1.0);
  }
  const std::size_t en = Normalized(e.data(), e.size());
  if (en > n + 1) InternalError("Newton residual too large");  // (3)
  const std::size_t drop = k - 2;
  std::fill(x, x + n + 1, 0u);
  std::copy(xh.begin(), xh.end(), x + n - k);
  if (en <= drop) return;
  Checkpoint();
  Limbs p;
  {
    const ProgressStage stage(0.7, 1.0);
    if (xh_kept != nullptr && xh_kept->Fits(en - drop)) {
      MulKept(p, e.data() + drop, en - drop, *xh_kept, k + 1);
    } else {
      Mul(p, xh.data(), k + 1, e.data() + drop, en - drop);
    }
    ReportProgress(1.0);
  }
  if (p.size() <= k + 2) return;
  const Limb* m = p.data() + k + 2;  // floor(xh |e| / kBase^(2k)), up to (4)
  const std::size_t mn = Normalized(m, p.size() - (k + 2));
  if (mn > n + 1) InternalError("Newton correction too large");
  const Limb out = negative ? Sub(x, x, n + 1, m, mn) : Add(x, x, n + 1, m, mn);
  if (out != 0) InternalError("Newton step left the reciprocal's range");
}

namespace {

// DivNewton, or with r null DivNewtonEstimate: every quotient block but the last is made exact
// (the next one is divided by what it leaves), the last one is left as estimated.
bool DivideByReciprocal(Limb* q, Limb* r, const Limb* a, std::size_t an, const Limb* b,
                        std::size_t bn) {
  const std::size_t qn = an - bn + 1;
  if (qn + 2 < bn) {
    // A short quotient depends on the top limbs only. With s = bn - qn - 2, a' = a / kBase^s
    // and b' = b / kBase^s (qn + 2 limbs, so b' >= kBase^(qn+1)):
    // (1) a' / b' >= (a / kBase^s - 1) / (b / kBase^s) = a / b - kBase^s / b > a / b - 1;
    // (2) a' / b' <= a / (b - kBase^s) < (a / b)(1 + 2 kBase^s / b) < a / b + 2 kBase^qn / b'
    //     < a / b + 1, as a / b < kBase^qn;
    // (3) so floor(a' / b') is within 1 of floor(a / b), and FixQuotient makes it exact.
    const std::size_t s = bn - qn - 2;
    Limbs qe(qn + 1), re(qn + 2);
    DivRec(qe.data(), re.data(), a + s, an - s, b + s, bn - s);
    if (r == nullptr) {
      std::copy(qe.data(), qe.data() + qn, q);
      return qe[qn] == 0;
    }
    // (4) so |a - qe b| < 2 b < kBase^(bn+1).
    Limbs diff;
    const bool below = Residual(diff, a, an, qe.data(), qe.size(), b, bn, bn + 2);
    FixQuotient(qe, diff, below, b, bn, r);
    if (Normalized(qe.data(), qe.size()) > qn) InternalError("short quotient too long");
    std::copy(qe.data(), qe.data() + qn, q);
    return true;
  }
  // Scale so the divisor's top limb is at least kBase / 2 (as algorithm D does); the quotient
  // is unchanged and the remainder is scaled.
  const Limb scale = kBase / (b[bn - 1] + 1);
  // u has a zero limb above the scaled dividend, where the first remainder may reach.
  Limbs d(bn), u(an + 2);
  if (MulLimb(d.data(), b, bn, scale) != 0) InternalError("divisor scaling overflowed");
  u[an] = MulLimb(u.data(), a, an, scale);
  const std::size_t un = Normalized(u.data(), an + 1);

  // Long division in blocks of up to bn limbs, from the top. The running remainder starts as
  // the top bn - 1 limbs of u, which are below d. The blocks are made equally long, and a block
  // of c limbs needs the reciprocal of only c + 1 limbs of the divisor's top (DivBlock): a
  // quotient of n limbs by a divisor of n (a 2n / n division) takes two blocks of n / 2 (or
  // three of n / 3, where that lands on shorter transforms: ChooseBlocks) and a reciprocal of
  // n / 2 + 2 limbs, which costs half of one of the whole divisor.
  std::size_t pos = un - std::min(un, bn - 1);
  const BlockPlan plan = ChooseBlocks(pos, bn, r != nullptr);
  const std::size_t block = plan.block;
  const std::size_t h = plan.h;
  Limbs x(h + 1);
  {
    const ProgressStage stage(0.0, 0.4);
    Reciprocal(x.data(), d.data() + (bn - h), h);
  }

  // The running remainder stays in u: before each block it is u[pos..pos+bn), and with the
  // block below it the window u[pos-c..pos+bn) is the next dividend; DivBlock reads all of it
  // before it writes the new remainder over its lowest bn limbs. Quotient blocks go straight
  // to q, but for a first block that reaches one limb above q's qn limbs (a zero limb then).
  const std::size_t total = pos;
  Limbs top;
  const ProgressStage stage(0.4, 1.0);
  // x is multiplied in every block and d in every block's residual (but for an estimate's
  // last): each is kept once where that pays (PlanBlocks).
  std::unique_ptr<KeptOperand> x_kept, d_kept;
  {
    const ProgressStage keep(0.0, 0.0);
    if (plan.x_kept != 0) x_kept = std::make_unique<KeptOperand>(plan.x_kept, x.data(), h + 1);
    if (plan.d_kept != 0) d_kept = KeepResidualOperand(plan.d_kept, d.data(), bn);
  }
  while (pos > 0) {
    Checkpoint();
    const std::size_t c = std::min(block, pos);
    pos -= c;
    const bool straddles = pos + c > qn;
    if (straddles) top.assign(c, 0);
    Limb* const dest = straddles ? top.data() : q + pos;
    const ProgressStage slice(static_cast<double>(total - pos - c) / static_cast<double>(total),
                              static_cast<double>(total - pos) / static_cast<double>(total));
    const bool estimate_only = r == nullptr && pos == 0;
    // A short last block takes x kept only where that is as cheap as its own product.
    const bool use_x = x_kept != nullptr && x_kept->Fits(c + 1) &&
                       (c == block || FftKeptCost(x_kept->length()) <= TransformCost(c + 1, h + 1));
    if (!DivBlock(dest, estimate_only ? nullptr : u.data() + pos, u.data() + pos, c, d.data(), bn,
                  x.data(), h, use_x ? x_kept.get() : nullptr, d_kept.get())) {
      return false;
    }
    if (straddles) {
      if (Normalized(top.data(), c) > qn - pos) {
        if (r == nullptr) return false;
        InternalError("quotient too long");
      }
      std::copy(top.data(), top.data() + (qn - pos), q + pos);
    }
    ReportProgress(1.0);
  }
  if (r == nullptr) return true;
  if (DivShort(r, u.data(), bn, scale) != 0) InternalError("remainder not divisible by scale");
  return true;
}

}  // namespace

std::size_t DivNewtonBlocks(std::size_t pos, std::size_t bn, bool remainder) {
  const BlockPlan plan = ChooseBlocks(pos, bn, remainder);
  return (pos + plan.block - 1) / plan.block;
}

void DivNewton(Limb* q, Limb* r, const Limb* a, std::size_t an, const Limb* b, std::size_t bn) {
  DivideByReciprocal(q, r, a, an, b, bn);
}

bool DivNewtonEstimate(Limb* q, const Limb* a, std::size_t an, const Limb* b, std::size_t bn) {
  return DivideByReciprocal(q, nullptr, a, an, b, bn);
}

void DivNewtonCorrect(Limb* q, Limb* r, const Limb* a, std::size_t an, const Limb* b,
                      std::size_t bn) {
  // |a - q b| <= 3 b < kBase^(bn+1): one residual modulo a number just above kBase^(bn+2).
  const std::size_t qn = an - bn + 1;
  Limbs qe(qn + 1);  // room for a step up past qn limbs, which the bound rules out
  std::copy(q, q + qn, qe.begin());
  Limbs diff;
  const bool below = Residual(diff, a, an, qe.data(), qn, b, bn, bn + 2);
  FixQuotient(qe, diff, below, b, bn, r);
  if (qe[qn] != 0) InternalError("corrected quotient too long");
  std::copy(qe.data(), qe.data() + qn, q);
}

}  // namespace magnitude::kernels
