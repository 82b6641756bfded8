#include "platform/services.h"

#include <QApplication>
#include <QClipboard>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <chrono>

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

  void ShowMessage(const QString& text, const QString& title, Icon icon) override {
    const RestoreActiveWindow restore;
    const ModalBoxScope modal;
    QMessageBox box(icon == Icon::kExclamation ? QMessageBox::Warning : QMessageBox::Information,
                    title, text, QMessageBox::Ok, restore.window());
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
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

RealDialogs real_dialogs;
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
