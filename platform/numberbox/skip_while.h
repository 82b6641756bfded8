#pragma once

#include <QtGlobal>

namespace numberbox {

// The end of the run of characters of `data` from `i` on (before `n`) that `keep` accepts.
// Whole blocks are tested first, without an early exit, so the compiler vectorises the test:
// the boxes pass over ten million digits at every show.
template <class Keep>
qsizetype SkipWhile(const char16_t* data, qsizetype i, qsizetype n, Keep keep) {
  constexpr qsizetype kBlock = 32;
  while (n - i >= kBlock) {
    unsigned misses = 0;
    for (qsizetype k = 0; k < kBlock; ++k) misses |= keep(data[i + k]) ? 0u : 1u;
    if (misses != 0) break;
    i += kBlock;
  }
  while (i < n && keep(data[i])) ++i;
  return i;
}

}  // namespace numberbox
