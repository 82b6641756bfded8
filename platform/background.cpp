/*
 * Runs jobs one at a time on a worker thread and brings each outcome back to the GUI thread as a
 * queued call. StartJob puts a job in a single pending slot and WorkerLoop takes it from there;
 * Finish, or the queued call made by Cancel, then hands the outcome to the caller. The slot and
 * the stop flags live in a Shared block guarded by its mutex, while the active job, timer and
 * pointer state belong to the GUI thread alone. Generation numbers make late deliveries of
 * superseded jobs harmless.
 */
#include "platform/background.h"

#include <QMetaObject>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>

#include "platform/services.h"

namespace platform {

namespace {

constexpr int kProgressIntervalMs = 250;
constexpr std::chrono::milliseconds kExitWait{80};

std::atomic<int> detached_workers_running{0};

}  // namespace

// One started job. `cancelled` is guarded by Shared::mutex; `run` belongs to the worker once
// it has taken the job.
struct BackgroundRunner::Job {
  std::uint64_t generation = 0;
  std::function<void()> run;
  std::function<void()> cancel;
  bool cancelled = false;
};

// What the worker thread and the runner share; the worker holds it too, so a detached worker
// outlives the runner safely.
struct BackgroundRunner::Shared {
  std::mutex mutex;
  std::condition_variable wake;  // the worker: a pending job, or stop
  std::condition_variable left;  // the runner's destructor: the worker has left its loop
  std::shared_ptr<Job> pending;
  bool stopping = false;
  bool exited = false;
  bool detached = false;
  // Where deliveries go; null once the runner is being destroyed.
  QObject* context = nullptr;
  BackgroundRunner* runner = nullptr;
};

BackgroundRunner::BackgroundRunner(QWidget* window, ProgressHandler on_progress)
    : window_(window), on_progress_(std::move(on_progress)), shared_(std::make_shared<Shared>()) {
  shared_->context = &context_;
  shared_->runner = this;
  timer_.setInterval(kProgressIntervalMs);
  timer_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer_, &QTimer::timeout, &context_, [this] { Tick(); });
}

BackgroundRunner::~BackgroundRunner() {
  timer_.stop();
  RestorePointer();
  // No thread means no job was ever started, so nothing is left to cancel.
  if (!worker_.joinable()) return;
  std::unique_lock lock(shared_->mutex);
  shared_->stopping = true;
  shared_->context = nullptr;
  shared_->runner = nullptr;
  shared_->pending.reset();
  if (active_) {
    active_->job->cancelled = true;
    active_->job->cancel();
  }
  shared_->wake.notify_all();
  // The wait releases the mutex so the worker can set exited. On a timeout the mutex is held
  // again, so detached and the count are set before the worker can read them.
  const bool joined = shared_->left.wait_for(lock, kExitWait, [this] { return shared_->exited; });
  if (!joined) {
    shared_->detached = true;
    detached_workers_running.fetch_add(1);
  }
  lock.unlock();
  if (joined) {
    worker_.join();
  } else {
    worker_.detach();
  }
}

int BackgroundRunner::DetachedWorkersRunning() { return detached_workers_running.load(); }

void BackgroundRunner::StartJob(std::function<void()> run, std::function<void()> cancel,
                                std::function<double()> progress, Deliver deliver) {
  if (active_) RequestCancel(active_->job);
  auto job = std::make_shared<Job>();
  // The new number also silences a queued cancellation: if job 4 was cancelled and job 5 starts
  // first, the queued call finds 4 != 5 and delivers nothing.
  job->generation = ++generation_;
  job->run = std::move(run);
  job->cancel = std::move(cancel);
  {
    std::lock_guard lock(shared_->mutex);
    shared_->pending = job;
  }
  shared_->wake.notify_one();
  // The thread starts with the first job. The notify above cannot be lost, because the worker
  // tests the slot before it sleeps.
  if (!worker_.joinable()) worker_ = std::thread(WorkerLoop, shared_);
  // A job that supersedes a running one keeps the timer's phase: the window has been busy
  // all along.
  if (!active_) timer_.start();
  active_ = Active{std::move(job), std::move(progress), std::move(deliver), GetTickCount()};
}

bool BackgroundRunner::Cancel() {
  if (!active_) return false;
  const std::uint64_t generation = active_->job->generation;
  // Taken out first, since Retire destroys the Active that holds it.
  Deliver deliver = std::move(active_->deliver);
  RequestCancel(active_->job);
  Retire();
  QMetaObject::invokeMethod(
      &context_,
      [this, generation, deliver = std::move(deliver)] {
        if (generation == generation_) deliver(JobOutcome::kCancelled, nullptr);
      },
      Qt::QueuedConnection);
  return true;
}

