#include "tools/protocol.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using numtext::AppendEscaped;
using numtext::AppendUtf8;
using numtext::FromUtf8;

std::string Utf8(std::u16string_view text) {
  std::string out;
  AppendUtf8(text, out);
  return out;
}

std::string Escaped(std::u16string_view text) {
  std::string out;
  AppendEscaped(text, out);
  return out;
}

TEST(Utf8, IllFormedBytesBecomeOneReplacementPerMaximalSubpart) {
  const struct {
    std::string bytes;
    std::u16string text;
  } cases[] = {
      {"", u""},
      {"\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80", u"\u00E4\u20AC\U0001F600"},  // 2, 3, 4 bytes
      {"\x80", u"\uFFFD"},                                // a lone continuation byte
      {"\xC0\x80", u"\uFFFD\uFFFD"},                      // overlong lead
      {"\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},            // overlong three-byte form
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xF0\x9F\x98"
       "A",
       u"\uFFFDA"},               // truncated, then ASCII
      {"a\xE2\x82", u"a\uFFFD"},  // truncated at the end
      {"\xFF\xFE", u"\uFFFD\uFFFD"},
      {"12345678\xC3\xA4"
       "12345678",
       u"12345678\u00E412345678"},  // around the ASCII path
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FromUtf8(c.bytes), c.text) << testing::PrintToString(c.bytes);
  }
}

TEST(Utf8, RoundTripsAndReplacesUnpairedSurrogates) {
  const std::string text = "0,5 \xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80 " + std::string(1000, '9');
  EXPECT_EQ(Utf8(FromUtf8(text)), text);
  const std::u16string lone_high{char16_t{0xD800}, u'1'}, lone_low{u'1', char16_t{0xDC00}};
  EXPECT_EQ(Utf8(lone_high), std::string("\xEF\xBF\xBD") + "1");
  EXPECT_EQ(Utf8(lone_low), "1\xEF\xBF\xBD");
}

TEST(Escapes, EveryLineBreakingCharacterAndTheBackslash) {
  EXPECT_EQ(Escaped(u"a\\b\tc\rd\ne"), "a\\\\b\\tc\\rd\\ne");
  EXPECT_EQ(Escaped(u"\\\\n"), "\\\\\\\\n");
  EXPECT_EQ(Escaped(u"\u00E4\U0001F600"), "\xC3\xA4\xF0\x9F\x98\x80");
}

// Long texts go through the conversions in pieces and plain ASCII eight units at a time:
// characters of every width and every escape between plain runs, repeated and shifted so that
// each stands once across a piece's end, come out whole.
TEST(Utf8, LongTextsConvertWhole) {
  const std::u16string pattern = u"7\\\t\u00E4\U0001F600\r\n,\u20AC0123456789abcde";
  const std::string pattern_utf8 =
      "7\\\t\xC3\xA4\xF0\x9F\x98\x80\r\n,\xE2\x82\xAC"
      "0123456789abcde";
  const std::string pattern_escaped =
      "7\\\\\\t\xC3\xA4\xF0\x9F\x98\x80\\r\\n,\xE2\x82\xAC"
      "0123456789abcde";
  for (std::size_t shift = 0; shift < 8; ++shift) {
    std::u16string text(shift, u'0');
    std::string utf8(shift, '0'), escaped(shift, '0');
    for (int k = 0; k < 2000; ++k) {
      text += pattern;
      utf8 += pattern_utf8;
      escaped += pattern_escaped;
    }
    EXPECT_EQ(Utf8(text), utf8) << shift;
    EXPECT_EQ(Escaped(text), escaped) << shift;
    EXPECT_EQ(FromUtf8(utf8), text) << shift;
  }
}

