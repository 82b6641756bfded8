// What the long-text boxes need from outside them, behind a seam a test can replace: the
// clipboard and the X11 primary selection, and a way to tell the user that something failed.
// The form engine installs its message box here; without it a warning goes to standard error.
#pragma once

#include <QClipboard>
#include <QString>
#include <QStringView>

namespace numberbox {

// The warnings a box shows (title "Error", exclamation icon).
inline constexpr char16_t kBoxOutOfMemoryText[] =
    u"There is not enough memory for this calculation.";
inline constexpr char16_t kPasteOutOfMemoryText[] =
    u"There is not enough memory to paste this text.";
inline constexpr char16_t kPasteMissingText[] =
    u"The text to paste did not arrive. The box is unchanged.";
inline constexpr char16_t kBoxErrorTitle[] = u"Error";

// What a read of the clipboard found: whether it announced text, and the text that arrived.
struct ClipboardRead {
  bool announced = false;
  QString text;
};

class BoxServices {
 public:
  virtual ~BoxServices() = default;
  // May throw std::bad_alloc: the text is as long as what the other program copied.
  virtual ClipboardRead ReadText(QClipboard::Mode mode);
  // Without reading the text itself.
  virtual bool HasText(QClipboard::Mode mode);
  virtual void WriteText(const QString& text, QClipboard::Mode mode);
  virtual bool SupportsSelection();
  // Shows `text` to the user and returns once it was seen; must not throw.
  virtual void Warn(QStringView text) noexcept;
  // Runs once, when the first box is made, so the warning is ready before memory runs short.
  virtual void Prepare() noexcept {}
};

// Installs `services` and returns the previous ones; nullptr restores the plain ones.
BoxServices* SetBoxServices(BoxServices* services);
BoxServices& Services();
// Runs Services().Prepare() the first time it is called.
void PrepareServicesOnce() noexcept;

// Writes "title: text" and a line end on standard error without allocating.
void WriteWarning(QStringView title, QStringView text) noexcept;

}  // namespace numberbox
