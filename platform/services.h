// The platform services the windows use, each behind a seam a test can replace:
//   InputBox       modal prompt with OK and Cancel; the answer, or the empty text on Cancel
//   ShowMessage    modal message with one OK button and an exclamation or information icon
//   clipboard      plain text; SetClipboardText reports whether the text really arrived
//   GetTickCount   milliseconds from a steady clock as a signed 32-bit value that wraps
// Install a replacement with the Set... functions (they return the previous one; nullptr
// restores the real service); platform/fakes.h has scriptable ones for tests.
#pragma once

#include <QString>
#include <cstdint>

namespace platform {

enum class Icon { kExclamation, kInformation };

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual QString InputBox(const QString& prompt, const QString& title,
                           const QString& default_answer) = 0;
  virtual void ShowMessage(const QString& text, const QString& title, Icon icon) = 0;
};

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // True when the clipboard holds `text` afterwards.
  virtual bool SetText(const QString& text) = 0;
  virtual QString Text() const = 0;
};

class TickSource {
 public:
  virtual ~TickSource() = default;
  virtual std::int32_t Now() = 0;
};

Dialogs* SetDialogs(Dialogs* dialogs);
Clipboard* SetClipboard(Clipboard* clipboard);
TickSource* SetTickSource(TickSource* ticks);

QString InputBox(const QString& prompt, const QString& title, const QString& default_answer);
void ShowMessage(const QString& text, const QString& title, Icon icon);
bool SetClipboardText(const QString& text);
QString ClipboardText();
std::int32_t GetTickCount();

// True while one of the platform's own modal boxes (InputBox, ShowMessage) is open: a box that
// loses the focus then only lends it.
bool ModalBoxOpen();

// Milliseconds from `start` to `end`, taken modulo 2^32, so a wrap of the counter between the
// two readings still gives the true elapsed time.
std::uint32_t TickDifference(std::int32_t start, std::int32_t end);

// "N milliseconds" for the time readouts.
QString MillisecondsText(std::int32_t start, std::int32_t end);

}  // namespace platform
