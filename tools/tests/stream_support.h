// Runs numtext::Serve over a text in memory, as a regular file or through a pipe, for tests.
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "tools/stream.h"

namespace numtext::testing {

// Called with true just before numtext::Serve and with false just after it, when set.
inline void (*serve_hook)(bool serving) = nullptr;

struct Served {
  int status = -1;
  std::string answers;
  std::string report;
};

inline int MemoryFile(const std::string& bytes) {
  const int fd = memfd_create("numtext-test", 0);
  if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    std::abort();
  }
  lseek(fd, 0, SEEK_SET);
  return fd;
}

inline std::string ReadAll(int fd) {
  lseek(fd, 0, SEEK_SET);
  std::string out;
  char block[65536];
  for (ssize_t got; (got = read(fd, block, sizeof block)) > 0;) {
    out.append(block, static_cast<std::size_t>(got));
  }
  return out;
}

// Serves `input` with the answers going to a memory file, or to `out` when it is given.
inline Served Serve(const std::string& input, const ServeOptions& options, bool pipe,
                    int out = -1) {
  Served served;
  int in = -1;
  std::thread writer;
  if (pipe) {
    std::signal(SIGPIPE, SIG_IGN);
    int ends[2];
    if (::pipe(ends) != 0) std::abort();
    in = ends[0];
    writer = std::thread([&input, fd = ends[1]] {
      std::size_t done = 0;
      while (done < input.size()) {
        const ssize_t wrote = write(fd, input.data() + done, input.size() - done);
        if (wrote <= 0) break;
        done += static_cast<std::size_t>(wrote);
      }
      close(fd);
    });
  } else {
    in = MemoryFile(input);
  }
  const int answers = out >= 0 ? out : MemoryFile("");
  char* report_text = nullptr;
  std::size_t report_size = 0;
  std::FILE* report = open_memstream(&report_text, &report_size);
  if (serve_hook != nullptr) serve_hook(true);
  served.status = numtext::Serve(in, answers, report, options);
  if (serve_hook != nullptr) serve_hook(false);
  std::fclose(report);
  served.report.assign(report_text, report_size);
  std::free(report_text);
  close(in);  // a writer still blocked on a full pipe then fails and stops
  if (writer.joinable()) writer.join();
  if (out < 0) {
    served.answers = ReadAll(answers);
    close(answers);
  }
  return served;
}

}  // namespace numtext::testing
