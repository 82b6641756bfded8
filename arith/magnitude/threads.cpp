// The thread budget of the transform and a small pool of persistent workers behind ParallelFor.
// Starting a thread costs tens of microseconds on the machines measured (cutoffs.h), so the
// workers are started once, on first use, and sleep between jobs.
#include "arith/magnitude/threads.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "arith/magnitude/kernels.h"
#include "arith/magnitude/work.h"

#if defined(__linux__)
#include <sched.h>
#endif

namespace magnitude::kernels {
namespace {

std::atomic<unsigned> g_override{0};

// The processors this process may run on (a container or taskset may allow fewer than the
// machine has), read once.
unsigned Hardware() {
  static const unsigned n = [] {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
      const int count = CPU_COUNT(&set);
      if (count > 0) return static_cast<unsigned>(count);
    }
#endif
    const unsigned hw = std::thread::hardware_concurrency();
    return hw == 0 ? 1u : hw;
  }();
  return n;
}

unsigned FromEnvironment() {
  static const unsigned n = [] {
    const char* env = std::getenv("LONGHAND_THREADS");
    if (env == nullptr) return 0u;
    const long v = std::strtol(env, nullptr, 10);
    return v > 0 ? static_cast<unsigned>(v) : 0u;
  }();
  return n;
}

// Set inside a pool job, so that a job that itself calls ParallelFor runs that inline.
thread_local bool t_in_job = false;

class Pool {
 public:
  static Pool& Get() {
    static Pool pool;
    return pool;
  }

  // Runs task(0) .. task(count - 1) on the caller and up to `helpers` workers. Returns false,
  // having run nothing, when another thread holds the pool.
  bool Run(std::size_t count, std::size_t helpers, const std::function<void(std::size_t)>& task) {
    std::unique_lock<std::mutex> job(job_, std::try_to_lock);
    if (!job.owns_lock()) return false;
    {
      std::lock_guard<std::mutex> lock(m_);
      Grow(helpers);
      task_ = &task;
      work_ = CurrentWork();
      count_ = count;
      next_ = 0;
      finished_ = 0;
      helpers_ = helpers;
      ++generation_;
    }
    wake_.notify_all();
    Work();
    std::unique_lock<std::mutex> lock(m_);
    done_.wait(lock, [&] { return finished_ == count_; });
    task_ = nullptr;
    work_ = nullptr;
    return true;
  }

  ~Pool() {
    {
      std::lock_guard<std::mutex> lock(m_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

 private:
  Pool() = default;

  // Starts workers until there are `helpers` of them; fewer if the system refuses. Under m_.
  void Grow(std::size_t helpers) {
    while (threads_.size() < helpers) {
      try {
        threads_.emplace_back([this, id = threads_.size()] { Loop(id); });
      } catch (const std::exception&) {
        break;
      }
    }
  }

  // Takes task indices until none are left, under the caller's calculation (checkpoints in the
  // tasks see its cancel request).
  void Work() {
    t_in_job = true;
    for (;;) {
      std::size_t i;
      const std::function<void(std::size_t)>* task;
      magnitude::Work* work;
      {
        std::lock_guard<std::mutex> lock(m_);
        if (next_ >= count_) break;
        i = next_++;
        task = task_;
        work = work_;
      }
      {
        const WorkScope scope(work);
        (*task)(i);
      }
      std::lock_guard<std::mutex> lock(m_);
      if (++finished_ == count_) done_.notify_all();
    }
    t_in_job = false;
  }

  void Loop(std::size_t id) {
    std::uint64_t seen = 0;
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(m_);
        wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
        if (stop_) return;
        seen = generation_;
        if (id >= helpers_) continue;  // this job asked for fewer workers
      }
      Work();
    }
  }

  std::mutex job_;  // one job at a time
  std::mutex m_;
  std::condition_variable wake_, done_;
  std::vector<std::thread> threads_;
  const std::function<void(std::size_t)>* task_ = nullptr;
  magnitude::Work* work_ = nullptr;
  std::size_t count_ = 0, next_ = 0, finished_ = 0, helpers_ = 0;
  std::uint64_t generation_ = 0;
  bool stop_ = false;
};

}  // namespace

unsigned Threads() {
  unsigned n = g_override.load(std::memory_order_relaxed);
  if (n == 0) n = FromEnvironment();
  const unsigned hw = Hardware();
  return n == 0 || n > hw ? hw : n;
}

void SetThreads(unsigned n) { g_override.store(n, std::memory_order_relaxed); }

void ParallelFor(std::size_t count, const std::function<void(std::size_t)>& task) {
  const std::size_t workers = std::min<std::size_t>(count, Threads());
  if (workers > 1 && !t_in_job && Pool::Get().Run(count, workers - 1, task)) return;
  for (std::size_t i = 0; i < count; ++i) task(i);
}

}  // namespace magnitude::kernels
