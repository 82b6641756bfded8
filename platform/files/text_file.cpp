#include "platform/files/text_file.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "platform/files/text_codec.h"

namespace files {
namespace {

// Bytes read, and characters written, per system call: large enough that the calls cost nothing
// next to the copying, small enough that the buffer is no second copy of a long number.
constexpr qsizetype kBlockBytes = qsizetype{8} << 20;
constexpr qsizetype kPieceUnits = qsizetype{4} << 20;

// Reads up to `want` bytes, fewer only at the end of the file; -1 on an error.
qint64 ReadFully(QFile& file, char* data, qint64 want) {
  qint64 got = 0;
  while (got < want) {
    const qint64 n = file.read(data + got, want - got);
    if (n < 0) return -1;
    if (n == 0) break;
    got += n;
  }
  return got;
}

// "2,147,483,647".
QString Grouped(qint64 value) {
  QString digits = QString::number(value);
  for (qsizetype i = digits.size() - 3; i > 0; i -= 3) digits.insert(i, u',');
  return digits;
}

// Drops one final LF or CR LF from the first `size` units of `text`; returns the new size.
qsizetype WithoutFinalLineEnd(const QString& text, qsizetype size) {
  if (size >= 1 && text[size - 1] == u'\n') {
    return size >= 2 && text[size - 2] == u'\r' ? size - 2 : size - 1;
  }
  return size;
}

// A long text is decoded into fresh memory, and reading it would mostly wait for the kernel
// handing out that memory page by page; huge pages cut those faults by a factor of 512. A hint
// only: where it is not honoured the pages come as usual.
void AskForHugePages(QString& text) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kHuge = std::uintptr_t{1} << 21;
  const auto begin = reinterpret_cast<std::uintptr_t>(text.data());
  const std::uintptr_t end = begin + static_cast<std::uintptr_t>(text.size()) * sizeof(QChar);
  const std::uintptr_t first = (begin + kHuge - 1) & ~(kHuge - 1);
  const std::uintptr_t last = end & ~(kHuge - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)text;
#endif
}

// A text of `size` characters whose memory is not written yet.
void Resize(QString& text, qsizetype size) {
  text.resize(size);
  AskForHugePages(text);
}

// Whether the UTF-8 bytes hold a CR LF, `before` being the byte in front of them (a CR at their
// end meets its LF in the next piece).
bool HasCrLf(const char* bytes, qsizetype size, char before) {
  if (size > 0 && before == '\r' && bytes[0] == '\n') return true;
  const char* const last = bytes + size - 1;
  for (const char* cr = bytes; cr < last; ++cr) {
    cr = static_cast<const char*>(std::memchr(cr, '\r', static_cast<std::size_t>(last - cr)));
    if (cr == nullptr) return false;
    if (cr[1] == '\n') return true;
  }
  return false;
}

ReadResult Failed(FileError error) {
  ReadResult result;
  result.error = error;
  return result;
}

}  // namespace

ReadResult ReadTextFile(const QString& path, qsizetype limit) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
    ReadResult result =
        Failed(QFileInfo::exists(path) ? FileError::kUnreadable : FileError::kMissing);
    result.reason = file.errorString();
    return result;
  }
  const auto unreadable = [&file] {
    ReadResult result = Failed(FileError::kUnreadable);
    result.reason = file.errorString();
    return result;
  };
  const auto too_long = [limit] {
    ReadResult result = Failed(FileError::kTooLong);
    result.limit = limit;
    return result;
  };
  // Up to two more units than the limit while reading: the final line end, dropped at the end.
  const qsizetype most = limit + 2;
  try {
    // The block holds the bytes of a character cut off by the last read in front of the next.
    QByteArray block(kBlockBytes + 4, Qt::Uninitialized);
    char* const data = block.data();
    qint64 got = ReadFully(file, data, kBlockBytes);
    if (got < 0) return unreadable();
    bool at_end = got < kBlockBytes;
    const ByteOrderMark mark = DetectByteOrderMark(QByteArrayView(data, std::min<qint64>(got, 3)));
    const bool wide = mark.encoding != Encoding::kUtf8;

    // A file's size (0 for pipes and devices, which are read to their end all the same) bounds
    // its characters from above, and from below: a UTF-8 character takes at most 3 bytes a unit.
    const qint64 payload = std::max<qint64>(0, file.size() - mark.length);
    const qint64 fewest = wide ? payload / 2 : payload / 3;
    if (fewest > most) return too_long();
    QString text;
    Resize(text, std::min<qint64>(wide ? payload / 2 : payload, most));

    qsizetype begin = mark.length;  // the piece to decode: data[begin, begin + available)
    qsizetype available = static_cast<qsizetype>(got) - mark.length;
    qint64 piece_offset = mark.length;  // where data[begin] is in the file
    qsizetype written = 0;
    for (;;) {
      if (written + available > text.size()) {
        Resize(text, std::max(written + available, std::min(2 * text.size(), most + kBlockBytes)));
      }
      const Decoded piece = Decode(mark.encoding, QByteArrayView(data + begin, available),
                                   reinterpret_cast<char16_t*>(text.data()) + written, at_end);
      if (!piece.valid) {
        ReadResult result = Failed(FileError::kNotText);
        result.offset = piece_offset + piece.consumed;
        return result;
      }
      written += piece.written;
      if (written > most) return too_long();
      if (at_end) break;
      piece_offset += piece.consumed;
      const qsizetype kept = available - piece.consumed;
      std::memmove(data, data + begin + piece.consumed, static_cast<std::size_t>(kept));
      got = ReadFully(file, data + kept, kBlockBytes);
      if (got < 0) return unreadable();
      at_end = got < kBlockBytes;
      begin = 0;
      available = kept + static_cast<qsizetype>(got);
    }
    written = WithoutFinalLineEnd(text, written);
    if (written > limit) return too_long();
    text.resize(written);
    if (text.capacity() - written > written / 8 + 1024) text.squeeze();
    ReadResult result;
    result.text = std::move(text);
    return result;
  } catch (const std::bad_alloc&) {
    return Failed(FileError::kOutOfMemory);
  }
}

