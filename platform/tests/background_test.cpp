/*
 * Tests the runner that does work on a background thread and hands its result back on the GUI
 * thread. Most tests give it a scripted job that blocks until told to go on, so the test decides
 * what the worker is doing when a job is started, superseded or cancelled, or when the runner is
 * destroyed. Results are gathered by a collector and arrive only while the event loop runs, so
 * tests wait through Qt instead of blocking. The end of the file checks the wording of the
 * progress text.
 */
#include "platform/background.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <QWidget>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <vector>

#include "platform/fakes/fakes.h"

namespace platform {
namespace {

// A type of its own, so that a test can tell this exception from the standard ones that a job may
// throw.
struct Stopped {};

// A scripted slow job: its work blocks until the test opens it or, when it honours cancel
// requests, until the runner cancels it (then it throws Stopped). No sleeps anywhere.
class ScriptedJob {
 public:
  explicit ScriptedJob(bool honours_cancel = true) : honours_cancel_(honours_cancel) {}

  // The flag is set under the mutex so that a job about to wait cannot miss the wake-up.
  void Cancel() noexcept {
    std::lock_guard lock(mutex_);
    cancel_requested_ = true;
    changed_.notify_all();
  }
  double Progress() const noexcept { return progress_.load(); }
  void SetProgress(double fraction) { progress_.store(fraction); }

  // The work itself, on the runner's worker.
  int Run(int value) {
    // The wait releases the mutex, so the other methods can be called while the job is blocked.
    // returned_ is set just before leaving, by return or by throw, so WaitUntilReturned can come
    // back slightly before the worker is really out of this function.
    std::unique_lock lock(mutex_);
    inside_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_ || (honours_cancel_ && cancel_requested_); });
    returned_ = true;
    changed_.notify_all();
    // Being open wins over being cancelled: if both have happened by now, the value is returned
    // and nothing is thrown.
    if (!open_) throw Stopped{};
    return value;
  }

  // Opening is permanent and may come before Run, which then passes straight through its wait.
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // Blocks the calling thread without a time limit, so the job must be one the worker will really
  // reach; a job superseded before it starts would hang the test.
  void WaitUntilInside() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return inside_; });
  }
  void WaitUntilReturned() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return returned_; });
  }
  bool Entered() {
    std::lock_guard lock(mutex_);
    return inside_;
  }
  bool Returned() {
    std::lock_guard lock(mutex_);
    return returned_;
  }
  bool CancelRequested() {
    std::lock_guard lock(mutex_);
    return cancel_requested_;
  }

 private:
  const bool honours_cancel_;
  std::mutex mutex_;
  std::condition_variable changed_;
  // Guarded by mutex_. Each flag goes from false to true and is not reset, so a job object serves
  // for one run.
  bool inside_ = false, open_ = false, returned_ = false, cancel_requested_ = false;
  // Atomic, so progress can be read without the mutex. A negative value means that the fraction is
  // not known yet.
  std::atomic<double> progress_{-1.0};
};

// Every delivery a runner made, with whether it came on the GUI thread.
struct Deliveries {
  std::vector<JobResult<int>> results;
  bool all_on_gui_thread = true;

  // The callback holds a pointer to this object, so the object must stay in place for as long as a
  // delivery can still arrive.
  auto Collector() {
    return [this](JobResult<int> result) {
      // Once one delivery comes on another thread the flag stays false, whatever follows.
      all_on_gui_thread &= QThread::currentThread() == QCoreApplication::instance()->thread();
      results.push_back(std::move(result));
    };
  }
  bool WaitFor(std::size_t count) {
    // Waiting runs the event loop, which the deliveries need. It stops at count or more, so tests
    // that care about extra deliveries check the exact size afterwards.
    return QTest::qWaitFor([&] { return results.size() >= count; }, 10000);
  }
};

