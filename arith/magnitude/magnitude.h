// Non-negative integers of any size in base 10^9 limbs: the kernels behind the decimal text
// arithmetic. Texts are converted to limbs once, every kernel runs on limbs, and the result is
// converted back once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace magnitude {

using Limb = std::uint32_t;
inline constexpr Limb kBase = 1'000'000'000;
inline constexpr int kLimbDigits = 9;

// Little-endian limbs, each below kBase, with no zero limb at the top; empty is zero.
using Natural = std::vector<Limb>;

// The integer written by `digits` followed by `zeros` more zeros. Every character that is not
// '0'..'9' counts as the digit 0. One linear pass. Digits come as UTF-16 units or as bytes.
Natural FromDigits(std::u16string_view digits, std::size_t zeros = 0);
Natural FromDigits(std::string_view digits, std::size_t zeros = 0);

// The decimal digits of n without leading zeros; "0" for zero. One linear pass.
std::u16string ToDigits(const Natural& n);

// Appends ToDigits(n) to text, with the character `mark` placed before its last
// `mark_from_end` digits (mark_from_end <= DigitCount(n)); a mark of 0 places nothing. Writes
// text's new memory once, with no copy of the digits in between.
void AppendDigits(const Natural& n, std::u16string& text, char16_t mark = 0,
                  std::size_t mark_from_end = 0);
void AppendDigits(const Natural& n, std::string& text, char mark = 0,
                  std::size_t mark_from_end = 0);

// How many digits ToDigits(n) has (1 for zero).
std::size_t DigitCount(const Natural& n);

bool IsZero(const Natural& n);

// -1, 0 or 1 as a is below, equal to or above b.
int Compare(const Natural& a, const Natural& b);

// n + 1, in place.
void Increment(Natural& n);

// a × b, by the algorithm that suits the sizes.
Natural Multiply(const Natural& a, const Natural& b);

// A long text or vector is written into fresh memory, and much of its time goes to the kernel
// handing out that memory page by page; huge pages cut those faults by a factor of 512. A hint
// for the whole 2 MB pages inside [block, block + bytes), given before the memory is first
// written; where it is not honoured the pages come as usual.
void AskForHugePages(void* block, std::size_t bytes);

// For a program that calculates again and again (the line tool, the desktop program): blocks up
// to 32 MiB (the texts and limbs of numbers to about 10^7 digits) come from the C library's
// heap and stay there once freed, up to 128 MiB of them, instead of being mapped afresh and
// unmapped each time: every page of a fresh mapping costs a fault and a clearing, about 0.6 ms
// a megabyte on the machines measured. Blocks above that are mapped and given back as before.
// All threads share one heap, so that what one frees another finds. Call it before the program
// starts threads.
void KeepFreedMemory();

// After KeepFreedMemory (else nothing): maps `bytes` of the heap, on huge pages where the
// system offers them, and gives them back to it, kept, so that the first calculations that fit
// in them find their memory mapped instead of faulting it in page by page.
void FaultInKeptMemory(std::size_t bytes);

// Floor quotient and remainder of a / b; b must not be zero.
struct QuotientRemainder {
  Natural quotient;
  Natural remainder;
};
QuotientRemainder DivMod(const Natural& a, const Natural& b);

// floor(a / b) with what a rounding of a / b needs of the remainder r = a mod b: whether r is
// zero and whether 2 r >= b. The dividend is passed as a kBase (a with one zero limb below
// it): the quotient is then estimated with a guard limb, which settles all three at once
// unless it lies within a few units of a limb boundary or of one half, so the remainder is
// rarely formed. b must not be zero.
struct RoundingQuotient {
  Natural quotient;
  bool exact = false;
  bool half_or_more = false;
};
RoundingQuotient DivRoundGuarded(const Natural& a_times_base, const Natural& b);

// DivMod(a * kBase^zero_limbs, {b}) for 0 < b < kBase, without forming the long dividend: the
// zero limbs take no memory and half the work of limbs that hold digits.
QuotientRemainder DivModShifted(const Natural& a, std::size_t zero_limbs, Limb b);

}  // namespace magnitude
