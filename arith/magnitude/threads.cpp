// The thread budget of the transform and a small parallel-for over it.
#include "arith/magnitude/threads.h"

#include <atomic>
#include <cstdlib>
#include <exception>
#include <thread>
#include <vector>

#include "arith/magnitude/kernels.h"

namespace magnitude::kernels {
namespace {

std::atomic<unsigned> g_override{0};

unsigned Hardware() {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : n;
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
  if (workers <= 1) {
    for (std::size_t i = 0; i < count; ++i) task(i);
    return;
  }
  // Worker w runs tasks w, w + workers, ...; the calling thread is worker 0. A thread that
  // cannot be started leaves its tasks to the caller.
  auto run = [&](std::size_t w) {
    for (std::size_t i = w; i < count; i += workers) task(i);
  };
  std::vector<std::thread> pool;
  pool.reserve(workers - 1);
  std::vector<std::size_t> orphans;
  for (std::size_t w = 1; w < workers; ++w) {
    try {
      pool.emplace_back(run, w);
    } catch (const std::exception&) {
      orphans.push_back(w);
    }
  }
  run(0);
  for (const std::size_t w : orphans) run(w);
  for (std::thread& t : pool) t.join();
}

}  // namespace magnitude::kernels
