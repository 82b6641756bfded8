/*
 * Replaces the program's malloc, calloc, realloc and operator new so that a FailAllocations plan
 * can make chosen calls fail. Each replacement asks the thread's current plan first and goes to
 * the real allocator only if the plan lets the call through. Plans nest as a stack linked by
 * outer_: a new one hides the one before it, which neither counts nor fails anything until the
 * inner one is destroyed.
 */
#include "tests/alloc/alloc_fault.h"

#include <cstdlib>
#include <new>

// The allocator the replacements hand over to: glibc's own entry points, or under
// AddressSanitizer its interceptors (its malloc and operator new are weak, so these win).
#if defined(__SANITIZE_ADDRESS__)
extern "C" void* __interceptor_malloc(std::size_t size);
extern "C" void* __interceptor_calloc(std::size_t count, std::size_t size);
extern "C" void* __interceptor_realloc(void* block, std::size_t size);
#define REAL_MALLOC __interceptor_malloc
#define REAL_CALLOC __interceptor_calloc
#define REAL_REALLOC __interceptor_realloc
#else
extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* __libc_calloc(std::size_t count, std::size_t size);
extern "C" void* __libc_realloc(void* block, std::size_t size);
#define REAL_MALLOC __libc_malloc
#define REAL_CALLOC __libc_calloc
#define REAL_REALLOC __libc_realloc
#endif

namespace alloc_fault {
namespace {

// The innermost plan of this thread; other threads allocate as usual.
thread_local FailAllocations* plan = nullptr;

bool Fails(std::size_t bytes) { return plan != nullptr && plan->Fails(bytes); }

void* NewOrThrow(std::size_t size) {
  // operator new must return a non-null pointer even for size 0, where malloc may return null, so
  // one byte is requested.
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

}  // namespace

FailAllocations::FailAllocations(std::size_t min_bytes, long skip, long count)
    : min_bytes_(min_bytes), skip_(skip), count_(count), outer_(plan) {
  plan = this;
}

// Plans must end in the reverse order of their making, on the same thread, or `plan` would point
// to a dead one.
FailAllocations::~FailAllocations() { plan = outer_; }

bool FailAllocations::Fails(std::size_t bytes) {
  if (bytes < min_bytes_) return false;
  // Counts every allocation that is large enough, failed or not. With skip 2 and count 1, the
  // first two succeed, the third fails and the fourth succeeds.
  if (seen_++ < skip_) return false;
  if (count_ >= 0 && failed_ >= count_) return false;
  ++failed_;
  return true;
}

}  // namespace alloc_fault

extern "C" {

void* malloc(std::size_t size) { return alloc_fault::Fails(size) ? nullptr : REAL_MALLOC(size); }

void* calloc(std::size_t count, std::size_t size) {
  return count != 0 && alloc_fault::Fails(count * size) ? nullptr : REAL_CALLOC(count, size);
}

void* realloc(void* block, std::size_t size) {
  // A planned failure leaves the old block untouched, as realloc promises. Size 0 is exempt
  // because glibc then frees the block and returns null, which is no failure.
  return size != 0 && alloc_fault::Fails(size) ? nullptr : REAL_REALLOC(block, size);
}

}  // extern "C"

// operator new over the malloc above, so both fail by the same plan.
void* operator new(std::size_t size) { return alloc_fault::NewOrThrow(size); }
void* operator new[](std::size_t size) { return alloc_fault::NewOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size == 0 ? 1 : size);
}
// free is not replaced, since each block that was handed out came from the real allocator.
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
