// Texts as the bytes of a file. Reading takes UTF-8, with or without a byte order mark, and
// UTF-16 in either byte order with one; writing gives UTF-8. Both work on pieces of a stream, so
// a number of any length goes between the disk and its QString through one small buffer, and
// both take runs of ASCII characters many at a time.
#pragma once

#include <QByteArrayView>
#include <QStringView>
#include <QtGlobal>

namespace files {

enum class Encoding { kUtf8, kUtf16LittleEndian, kUtf16BigEndian };

struct ByteOrderMark {
  Encoding encoding = Encoding::kUtf8;
  qsizetype length = 0;  // bytes of the mark, 0 without one
};

// The encoding the first bytes of a file announce (UTF-8 when they announce none). `head` is the
// file's first three bytes, or all of it when shorter.
ByteOrderMark DetectByteOrderMark(QByteArrayView head);

// What one call of Decode did. On success `consumed` is the bytes it took: all of them but a
// character cut off at the end of the piece, which the next piece completes. When the bytes are
// not text, `valid` is false and `consumed` is the offset in the piece of the first byte that
// is not part of a character.
struct Decoded {
  qsizetype consumed = 0;
  qsizetype written = 0;  // UTF-16 units written to `out`
  bool valid = true;
};

// Decodes a piece of a stream in `encoding` (after its byte order mark) into `out`, which has
// room for `bytes.size()` units at least. `last` says that no piece follows, so a character cut
// off there is no text. Surrogate halves without their partner, overlong forms and code points
// past U+10FFFF are no text either.
Decoded Decode(Encoding encoding, QByteArrayView bytes, char16_t* out, bool last);

// The most bytes EncodeUtf8 writes for `units` UTF-16 units.
constexpr qsizetype MaxUtf8Bytes(qsizetype units) { return 3 * units; }

// Writes `text` as UTF-8 to `out` (room for MaxUtf8Bytes(text.size()) bytes); returns the bytes
// written. A surrogate half without its partner, which no UTF-8 can hold, becomes U+FFFD (like
// it, a character the arithmetic reads as the digit 0). A piece must not end between the two
// halves of a pair: see PieceEnd.
qsizetype EncodeUtf8(QStringView text, char* out);

// Where a piece of at most `most` units starting at `from` ends without cutting a surrogate
// pair; always past `from` while `from` < text.size().
qsizetype PieceEnd(QStringView text, qsizetype from, qsizetype most);

}  // namespace files