void BackgroundRunner::RequestCancel(const std::shared_ptr<Job>& job) {
  {
    std::lock_guard lock(shared_->mutex);
    // The worker reads this flag under the same mutex before posting, so nothing is posted for the
    // job from here on; Finish drops what was already queued.
    job->cancelled = true;
    if (shared_->pending == job) shared_->pending.reset();
  }
  job->cancel();
}

void BackgroundRunner::Finish(std::uint64_t generation, JobOutcome outcome,
                              std::exception_ptr error) {
  if (!active_ || active_->job->generation != generation) return;
  Deliver deliver = std::move(active_->deliver);
  // Retiring before delivering lets the callback start a new job without having it wiped
  // afterwards.
  Retire();
  deliver(outcome, std::move(error));
}

void BackgroundRunner::Retire() {
  active_.reset();
  timer_.stop();
  RestorePointer();
}

void BackgroundRunner::Tick() {
  if (!active_) {
    timer_.stop();
    return;
  }
  SetBusyPointer();
  if (on_progress_) {
    on_progress_(TickDifference(active_->start_tick, GetTickCount()), active_->progress());
  }
}

void BackgroundRunner::SetBusyPointer() {
  // A second pass would save the busy cursor as the window's own.
  if (busy_pointer_ || window_ == nullptr) return;
  busy_pointer_ = true;
  // Tells a cursor set on the window from an inherited one, which must be restored by unsetting.
  window_had_cursor_ = window_->testAttribute(Qt::WA_SetCursor);
  if (window_had_cursor_) window_cursor_ = window_->cursor();
  window_->setCursor(Qt::BusyCursor);
}

void BackgroundRunner::RestorePointer() {
  if (!busy_pointer_) return;
  busy_pointer_ = false;
  if (window_ == nullptr) return;
  if (window_had_cursor_) {
    window_->setCursor(window_cursor_);
  } else {
    window_->unsetCursor();
  }
}

void BackgroundRunner::WorkerLoop(std::shared_ptr<Shared> shared) {
  std::unique_lock lock(shared->mutex);
  for (;;) {
    shared->wake.wait(lock, [&] { return shared->stopping || shared->pending != nullptr; });
    if (shared->stopping) break;
    const std::shared_ptr<Job> job = std::move(shared->pending);
    // The GUI thread shares the Job, so the work is moved out to let its captures die here.
    std::function<void()> run = std::move(job->run);
    lock.unlock();

    JobOutcome outcome = JobOutcome::kDone;
    std::exception_ptr error;
    try {
      run();
    } catch (...) {
      outcome = JobOutcome::kFailed;
      error = std::current_exception();
    }
    // The work's own memory (its captures, a result nobody will take) goes here, on the
    // worker.
    run = nullptr;

    lock.lock();
    // Checked and posted under the mutex: the destructor clears context under it too, so the
    // target cannot vanish in between.
    if (!job->cancelled && shared->context != nullptr) {
      QMetaObject::invokeMethod(
          shared->context,
          [runner = shared->runner, generation = job->generation, outcome, error] {
            runner->Finish(generation, outcome, error);
          },
          Qt::QueuedConnection);
    }
  }
  shared->exited = true;
  if (shared->detached) detached_workers_running.fetch_sub(1);
  lock.unlock();
  shared->left.notify_all();
}

QString CalculatingText(std::uint32_t elapsed_ms, double fraction) {
  QString text = QStringLiteral("Calculating\u2026 ");
  if (fraction >= 0.0) {  // false for NaN too
    // Rounds down and caps: 0.426 gives 42, 1.7 gives 100.
    const double percent = std::floor(std::fmin(fraction, 1.0) * 100.0);
    text += QString::number(static_cast<int>(percent)) + QStringLiteral(" % ");
  }
  // Whole seconds, rounded down: 59999 ms shows 59 s, 125000 ms shows 2 min 5 s.
  const std::uint32_t seconds = elapsed_ms / 1000;
  if (seconds < 60) return text + QString::number(seconds) + QStringLiteral(" s");
  return text + QString::number(seconds / 60) + QStringLiteral(" min ") +
         QString::number(seconds % 60) + QStringLiteral(" s");
}

}  // namespace platform
