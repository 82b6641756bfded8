// Running independent pieces of one kernel on several threads.
#pragma once

#include <cstddef>
#include <functional>

namespace magnitude::kernels {

// Runs task(0) .. task(count - 1), on up to Threads() threads (the caller's among them), and
// returns when all are done. Tasks must not throw and must not touch each other's data. A task
// that calls ParallelFor, or a call while another thread's job holds the pool, runs inline.
void ParallelFor(std::size_t count, const std::function<void(std::size_t)>& task);

// Gets the process ready for long calculations in the background and returns at once (after a
// product of a few hundred limbs): on a thread of its own, makes one product long enough to
// build the transform's tables that are built on first need (the long root tables, 393 KB), so
// that the first long calculation finds them made; then, if the process keeps freed memory
// (KeepFreedMemory), maps 16 MiB of heap for the first calculations. The product's memory is
// given back when it is done; its thread is joined at exit. Once a process; later calls do
// nothing.
void WarmUp();

}  // namespace magnitude::kernels