TEST(LineEnd, CrLfAndLfAreDroppedAndNothingElse) {
  EXPECT_EQ(numtext::WithoutLineEnd("add\t1\t2\n"), "add\t1\t2");
  EXPECT_EQ(numtext::WithoutLineEnd("add\t1\t2\r\n"), "add\t1\t2");
  EXPECT_EQ(numtext::WithoutLineEnd("add\t1\t2\r"), "add\t1\t2");  // a last line ending in CR
  EXPECT_EQ(numtext::WithoutLineEnd("add\t1\r2\n"), "add\t1\r2");
  EXPECT_EQ(numtext::WithoutLineEnd("\n"), "");
  EXPECT_EQ(numtext::WithoutLineEnd(""), "");
}

TEST(Run, FieldsMissingAtTheEndAreEmptyAndExtraOnesIgnored) {
  EXPECT_EQ(numtext::Run("add").result, u"0,");
  EXPECT_EQ(numtext::Run("add\t7").result, u"7,");
  EXPECT_EQ(numtext::Run("add\t7\t1\tsurplus").result, u"8,");
  EXPECT_EQ(numtext::Run("inline\t1\t2\t3,").result, u"1,   2, = 3,");
}

TEST(Run, ARefusalAnswersTheEmptyTextAndItsMessageOnce) {
  const numtext::Reply reply = numtext::Run("inline\t1,2,3\t4,5,6\t7\t+");
  EXPECT_TRUE(reply.known);
  EXPECT_EQ(reply.result, u"");
  ASSERT_EQ(reply.messages.size(), 1u);
  std::string line;
  numtext::AppendAnswer(reply, line);
  EXPECT_EQ(line, "\tYou can not enter more than one comma!");
}

// The operations that run on ASCII bytes answer what they answer on the decoded fields, for a
// character that is not ASCII at every place of a long field (each lane of a scan) and for one
// in a field they do not use; and a refusal is the same in bytes.
TEST(Run, OperationsOnBytesAnswerAsOnTheDecodedFields) {
  const std::string digits = "1234567890123456789012345678901234567,89";
  for (const char* op : {"add", "sub", "mul", "div"}) {
    for (std::size_t at = 0; at <= digits.size(); ++at) {
      for (const char* other : {"\xC3\xA4", "\xE2\x82\xAC", "\xFF", "5", "\\"}) {
        const std::string first = digits.substr(0, at) + other + digits.substr(at);
        for (const std::string& line : {std::string(op) + "\t" + first + "\t-4,5\t7",
                                        std::string(op) + "\t-4,5\t" + first + "\t3",
                                        std::string(op) + "\t" + digits + "\t9\t2\t" + first}) {
          const numtext::Reply got = numtext::Run(line);
          numtext::Fields16 texts;
          std::u16string decoded[3];
          std::size_t start = line.find('\t') + 1;
          for (std::size_t k = 0; k < 3; ++k) {
            const std::size_t tab = line.find('\t', start);
            decoded[k] = FromUtf8(line.substr(start, tab - start));
            texts[k] = decoded[k];
            start = tab + 1;
          }
          const numtext::Reply expected = numtext::RunDecoded(op, texts);
          EXPECT_FALSE(got.in_bytes);
          EXPECT_EQ(Utf8(got.result), Utf8(expected.result)) << line;
          EXPECT_EQ(got.messages, expected.messages) << line;
        }
      }
    }
  }
  const numtext::Reply refused = numtext::Run("mul\t1,2,3\t4");
  EXPECT_EQ(refused.result, u"");
  ASSERT_EQ(refused.messages.size(), 1u);
  EXPECT_EQ(refused.messages[0], u"You can not enter more than one comma!");
}

TEST(Run, UnknownOperations) {
  for (const char* line : {"", "pow\t2\t3", "ADD\t1\t2", " add\t1\t2", "add 1 2"}) {
    const numtext::Reply reply = numtext::Run(line);
    EXPECT_FALSE(reply.known) << line;
    EXPECT_TRUE(reply.result.empty());
    EXPECT_TRUE(reply.messages.empty());
  }
}

}  // namespace