FileResult WriteTextFile(const QString& path, QStringView text) {
  FileResult result;
  QSaveFile file(path);
  const auto failed = [&](const QString& reason) {
    file.cancelWriting();
    result.error = FileError::kNotWritten;
    result.reason = reason;
    return result;
  };
  try {
    if (!file.open(QIODevice::WriteOnly)) return failed(file.errorString());
    const qsizetype piece_units = std::min(kPieceUnits, std::max<qsizetype>(text.size(), 2));
    QByteArray buffer(MaxUtf8Bytes(piece_units + 1), Qt::Uninitialized);
    // CR LF ends the text when its own lines end so, seen as it is written.
    bool crlf = false;
    char last_byte = '\0';
    const auto write = [&](QStringView piece) {
      const qsizetype bytes = EncodeUtf8(piece, buffer.data());
      if (bytes == 0) return true;
      crlf = crlf || HasCrLf(buffer.constData(), bytes, last_byte);
      last_byte = buffer[bytes - 1];
      return file.write(buffer.constData(), bytes) == bytes;
    };
    // A text that starts with U+FEFF would lose it to the reader as a byte order mark: a mark
    // in front keeps it.
    if (text.startsWith(u'\uFEFF') && !write(u"\uFEFF")) return failed(file.errorString());
    for (qsizetype from = 0; from < text.size();) {
      const qsizetype end = PieceEnd(text, from, piece_units);
      if (!write(text.sliced(from, end - from))) return failed(file.errorString());
      from = end;
    }
    const bool ends_with_cr = last_byte == '\r';
    if (!write(crlf || ends_with_cr ? QStringView(u"\r\n") : QStringView(u"\n"))) {
      return failed(file.errorString());
    }
  } catch (const std::bad_alloc&) {
    return failed(QStringLiteral("there is not enough memory"));
  }
  if (!file.commit()) {
    result.error = FileError::kNotWritten;
    result.reason = file.errorString();
  }
  return result;
}

QString Describe(const QString& path, const FileResult& result) {
  const QString file = u'"' + QDir::toNativeSeparators(path) + u'"';
  switch (result.error) {
    case FileError::kNone:
      break;
    case FileError::kMissing:
      return QStringLiteral("The file %1 does not exist.").arg(file);
    case FileError::kUnreadable:
      return QStringLiteral("The file %1 could not be read: %2.").arg(file, result.reason);
    case FileError::kNotText:
      return QStringLiteral(
                 "The file %1 does not hold text: its byte %2 is not part of any character. "
                 "Numbers are read from UTF-8 files, or UTF-16 files with a byte order mark.")
          .arg(file, Grouped(result.offset + 1));
    case FileError::kTooLong:
      return QStringLiteral("The file %1 holds more than %2 characters, more than a box holds.")
          .arg(file, Grouped(result.limit));
    case FileError::kOutOfMemory:
      return QStringLiteral("There is not enough memory to open the file %1.").arg(file);
    case FileError::kNotWritten:
      return QStringLiteral(
                 "The file %1 could not be saved: %2. Any earlier file of that name is unchanged.")
          .arg(file, result.reason);
  }
  return QString();
}

}  // namespace files
