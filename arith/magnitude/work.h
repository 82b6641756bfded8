// A calculation's cancel request and progress, as the kernels see them at their checkpoints.
//
// The thread that runs a calculation installs a Work with a WorkScope; the kernels call
// Checkpoint() between passes (transform passes, Newton steps, blocks of a linear pass) and
// ReportProgress() where they know how far they are. Another thread cancels with
// Work::Cancel(): the next checkpoint throws Cancelled, the stack unwinds, and every buffer of
// the calculation is freed on the way. Without a WorkScope the checkpoints cost one
// thread-local load and never throw.
#pragma once

#include <atomic>
#include <exception>

namespace magnitude {

// Thrown by Checkpoint() when the current calculation has been cancelled.
struct Cancelled : std::exception {
  const char* what() const noexcept override { return "calculation cancelled"; }
};

class Work {
 public:
  // Asks the calculation to stop at its next checkpoint. Any thread, any time.
  void Cancel() noexcept { cancelled_.store(true, std::memory_order_relaxed); }
  bool IsCancelled() const noexcept { return cancelled_.load(std::memory_order_relaxed); }

  // How far the calculation is, from 0 to 1, or a negative value while no kernel has said.
  double Progress() const noexcept { return progress_.load(std::memory_order_relaxed); }
  void SetProgress(double fraction) noexcept {
    progress_.store(fraction, std::memory_order_relaxed);
  }

 private:
  std::atomic<bool> cancelled_{false};
  std::atomic<double> progress_{-1.0};
};

// The calling thread's current calculation, or nullptr.
Work* CurrentWork() noexcept;

// Makes `work` the calling thread's current calculation while the scope lives (nestable; a
// null work means none). Worker threads that run pieces of a kernel install the caller's.
class WorkScope {
 public:
  explicit WorkScope(Work* work) noexcept;
  ~WorkScope();
  WorkScope(const WorkScope&) = delete;
  WorkScope& operator=(const WorkScope&) = delete;

 private:
  Work* previous_;
};

// Whether the current calculation has been cancelled: for pieces of a pass that return early,
// leaving the throw to the Checkpoint() after the pass.
inline bool CancelRequested() {
  const Work* work = CurrentWork();
  return work != nullptr && work->IsCancelled();
}

// Throws Cancelled when the current calculation has been cancelled.
inline void Checkpoint() {
  const Work* work = CurrentWork();
  if (work != nullptr && work->IsCancelled()) throw Cancelled();
}

// Reports `fraction` (0..1) of the current stage as done. Stages nest: a ProgressStage maps
// the fractions reported inside it onto its part of the enclosing stage, so a kernel reports
// its own 0..1 wherever it is called from.
void ReportProgress(double fraction) noexcept;

// While it lives, reports inside it cover [from, to] of the enclosing stage's 0..1.
class ProgressStage {
 public:
  ProgressStage(double from, double to) noexcept;
  ~ProgressStage();
  ProgressStage(const ProgressStage&) = delete;
  ProgressStage& operator=(const ProgressStage&) = delete;

 private:
  double previous_from_;
  double previous_to_;
};

}  // namespace magnitude
