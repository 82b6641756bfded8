#include "platform/services.h"

#include <QApplication>
#include <QClipboard>
#include <QInputDialog>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QStyle>
#include <QWindow>
#include <array>
#include <chrono>
#include <memory>
#include <new>

#include "platform/numberbox/box_services.h"

namespace platform {
namespace {

// Gives the activation back to the window a box opened over once the box has closed. Window
// managers pick the next window themselves, and some never pick one left out of the task bar
// (the calculator's windows are), so the user's next keys would go to another window or nowhere.
class RestoreActiveWindow {
 public:
  RestoreActiveWindow() : window_(QApplication::activeWindow()) {}
  ~RestoreActiveWindow() {
    if (window_ != nullptr && window_->isVisible() && QApplication::activeWindow() != window_) {
      window_->activateWindow();
    }
  }
  RestoreActiveWindow(const RestoreActiveWindow&) = delete;
  RestoreActiveWindow& operator=(const RestoreActiveWindow&) = delete;

  QWidget* window() const { return window_; }

 private:
  QPointer<QWidget> window_;
};

// How many of the platform's modal boxes are open, nested.
int open_modal_boxes = 0;

// Counts a modal box as open for its lifetime, from before it is shown to after it closed.
class ModalBoxScope {
 public:
  ModalBoxScope() { ++open_modal_boxes; }
  ~ModalBoxScope() { --open_modal_boxes; }
  ModalBoxScope(const ModalBoxScope&) = delete;
  ModalBoxScope& operator=(const ModalBoxScope&) = delete;
};

// What a message box needs, made before it is needed: a message about memory running short
// must not need memory to build its dialog or load its icon (Qt's text layout does not survive
// a failed allocation). Made once the application exists and kept to the end; each part stays
// empty when making it failed.
struct ReadyBox {
  std::array<QPixmap, 2> icons;  // exclamation, information
  QMessageBox* box = nullptr;    // hidden between messages
};

ReadyBox& Ready() {
  static auto* ready = new ReadyBox();
  return *ready;
}

const QPixmap& MessageIcon(Icon icon) { return Ready().icons[icon == Icon::kExclamation ? 0 : 1]; }

void PrepareMessageBox() noexcept {
  ReadyBox& ready = Ready();
  try {
    QStyle* style = QApplication::style();
    if (style == nullptr) return;
    const int size = style->pixelMetric(QStyle::PM_MessageBoxIconSize);
    if (ready.icons[0].isNull()) {
      ready.icons[0] = style->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(size, size);
    }
    if (ready.icons[1].isNull()) {
      ready.icons[1] = style->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(size, size);
    }
    if (ready.box == nullptr) {
      auto box = std::make_unique<QMessageBox>(QMessageBox::NoIcon, QString(), QStringLiteral("-"),
                                               QMessageBox::Ok);
      box->setWindowModality(Qt::ApplicationModal);
      box->setIconPixmap(ready.icons[0]);
      box->ensurePolished();
      ready.box = box.release();
    }
  } catch (const std::bad_alloc&) {
    // What is missing is made when a message is shown, or done without.
  }
}

// Shows the message in the box made beforehand; false when it is missing or in use.
bool ExecReadyBox(const QString& text, const QString& title, Icon icon, QWidget* over) {
  QMessageBox* box = Ready().box;
  if (box == nullptr || box->isVisible()) return false;
  box->setWindowTitle(title);
  box->setText(text);
  const QPixmap& pixmap = MessageIcon(icon);
  box->setIconPixmap(pixmap);
  if (pixmap.isNull()) box->setIcon(QMessageBox::NoIcon);
  box->adjustSize();
  if (over != nullptr) {
    // Over the window it speaks for, and kept above it by the window manager.
    box->move(over->frameGeometry().center() - box->rect().center());
    box->winId();
    if (QWindow* handle = box->windowHandle()) handle->setTransientParent(over->windowHandle());
  }
  box->exec();
  return true;
}

void ExecMessageBox(const QString& text, const QString& title, const QPixmap* icon,
                    QWidget* parent) {
  QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, parent);
  if (icon != nullptr && !icon->isNull()) box.setIconPixmap(*icon);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

class RealDialogs final : public Dialogs {
 public:
  QString InputBox(const QString& prompt, const QString& title,
                   const QString& default_answer) override {
    const RestoreActiveWindow restore;
    const ModalBoxScope modal;
    bool ok = false;
    QString answer = QInputDialog::getText(restore.window(), title, prompt, QLineEdit::Normal,
                                           default_answer, &ok);
    return ok ? answer : QString();
  }