std::shared_ptr<ScriptedJob> StartScripted(BackgroundRunner& runner, Deliveries& deliveries,
                                           int value, bool honours_cancel = true) {
  // The job is shared by the test, the runner and the work's lambda, so it stays alive until the
  // work has ended, even if the runner is destroyed first.
  auto job = std::make_shared<ScriptedJob>(honours_cancel);
  runner.Start(
      job, [job, value] { return job->Run(value); }, deliveries.Collector());
  return job;
}

TEST(BackgroundRunnerTest, TheResultArrivesOnTheGuiThreadOnlyWhenTheWorkReturns) {
  BackgroundRunner runner;
  Deliveries deliveries;
  const auto job = StartScripted(runner, deliveries, 42);
  EXPECT_TRUE(runner.Busy());
  job->WaitUntilInside();
  // Gives a result sent too early the chance to arrive before the list is checked.
  QCoreApplication::processEvents();
  EXPECT_TRUE(deliveries.results.empty());
  EXPECT_TRUE(runner.Busy());

  job->Open();
  ASSERT_TRUE(deliveries.WaitFor(1));
  const JobResult<int>& result = deliveries.results[0];
  EXPECT_EQ(result.outcome, JobOutcome::kDone);
  EXPECT_EQ(result.value, 42);
  EXPECT_FALSE(result.error);
  EXPECT_TRUE(deliveries.all_on_gui_thread);
  EXPECT_FALSE(runner.Busy());
  EXPECT_FALSE(job->CancelRequested());
}

TEST(BackgroundRunnerTest, ANewStartSupersedesTheJobInHandAndRunsAfterIt) {
  BackgroundRunner runner;
  Deliveries deliveries;
  // The first job ignores its cancel request, so the worker is still busy with it while the
  // next two are started.
  const auto first = StartScripted(runner, deliveries, 1, /*honours_cancel=*/false);
  first->WaitUntilInside();
  const auto second = StartScripted(runner, deliveries, 2);
  const auto third = std::make_shared<ScriptedJob>();
  // The value records the order: 3 if the first job had returned when the third began, -3 if the
  // two overlapped.
  runner.Start(
      third, [first, third] { return third->Run(first->Returned() ? 3 : -3); },
      deliveries.Collector());
  EXPECT_TRUE(first->CancelRequested());
  EXPECT_TRUE(second->CancelRequested());
  EXPECT_FALSE(third->CancelRequested());

  // The third job is opened first, so it runs through as soon as the first one lets go of the
  // worker.
  third->Open();
  first->Open();
  ASSERT_TRUE(deliveries.WaitFor(1));
  QCoreApplication::processEvents();
  ASSERT_EQ(deliveries.results.size(), 1u);
  EXPECT_EQ(deliveries.results[0].outcome, JobOutcome::kDone);
  EXPECT_EQ(deliveries.results[0].value, 3) << "the third job ran while the first was running";
  EXPECT_FALSE(second->Entered()) << "a job superseded before it started never runs";
}

