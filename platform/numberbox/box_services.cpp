/*
 * Gives the text boxes their default way to reach the clipboard and to warn the user, and holds
 * the one pointer that swaps these defaults for another implementation. Services() looks at that
 * pointer on each call, so a newly installed object takes effect at the next lookup. The default
 * warning is encoded as UTF-8 in a fixed buffer and written straight to standard error, so it
 * still works when the heap is exhausted.
 */
#include "platform/numberbox/box_services.h"

#include <unistd.h>

#include <QGuiApplication>
#include <QMimeData>

namespace numberbox {

namespace {

BoxServices* services_in_use = nullptr;  // nullptr: the plain ones

// Appends the UTF-8 form of `text` to `out`, writing `out` whenever it fills.
class StderrWriter {
 public:
  ~StderrWriter() { Flush(); }
  void Put(QStringView text) {
    const char16_t* units = text.utf16();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
      char32_t c = units[i];
      // A high surrogate followed by a low one is one code point: 0xD83D 0xDE00 gives 0x10000 +
      // (0x3D << 10) + 0x200 = 0x1F600, which takes four bytes. A surrogate without its partner is
      // kept as it is and goes out as three bytes.
      if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && units[i + 1] >= 0xDC00 &&
          units[i + 1] < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
      }
      if (c < 0x80) {
        Byte(c);
      } else if (c < 0x800) {
        Byte(0xC0 | (c >> 6));
        Byte(0x80 | (c & 0x3F));
      } else if (c < 0x10000) {
        Byte(0xE0 | (c >> 12));
        Byte(0x80 | ((c >> 6) & 0x3F));
        Byte(0x80 | (c & 0x3F));
      } else {
        Byte(0xF0 | (c >> 18));
        Byte(0x80 | ((c >> 12) & 0x3F));
        Byte(0x80 | ((c >> 6) & 0x3F));
        Byte(0x80 | (c & 0x3F));
      }
    }
  }
  void Put(const char* text) {
    while (*text != '\0') Byte(static_cast<unsigned char>(*text++));
  }

 private:
  void Byte(char32_t b) {
    if (used_ == sizeof(buffer_)) Flush();
    buffer_[used_++] = static_cast<char>(b);
  }
  void Flush() {
    std::size_t done = 0;
    while (done < used_) {
      // write may take just part of the buffer, so the loop goes on behind what was taken. On an
      // error or zero bytes the rest is dropped, which also keeps the loop from spinning.
      const ssize_t n = ::write(STDERR_FILENO, buffer_ + done, used_ - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    used_ = 0;
  }
  char buffer_[512];
  std::size_t used_ = 0;
};

}  // namespace

ClipboardRead BoxServices::ReadText(QClipboard::Mode mode) {
  ClipboardRead read;
  const QClipboard* clipboard = QGuiApplication::clipboard();
  const QMimeData* data = clipboard != nullptr ? clipboard->mimeData(mode) : nullptr;
  if (data == nullptr) return read;
  read.announced = data->hasText();
  if (read.announced) read.text = data->text();
  return read;
}

bool BoxServices::HasText(QClipboard::Mode mode) {
  const QClipboard* clipboard = QGuiApplication::clipboard();
  const QMimeData* data = clipboard != nullptr ? clipboard->mimeData(mode) : nullptr;
  return data != nullptr && data->hasText();
}

void BoxServices::WriteText(const QString& text, QClipboard::Mode mode) {
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text, mode);
}

bool BoxServices::SupportsSelection() {
  const QClipboard* clipboard = QGuiApplication::clipboard();
  return clipboard != nullptr && clipboard->supportsSelection();
}

void BoxServices::Warn(QStringView text) noexcept { WriteWarning(kBoxErrorTitle, text); }

void WriteWarning(QStringView title, QStringView text) noexcept {
  StderrWriter out;
  out.Put(title);
  out.Put(": ");
  out.Put(text);
  out.Put("\n");
}

BoxServices* SetBoxServices(BoxServices* services) {
  // Ownership stays with the caller: the previous object is handed back, not deleted.
  BoxServices* previous = services_in_use;
  services_in_use = services;
  return previous;
}

BoxServices& Services() {
  static BoxServices plain;
  return services_in_use != nullptr ? *services_in_use : plain;
}

void PrepareServicesOnce() noexcept {
  static bool prepared = false;
  if (prepared) return;
  // Set before the call, so that a nested call made from within Prepare returns at once.
  prepared = true;
  Services().Prepare();
}

}  // namespace numberbox