  // When memory is short, building the box may fail: then a box without an icon, and when
  // that fails too, the message goes to standard error. The icons are made beforehand.
  void ShowMessage(const QString& text, const QString& title, Icon icon) override {
    try {
      const RestoreActiveWindow restore;
      const ModalBoxScope modal;
      PrepareMessageBox();
      try {
        if (ExecReadyBox(text, title, icon, restore.window())) return;
        ExecMessageBox(text, title, &MessageIcon(icon), restore.window());
        return;
      } catch (const std::bad_alloc&) {
      }
      ExecMessageBox(text, title, nullptr, restore.window());
      return;
    } catch (const std::bad_alloc&) {
    }
    numberbox::WriteWarning(title, text);
  }
};

class RealClipboard final : public Clipboard {
 public:
  bool SetText(const QString& text) override {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) return false;
    clipboard->setText(text, QClipboard::Clipboard);
    // QClipboard reports no failure of its own: read the text back.
    return clipboard->text(QClipboard::Clipboard) == text;
  }
  QString Text() const override {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard != nullptr ? clipboard->text(QClipboard::Clipboard) : QString();
  }
};

class SteadyTicks final : public TickSource {
 public:
  std::int32_t Now() override {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count();
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(ms));
  }
};

// The long-text boxes warn through the message box in use.
class BoxWarnings final : public numberbox::BoxServices {
 public:
  void Warn(QStringView text) noexcept override {
    const QString title = QString::fromRawData(
        reinterpret_cast<const QChar*>(numberbox::kBoxErrorTitle),
        static_cast<qsizetype>(std::char_traits<char16_t>::length(numberbox::kBoxErrorTitle)));
    const QString shown =
        QString::fromRawData(reinterpret_cast<const QChar*>(text.utf16()), text.size());
    try {
      ShowMessage(shown, title, Icon::kExclamation);
    } catch (...) {
      numberbox::WriteWarning(title, shown);
    }
  }
  void Prepare() noexcept override { PrepareMessageBox(); }
};

RealDialogs real_dialogs;
BoxWarnings box_warnings;
// Installed when the program starts; a box made later finds it.
[[maybe_unused]] const bool box_warnings_installed =
    (numberbox::SetBoxServices(&box_warnings), true);
RealClipboard real_clipboard;
SteadyTicks steady_ticks;
Dialogs* dialogs_in_use = &real_dialogs;
Clipboard* clipboard_in_use = &real_clipboard;
TickSource* ticks_in_use = &steady_ticks;

template <typename T, typename Real>
T* Swap(T*& in_use, T* replacement, Real& real) {
  T* previous = in_use;
  in_use = replacement != nullptr ? replacement : &real;
  return previous;
}

}  // namespace

Dialogs* SetDialogs(Dialogs* dialogs) { return Swap(dialogs_in_use, dialogs, real_dialogs); }
Clipboard* SetClipboard(Clipboard* clipboard) {
  return Swap(clipboard_in_use, clipboard, real_clipboard);
}
TickSource* SetTickSource(TickSource* ticks) { return Swap(ticks_in_use, ticks, steady_ticks); }

QString InputBox(const QString& prompt, const QString& title, const QString& default_answer) {
  return dialogs_in_use->InputBox(prompt, title, default_answer);
}
void ShowMessage(const QString& text, const QString& title, Icon icon) {
  dialogs_in_use->ShowMessage(text, title, icon);
}
bool SetClipboardText(const QString& text) { return clipboard_in_use->SetText(text); }
QString ClipboardText() { return clipboard_in_use->Text(); }
std::int32_t GetTickCount() { return ticks_in_use->Now(); }

bool ModalBoxOpen() { return open_modal_boxes > 0; }

std::uint32_t TickDifference(std::int32_t start, std::int32_t end) {
  return static_cast<std::uint32_t>(end) - static_cast<std::uint32_t>(start);
}

QString MillisecondsText(std::int32_t start, std::int32_t end) {
  return QString::number(TickDifference(start, end)) + QStringLiteral(" milliseconds");
}

}  // namespace platform