TEST(BackgroundRunnerTest, CancelDeliversCancelledAndNeverTheValue) {
  for (const bool honours_cancel : {true, false}) {
    SCOPED_TRACE(honours_cancel ? "the work stops at the request" : "the work runs to its end");
    BackgroundRunner runner;
    Deliveries deliveries;
    const auto job = StartScripted(runner, deliveries, 5, honours_cancel);
    job->WaitUntilInside();
    EXPECT_TRUE(runner.Cancel());
    // Cancelling ends the runner's interest at once; the worker may still be inside the job at
    // this point.
    EXPECT_FALSE(runner.Busy());
    EXPECT_TRUE(job->CancelRequested());
    EXPECT_TRUE(deliveries.results.empty()) << "on_done runs from the event loop, not in Cancel";
    ASSERT_TRUE(deliveries.WaitFor(1));
    EXPECT_EQ(deliveries.results[0].outcome, JobOutcome::kCancelled);
    EXPECT_FALSE(deliveries.results[0].value);
    EXPECT_FALSE(deliveries.results[0].error);

    // In the pass that ignores cancel requests, this is what lets the work end and return 5. That
    // value must be dropped, as the cancelled result has already been delivered.
    job->Open();
    job->WaitUntilReturned();
    // The worker takes the next job only after it has dealt with the cancelled one, so once
    // the next job is inside, anything the cancelled one might have sent is already queued.
    const auto next = StartScripted(runner, deliveries, 6);
    next->WaitUntilInside();
    QCoreApplication::processEvents();
    EXPECT_EQ(deliveries.results.size(), 1u);
    next->Open();
    ASSERT_TRUE(deliveries.WaitFor(2));
    EXPECT_EQ(deliveries.results[1].value, 6);

    EXPECT_FALSE(runner.Cancel()) << "nothing in hand";
    QCoreApplication::processEvents();
    EXPECT_EQ(deliveries.results.size(), 2u);
  }
}

TEST(BackgroundRunnerTest, ACancelFollowedByAStartDeliversOnlyTheNewJob) {
  BackgroundRunner runner;
  Deliveries deliveries;
  const auto first = StartScripted(runner, deliveries, 1);
  first->WaitUntilInside();
  // The cancelled result would be delivered from the event loop, which does not run before the
  // next Start. That Start replaces it, so a single delivery is left.
  runner.Cancel();
  const auto second = StartScripted(runner, deliveries, 2);
  second->Open();
  ASSERT_TRUE(deliveries.WaitFor(1));
  QCoreApplication::processEvents();
  ASSERT_EQ(deliveries.results.size(), 1u);
  EXPECT_EQ(deliveries.results[0].outcome, JobOutcome::kDone);
  EXPECT_EQ(deliveries.results[0].value, 2);
}

TEST(BackgroundRunnerTest, AJobCancelledBeforeTheWorkerReachedItNeverRuns) {
  BackgroundRunner runner;
  Deliveries deliveries;
  // This job keeps the worker occupied, so the next one is still waiting when Cancel is called.
  const auto stuck = StartScripted(runner, deliveries, 1, /*honours_cancel=*/false);
  stuck->WaitUntilInside();
  const auto waiting = StartScripted(runner, deliveries, 2);
  runner.Cancel();
  stuck->Open();
  stuck->WaitUntilReturned();
  QTest::qWait(100);  // time for the worker to take a job it should not have
  const auto next = StartScripted(runner, deliveries, 3);
  next->Open();
  ASSERT_TRUE(deliveries.WaitFor(2));
  QCoreApplication::processEvents();
  EXPECT_FALSE(waiting->Entered());
  ASSERT_EQ(deliveries.results.size(), 2u);
  // This is the waiting job's result: the stuck job had been superseded, and a superseded job
  // delivers nothing.
  EXPECT_EQ(deliveries.results[0].outcome, JobOutcome::kCancelled);
  EXPECT_EQ(deliveries.results[1].value, 3);
}

template <class E>
bool Holds(const std::exception_ptr& error) {
  try {
    // The pointer must not be null here, as rethrowing a null one is undefined; the caller asserts
    // that first.
    std::rethrow_exception(error);
  } catch (const E&) {
    return true;
  } catch (...) {
    return false;
  }
}

