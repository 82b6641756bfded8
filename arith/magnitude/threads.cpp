// The thread budget of the transform and a small pool of persistent workers behind ParallelFor.
// Starting a thread costs tens of microseconds on the machines measured (cutoffs.h), and on a
// busy machine milliseconds may pass before it runs, so the workers are started once and sleep
// between jobs: on the first job that needs them, or ahead of it by StartThreads(), in the
// background (the caller starts one, which starts the others).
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
      // Started here, all before the job, unless a background start is under way: the job then
      // takes those that are up. (Measured in fresh processes, a job's first passes lost more
      // to workers that came late than starting them here cost.)
      if (starting_) {
        wanted_ = std::max(wanted_, helpers);
      } else {
        Grow(helpers);
      }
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

  // Starts `helpers` workers in the background, if there are fewer.
  void Start(std::size_t helpers) {
    std::lock_guard<std::mutex> lock(m_);
    Want(helpers);
  }

  std::size_t Started() {
    std::lock_guard<std::mutex> lock(m_);
    return threads_.size();
  }

  // Stops the workers and waits for them, also for one still starting the others.
  ~Pool() {
    std::vector<std::thread> threads;
    {
      std::unique_lock<std::mutex> lock(m_);
      stop_ = true;
      wake_.notify_all();
      started_.wait(lock, [&] { return !starting_; });
      threads.swap(threads_);
    }
    for (std::thread& t : threads) t.join();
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

  // Asks for `helpers` workers in all. Unless they are there or being started, starts one that
  // starts the others (StartOthers) before it takes jobs; when the system refuses a thread,
  // there are fewer. Under m_, so that the first one's handle is stored before it looks.
  void Want(std::size_t helpers) {
    wanted_ = std::max(wanted_, helpers);
    if (starting_ || stop_ || threads_.size() >= wanted_) return;
    const std::size_t id = threads_.size();
    try {
      threads_.emplace_back([this, id] {
        StartOthers();
        Loop(id);
      });
    } catch (const std::exception&) {
      return;
    }
    starting_ = true;
  }

  // Starts workers until there are wanted_ (or the pool stops), then lets the destructor go on.
  // Each is started outside the lock, so that the caller and the workers already running take
  // tasks meanwhile; only this thread adds to threads_ while starting_ is set.
  void StartOthers() {
    std::unique_lock<std::mutex> lock(m_);
    while (!stop_ && threads_.size() < wanted_) {
      const std::size_t id = threads_.size();
      lock.unlock();
      std::thread t;
      try {
        t = std::thread([this, id] { Loop(id); });
      } catch (const std::exception&) {
      }
      lock.lock();
      if (!t.joinable()) break;
      threads_.push_back(std::move(t));
    }
    starting_ = false;
    started_.notify_all();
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

  // A worker that starts during a job joins it (generation_ differs from the 0 it has seen);
  // one that starts after a job finds its tasks all taken.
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
  std::condition_variable wake_, done_, started_;
  std::vector<std::thread> threads_;
  std::size_t wanted_ = 0;  // workers asked for so far
  bool starting_ = false;   // a worker is starting the others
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

}  // namespace

unsigned Threads() {
  unsigned n = g_override.load(std::memory_order_relaxed);
  if (n == 0) n = FromEnvironment();
  const unsigned hw = Hardware();
  return n == 0 || n > hw ? hw : n;
}

void SetThreads(unsigned n) { g_override.store(n, std::memory_order_relaxed); }

void StartThreads() {
  const unsigned n = Threads();
  if (n > 1) Pool::Get().Start(n - 1);
}

std::size_t StartedThreads() { return Pool::Get().Started(); }

void WarmUp() {
  StartThreads();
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
