// Long work off the window's thread, with progress, a busy pointer and cancel.
//
// A window owns one BackgroundRunner and starts its calculations through it:
//
//   auto control = std::make_shared<Control>();   // Cancel() and Progress(); see below
//   runner.Start(control, [control, ...] { return Work(...); },
//                [this](platform::JobResult<R> result) { ... });
//
// Contract (every call on the GUI thread):
// - The work runs on the runner's own worker thread, one job at a time. It must not touch
//   widgets. It returns its value or throws; whatever it throws (std::bad_alloc,
//   std::length_error, a cancel exception, anything) is caught on the worker and handed on as
//   a kFailed outcome with the exception, never ending the program.
// - on_done runs later on the GUI thread, through the event loop, exactly once per job that is
//   neither superseded nor cancelled: kDone with the value or kFailed with the exception.
// - A new Start supersedes the job in hand: that job is told to cancel, and nothing of it is
//   ever delivered, whenever it ends. The new work starts when the worker is free, so a job
//   that ignores its cancel request delays the next one; a job started and superseded before
//   the worker reached it never runs.
// - Cancel() tells the job in hand to cancel and returns at once; its on_done then runs once
//   with kCancelled (and never with its value), unless a new Start comes first. The work's
//   memory is freed as the work unwinds on the worker.
// - Control is any type with `void Cancel() noexcept` and `double Progress() const noexcept`
//   (0..1, negative while unknown), both called on the GUI thread while the work runs;
//   JobFlags is a plain one, and the kernels' own cancel flag has the same two calls. The work
//   is expected to look at its control now and then and stop by throwing.
// - While a job runs, after 250 ms and then every 250 ms, the progress handler runs with the
//   job's elapsed milliseconds (from GetTickCount, so a test's tick source steers it) and its
//   Progress(); from the first of these calls until the job ends the window shows a busy
//   pointer. A job that supersedes a running one keeps the beat: the window stays busy.
// - Destroying the runner cancels the job in hand, delivers nothing, and waits up to 80 ms for
//   the worker to finish. A job that does not stop in that time is left to finish on its own
//   (the worker thread is detached and frees everything when the work returns; it never
//   touches the runner or the window again); DetachedWorkersRunning() counts such workers,
//   so a program about to exit can end without running its static destructors under them.
#pragma once

#include <QCursor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

namespace platform {

enum class JobOutcome { kDone, kFailed, kCancelled };

template <class R>
struct JobResult {
  JobOutcome outcome = JobOutcome::kCancelled;
  std::optional<R> value;    // with kDone
  std::exception_ptr error;  // with kFailed
};

// A cancel request and a progress fraction shared by a job and its runner.
class JobFlags {
 public:
  void Cancel() noexcept { cancelled_.store(true, std::memory_order_relaxed); }
  bool IsCancelled() const noexcept { return cancelled_.load(std::memory_order_relaxed); }
  double Progress() const noexcept { return progress_.load(std::memory_order_relaxed); }
  void SetProgress(double fraction) noexcept {
    progress_.store(fraction, std::memory_order_relaxed);
  }

 private:
  std::atomic<bool> cancelled_{false};
  std::atomic<double> progress_{-1.0};
};

class BackgroundRunner {
 public:
  using ProgressHandler = std::function<void(std::uint32_t elapsed_ms, double fraction)>;

  // `window` (may be null) gets the busy pointer; `on_progress` (may be empty) is called as
  // described above.
  explicit BackgroundRunner(QWidget* window = nullptr, ProgressHandler on_progress = {});
  ~BackgroundRunner();
  BackgroundRunner(const BackgroundRunner&) = delete;
  BackgroundRunner& operator=(const BackgroundRunner&) = delete;

  // Runs `work()` on the worker and `on_done(JobResult<R>)` on the GUI thread, R being what
  // work returns. on_done must not throw.
  template <class Control, class Work, class Done>
  void Start(std::shared_ptr<Control> control, Work work, Done on_done);

  // Cancels the job in hand; false, with nothing done, when there is none.
  bool Cancel();

  // True from Start until its job is delivered or cancelled.
  bool Busy() const { return active_.has_value(); }

  void SetProgressHandler(ProgressHandler on_progress) { on_progress_ = std::move(on_progress); }

  // Workers of destroyed runners whose work has not returned yet.
  static int DetachedWorkersRunning();

 private:
  struct Job;
  struct Shared;
  using Deliver = std::function<void(JobOutcome, std::exception_ptr)>;

  struct Active {
    std::shared_ptr<Job> job;
    std::function<double()> progress;
    Deliver deliver;
    std::int32_t start_tick;
  };

  void StartJob(std::function<void()> run, std::function<void()> cancel,
                std::function<double()> progress, Deliver deliver);
  void RequestCancel(const std::shared_ptr<Job>& job);
  void Finish(std::uint64_t generation, JobOutcome outcome, std::exception_ptr error);
  void Retire();
  void Tick();
  void SetBusyPointer();
  void RestorePointer();
  static void WorkerLoop(std::shared_ptr<Shared> shared);

  QPointer<QWidget> window_;
  ProgressHandler on_progress_;
  std::shared_ptr<Shared> shared_;
  std::thread worker_;
  std::optional<Active> active_;
  std::uint64_t generation_ = 0;
  bool busy_pointer_ = false;
  bool window_had_cursor_ = false;
  QCursor window_cursor_;
  QTimer timer_;
  // Receives the worker's deliveries; declared last, so it goes first and takes every queued
  // delivery with it.
  QObject context_;
};

template <class Control, class Work, class Done>
void BackgroundRunner::Start(std::shared_ptr<Control> control, Work work, Done on_done) {
  using R = std::invoke_result_t<Work&>;
  static_assert(!std::is_void_v<R>, "the work returns its result");
  auto value = std::make_shared<std::optional<R>>();
  StartJob(
      [value, work = std::move(work)]() mutable { value->emplace(work()); },
      [control] { control->Cancel(); }, [control] { return control->Progress(); },
      [value, on_done = std::move(on_done)](JobOutcome outcome, std::exception_ptr error) mutable {
        JobResult<R> result;
        result.outcome = outcome;
        result.error = std::move(error);
        if (outcome == JobOutcome::kDone) result.value = std::move(*value);
        on_done(std::move(result));
      });
}

// The time readout while a calculation runs: "Calculating… 3 s", "Calculating… 42 % 3 s",
// "Calculating… 2 min 5 s"; the percentage only when `fraction` is known (0..1).
QString CalculatingText(std::uint32_t elapsed_ms, double fraction);

}  // namespace platform