TEST(BackgroundRunnerTest, WhatTheWorkThrowsArrivesAsAFailure) {
  struct Case {
    const char* name;
    std::function<int()> work;
    // An instance of Holds for the expected type, so cases with different exception types fit in
    // one table.
    bool (*holds)(const std::exception_ptr&);
  } const cases[] = {
      {"out of memory", []() -> int { throw std::bad_alloc(); }, &Holds<std::bad_alloc>},
      {"too long", []() -> int { throw std::length_error("long"); }, &Holds<std::length_error>},
      {"a cancel exception nobody asked for", []() -> int { throw Stopped{}; }, &Holds<Stopped>},
  };
  BackgroundRunner runner;
  Deliveries deliveries;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied on each pass, so that WaitFor(1) waits for this case's result and not an earlier
    // one.
    deliveries.results.clear();
    runner.Start(std::make_shared<JobFlags>(), c.work, deliveries.Collector());
    ASSERT_TRUE(deliveries.WaitFor(1));
    EXPECT_EQ(deliveries.results[0].outcome, JobOutcome::kFailed);
    EXPECT_FALSE(deliveries.results[0].value);
    ASSERT_TRUE(deliveries.results[0].error);
    EXPECT_TRUE(c.holds(deliveries.results[0].error));
  }
  deliveries.results.clear();
  runner.Start(
      std::make_shared<JobFlags>(), [] { return 9; }, deliveries.Collector());
  ASSERT_TRUE(deliveries.WaitFor(1));
  EXPECT_EQ(deliveries.results[0].value, 9) << "the worker goes on after failures";
}

