// numtext: the arithmetic and the layouts over standard input and output, a request a line.
// See protocol.h for the requests and answers.
//
//   numtext [--time] < requests > answers
//
// --time writes, for every line, "line N: MS ms" to standard error: the milliseconds the
// operation itself took, from UTF-16 texts in memory to a UTF-16 text in memory.
// An unknown operation answers an empty line and is reported on standard error; the exit
// status is then 2 after the last line, else 0. Lines may be of any length; a last line
// without LF counts, and a CR before LF is part of the line end.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "protocol.h"

namespace {

void WriteAll(const std::string& bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::fflush(stdout);
}

int Usage() {
  std::fputs("usage: numtext [--time] < requests > answers\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool timing = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--time") == 0) {
      timing = true;
    } else {
      return Usage();
    }
  }

  long long line_number = 0;
  bool unknown_seen = false;
  std::string out;
  auto answer = [&](std::string_view line) {
    ++line_number;
    const numtext::Reply reply = numtext::Run(numtext::WithoutLineEnd(line));
    numtext::AppendAnswer(reply, out);
    out += '\n';
    if (!reply.known) {
      unknown_seen = true;
      const std::string_view request = numtext::WithoutLineEnd(line);
      const std::string_view op = request.substr(0, request.find('\t'));
      std::fprintf(stderr, "numtext: line %lld: unknown operation \"%.*s\"\n", line_number,
                   static_cast<int>(op.size() > 40 ? 40 : op.size()), op.data());
    }
    if (timing) {
      std::fprintf(stderr, "line %lld: %.3f ms\n", line_number,
                   static_cast<double>(reply.elapsed.count()) / 1e6);
    }
  };

  // Read in large blocks; answer every complete line of the buffer, keep the incomplete rest.
  std::string buffer;
  std::size_t scanned = 0;  // no LF before this position of the buffer
  constexpr std::size_t kBlock = std::size_t{1} << 20;
  while (true) {
    const std::size_t old_size = buffer.size();
    buffer.resize(old_size + kBlock);
    const ssize_t got = read(STDIN_FILENO, buffer.data() + old_size, kBlock);
    if (got < 0 && errno == EINTR) {
      buffer.resize(old_size);
      continue;
    }
    if (got < 0) {
      std::perror("numtext: reading standard input");
      return 1;
    }
    buffer.resize(old_size + static_cast<std::size_t>(got));
    if (got == 0) break;

    std::size_t start = 0;
    while (true) {
      const void* lf = std::memchr(buffer.data() + scanned, '\n', buffer.size() - scanned);
      if (lf == nullptr) break;
      const std::size_t end =
          static_cast<std::size_t>(static_cast<const char*>(lf) - buffer.data());
      answer(std::string_view(buffer).substr(start, end + 1 - start));
      start = end + 1;
      scanned = start;
    }
    if (start > 0) {
      buffer.erase(0, start);
      scanned = buffer.size();
      WriteAll(out);
      out.clear();
    } else {
      scanned = buffer.size();
    }
  }
  if (!buffer.empty()) answer(buffer);
  WriteAll(out);
  return unknown_seen ? 2 : 0;
}
