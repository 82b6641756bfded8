#pragma once

#include <QFont>
#include <QString>
#include <QStringView>
#include <vector>

namespace numberbox {

// Advances of single characters in one font, measured once per character and kept.
// Control characters are drawn as blanks and measured as one.
class CharWidths {
 public:
  explicit CharWidths(const QFont& font);

  double Advance(char16_t c) {
    float& slot = table_[c];
    if (slot < 0) slot = Measure(c);
    return static_cast<double>(slot);
  }
  // True when the ten digits share one advance, as they do in nearly every font.
  bool DigitsEqual() const { return digits_equal_; }
  // The font the advances were measured in: kerning and shaping are off, so the advances of
  // a drawn run add up exactly.
  const QFont& font() const { return font_; }

 private:
  float Measure(char16_t c) const;

  QFont font_;
  std::vector<float> table_;
  bool digits_equal_ = true;
};

// The horizontal position of every character boundary of one text, kept as runs of characters of
// equal advance: a text of digits is one run whatever its length. Looking up a position or the
// boundary nearest to an x is a binary search over the runs; an edit costs the characters it
// inserts plus the runs after it, never the length of the text.
class AdvanceMap {
 public:
  struct Run {
    qsizetype start;  // first character of the run
    double x;         // position of its left edge
    double advance;   // advance of each of its characters
  };

  void Reset(QStringView text, CharWidths& widths);
  // The characters [pos, pos + removed) were replaced by `inserted`.
  void Replace(qsizetype pos, qsizetype removed, QStringView inserted, CharWidths& widths);

  // Replace in two halves: Prepare measures the inserted text and makes room, and may throw
  // std::bad_alloc with the map unchanged; Commit applies it and cannot fail. Nothing else may
  // change the map between the two.
  struct Prepared {
    qsizetype pos = 0;
    qsizetype removed = 0;
    qsizetype inserted = 0;
    std::vector<Run> fresh;
  };
  Prepared Prepare(qsizetype pos, qsizetype removed, QStringView inserted, CharWidths& widths);
  void Commit(Prepared&& prepared) noexcept;

  qsizetype size() const { return size_; }
  double TotalWidth() const { return X(size_); }
  // Left edge of character `i` (0 <= i <= size()).
  double X(qsizetype i) const;
  // The boundary in [lo, hi] nearest to `x`.
  qsizetype NearestBoundary(double x, qsizetype lo, qsizetype hi) const;
  // The character in [lo, hi) whose box holds `x`, clamped to the range (lo when it is empty).
  qsizetype CharAt(double x, qsizetype lo, qsizetype hi) const;
  // Index of the run holding character `i` (i < size()).
  std::size_t RunOf(qsizetype i) const;
  qsizetype RunEnd(std::size_t r) const {
    return r + 1 < runs_.size() ? runs_[r + 1].start : size_;
  }
  const std::vector<Run>& runs() const { return runs_; }

 private:
  // Appends the runs of `text`, whose first character is character `offset` of the whole.
  static void AppendText(std::vector<Run>& runs, QStringView text, qsizetype offset,
                         CharWidths& widths);
  // Splits the run holding character `i` there; the room for it must be reserved.
  std::size_t SplitAt(qsizetype i) noexcept;
  void MergeAt(std::size_t r) noexcept;
  void Relayout(std::size_t from) noexcept;

  std::vector<Run> runs_;
  qsizetype size_ = 0;
};

}  // namespace numberbox
