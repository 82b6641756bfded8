// Multiply and its ladder. The rungs, by the shorter operand's length (cutoffs.h):
//   mul_schoolbook.cpp  below kKaratsubaMul limbs: limb products summed in 64-bit columns
//   mul_karatsuba.cpp   below kNttMul: three half-size products, each back through MulRec
//   mul_fft.cpp         from kNttMul: a three-prime transform in double precision, two limbs a
//                       point, several threads for long transforms (threads.cpp)
//   mul_ntt.cpp         the same rung on processors without AVX2 and FMA: a three-prime
//                       number-theoretic transform on 32-bit words, one limb a point
// A much longer operand is cut into pieces about as long as the shorter one, so every rung
// sees operands of similar length (on the transform the shorter one is transformed once and
// kept for every piece); squares (the same span twice) take the square paths.
#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <memory>

#include "arith/magnitude/cutoffs.h"
#include "arith/magnitude/kernels.h"
#include "arith/magnitude/magnitude.h"

namespace magnitude {
namespace kernels {
namespace {

// Limbs of the longer operand per schoolbook piece; a piece's columns live on the stack (56 KB).
// Each piece's columns are carried and added in, so the shorter operand's overlap is paid once
// a piece: 10^7 digits times 500 to 1,100 digits took 3 to 6 % less time in pieces of 2,048
// limbs than of 512 (one thread, the least of three interleaved runs).
constexpr std::size_t kSchoolbookPiece = 2048;
static_assert(std::max(cutoffs::kKaratsubaMul, cutoffs::kKaratsubaMulPortable) <= kSchoolbookPiece,
              "pieces must not be shorter than b");

// The shorter operand from which Karatsuba takes over from the schoolbook: the vector blocks
// hold out far longer than the portable rows (cutoffs.h).
std::size_t KaratsubaFrom(bool square) {
  if (VectorTransformsInUse()) return square ? cutoffs::kKaratsubaSqr : cutoffs::kKaratsubaMul;
  return square ? cutoffs::kKaratsubaSqrPortable : cutoffs::kKaratsubaMulPortable;
}

// The schoolbook with its scratch on the stack (in a frame of its own: the other rungs and
// their recursion do not carry it).
[[gnu::noinline]] void MulSchoolbookPiece(Limb* r, const Limb* a, std::size_t an, const Limb* b,
                                          std::size_t bn, bool square) {
  constexpr std::size_t kMul = std::max(cutoffs::kKaratsubaMul, cutoffs::kKaratsubaMulPortable);
  constexpr std::size_t kSqr = std::max(cutoffs::kKaratsubaSqr, cutoffs::kKaratsubaSqrPortable);
  std::array<std::uint64_t,
             std::max(MulSchoolbookScratch(kSchoolbookPiece, kMul), SqrSchoolbookScratch(kSqr))>
      columns;
  if (square) {
    SqrSchoolbook(r, a, an, columns.data());
  } else {
    MulSchoolbook(r, a, an, b, bn, columns.data());
  }
}

// For an >= bn: whether the transform rung takes the product.
bool UseNtt(std::size_t an, std::size_t bn, bool square) {
  if (FftInUse()) {
    // A much longer operand makes the transform pay from a shorter b: its pieces fill whole
    // transform lengths.
    const bool narrow = !square && bn >= cutoffs::kFftNarrow && an >= 4 * bn;
    return (narrow || bn >= (square ? cutoffs::kNttSqr : cutoffs::kNttMul)) && FftTakes(an, bn);
  }
  if (bn < (square ? cutoffs::kNttSqr : cutoffs::kNttMul)) return false;
  return an <= kNttMaxOperand && an + bn <= kNttMaxLimbs;
}

// The cost of one product of an x bn limbs against b kept at the wrapped length n.
double KeptProductCost(std::size_t n, std::size_t an, std::size_t bn) {
  return FftInUse() ? FftKeptCost(n) : NttCost(an, bn);
}

// The cost of a product of a short last piece of pn limbs with b: against b kept at n, or on
// its own where the transform takes it and that is cheaper.
double LastPieceCost(std::size_t n, std::size_t pn, std::size_t bn) {
  const double kept = KeptProductCost(n, pn, bn);
  const std::size_t hi = std::max(pn, bn), lo = std::min(pn, bn);
  return UseNtt(hi, lo, false) ? std::min(kept, TransformCost(hi, lo)) : kept;
}

// For an >= bn: whether a b too short for the transform's own cut-offs (even for Karatsuba's)
// still takes it, against a much longer a in pieces. Integer tests first: small products ask
// nothing more.
bool NarrowTransform(std::size_t an, std::size_t bn) {
  return bn >= cutoffs::kFftNarrow && an >= 4 * bn && UseNtt(an, bn, false);
}

// For an >= bn on the transform: the piece of a that costs least in all, among the lengths that
// fill a transform with b (b transformed once, kept for every piece), or an itself.
std::size_t TransformPiece(std::size_t an, std::size_t bn) {
  std::size_t best = an;
  double best_cost =
      UseNtt(an, bn, false) ? TransformCost(an, bn) : std::numeric_limits<double>::infinity();
  auto consider = [&](std::size_t piece) {
    if (!UseNtt(piece, bn, false)) return;
    const std::size_t n = ProductLength(piece, bn);
    if (n == 0) return;
    const std::size_t full = an / piece, rest = an % piece;
    const double cost = (FftInUse() ? FftKeepCost(n) : 0.0) +
                        static_cast<double>(full) * KeptProductCost(n, piece, bn) +
                        (rest == 0 ? 0.0 : LastPieceCost(n, rest, bn));
    if (cost < best_cost) {
      best = piece;
      best_cost = cost;
    }
  };
  if (FftInUse()) {
    // Transform lengths of n limbs (two a point): a piece of n - 2 ceil(bn / 2) + 2 limbs
    // fills one with b.
    const std::size_t b_room = 2 * ((bn + 1) / 2) - 2;
    for (std::size_t n = FftWrappedAtLeast(2 * bn + 2); n - b_room < an;
         n = FftWrappedAtLeast(n + 2)) {
      if (!FftTakes(n - b_room, bn)) break;
      consider(n - b_room);
    }
    return best;
  }
  for (std::size_t n = std::bit_ceil(2 * bn); n - bn + 1 < an && n <= kNttMaxOperand; n *= 2) {
    consider(n - bn + 1);
  }
  return best;
}

// For an >= bn: how many limbs of a each piece takes, or an when a is not cut.
std::size_t PieceLength(std::size_t an, std::size_t bn) {
  if (bn < KaratsubaFrom(false) && !NarrowTransform(an, bn)) {
    return std::min(an, kSchoolbookPiece);
  }
  if (UseNtt(bn, bn, false) || UseNtt(an, bn, false)) {
    const std::size_t piece = TransformPiece(an, bn);
    if (piece < an || UseNtt(an, bn, false)) return piece;
  }
  if (bn > (an + 1) / 2) return an;  // balanced enough for Karatsuba's split
  return bn;
}

// r = a * b for an >= bn >= 1, a not cut into pieces.
void MulPiece(Limb* r, const Limb* a, std::size_t an, const Limb* b, std::size_t bn,
              Limb* scratch) {
  const bool square = a == b && an == bn;
  if (bn < KaratsubaFrom(square) && (square || !NarrowTransform(an, bn))) {
    MulSchoolbookPiece(r, a, an, b, bn, square);
  } else if (UseNtt(an, bn, square)) {
    if (FftInUse()) {
      MulFft(r, a, an, b, bn);
    } else {
      MulNtt(r, a, an, b, bn);
    }
  } else {
    MulKaratsuba(r, a, an, b, bn, scratch);
  }
}

std::size_t PieceScratch(std::size_t an, std::size_t bn) {
  // Whether the piece is a square is not known here, so this covers both kinds when an == bn.
  const bool small = bn < std::min(KaratsubaFrom(false), KaratsubaFrom(true));
  if (small || (UseNtt(an, bn, false) && (an != bn || UseNtt(an, bn, true)))) return 0;
  return KaratsubaScratch(an, bn);
}

}  // namespace

std::size_t MulRecScratch(std::size_t an, std::size_t bn) {
  if (an < bn) std::swap(an, bn);
  const std::size_t piece = PieceLength(an, bn);
  if (piece == an) return PieceScratch(an, bn);
  // A piece's product goes to scratch first and is then added into r. Every piece but the
  // last is a whole `piece` long.
  const std::size_t last = an % piece;
  return piece + bn + std::max(PieceScratch(piece, bn), last == 0 ? 0 : MulRecScratch(last, bn));
}

void MulRec(Limb* r, const Limb* a, std::size_t an, const Limb* b, std::size_t bn, Limb* scratch) {
  if (an < bn) {
    std::swap(a, b);
    std::swap(an, bn);
  }
  const std::size_t piece = PieceLength(an, bn);
  if (piece == an) {
    MulPiece(r, a, an, b, bn, scratch);
    return;
  }
  // r = the sum of (a's piece at offset i) * b * kBase^i, each piece's product added in. On
  // the transform every piece is a product with the same b, transformed once and kept.
  Limb* product = scratch;
  Limb* rest = scratch + piece + bn;
  std::unique_ptr<KeptOperand> kept;
  if (UseNtt(piece, bn, false)) {
    if (const std::size_t n = ProductLength(piece, bn); n != 0) {
      kept = std::make_unique<KeptOperand>(n, b, bn);
    }
  }
  // A piece of pn limbs times b, into out.
  auto piece_product = [&](Limb* out, const Limb* p, std::size_t pn) {
    const std::size_t n = kept == nullptr ? 0 : kept->length();
    if (kept != nullptr && kept->Fits(pn) &&
        (pn == piece || KeptProductCost(n, pn, bn) <= LastPieceCost(n, pn, bn))) {
      kept->Product(out, p, pn);
    } else if (pn == piece) {
      MulPiece(out, p, pn, b, bn, rest);
    } else {
      MulRec(out, p, pn, b, bn, rest);
    }
  };
  piece_product(r, a, piece);
  std::size_t filled = piece + bn;
  for (std::size_t i = piece; i < an; i += piece) {
    const std::size_t pn = std::min(piece, an - i);
    piece_product(product, a + i, pn);
    // r[i..filled) overlaps the product's low limbs; the rest of r is not written yet.
    if (AddInPlace(product, pn + bn, r + i, filled - i) != 0) InternalError("piece sum overflow");
    std::copy(product, product + pn + bn, r + i);
    filled = i + pn + bn;
  }
}

double TransformCost(std::size_t an, std::size_t bn) {
  if (!FftInUse()) return NttCost(an, bn);  // infinite past the transform's lengths
  return FftTakes(an, bn) ? FftCost(an, bn) : std::numeric_limits<double>::infinity();
}

bool IsWrappedLength(std::size_t n) {
  if (FftInUse()) return FftWrappedLength(n);
  return std::has_single_bit(n) && n >= 2 && n <= kNttMaxOperand;
}

std::size_t WrappedLengthAtLeast(std::size_t need) {
  const std::size_t n =
      FftInUse() ? FftWrappedAtLeast(need) : std::bit_ceil(std::max<std::size_t>(need, 2));
  return IsWrappedLength(n) ? n : 0;
}

std::size_t WrappedLengthAtMost(std::size_t limit) {
  if (!FftInUse()) {
    const std::size_t n = std::bit_floor(limit);
    return IsWrappedLength(n) ? n : 0;
  }
  std::size_t best = 0;
  for (std::size_t n = FftWrappedAtLeast(1); n <= limit && IsWrappedLength(n);
       n = FftWrappedAtLeast(n + 1)) {
    best = n;
  }
  return best;
}

double WrappedCost(std::size_t n) { return FftInUse() ? FftWrappedCost(n) : NttWrappedCost(n); }

std::size_t WrappedLength(std::size_t need, std::size_t an, std::size_t bn) {
  if (std::min(an, bn) < cutoffs::kNttMul || an == 0 || bn == 0) return 0;
  const std::size_t n = WrappedLengthAtLeast(need);
  if (n == 0 || an > n || bn > n) return 0;
  return WrappedCost(n) < TransformCost(an, bn) ? n : 0;
}

std::size_t ProductLength(std::size_t an, std::size_t bn) {
  if (an == 0 || bn == 0) return 0;
  // On the double-precision transform the columns count: (an + 1) / 2 + (bn + 1) / 2 - 1 points.
  const std::size_t n = FftInUse() ? FftWrappedAtLeast(2 * ((an + 1) / 2 + (bn + 1) / 2 - 1))
                                   : WrappedLengthAtLeast(an + bn - 1);
  return n != 0 && IsWrappedLength(n) && an <= n && bn <= n ? n : 0;
}

std::size_t KeptLength(std::size_t uses, std::size_t an, std::size_t bn) {
  if (!FftInUse() || uses < 2 || an == 0 || bn == 0) return 0;
  const std::size_t hi = std::max(an, bn), lo = std::min(an, bn);
  // Only products the ladder would give one transform.
  if (!UseNtt(hi, lo, false) || PieceLength(hi, lo) != hi) return 0;
  const std::size_t full = ProductLength(an, bn);
  if (full == 0) return 0;
  const double times = static_cast<double>(uses);
  std::size_t best = 0;
  double best_cost = times * TransformCost(hi, lo);
  // From the shortest length either operand fits (the longer columns then computed apart) to
  // the one all columns fit.
  for (std::size_t n = FftWrappedAtLeast(2 * ((hi + 1) / 2)); n <= full;
       n = FftWrappedAtLeast(n + 2)) {
    const double cost = FftKeepCost(n) + times * FftKeptProductCost(n, an, bn);
    if (cost < best_cost) {
      best = n;
      best_cost = cost;
    }
  }
  return best;
}

void MulWrapped(Limb* r, std::size_t n, const Limb* a, std::size_t an, const Limb* b,
                std::size_t bn) {
  if (FftInUse()) {
    MulFftWrapped(r, n, a, an, b, bn);
  } else {
    MulNttWrapped(r, n, a, an, b, bn);
  }
}

void MulAny(Limb* r, const Limb* a, std::size_t an, const Limb* b, std::size_t bn) {
  const std::size_t need = MulRecScratch(an, bn);
  auto scratch = std::make_unique_for_overwrite<Limb[]>(need == 0 ? 1 : need);
  MulRec(r, a, an, b, bn, scratch.get());
}

}  // namespace kernels

Natural Multiply(const Natural& a, const Natural& b) {
  if (a.empty() || b.empty()) return {};
  Natural r = kernels::ZeroLimbs(a.size() + b.size());
  if (&a == &b) {
    kernels::MulAny(r.data(), a.data(), a.size(), a.data(), a.size());
  } else {
    kernels::MulAny(r.data(), a.data(), a.size(), b.data(), b.size());
  }
  while (!r.empty() && r.back() == 0) r.pop_back();
  return r;
}

}  // namespace magnitude
