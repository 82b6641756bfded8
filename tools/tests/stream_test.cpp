#include "tools/stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/protocol.h"
#include "tools/tests/stream_support.h"

namespace {

using numtext::ServeOptions;
using numtext::testing::Serve;

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The answers the line API gives, line by line: what Serve must write for `input`.
std::string AnswersByLine(const std::string& input) {
  std::string out;
  std::size_t start = 0;
  while (start < input.size()) {
    std::size_t lf = input.find('\n', start);
    const std::size_t end = lf == std::string::npos ? input.size() : lf + 1;
    numtext::AppendAnswer(numtext::Run(numtext::WithoutLineEnd(input.substr(start, end - start))),
                          out);
    out += '\n';
    start = end;
  }
  return out;
}

// Lines whose multi-byte characters, CRs, TABs and line ends fall on every offset of a small
// block, and the things a line may hold besides its fields.
std::string Awkward() {
  std::string s;
  const std::string pieces[] = {
      "\xC3\xA4", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xE2\x82", "\xF0\x9F", "\xFF", "\r", ",",
      "5"};
  for (std::size_t shift = 0; shift < 70; ++shift) {
    const std::string& piece = pieces[shift % std::size(pieces)];
    s += "norm\t" + std::string(shift, '1') + piece + "\r\n";
    s += "add\t" + std::string(shift, '9') + piece + "\t1" + piece + "\n";
    s += "inline\t1\t2\t3\t" + piece + "\textra" + std::string(shift, 'x') + "\t\n";
  }
  // Fields longer than several small blocks, which are read straight into their buffer, with
  // a TAB, a CR, an LF or a character that is not ASCII after a few blocks.
  for (std::size_t shift = 0; shift < std::size(pieces); ++shift) {
    const std::string& piece = pieces[shift];
    const std::string digits(200 + 61 * shift, static_cast<char>('1' + shift));
    s += "add\t" + digits + piece + digits + "\t" + digits + "\n";
    s += "div\t" + digits + "\t7" + piece + "\t" + std::to_string(shift) + "\r\n";
    s += "mul\t" + digits + "\t" + digits + piece + "\n";
  }
  s += "\n\r\n";                        // empty lines: unknown
  s += std::string(50, 'a') + "\t1\n";  // a long unknown operation
  s += "add\r\n"
       "mul\t2\t\r\n"
       "cmp\t12\t3\r\r\n"
       "sub\t1\r2\t3\n";  // CRs inside and at the end
  s += "add\t7\t1\r";     // a lone CR ends the input
  return s;
}

TEST(Serve, EveryBlockSizeAndSourceAnswersAsTheLineApi) {
  const std::string requests = FileText(NUMTEXT_TESTS_DIR "/requests.in");
  const std::string expected = FileText(NUMTEXT_TESTS_DIR "/requests.expected");
  const std::string awkward = Awkward();
  const std::string awkward_answers = AnswersByLine(awkward);
  for (const std::size_t block : {64u, 65u, 67u, 100u, 4096u, 1u << 20}) {
    // A file is read, or mapped when it is longer than a block; a pipe is read.
    for (const int source : {0, 1, 2}) {
      const bool pipe = source == 2;
      ServeOptions options;
      options.block = block;
      options.map_files = source == 1;
      const auto plain = Serve(requests, options, pipe);
      EXPECT_EQ(plain.status, 0) << block << source << plain.report;
      EXPECT_EQ(plain.answers, expected) << block << source;
      const auto odd = Serve(awkward, options, pipe);
      EXPECT_EQ(odd.status, 2) << block << source;
      EXPECT_EQ(odd.answers, awkward_answers) << block << source;
      EXPECT_EQ(odd.report, Serve(awkward, ServeOptions{}, false).report) << block << source;
    }
  }
}

TEST(Serve, LongLinesAndTheTimeOfEach) {
  const std::string a(100000, '9'), b = "1" + std::string(99999, '0');
  const std::string input = "mul\t" + a + "\t" + b + "\tpassed over " + a + "\nadd\t2\t3";
  for (const bool pipe : {false, true}) {
    ServeOptions options;
    options.block = 4096;
    options.timing = true;
    const auto served = Serve(input, options, pipe);
    EXPECT_EQ(served.status, 0);
    EXPECT_EQ(served.answers, AnswersByLine(input));
    EXPECT_EQ(served.answers.size(), 199999 + 2 + 3);
    EXPECT_NE(served.report.find("line 1: "), std::string::npos) << served.report;
    EXPECT_NE(served.report.find(" ms\nline 2: "), std::string::npos) << served.report;
  }
}

TEST(Serve, UnknownOperationsAreReportedAndMakeTheStatusTwo) {
  const auto served = Serve("pow\t2\t3\nadd\t1\t1\n", {}, false);
  EXPECT_EQ(served.status, 2);
  EXPECT_EQ(served.answers, "\n2,\n");
  EXPECT_EQ(served.report, "numtext: line 1: unknown operation \"pow\"\n");
}

// A failure to write or to read ends the tool with status 1 and one line that says so.
TEST(Serve, FailuresToWriteOrReadAreReported) {
  const int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  for (const bool pipe : {false, true}) {
    std::string many;
    for (int k = 0; k < 100000; ++k) many += "add\t2\t3\n";
    const auto served = Serve(many, {}, pipe, full);
    EXPECT_EQ(served.status, 1);
    EXPECT_EQ(served.report, "numtext: writing the answers: No space left on device\n");
  }
  close(full);

  const int directory = open("/", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(directory, 0);
  const int answers = numtext::testing::MemoryFile("");
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* report = open_memstream(&text, &size);
  EXPECT_EQ(numtext::Serve(directory, answers, report), 1);
  std::fclose(report);
  EXPECT_EQ(std::string(text, size), "numtext: reading the requests: Is a directory\n");
  std::free(text);
  close(answers);
  close(directory);
}

}  // namespace
