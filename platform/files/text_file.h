// Numbers as files. Reading decodes a text file (see text_codec.h) into a QString straight from
// large blocks and drops one final line end (LF or CR LF), which nearly every tool writes and
// which would otherwise count as a digit. Writing puts the text and one final line end into a
// temporary file beside the target, which replaces the target only once it is complete and on
// the disk: a full disk or a failed write leaves any earlier file as it was. Reading what was
// written gives the text back exactly, but for a surrogate half without its partner, which no
// UTF-8 holds and which is written as U+FFFD (a digit 0 to the arithmetic, as it was).
#pragma once

#include <QString>
#include <QStringView>
#include <climits>

namespace files {

// The most characters a text box holds.
inline constexpr qsizetype kBoxLimit = INT_MAX;

enum class FileError {
  kNone,
  kMissing,      // no such file
  kUnreadable,   // it could not be opened or read (`reason` says why)
  kNotText,      // not UTF-8, nor UTF-16 with a byte order mark (`offset`: the first bad byte)
  kTooLong,      // more characters than the limit (`limit`)
  kOutOfMemory,  // no memory for the text or its buffers
  kNotWritten,   // it could not be written (`reason` says why); an earlier file is unchanged
};

struct FileResult {
  FileError error = FileError::kNone;
  QString reason;       // the system's words, for kUnreadable and kNotWritten
  qint64 offset = 0;    // kNotText: offset in the file of the first byte that is not text
  qsizetype limit = 0;  // kTooLong: the limit passed
  bool ok() const { return error == FileError::kNone; }
};

struct ReadResult : FileResult {
  QString text;
};

// The text of the file at `path`, of at most `limit` characters once its final line end is
// dropped; with an error, the text is empty.
ReadResult ReadTextFile(const QString& path, qsizetype limit = kBoxLimit);

// Writes `text` as UTF-8 (after a byte order mark only when the text starts with U+FEFF, which
// would otherwise be read as one) and one final line end: CR LF when the text's own lines end so
// (or when it ends with CR, which a LF would join into one line end that reading drops), else LF.
FileResult WriteTextFile(const QString& path, QStringView text);

// A sentence for the user that names the file and says what went wrong, e.g.
// `The file "/tmp/a.txt" does not exist.`
QString Describe(const QString& path, const FileResult& result);

}  // namespace files
