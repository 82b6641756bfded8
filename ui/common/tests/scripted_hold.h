// A scripted slow calculation for window tests: while installed, every calculation of the
// calculator windows waits on its worker until the test opens the hold, or until it is
// cancelled (then it stops at the kernels' next checkpoint). No sleeps anywhere.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <new>

#include "ui/common/calculation.h"

namespace ui {

class ScriptedHold : public CalculationHold {
 public:
  void Wait(const std::function<bool()>& cancelled) override {
    std::unique_lock lock(mutex_);
    ++entered_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_ || cancelled(); });
    if (!cancelled()) ++passed_;
    changed_.notify_all();
    if (fail_ && !cancelled()) throw std::bad_alloc();
  }
  void Wake() noexcept override {
    std::lock_guard lock(mutex_);
    changed_.notify_all();
  }

  // Lets every calculation through, now and from now on.
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // Calculations let through fail to allocate, as when memory runs out.
  void FailWithOutOfMemory() {
    std::lock_guard lock(mutex_);
    fail_ = true;
  }
  // Blocks until `count` calculations have come to the hold, or `count` have passed it.
  void WaitUntilEntered(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return entered_ >= count; });
  }
  void WaitUntilPassed(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return passed_ >= count; });
  }
  int Entered() {
    std::lock_guard lock(mutex_);
    return entered_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int entered_ = 0;
  int passed_ = 0;
  bool open_ = false;
  bool fail_ = false;
};

// Installs a ScriptedHold for its lifetime.
class ScopedHold {
 public:
  ScopedHold() : hold_(std::make_shared<ScriptedHold>()) { Calculator::SetHold(hold_); }
  ~ScopedHold() { Calculator::SetHold(nullptr); }
  ScopedHold(const ScopedHold&) = delete;
  ScopedHold& operator=(const ScopedHold&) = delete;
  ScriptedHold* operator->() const { return hold_.get(); }

 private:
  std::shared_ptr<ScriptedHold> hold_;
};

}  // namespace ui
