/*
 * Tests the conversion between bytes and UTF-16 text: decoding, byte order marks, encoding and the
 * cutting of text into pieces. DecodeSplit drives the decoder as a block reader would, and the
 * table of cases and the random test both compare its result for the whole input with its results
 * for split input. Encoded does the same job for the encoder, sizing its buffer with MaxUtf8Bytes.
 * Qt's decoder serves as the reference for random bytes, while the other tests carry their
 * expected results with them.
 */
#include "platform/files/text_codec.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace files {
namespace {

// The text of `bytes` decoded in one piece, or the offset of the first bad byte.
struct Outcome {
  // Counted in UTF-16 units, while bad_at counts bytes. A failed decode leaves this empty, so two
  // failures are equal exactly when their offsets are.
  std::u16string text;
  std::optional<qsizetype> bad_at;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print a failed comparison, so
// it has to stay in the namespace of Outcome.
void PrintTo(const Outcome& outcome, std::ostream* os) {
  *os << (outcome.bad_at ? "bad at " + std::to_string(*outcome.bad_at)
                         : QString::fromStdU16String(outcome.text).toStdString());
}

// Decodes `bytes` in two pieces split at `split` (the whole at once when it is the size), the
// first piece's unfinished character carried in front of the second, as a reader does.
Outcome DecodeSplit(Encoding encoding, const QByteArray& bytes, qsizetype split) {
  // One unit for each byte is enough room: ASCII gives one unit for one byte, and a four-byte
  // character gives two units for four bytes.
  std::u16string out(static_cast<std::size_t>(bytes.size()) + 4, u'\0');
  const Decoded first =
      Decode(encoding, QByteArrayView(bytes).first(split), out.data(), split == bytes.size());
  // On a failure consumed is the offset of the first bad byte, here already counted from the start
  // of the input.
  if (!first.valid) return {{}, first.consumed};
  if (split == bytes.size()) {
    out.resize(static_cast<std::size_t>(first.written));
    return {out, std::nullopt};
  }
  // At most three bytes may be held back at the split: three of a four-byte UTF-8 character, or a
  // UTF-16 high half and one odd byte.
  EXPECT_GE(first.consumed, split - 3);
  const QByteArray rest = bytes.sliced(first.consumed);
  const Decoded second = Decode(encoding, rest, out.data() + first.written, true);
  // The second offset counts from the carried bytes, so the first piece's count is added. For 12
  // E2 82 split at 3, where 12 stands for two digits, the first call consumes 2 and the second
  // fails at 0, which gives 2.
  if (!second.valid) return {{}, first.consumed + second.consumed};
  out.resize(static_cast<std::size_t>(first.written + second.written));
  return {out, std::nullopt};
}

// Takes the values as ints so that zeros and bytes above 0x7F can be listed. A QByteArray made
// from a plain literal would end at its first zero, which UTF-16 digits contain.
QByteArray Bytes(std::initializer_list<int> values) {
  QByteArray bytes;
  for (int v : values) bytes.append(static_cast<char>(v));
  return bytes;
}

struct DecodeCase {
  const char* name;
  Encoding encoding;
  QByteArray bytes;
  Outcome expected;
};

// With 35 characters it also leaves three after those runs, so a character placed behind it does
// not start on a multiple of 16.
const std::u16string kLongAscii = u"12345678901234567890123456789012345";  // past two 16-byte runs

// Bad input is reported at the first byte of the character that fails, not at the byte that gives
// it away: C3 41 is bad at 0 although 41 is what breaks it. The overlong cases spell a character
// in more bytes than it needs, as C0 AF does for the slash. F4 90 80 80 would be U+110000, one
// past the last code point.
std::vector<DecodeCase> DecodeCases() {
  using E = Encoding;
  // Latin-1 keeps one byte for each of these characters, so ascii.size() is 35 and also the offset
  // expected for the stray byte behind it.
  const QByteArray ascii = QString::fromStdU16String(kLongAscii).toLatin1();
  return {
      {"empty", E::kUtf8, {}, {u"", {}}},
      {"ascii", E::kUtf8, "-123,45", {u"-123,45", {}}},
      {"controls",
       E::kUtf8,
       Bytes({'1', '\t', '2', '\r', '\n', 0, 0x7F}),
       {std::u16string(u"1\t2\r\n\0\x7f", 7), {}}},
      {"two_three_four_bytes",
       E::kUtf8,
       "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
       {u"\u00E9\u20AC\U0001F600", {}}},
      {"extremes",
       E::kUtf8,
       "\xC2\x80\xEF\xBF\xBF\xF4\x8F\xBF\xBF",
       {u"\u0080\uFFFF\U0010FFFF", {}}},
      {"long_ascii_then_euro",
       E::kUtf8,
       ascii + "\xE2\x82\xAC" + ascii,
       {kLongAscii + u"\u20AC" + kLongAscii, {}}},
      {"lone_continuation", E::kUtf8, ascii + "\x80", {{}, ascii.size()}},
      {"overlong_two", E::kUtf8, "1\xC0\xAF", {{}, 1}},
      {"overlong_three", E::kUtf8, "12\xE0\x80\xAF", {{}, 2}},
      {"overlong_four", E::kUtf8, "\xF0\x8F\xBF\xBF", {{}, 0}},
      {"surrogate_encoded", E::kUtf8, "1\xED\xA0\x80", {{}, 1}},
      {"past_10ffff", E::kUtf8, "\xF4\x90\x80\x80", {{}, 0}},
      {"lead_f5", E::kUtf8, "\xF5\x80\x80\x80", {{}, 0}},
      {"byte_ff", E::kUtf8, "12\xFF", {{}, 2}},
      {"bad_continuation", E::kUtf8, "\xC3\x41", {{}, 0}},
      {"cut_off_at_end", E::kUtf8, "12\xE2\x82", {{}, 2}},
      {"latin1_e_acute", E::kUtf8, "caf\xE9", {{}, 3}},
      {"utf16le",
       E::kUtf16LittleEndian,
       Bytes({'1', 0, ',', 0, 0xAC, 0x20, 0x3D, 0xD8, 0x00, 0xDE}),
       {u"1,\u20AC\U0001F600", {}}},
      {"utf16be",
       E::kUtf16BigEndian,
       Bytes({0, '1', 0x20, 0xAC, 0xD8, 0x3D, 0xDE, 0x00}),
       {u"1\u20AC\U0001F600", {}}},
      {"utf16_lone_low", E::kUtf16LittleEndian, Bytes({'1', 0, 0x00, 0xDC, '2', 0}), {{}, 2}},
      {"utf16_high_then_digit", E::kUtf16LittleEndian, Bytes({0x3D, 0xD8, '2', 0}), {{}, 0}},
      {"utf16_high_at_end", E::kUtf16BigEndian, Bytes({0, '1', 0xD8, 0x3D}), {{}, 2}},
      {"utf16_odd_byte", E::kUtf16LittleEndian, Bytes({'1', 0, '2'}), {{}, 2}},
  };
}

class DecodeTest : public testing::TestWithParam<DecodeCase> {};

// Every split of the bytes into two pieces decodes as the whole does, so characters cut off at
// the end of a read block are completed by the next.
TEST_P(DecodeTest, WholeAndSplitAgree) {
  const DecodeCase& c = GetParam();
  // Starts with the whole input and ends with an empty first piece, so n bytes are decoded in n +
  // 1 ways. Bad input must give the same offset whichever piece the bad byte falls into.
  for (qsizetype split = c.bytes.size(); split >= 0; --split) {
    SCOPED_TRACE(split);
    EXPECT_EQ(DecodeSplit(c.encoding, c.bytes, split), c.expected);
  }
}

// The case names become part of the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Texts, DecodeTest, testing::ValuesIn(DecodeCases()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Random texts of every length of character, and random changes to them, decode as Qt's own
// strict decoder decodes them, in one piece and in two.
TEST(Utf8DecodeTest, AgreesWithQtOnRandomBytes) {
  // Each run draws new texts; the trace prints the seed with a failure, and putting that number
  // here repeats the run.
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE(seed);
  std::mt19937 random(seed);
  // Gives 0 to n - 1. n must not be 0, hence the checks for empty bytes before a position is
  // drawn.
  const auto below = [&random](unsigned n) { return static_cast<unsigned>(random() % n); };
  for (int round = 0; round < 3000; ++round) {
    QString text;
    for (unsigned n = below(40); n > 0; --n) {
      // The ranges give characters of one, two, three, three and four bytes. They leave out D800
      // to DFFF, the surrogates, which are not characters and have no UTF-8 form.
      const char32_t ranges[][2] = {
          {0x20, 0x7E}, {0x80, 0x7FF}, {0x800, 0xD7FF}, {0xE000, 0xFFFF}, {0x10000, 0x10FFFF}};
      const auto& range = ranges[below(5)];
      // The 1 makes the upper end reachable: 0x20 to 0x7E holds 95 values, so below(95) adds 0 to
      // 94.
      const char32_t code = range[0] + below(range[1] - range[0] + 1);
      text += QString::fromUcs4(&code, 1);
    }
    QByteArray bytes = text.toUtf8();
    // None, one or two bytes are replaced. The new byte may equal the old one or still form a
    // character, so changed input is not always bad and both outcomes have to be compared.
    for (unsigned flips = below(3); flips > 0 && !bytes.isEmpty(); --flips) {
      bytes[below(static_cast<unsigned>(bytes.size()))] = static_cast<char>(below(256));
    }
    // About one text in four loses its last byte, which cuts a longer character short at the end.
    if (below(4) == 0 && !bytes.isEmpty()) bytes.chop(1);
    // Qt reads a text that starts with U+FEFF or U+FFFE as marked with a byte order.
    if (bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xEF\xBF\xBE")) continue;
    // Stateless makes an unfinished character at the end an error. Otherwise the decoder would
    // keep it for a further call, and cut texts would seem to disagree.
    QStringDecoder qt(QStringDecoder::Utf8,
                      QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString qt_text = qt(bytes);
    const Outcome whole = DecodeSplit(Encoding::kUtf8, bytes, bytes.size());
    // Qt tells only whether there was an error, so the offset is not compared with it; the split
    // decode below checks the offset against the whole one.
    ASSERT_EQ(whole.bad_at.has_value(), qt.hasError()) << bytes.toHex().toStdString();
    if (!whole.bad_at) {
      EXPECT_EQ(QString::fromStdU16String(whole.text), qt_text);
    }
    // Lies below the size, so for input that is not empty this is a real split and not the whole
    // again.
    const qsizetype split = bytes.isEmpty() ? 0 : below(static_cast<unsigned>(bytes.size()));
    EXPECT_EQ(DecodeSplit(Encoding::kUtf8, bytes, split), whole) << bytes.toHex().toStdString();
  }
}

// Without a mark the answer is UTF-8 with length 0, so a reader can skip length bytes in every
// case. The length covers the mark alone: FF FE 31 gives 2.
TEST(ByteOrderMarkTest, AnnouncesTheEncoding) {
  struct Case {
    QByteArray head;
    Encoding encoding;
    qsizetype length;
  };
  const Case cases[] = {
      {"\xEF\xBB\xBF", Encoding::kUtf8, 3},
      {"\xFF\xFE\x31", Encoding::kUtf16LittleEndian, 2},
      {"\xFE\xFF", Encoding::kUtf16BigEndian, 2},
      {"\xEF\xBB", Encoding::kUtf8, 0},  // a mark cut short is no mark
      {"123", Encoding::kUtf8, 0},
      {"", Encoding::kUtf8, 0},
  };
  for (const Case& c : cases) {
    const ByteOrderMark mark = DetectByteOrderMark(c.head);
    EXPECT_EQ(mark.encoding, c.encoding) << c.head.toHex().toStdString();
    EXPECT_EQ(mark.length, c.length) << c.head.toHex().toStdString();
  }
}

// EncodeUtf8 gets a bare pointer and cannot know the room behind it, so MaxUtf8Bytes must be an
// upper bound. The count it returns then cuts the buffer to what was written.
QByteArray Encoded(const std::u16string& text) {
  QByteArray out(MaxUtf8Bytes(static_cast<qsizetype>(text.size())), '\0');
  out.resize(EncodeUtf8(QStringView(text.data(), static_cast<qsizetype>(text.size())), out.data()));
  return out;
}

TEST(EncodeUtf8Test, WritesEveryCharacterAndReplacesLoneSurrogates) {
  struct Case {
    std::u16string text;
    QByteArray bytes;
  };
  // Literals are broken after some hex escapes because an escape takes in the hex digits that
  // follow: D83D and the digit 2 would be read as one number. The text with a zero gives its
  // length for the same reason as elsewhere, that a zero would end it.
  const Case cases[] = {
      {u"", ""},
      {kLongAscii + u"\u00E9" + kLongAscii, QString::fromStdU16String(kLongAscii).toLatin1() +
                                                "\xC3\xA9" +
                                                QString::fromStdU16String(kLongAscii).toLatin1()},
      {std::u16string(u"\0\t\r\n\x7f", 5), QByteArray("\0\t\r\n\x7f", 5)},
      {u"\u0080\u07FF\u0800\uFFFF\U00010000\U0010FFFF",
       "\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
      {u"1\xD83D"
       u"2",
       "1\xEF\xBF\xBD"
       "2"},                          // a high half alone
      {u"1\xDE00", "1\xEF\xBF\xBD"},  // a low half alone
      {u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    // Compared as hex, so a failure shows the bytes themselves and not characters that may not
    // print.
    EXPECT_EQ(Encoded(c.text).toHex().toStdString(), c.bytes.toHex().toStdString());
  }
}

TEST(EncodeUtf8Test, DecodingGivesTheTextBack) {
  std::u16string text;
  // The characters take one to four bytes, each followed by a long ASCII stretch, so the encoder
  // and decoder switch between the two again and again. U+FEFF stands inside the text here and
  // must come back as a character.
  for (char32_t code : {U'0', U'9', U'\u00A0', U'\u0663', U'\uFEFF', U'\U0001D7D8'}) {
    text += QString::fromUcs4(&code, 1).toStdU16String();
    text += kLongAscii;
  }
  const QByteArray bytes = Encoded(text);
  // The extra parentheses keep the preprocessor from taking the comma inside the braces as the
  // start of another macro argument.
  EXPECT_EQ(DecodeSplit(Encoding::kUtf8, bytes, bytes.size()), (Outcome{text, {}}));
}

TEST(PieceEndTest, NeverCutsASurrogatePair) {
  const std::u16string text =
      u"12\U0001F600"
      u"3";  // units: 1 2 high low 3
  // The second argument below is where a piece starts and the third its wanted length; the result
  // is an end position in the text, not a length.
  const QStringView view(text.data(), static_cast<qsizetype>(text.size()));
  EXPECT_EQ(PieceEnd(view, 0, 2), 2);
  EXPECT_EQ(PieceEnd(view, 0, 3), 2);  // would end between the halves
  EXPECT_EQ(PieceEnd(view, 2, 1), 4);  // a pair is one piece at least
  EXPECT_EQ(PieceEnd(view, 0, 100), 5);
  // Even a wanted length of 0 moves on by one character, from 4 to 5, so a loop over pieces gets
  // to the end.
  EXPECT_EQ(PieceEnd(view, 4, 0), 5);
}

}  // namespace
}  // namespace files
