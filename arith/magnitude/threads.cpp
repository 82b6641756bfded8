// The thread budget of the transform, a small pool of persistent workers behind ParallelFor, and
// the warm-up's thread. Starting a thread costs tens of microseconds on the machines measured
// (cutoffs.h), so the workers are started once, on first use, and sleep between jobs. (Started
// in the background ahead of the first job instead, they made that job no faster in fresh
// processes and the jobs after it slower: bench/scaling --first-call.)
#include "arith/magnitude/threads.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "arith/magnitude/cutoffs.h"
#include "arith/magnitude/kernels.h"
#include "arith/magnitude/magnitude.h"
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

// The thread of WarmUp's product, joined at exit.
struct WarmThread {
  std::thread thread;
  ~WarmThread() {
    if (thread.joinable()) thread.join();
  }
};

// Limbs of each operand of WarmUp's product: its transform has 2^14 points, and only those of
// more than 2^13 use the long root tables (mul_fft.cpp), which are built on first need.
constexpr std::size_t kWarmLimbs = 16'000;

// Heap the warm-up maps ahead (after KeepFreedMemory): what a product or quotient of about
// 10^6 digits asks for on top of what it frees and takes again. Without it, the first 2 10^6 /
// 10^6-digit quotient of a process faulted in 2,800 pages and took 1.6 times as long as the next.
constexpr std::size_t kWarmHeapBytes = std::size_t{16} << 20;

}  // namespace

unsigned Threads() {
  unsigned n = g_override.load(std::memory_order_relaxed);
  if (n == 0) n = FromEnvironment();
  const unsigned hw = Hardware();
  return n == 0 || n > hw ? hw : n;
}

void SetThreads(unsigned n) { g_override.store(n, std::memory_order_relaxed); }

void WarmUp() {
  static std::once_flag once;
  std::call_once(once, [] {
    try {
      // A short product on the transform, here, makes the statics the long one uses (the
      // primes' constants) before the thread's holder: statics end in the reverse order of
      // their making, so they outlive the thread, which the holder joins.
      const Natural a(cutoffs::kNttMul + 1, 1), b(cutoffs::kNttMul + 1, 2);
      (void)Multiply(a, b);
      static WarmThread warm;
      warm.thread = std::thread([] {
        t_in_job = true;  // on this thread alone: the pool stays free for calculations
        try {
          (void)Multiply(Natural(kWarmLimbs, kBase - 1), Natural(kWarmLimbs, 1));
        } catch (const std::exception&) {
        }
        FaultInKeptMemory(kWarmHeapBytes);
        t_in_job = false;
      });
    } catch (const std::exception&) {
      // Not warmed: the tables are made on first need, as without.
    }
  });
}

void ParallelFor(std::size_t count, const std::function<void(std::size_t)>& task) {
  const std::size_t workers = std::min<std::size_t>(count, Threads());
  if (workers > 1 && !t_in_job && Pool::Get().Run(count, workers - 1, task)) return;
  for (std::size_t i = 0; i < count; ++i) task(i);
}

}  // namespace magnitude::kernels
