/*
 * Cuts text into runs of equal advance and answers position queries from them. Widths come from
 * CharWidths, which measures a character when it is first asked for. Reset and Commit both finish
 * with Relayout, because the lookups rely on starts and left edges that ascend from zero. An edit
 * splits the runs at both ends of the replaced range, swaps the middle and merges equal neighbours
 * at the seams.
 */
#include "platform/numberbox/advance_map.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

#include "platform/numberbox/skip_while.h"

namespace numberbox {

namespace {

QFont MeasuringFont(QFont font) {
  font.setKerning(false);
  font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::PreferNoShaping));
  return font;
}

}  // namespace

// One slot for each UTF-16 code unit; a negative width marks a slot not yet measured.
CharWidths::CharWidths(const QFont& font) : font_(MeasuringFont(font)), table_(65536, -1.0f) {
  for (char16_t d = u'1'; d <= u'9'; ++d)
    digits_equal_ = digits_equal_ && Advance(d) == Advance(u'0');
}

float CharWidths::Measure(char16_t c) const {
  const QFontMetricsF metrics(font_);
  const QChar shown = c < 0x20 || c == 0x7f ? QChar(u' ') : QChar(c);
  return static_cast<float>(metrics.horizontalAdvance(shown));
}

void AdvanceMap::AppendText(std::vector<Run>& runs, QStringView text, qsizetype offset,
                            CharWidths& widths) {
  const char16_t* data = text.utf16();
  const qsizetype n = text.size();
  const bool digits_equal = widths.DigitsEqual();
  // The cast back to 16 bits wraps characters below '0' to large values, so one comparison tests
  // both ends of the range.
  auto is_digit = [](char16_t c) { return static_cast<char16_t>(c - u'0') < 10u; };
  qsizetype i = 0;
  while (i < n) {
    const char16_t c = data[i];
    const double advance = widths.Advance(c);
    // Exact comparison works because equal widths come from the same float table. The x of 0.0 is
    // a placeholder until Relayout.
    if (runs.empty() || runs.back().advance != advance) runs.push_back({offset + i, 0.0, advance});
    // Skip what cannot start a new run without measuring it: more digits, or the same character.
    ++i;
    if (digits_equal && is_digit(c)) {
      i = SkipWhile(data, i, n, is_digit);
    } else {
      i = SkipWhile(data, i, n, [c](char16_t d) { return d == c; });
    }
  }
}

void AdvanceMap::Reset(QStringView text, CharWidths& widths) {
  // Built aside, so an allocation failure leaves the old runs in place.
  std::vector<Run> runs;
  AppendText(runs, text, 0, widths);
  runs_.swap(runs);
  size_ = text.size();
  Relayout(0);
}

double AdvanceMap::X(qsizetype i) const {
  if (runs_.empty() || i <= 0) return 0.0;
  // Looks up the character before the boundary, so i == size_ still finds a run. With runs at 0
  // (advance 8) and 3 (advance 9) and size 5, X(5) is 24 + 2 * 9 = 42.
  const Run& run = runs_[RunOf(std::min(i, size_) - 1)];
  return run.x + static_cast<double>(i - run.start) * run.advance;
}

// Needs at least one run and i >= 0; otherwise the subtraction wraps below zero.
std::size_t AdvanceMap::RunOf(qsizetype i) const {
  auto it = std::upper_bound(runs_.begin(), runs_.end(), i,
                             [](qsizetype v, const Run& run) { return v < run.start; });
  return static_cast<std::size_t>(it - runs_.begin()) - 1;
}

qsizetype AdvanceMap::CharAt(double x, qsizetype lo, qsizetype hi) const {
  if (hi <= lo) return lo;
  // Runs are ordered by x; the last run of the range starting at or left of x holds it.
  const auto first = runs_.begin() + static_cast<std::ptrdiff_t>(RunOf(lo));
  const auto last = runs_.begin() + static_cast<std::ptrdiff_t>(RunOf(hi - 1)) + 1;
  auto it = std::upper_bound(first, last, x, [](double v, const Run& run) { return v < run.x; });
  if (it != first) --it;
  qsizetype k = it->start;
  // Zero-width runs must not reach the division.
  if (it->advance > 0 && x > it->x) {
    k += static_cast<qsizetype>(std::floor((x - it->x) / it->advance));
  }
  return std::clamp(k, lo, hi - 1);
}

