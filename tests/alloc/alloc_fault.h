// Failing allocations on purpose, for tests: a program linked with this library gets a malloc,
// calloc, realloc and operator new that fail (return null, or throw std::bad_alloc) as a
// FailAllocations plan says, in the thread that made the plan, while it lives. Qt's strings
// and containers allocate through malloc and throw std::bad_alloc when it fails, as they do
// when the address space runs out. Never linked into the program itself.
#pragma once

#include <cstddef>

namespace alloc_fault {

class FailAllocations {
 public:
  // Allocations of at least `min_bytes`: the first `skip` of them succeed, then `count` of
  // them fail (all the rest when `count` is negative), then they succeed again.
  explicit FailAllocations(std::size_t min_bytes, long skip = 0, long count = -1);
  ~FailAllocations();
  FailAllocations(const FailAllocations&) = delete;
  FailAllocations& operator=(const FailAllocations&) = delete;

  // Allocations of at least min_bytes seen so far, and how many of them failed.
  long seen() const { return seen_; }
  long failed() const { return failed_; }

  // Called by the allocation functions: true when this one is to fail.
  bool Fails(std::size_t bytes);

 private:
  std::size_t min_bytes_;
  long skip_;
  long count_;
  long seen_ = 0;
  long failed_ = 0;
  FailAllocations* outer_;
};

}  // namespace alloc_fault
