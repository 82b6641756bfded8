// numtext: the arithmetic and the layouts over standard input and output, a request a line.
// See protocol.h for the requests and answers, stream.h for the loop.
//
//   numtext [--time] [--warm-up] < requests > answers
//
// --warm-up gets long products and quotients ready (the transform's tables, memory mapped for
// the first ones) in the background while the first request is awaited, as the desktop program
// does at its start: for a tool started ahead of its requests, which come on a pipe.
// --time writes, for every line, "line N: MS ms" to standard error: the milliseconds the
// operation itself took, from texts in memory to a text in memory (ASCII bytes for add, sub,
// mul and div on ASCII fields, else UTF-16 units).
// An unknown operation answers an empty line and is reported on standard error; the exit
// status is then 2 after the last line. When the answers cannot be written (a full disk) or
// the requests cannot be read, one line on standard error says so and the status is 1. Else
// it is 0. A request too large for the memory answers the out-of-memory message, and the
// tool goes on with the next line. Lines may be of any length; a last line without LF counts, and
// a CR before LF is part of the line end.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "arith/module1.h"
#include "tools/stream.h"

namespace {

// A request file is read through a mapping of it; one cut short meanwhile ends the process
// here when the missing part is touched, with a line on standard error and status 1, as any
// failure to read the requests.
void CutShort(int) {
  static constexpr char kText[] =
      "numtext: reading the requests: the file was cut short while it was read\n";
  const ssize_t wrote = write(STDERR_FILENO, kText, sizeof kText - 1);
  (void)wrote;
  _exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  numtext::ServeOptions options;
  options.map_files = true;
  struct sigaction cut_short {};
  cut_short.sa_handler = CutShort;
  sigemptyset(&cut_short.sa_mask);
  sigaction(SIGBUS, &cut_short, nullptr);
  bool warm_up = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--time") == 0) {
      options.timing = true;
    } else if (std::strcmp(argv[i], "--warm-up") == 0) {
      warm_up = true;
    } else {
      std::fputs("usage: numtext [--time] [--warm-up] < requests > answers\n", stderr);
      return 2;
    }
  }
  Module1::KeepFreedMemory();
  if (warm_up) Module1::WarmUp();
  return numtext::Serve(STDIN_FILENO, STDOUT_FILENO, stderr, options);
}
