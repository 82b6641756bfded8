/*
 * Tests the reading and writing of text files on real files in a temporary folder. WriteBytes and
 * BytesOf go around the code under test, so what is read can be checked against known bytes and
 * what is written against the bytes on disk. Failures are checked in two steps, the FileError with
 * its details and then the message Describe makes of it. The test of a failed save changes the
 * file size limit and a signal handler of the whole process, and has to put both back before other
 * files are written.
 */
#include "platform/files/text_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <string>
#include <vector>

namespace files {
namespace {

// GoogleTest builds a new fixture for each test, so each has a folder of its own, which
// QTemporaryDir deletes at the end.
class TextFileTest : public testing::Test {
 protected:
  QString Path(const QString& name) const { return dir_.filePath(name); }

  // Opening for writing empties an existing file, so a loop can reuse one name. The file is closed
  // when this returns, so its bytes are there for the reader.
  QString WriteBytes(const QString& name, const QByteArray& bytes) const {
    QFile file(Path(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_EQ(file.write(bytes), bytes.size());
    return Path(name);
  }

  static QByteArray BytesOf(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
  }

  // Hidden entries are listed too, so a leftover temporary file whose name starts with a dot would
  // show. Folders are not listed.
  QStringList Entries() const { return QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden); }

  QTemporaryDir dir_;
};

// A long number whose characters take one to four bytes, with a four-byte character across the
// first read block's end (reads go in blocks of 8 MiB).
QString LongNumber(qsizetype length) {
  // length must reach beyond the 8,388,608 bytes of the first block, with room for the replacement
  // near the end.
  QString text(length, u'7');
  // The changing digit gives the run of sevens a pattern, so a piece lost or put in the wrong
  // place shows: index 2026 holds a 2.
  for (qsizetype i = 0; i < length; i += 1013) {
    text[i] = QChar(static_cast<char16_t>(u'0' + (i / 1013) % 10));
  }
  text[0] = u'-';
  text[length / 2] = u',';
  const qsizetype block = qsizetype{8} << 20;
  // The characters before this take one byte each, so the four bytes start at 8,388,606: two end
  // the first block and two begin the next. Another wide character placed earlier would shift them
  // off the boundary.
  text.replace(block - 2, 2, QStringLiteral("\U0001F600"));
  // Three units replace three, and two replace two above, so the text keeps the length asked for.
  text.replace(length - 40, 3, QStringLiteral("\u00E9\u20AC\u0663"));
  return text;
}

TEST_F(TextFileTest, SavedTextsOpenAsTheyWere) {
  const std::vector<QString> texts = {
      QString(),
      QStringLiteral("0"),
      QStringLiteral("-123,45"),
      QStringLiteral("1.5"),
      QStringLiteral("12\t34 56"),
      QStringLiteral("1\r\n2\r\n"),  // lines ending in CR LF, the last one too
      QStringLiteral("1\n2\n\n"),
      QStringLiteral("12\r"),  // a CR the final LF must not join into a line end
      QStringLiteral("\r"),
      QStringLiteral("\n"),
      QStringLiteral("\r\n"),
      QStringLiteral("1\r2"),
      QString::fromUtf16(u"1\0"
                         u"2\x7f\x1b",
                         5),
      QStringLiteral("\uFEFF12"),  // a byte order mark as the first character is kept
      QStringLiteral("\u00E9\u20AC\u0663\U0001F600\U0010FFFF"),
      LongNumber(10'000'000),
  };
  for (std::size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(i);
    // Each text has its own file, named after the index that the trace prints.
    const QString path = Path(QStringLiteral("n%1.txt").arg(i));
    ASSERT_TRUE(WriteTextFile(path, texts[i]).ok());
    const ReadResult read = ReadTextFile(path);
    ASSERT_TRUE(read.ok()) << Describe(path, read).toStdString();
    // Compared inside EXPECT_TRUE so that a failure prints 40 characters and not ten million.
    EXPECT_TRUE(read.text == texts[i]) << read.text.left(40).toStdString();
  }
}

// The final line end follows the text: CR LF where the text holds a CR LF or ends in a CR,
// otherwise LF. After 12 and a CR, a lone LF would form a CR LF that reading drops whole, and the
// CR would be lost.
TEST_F(TextFileTest, WritesUtf8WithOneFinalLineEnd) {
  struct Case {
    QString text;
    QByteArray bytes;
  };
  // A text that starts with U+FEFF gets a mark in front of it. Reading drops only the first, so
  // the character itself comes back.
  const Case cases[] = {
      {QString(), "\n"},
      {QStringLiteral("12"), "12\n"},
      {QStringLiteral("1\r\n2"), "1\r\n2\r\n"},  // the text's own line ends
      {QStringLiteral("12\r"), "12\r\r\n"},
      {QStringLiteral("1\n2"), "1\n2\n"},
      {QStringLiteral("\u20AC"), "\xE2\x82\xAC\n"},
      {QStringLiteral("\uFEFF1"),
       "\xEF\xBB\xBF\xEF\xBB\xBF"
       "1\n"},
      {QStringLiteral("1") + QChar(0xD83D), "1\xEF\xBF\xBD\n"},  // no UTF-8 holds a lone half
  };
  for (const Case& c : cases) {
    // Each case is saved over the one before, so replacing an existing file is tested along the
    // way.
    const QString path = Path(QStringLiteral("out.txt"));
    ASSERT_TRUE(WriteTextFile(path, c.text).ok());
    EXPECT_EQ(BytesOf(path).toHex().toStdString(), c.bytes.toHex().toStdString());
  }
  EXPECT_EQ(Entries(), QStringList{QStringLiteral("out.txt")});  // no temporary files left

  // A CR LF across the end of a written piece (writes go in pieces of 4 Mi characters).
  const qsizetype piece = qsizetype{4} << 20;
  const QString path = Path(QStringLiteral("long.txt"));
  // The CR is at index 4,194,303, the last of the first piece, and the LF opens the second. The CR
  // LF at the very end shows that the pair was recognised across the cut.
  ASSERT_TRUE(WriteTextFile(path, QString(piece - 1, u'1') + QStringLiteral("\r\n2")).ok());
  EXPECT_TRUE(BytesOf(path).endsWith("1\r\n2\r\n"));
}

// At most one line end goes, from the end only, and it goes after decoding: in UTF-16 the CR LF
// takes four bytes. A file with nothing but a mark is an empty text and no error.
TEST_F(TextFileTest, ByteOrderMarksAndOneFinalLineEndAreDropped) {
  struct Case {
    QByteArray bytes;
    QString text;
  };
  // The UTF-16 cases state their length because their zero bytes would end a plain literal. The
  // mark and four units of two bytes make 10.
  const Case cases[] = {
      {"\xEF\xBB\xBF"
       "12\n",
       QStringLiteral("12")},
      {"\xEF\xBB\xBF", QString()},
      {"12\r\n", QStringLiteral("12")},
      {"12\n\n", QStringLiteral("12\n")},
      {"12\r\n\r\n", QStringLiteral("12\r\n")},
      {"12\r", QStringLiteral("12\r")},  // a CR alone is no line end
      {"12\n ", QStringLiteral("12\n ")},
      {"\n", QString()},
      {QByteArray("\xFF\xFE"
                  "1\0"
                  "2\0"
                  "\r\0"
                  "\n\0",
                  10),
       QStringLiteral("12")},
      {QByteArray("\xFE\xFF\0"
                  "1\0"
                  "2\0\n",
                  8),
       QStringLiteral("12")},
      {"\xFF\xFE", QString()},
      {"\xEF\xBB\xBF\xEF\xBB\xBF"
       "1",
       QStringLiteral("\uFEFF1")},  // only the first is a mark
  };
  for (const Case& c : cases) {
    const QString path = WriteBytes(QStringLiteral("in.txt"), c.bytes);
    const ReadResult read = ReadTextFile(path);
    ASSERT_TRUE(read.ok()) << c.bytes.toHex().toStdString();
    EXPECT_EQ(read.text, c.text) << c.bytes.toHex().toStdString();
  }
}

// Offsets count bytes from the start of the file, whatever the encoding. With a mark of three
// bytes and two digits in front, the bad C0 is at 5.
TEST_F(TextFileTest, RefusesWhatIsNoTextAndNamesTheFile) {
  struct Case {
    QByteArray bytes;
    qint64 offset;
  };
  const Case cases[] = {
      {"12\xFF"
       "3",
       2},
      {"\xEF\xBB\xBF"
       "12\xC0\xAF",
       5},                // the mark counts
      {"caf\xE9", 3},     // Latin-1, not UTF-8
      {"12\xE2\x82", 2},  // cut off at the end
      {QByteArray("\xFF\xFE"
                  "1\0"
                  "\0\xDC",
                  6),
       4},  // a lone low half in UTF-16
      {QByteArray("\xFE\xFF\0"
                  "1\0",
                  5),
       4},  // half a UTF-16 unit at the end
  };
  for (const Case& c : cases) {
    const QString path = WriteBytes(QStringLiteral("bad.bin"), c.bytes);
    const ReadResult read = ReadTextFile(path);
    EXPECT_EQ(read.error, FileError::kNotText) << c.bytes.toHex().toStdString();
    EXPECT_EQ(read.offset, c.offset) << c.bytes.toHex().toStdString();
    // The digits before the bad byte are not handed out, so a caller cannot take part of a number
    // for the whole.
    EXPECT_TRUE(read.text.isEmpty());
  }
  // Past the first read block, and the message names the file and the byte.
  QByteArray big(9 << 20, '5');
  // 0x80 only continues a character, so after a digit it is bad. It lies at 9,437,174, in the
  // second block of 8 MiB, so an offset counted from the start of that block would be wrong.
  big[(9 << 20) - 10] = '\x80';
  const QString path = WriteBytes(QStringLiteral("big.bin"), big);
  const ReadResult read = ReadTextFile(path);
  ASSERT_EQ(read.error, FileError::kNotText);
  EXPECT_EQ(read.offset, (9 << 20) - 10);
  // The offset counts from 0 and the message from 1, so 9,437,174 is shown as byte 9,437,175.
  EXPECT_EQ(Describe(path, read),
            QStringLiteral("The file \"%1\" does not hold text: its byte 9,437,175 is not part of "
                           "any character. Numbers are read from UTF-8 files, or UTF-16 files "
                           "with a byte order mark.")
                .arg(QDir::toNativeSeparators(path)));
}

TEST_F(TextFileTest, MissingAndUnreadableFiles) {
  const QString missing = Path(QStringLiteral("missing.txt"));
  const ReadResult none = ReadTextFile(missing);
  EXPECT_EQ(none.error, FileError::kMissing);
  EXPECT_EQ(
      Describe(missing, none),
      QStringLiteral("The file \"%1\" does not exist.").arg(QDir::toNativeSeparators(missing)));

  // A folder exists but cannot be read as a file, which tells kUnreadable from kMissing without
  // touching file permissions.
  ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("folder.txt")));
  const QString folder = Path(QStringLiteral("folder.txt"));
  const ReadResult unreadable = ReadTextFile(folder);
  EXPECT_EQ(unreadable.error, FileError::kUnreadable);
  // Only the beginning is compared, since the reason that follows comes from the system and its
  // wording may differ.
  EXPECT_TRUE(Describe(folder, unreadable)
                  .startsWith(QStringLiteral("The file \"%1\" could not be read: ")
                                  .arg(QDir::toNativeSeparators(folder))));
  EXPECT_FALSE(unreadable.reason.isEmpty());
}

TEST_F(TextFileTest, ALimitCountsTheTextWithoutItsFinalLineEnd) {
  struct Case {
    QByteArray bytes;
    FileError error;
  };
  // Seven characters with a final CR LF fit a limit of 5, as the line end is not counted, but of
  // two final LFs one stays and makes six. Characters are counted in UTF-16 units, so three emoji
  // count as six. The last case has seven units after its mark.
  const Case cases[] = {
      {"12345", FileError::kNone},
      {"12345\r\n", FileError::kNone},
      {"123456", FileError::kTooLong},
      {"12345\n\n", FileError::kTooLong},
      {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80", FileError::kTooLong},  // six units
      {QByteArray(40, '1'), FileError::kTooLong},  // refused by its size alone
      {"\xFF\xFE" + QByteArray(14, '\0'), FileError::kTooLong},
  };
  for (const Case& c : cases) {
    const QString path = WriteBytes(QStringLiteral("n.txt"), c.bytes);
    // The file is read with a limit of 5, the number the message below has to repeat.
    const ReadResult read = ReadTextFile(path, 5);
    EXPECT_EQ(read.error, c.error) << c.bytes.toHex().toStdString();
    if (!read.ok()) {
      EXPECT_EQ(Describe(path, read),
                QStringLiteral("The file \"%1\" holds more than 5 characters, more than a box "
                               "holds.")
                    .arg(QDir::toNativeSeparators(path)));
    }
  }
  // The message for the largest limit is checked on a result filled in by hand, which needs no
  // file of two thousand million characters.
  FileResult at_box_limit;
  at_box_limit.error = FileError::kTooLong;
  at_box_limit.limit = kBoxLimit;
  EXPECT_TRUE(Describe(QStringLiteral("a"), at_box_limit).contains(u"2,147,483,647 characters"));
}

TEST_F(TextFileTest, AFailedSaveLeavesNoFileAndAnEarlierOneIntact) {
  const QString path = Path(QStringLiteral("number.txt"));
  // Puts an earlier file in place, whose bytes are compared again after the failed save.
  ASSERT_TRUE(WriteTextFile(path, QStringLiteral("-42,5")).ok());

  // Files may grow to 1 MiB: the write of a longer number fails half-way, as on a full disk.
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  // Copied from the old limits so that the hard limit stays. Only the soft one is lowered, which a
  // process may raise again without special rights.
  rlimit small = before;
  small.rlim_cur = 1 << 20;
  // Exceeding the limit sends SIGXFSZ, which ends the process by default. Ignored, it lets the
  // write fail with an error that WriteTextFile can report.
  const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // 6,291,456 characters of one byte each, six times the limit, so the write fails after part of
  // the text.
  const FileResult result = WriteTextFile(path, QString(6 << 20, u'9'));
  // Restored before the checks, because they read files and may print, and later tests write files
  // longer than 1 MiB.
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, previous_handler);

  EXPECT_EQ(result.error, FileError::kNotWritten);
  EXPECT_FALSE(result.reason.isEmpty());
  EXPECT_EQ(BytesOf(path), QByteArray("-42,5\n"));
  // The earlier file is the only entry, so the part already written was cleared away.
  EXPECT_EQ(Entries(), QStringList{QStringLiteral("number.txt")});
  EXPECT_TRUE(Describe(path, result).endsWith(u". Any earlier file of that name is unchanged."));

  // A folder that does not exist.
  const QString nowhere = Path(QStringLiteral("no/such/folder/n.txt"));
  const FileResult missing_folder = WriteTextFile(nowhere, QStringLiteral("1"));
  EXPECT_EQ(missing_folder.error, FileError::kNotWritten);
  EXPECT_TRUE(Describe(nowhere, missing_folder)
                  .startsWith(QStringLiteral("The file \"%1\" could not be saved: ")
                                  .arg(QDir::toNativeSeparators(nowhere))));
}

}  // namespace
}  // namespace files
