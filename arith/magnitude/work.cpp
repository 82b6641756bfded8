/*
 * Keeps the current calculation and its progress stage in thread-locals, so kernels need no extra
 * parameters; each scope saves the old values and puts them back, so scopes must end in reverse
 * order.
 */
#include "arith/magnitude/work.h"

namespace magnitude {
namespace {

thread_local Work* current_work = nullptr;
// The part of the whole calculation that the current stage covers.
thread_local double stage_from = 0.0;
thread_local double stage_to = 1.0;

}  // namespace

Work* CurrentWork() noexcept { return current_work; }

// Leaves the stage bounds alone; a null work silences reports until the scope ends.
WorkScope::WorkScope(Work* work) noexcept : previous_(current_work) { current_work = work; }

WorkScope::~WorkScope() { current_work = previous_; }

void ReportProgress(double fraction) noexcept {
  Work* work = current_work;
  if (work == nullptr) return;
  if (fraction < 0.0) fraction = 0.0;
  if (fraction > 1.0) fraction = 1.0;
  work->SetProgress(stage_from + fraction * (stage_to - stage_from));
}

ProgressStage::ProgressStage(double from, double to) noexcept
    : previous_from_(stage_from), previous_to_(stage_to) {
  // Inside 0.1..0.9 the span is 0.8, so a nested (0.5, 1.0) becomes 0.5..0.9.
  const double span = previous_to_ - previous_from_;
  stage_from = previous_from_ + from * span;
  stage_to = previous_from_ + to * span;
}

ProgressStage::~ProgressStage() {
  stage_from = previous_from_;
  stage_to = previous_to_;
}

}  // namespace magnitude
