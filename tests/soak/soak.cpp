// A soak of numtext: many random requests through one process, to show that memory does not
// grow with the number of operations and that nothing leaks.
//
//   soak NUMTEXT WORKDIR SMALL LARGE FACTOR
//
// Writes SMALL and LARGE requests (the same fixed-seed stream, so the small run is the start
// of the large one) to files in WORKDIR, pipes each through NUMTEXT, and fails when NUMTEXT
// does not exit with 0 (a sanitizer report, a leak found at exit, a crash), when an answer is
// missing or a probe request answered wrongly, or when the large run's peak resident memory
// is above FACTOR times the small run's.
//
// Peak memory is the child's ru_maxrss, which also counts the pages a child was forked with;
// so the requests are written by a child of their own ("soak generate COUNT FILE") and the
// process that forks numtext stays small. Under AddressSanitizer the quarantine of freed
// memory is kept at 1 MB for these runs, so the peak shows the memory in use rather than
// memory held back to catch use after free (the unit tests and fuzz targets run with the full
// quarantine).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// A known request and its answer, sent every kProbeEvery lines, so that a run that drifts
// (state kept between lines, a line lost at a read-block boundary) is caught.
constexpr int kProbeEvery = 997;
constexpr const char* kProbe = "div\t-22\t7\t5";
constexpr const char* kProbeAnswer = "-3,14286";

class Requests {
 public:
  explicit Requests(std::uint64_t seed) : rng_(seed) {}

  // Built up with += throughout: g++ 12 warns wrongly on "literal" + temporary string.
  std::string Next() {
    static constexpr const char* kOps[] = {"add", "sub",  "mul",     "div",
                                           "cmp", "norm", "stacked", "inline"};
    const std::string op = kOps[Below(8)];
    std::string line = op;
    for (int i = 0; i < 2; ++i) AddField(line, Number());
    if (op == "div") AddField(line, Precision());
    if (op == "stacked" || op == "inline") {
      static constexpr const char* kSigns[] = {"+", "-", "*", "/", ""};
      AddField(line, Number());
      AddField(line, kSigns[Below(5)]);
    }
    return line;
  }

 private:
  static void AddField(std::string& line, const std::string& field) {
    line += '\t';
    line += field;
  }

  std::uint32_t Below(std::uint32_t n) { return static_cast<std::uint32_t>(rng_() % n); }

  // Mostly short numbers, some of a few hundred digits, a few of thousands; signs, both
  // separators, now and then a second separator, a letter or a blank.
  std::string Number() {
    const std::uint32_t pick = Below(100);
    const std::uint32_t length = pick < 70   ? Below(21)
                                 : pick < 96 ? 20 + Below(200)
                                             : 200 + Below(2800);
    std::string s;
    if (Below(10) < 3) s += '-';
    for (std::uint32_t i = 0; i < length; ++i) s += static_cast<char>('0' + Below(10));
    if (Below(2) == 0)
      s.insert(s.size() - Below(static_cast<std::uint32_t>(s.size()) + 1), 1, Below(2) ? ',' : '.');
    if (Below(50) == 0)
      s.insert(s.size() - Below(static_cast<std::uint32_t>(s.size()) + 1), 1, ',');
    if (Below(100) == 0)
      s.insert(s.size() - Below(static_cast<std::uint32_t>(s.size()) + 1), 1, Below(2) ? 'x' : ' ');
    return s;
  }

  std::string Precision() {
    const std::uint32_t pick = Below(100);
    if (pick == 0) return "2147483647";
    if (pick == 1) return "abc";
    return std::to_string(static_cast<int>(Below(43)) - 2);
  }

  std::mt19937_64 rng_;
};

// Writes `count` requests to `path`: the fixed-seed stream with a probe every kProbeEvery lines.
bool Generate(int count, const std::string& path) {
  std::ofstream in(path, std::ios::binary);
  Requests requests(20261222);
  for (int i = 1; i <= count; ++i) in << (i % kProbeEvery == 0 ? kProbe : requests.Next()) << '\n';
  return static_cast<bool>(in);
}

// Runs `argv` with standard input and output redirected; returns its wait status, or -1.
int Spawn(const std::vector<std::string>& argv, const std::string& in_path,
          const std::string& out_path, rusage* usage) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open(in_path.c_str(), O_RDONLY);
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0) _exit(126);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || wait4(pid, &status, 0, usage) != pid) return -1;
  return status;
}

struct Run {
  bool ok = false;
  long max_rss_kb = 0;
  double seconds = 0;
};

Run Soak(const std::string& self, const std::string& numtext, const std::string& workdir,
         int count) {
  Run run;
  const std::string in_path = workdir + "/soak_" + std::to_string(count) + ".in";
  const std::string out_path = workdir + "/soak_" + std::to_string(count) + ".out";
  rusage usage{};
  int status =
      Spawn({self, "generate", std::to_string(count), in_path}, "/dev/null", "/dev/null", &usage);
  if (status != 0) {
    std::fprintf(stderr, "soak: writing %s failed with status %d\n", in_path.c_str(), status);
    return run;
  }

  const auto start = std::chrono::steady_clock::now();
  status = Spawn({numtext}, in_path, out_path, &usage);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.max_rss_kb = usage.ru_maxrss;
  if (status < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "soak: numtext with %d requests ended with status %d\n", count, status);
    return run;
  }

  std::ifstream out(out_path, std::ios::binary);
  std::string answer;
  int lines = 0;
  while (std::getline(out, answer)) {
    ++lines;
    if (lines % kProbeEvery == 0 && answer != kProbeAnswer) {
      std::fprintf(stderr, "soak: line %d answered \"%s\", expected \"%s\"\n", lines,
                   answer.c_str(), kProbeAnswer);
      return run;
    }
  }
  if (lines != count) {
    std::fprintf(stderr, "soak: %d answers to %d requests\n", lines, count);
    return run;
  }
  std::remove(in_path.c_str());
  std::remove(out_path.c_str());
  run.ok = true;
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "generate") {
    return Generate(std::atoi(argv[2]), argv[3]) ? 0 : 1;
  }
  if (argc != 6) {
    std::fputs("usage: soak NUMTEXT WORKDIR SMALL LARGE FACTOR\n", stderr);
    return 2;
  }
  const std::string self = argv[0], numtext = argv[1], workdir = argv[2];
  const int small = std::atoi(argv[3]), large = std::atoi(argv[4]);
  const double factor = std::atof(argv[5]);
  const char* options = std::getenv("ASAN_OPTIONS");
  std::string asan = options != nullptr ? options : "";
  asan += ":quarantine_size_mb=1";
  setenv("ASAN_OPTIONS", asan.c_str(), 1);

  const Run a = Soak(self, numtext, workdir, small);
  if (!a.ok) return 1;
  const Run b = Soak(self, numtext, workdir, large);
  if (!b.ok) return 1;
  std::printf("%d requests: %.1f s, peak %ld kB\n%d requests: %.1f s, peak %ld kB (%.2f times)\n",
              small, a.seconds, a.max_rss_kb, large, b.seconds, b.max_rss_kb,
              static_cast<double>(b.max_rss_kb) / static_cast<double>(a.max_rss_kb));
  if (static_cast<double>(b.max_rss_kb) > factor * static_cast<double>(a.max_rss_kb)) {
    std::fprintf(stderr, "soak: peak memory grew more than %.2f times with the count\n", factor);
    return 1;
  }
  return 0;
}