TEST(BackgroundRunnerTest, ALongJobReportsProgressAndShowsABusyPointer) {
  FakePlatform fake;
  // The counter starts at 2,147,483,147. Advancing it by 3000 passes the largest signed value and
  // gives -2,147,481,149, yet the difference modulo 2^32 is still 3000.
  fake.ticks.Set(INT32_MAX - 500);  // the elapsed time is taken across the counter's wrap
  QWidget window;
  window.setCursor(Qt::CrossCursor);
  struct Call {
    std::uint32_t elapsed;
    double fraction;
    qint64 real_ms;
    Qt::CursorShape pointer;
  };
  std::vector<Call> calls;
  QElapsedTimer clock;
  BackgroundRunner runner(&window, [&](std::uint32_t elapsed, double fraction) {
    // The pointer shape is taken inside the callback, because it has to be busy at the moment of
    // the report. The callback also notes real time, as the elapsed value comes from the fake
    // counter.
    calls.push_back({elapsed, fraction, clock.elapsed(), window.cursor().shape()});
  });
  Deliveries deliveries;
  clock.start();
  const auto job = StartScripted(runner, deliveries, 7);
  fake.ticks.Advance(3000);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !calls.empty(); }, 10000));
  // The bound of 245 leaves 5 ms of slack under the 250 ms limit.
  EXPECT_GE(calls[0].real_ms, 245) << "progress only for jobs running longer than 250 ms";
  EXPECT_EQ(calls[0].elapsed, 3000u);
  EXPECT_LT(calls[0].fraction, 0.0) << "not known yet";
  EXPECT_EQ(calls[0].pointer, Qt::BusyCursor);

  job->SetProgress(0.42);
  fake.ticks.Advance(62'000);
  // Reports come from the event loop, so none can slip in between this reading and the wait. The
  // next one must show the new fraction and 3000 + 62,000 = 65,000 ms.
  const std::size_t seen = calls.size();
  ASSERT_TRUE(QTest::qWaitFor([&] { return calls.size() > seen; }, 10000));
  EXPECT_EQ(calls.back().elapsed, 65'000u);
  EXPECT_DOUBLE_EQ(calls.back().fraction, 0.42);

  job->Open();
  ASSERT_TRUE(deliveries.WaitFor(1));
  EXPECT_EQ(window.cursor().shape(), Qt::CrossCursor) << "the window's own pointer is back";
  const std::size_t at_end = calls.size();
  // Long enough for a progress timer left running to show itself.
  QTest::qWait(600);
  EXPECT_EQ(calls.size(), at_end) << "no progress once the job is delivered";
}

TEST(BackgroundRunnerTest, AShortOrCancelledJobLeavesThePointerAndTheReadoutAlone) {
  QWidget window;
  int calls = 0;
  BackgroundRunner runner(&window, [&](std::uint32_t, double) { ++calls; });
  Deliveries deliveries;
  runner.Start(
      std::make_shared<JobFlags>(), [] { return 1; }, deliveries.Collector());
  ASSERT_TRUE(deliveries.WaitFor(1));

  const auto job = StartScripted(runner, deliveries, 2);
  ASSERT_TRUE(QTest::qWaitFor([&] { return calls > 0; }, 10000));
  EXPECT_EQ(window.cursor().shape(), Qt::BusyCursor);
  runner.Cancel();
  EXPECT_EQ(window.cursor().shape(), Qt::ArrowCursor) << "a window with no pointer of its own";
  const int at_cancel = calls;
  QTest::qWait(600);
  EXPECT_EQ(calls, at_cancel);
}

TEST(BackgroundRunnerTest, DestroyingTheRunnerDuringAJobReturnsWithoutWaitingForIt) {
  for (const bool honours_cancel : {true, false}) {
    SCOPED_TRACE(honours_cancel ? "the work stops at the request" : "the work is stuck");
    Deliveries deliveries;
    std::shared_ptr<ScriptedJob> job;
    {
      // The runner lives in an inner scope, so its destructor runs while the job is known to be
      // inside its work.
      BackgroundRunner runner;
      job = StartScripted(runner, deliveries, 3, honours_cancel);
      job->WaitUntilInside();
    }
    EXPECT_TRUE(job->CancelRequested());
    if (!honours_cancel) {
      // The destructor has returned while the work is still blocked: its worker was left to
      // finish on its own.
      EXPECT_FALSE(job->Returned());
      EXPECT_EQ(BackgroundRunner::DetachedWorkersRunning(), 1);
      job->Open();
    }
    job->WaitUntilReturned();
    // The count is shared by all runners, so it must be back at 0 before the next pass expects
    // exactly 1.
    EXPECT_TRUE(
        QTest::qWaitFor([] { return BackgroundRunner::DetachedWorkersRunning() == 0; }, 10000));
    QCoreApplication::processEvents();
    // The job has ended and the events have been run, yet nothing may reach the callback of a
    // destroyed runner.
    EXPECT_TRUE(deliveries.results.empty());
  }
}

TEST(CalculatingTextTest, SecondsThenMinutesAndThePercentageWhenKnown) {
  // Times and percentages are cut, not rounded: 3999 ms gives 3 s and 0.999 gives 99 %. A fraction
  // above 1 shows as 100 %, and a negative one or NaN leaves the percentage out, while 0.0 still
  // shows 0 %. From a minute on, seconds are the remainder: 125,400 ms is 125 s, or 2 min 5 s. The
  // largest value, 4,294,967 s, gives 71,582 min 47 s.
  struct Case {
    std::uint32_t elapsed_ms;
    double fraction;
    const char16_t* text;
  } const cases[] = {
      {250, -1.0, u"Calculating\u2026 0 s"},
      {3999, -1.0, u"Calculating\u2026 3 s"},
      {3000, 0.42, u"Calculating\u2026 42 % 3 s"},
      {3000, 0.0, u"Calculating\u2026 0 % 3 s"},
      {3000, 0.999, u"Calculating\u2026 99 % 3 s"},
      {3000, 1.5, u"Calculating\u2026 100 % 3 s"},
      {3000, std::nan(""), u"Calculating\u2026 3 s"},
      {59'999, -1.0, u"Calculating\u2026 59 s"},
      {60'000, -1.0, u"Calculating\u2026 1 min 0 s"},
      {125'400, 0.5, u"Calculating\u2026 50 % 2 min 5 s"},
      {std::numeric_limits<std::uint32_t>::max(), -1.0, u"Calculating\u2026 71582 min 47 s"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CalculatingText(c.elapsed_ms, c.fraction), QString::fromUtf16(c.text))
        << c.elapsed_ms << " ms, " << c.fraction;
  }
}

}  // namespace
}  // namespace platform
