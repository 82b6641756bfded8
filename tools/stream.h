// The line tool's loop: requests read from one file descriptor, answers written to another.
#pragma once

#include <cstddef>
#include <cstdio>

namespace numtext {

struct ServeOptions {
  // Write "line N: MS ms" for every line to the report stream: the operation's own time.
  bool timing = false;
  // The first read's size on anything but a regular file (a regular file is read whole at
  // once); the buffer doubles while a line does not fit. Tests make it small.
  std::size_t block = std::size_t{1} << 20;
};

// Answers every line of `in` on `out`, one answer line each, and reports on `report`.
// Returns the exit status: 0, or 2 when a line held an unknown operation, or 1 when reading
// or writing failed (then after one line on `report`, without answering further lines).
//
// Memory never ends the loop: a line too long to hold is read to its end without being held,
// and answers, like a request too large for the operation, the out-of-memory message; an
// answer too long to hold whole is written in pieces.
int Serve(int in, int out, std::FILE* report, const ServeOptions& options = {});

}  // namespace numtext