qsizetype AdvanceMap::NearestBoundary(double x, qsizetype lo, qsizetype hi) const {
  if (hi <= lo) return lo;
  const qsizetype k = CharAt(x, lo, hi);
  const double left = X(k);
  const double right = X(k + 1);
  if (x <= left) return k;
  // A tie goes right: with advance 8, x = 4 in the first character gives boundary 1.
  return x - left < right - x ? k : k + 1;
}

std::size_t AdvanceMap::SplitAt(qsizetype i) noexcept {
  if (i >= size_) return runs_.size();
  const std::size_t r = RunOf(i);
  if (runs_[r].start == i) return r;
  const Run& run = runs_[r];
  // Copied out before the insert, which shifts the elements that `run` refers to.
  const Run tail{i, run.x + static_cast<double>(i - run.start) * run.advance, run.advance};
  runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(r) + 1, tail);
  return r + 1;
}

void AdvanceMap::MergeAt(std::size_t r) noexcept {
  if (r == 0 || r >= runs_.size()) return;
  if (runs_[r - 1].advance == runs_[r].advance) {
    // Erasing is enough, since a run's end is implied by the next run's start.
    runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(r));
  }
}

// Every run before `from` must already have its correct x.
void AdvanceMap::Relayout(std::size_t from) noexcept {
  if (runs_.empty()) return;
  if (from == 0) {
    runs_[0].x = 0.0;
    from = 1;
  }
  for (std::size_t r = from; r < runs_.size(); ++r) {
    const Run& prev = runs_[r - 1];
    runs_[r].x = prev.x + static_cast<double>(runs_[r].start - prev.start) * prev.advance;
  }
}

void AdvanceMap::Replace(qsizetype pos, qsizetype removed, QStringView inserted,
                         CharWidths& widths) {
  Commit(Prepare(pos, removed, inserted, widths));
}

AdvanceMap::Prepared AdvanceMap::Prepare(qsizetype pos, qsizetype removed, QStringView inserted,
                                         CharWidths& widths) {
  Prepared prepared;
  prepared.pos = std::clamp<qsizetype>(pos, 0, size_);
  prepared.removed = std::clamp<qsizetype>(removed, 0, size_ - prepared.pos);
  prepared.inserted = inserted.size();
  AppendText(prepared.fresh, inserted, prepared.pos, widths);
  // Two splits and the fresh runs at most.
  const std::size_t needed = runs_.size() + 2 + prepared.fresh.size();
  // At least doubling keeps a series of small edits from reallocating each time.
  if (runs_.capacity() < needed) runs_.reserve(std::max(needed, runs_.size() * 2));
  return prepared;
}

void AdvanceMap::Commit(Prepared&& prepared) noexcept {
  const qsizetype pos = prepared.pos;
  const qsizetype removed = prepared.removed;
  const std::vector<Run>& fresh = prepared.fresh;
  const std::size_t a = SplitAt(pos);
  // The first split stays valid, as this one falls at or after it.
  const std::size_t b = SplitAt(pos + removed);
  runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(a),
              runs_.begin() + static_cast<std::ptrdiff_t>(b));

  const qsizetype delta = prepared.inserted - removed;
  for (std::size_t r = a; r < runs_.size(); ++r) runs_[r].start += delta;
  runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(a), fresh.begin(), fresh.end());
  size_ += delta;

  // Merge at the right seam first so the left seam's index stays valid.
  MergeAt(a + fresh.size());
  // Replacing '+' in "12+3" by '4', with equal digits, leaves runs at 0, 2 and 3; the two merges
  // reduce them to one.
  MergeAt(a);
  Relayout(a == 0 ? 0 : a - 1);
}

}  // namespace numberbox
