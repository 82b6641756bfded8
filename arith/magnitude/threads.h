// Running independent pieces of one kernel on several threads.
#pragma once

#include <cstddef>
#include <functional>

namespace magnitude::kernels {

// Runs task(0) .. task(count - 1), on up to Threads() threads (the caller's among them), and
// returns when all are done. Tasks must not throw and must not touch each other's data. A task
// that calls ParallelFor, or a call while another thread's job holds the pool, runs inline.
void ParallelFor(std::size_t count, const std::function<void(std::size_t)>& task);

}  // namespace magnitude::kernels
