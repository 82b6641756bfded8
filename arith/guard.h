// The one rule for running out of memory while a text is built from a user's texts: a failed
// allocation (std::bad_alloc, or std::length_error from a container asked to hold more than it
// can) becomes the kOutOfMemory refusal. Texts that would pass kMaxTextLength are refused as
// kTooLong by the length checks before any work, never here. Any other exception, a cancelled
// calculation among them, passes through.
#pragma once

#include <new>
#include <stdexcept>

#include "arith/module1.h"

namespace Module1 {

// The outcome of `work()`: kAccepted when it returns, kOutOfMemory when it fails to allocate.
template <class Work>
Outcome Guarded(Work&& work) {
  try {
    work();
    return Outcome::kAccepted;
  } catch (const std::bad_alloc&) {
    return Outcome::kOutOfMemory;
  } catch (const std::length_error&) {
    return Outcome::kOutOfMemory;
  }
}

// The result of `operation()`, or the empty text refused as kOutOfMemory when it fails to
// allocate.
template <class Operation>
auto GuardedResult(Operation&& operation) -> decltype(operation()) {
  using R = decltype(operation());
  R result;
  const Outcome outcome = Guarded([&] { result = operation(); });
  if (outcome != Outcome::kAccepted) return R{{}, outcome};
  return result;
}

}  // namespace Module1
