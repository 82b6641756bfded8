// The line tool's loop: requests read from one file descriptor, answers written to another.
#pragma once

#include <cstddef>
#include <cstdio>

namespace numtext {

struct ServeOptions {
  // Write "line N: MS ms" for every line to the report stream: the operation's own time.
  bool timing = false;
  // The size of each read and of the buffer the answers go out through; both are used again
  // for every block, so they stay in the cache and cost no fresh memory. Tests make it small.
  std::size_t block = std::size_t{1} << 18;
  // Reads a regular file longer than a block through a mapping of it, so the fields of its
  // lines are used where they lie, without a copy or fresh memory. A file cut short while it
  // is mapped then ends the process with SIGBUS, which the program handles (numtext reports
  // it and exits with status 1).
  bool map_files = false;
};

// Answers every line of `in` on `out`, one answer line each, and reports on `report`.
// Returns the exit status: 0, or 2 when a line held an unknown operation, or 1 when reading
// or writing failed (then after one line on `report`, without answering further lines).
//
// A line is never held whole: the fields its operation uses are gathered once, as the bytes
// they are when the operation runs on bytes and they are ASCII, else decoded into UTF-16 as they
// are read; an answer goes out in pieces as its buffer fills, a long result straight from its
// own memory. Memory never ends the loop: a line too long
// to decode is read to its end without being held and answers, like a request too large for
// the operation, the out-of-memory message.
int Serve(int in, int out, std::FILE* report, const ServeOptions& options = {});

}  // namespace numtext
