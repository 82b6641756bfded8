/*
 * Shows the file dialogs and the error message as application-modal Qt windows and holds the
 * choice of prompts. Requests go through prompts_in_use, which is real_prompts until
 * SetFilePrompts replaces it. The two file dialogs start in LastFolder, which changes only through
 * RememberFolderOf, so choosing a name does not move it by itself.
 */
#include "platform/files/file_prompts.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>

namespace files {
namespace {

// Gives the activation back to the window a dialog opened over once it has closed: window
// managers pick the next window themselves, and some never pick one left out of the task bar.
class RestoreActiveWindow {
 public:
  // The active window has to be read before a dialog opens, since the dialog then becomes the
  // active one. The result can be null when no window is active.
  explicit RestoreActiveWindow(QWidget* parent)
      : window_(parent != nullptr ? parent->window() : QApplication::activeWindow()) {}
  ~RestoreActiveWindow() {
    // The window may have been closed or hidden while the dialog ran; it is then left alone, as it
    // is when it already has the activation.
    if (window_ != nullptr && window_->isVisible() && QApplication::activeWindow() != window_) {
      window_->activateWindow();
    }
  }
  RestoreActiveWindow(const RestoreActiveWindow&) = delete;
  RestoreActiveWindow& operator=(const RestoreActiveWindow&) = delete;

  QWidget* window() const { return window_; }

 private:
  // A QPointer turns null when its widget is deleted, which can happen inside the dialog's event
  // loop.
  QPointer<QWidget> window_;
};

QString AskFileName(QWidget* parent, const QString& folder, QFileDialog::AcceptMode mode) {
  // Declared before the dialog and so destroyed after it: the activation is handed back once the
  // dialog is gone.
  const RestoreActiveWindow restore(parent);
  const bool open = mode == QFileDialog::AcceptOpen;
  QFileDialog dialog(restore.window(), open ? QStringLiteral("Open") : QStringLiteral("Save As"),
                     folder, QString::fromLatin1(kFileFilter));
  dialog.setObjectName(open ? QStringLiteral("OpenFileDialog") : QStringLiteral("SaveFileDialog"));
  dialog.setAcceptMode(mode);
  dialog.setFileMode(open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  // A name typed without a suffix gets this one: n becomes n.txt, while n.csv stays as it is.
  if (!open) dialog.setDefaultSuffix(QStringLiteral("txt"));
  dialog.setWindowModality(Qt::ApplicationModal);
  if (dialog.exec() != QDialog::Accepted) return QString();
  const QStringList chosen = dialog.selectedFiles();
  return chosen.isEmpty() ? QString() : chosen.front();
}

class RealFilePrompts final : public FilePrompts {
 public:
  QString OpenFileName(QWidget* parent, const QString& folder) override {
    return AskFileName(parent, folder, QFileDialog::AcceptOpen);
  }
  QString SaveFileName(QWidget* parent, const QString& folder) override {
    return AskFileName(parent, folder, QFileDialog::AcceptSave);
  }
  void ShowError(QWidget* parent, const QString& text) override {
    const RestoreActiveWindow restore(parent);
    QMessageBox box(QMessageBox::Warning, QString::fromLatin1(kErrorTitle), text, QMessageBox::Ok,
                    restore.window());
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
  }
};

RealFilePrompts real_prompts;
// Kept non-null, so the calls through it need no check; SetFilePrompts turns nullptr into
// real_prompts.
FilePrompts* prompts_in_use = &real_prompts;
QString last_folder;

}  // namespace

// The pointer is stored without taking ownership. A caller must put the previous prompts back
// before its own object is destroyed.
FilePrompts* SetFilePrompts(FilePrompts* prompts) {
  FilePrompts* previous = prompts_in_use;
  prompts_in_use = prompts != nullptr ? prompts : &real_prompts;
  return previous;
}

QString LastFolder() { return last_folder.isEmpty() ? QDir::currentPath() : last_folder; }

// A relative path is resolved against the current folder at this moment, so a later change of that
// folder does not affect what is remembered.
void RememberFolderOf(const QString& path) { last_folder = QFileInfo(path).absolutePath(); }

QString AskOpenFileName(QWidget* parent) {
  return prompts_in_use->OpenFileName(parent, LastFolder());
}

QString AskSaveFileName(QWidget* parent) {
  return prompts_in_use->SaveFileName(parent, LastFolder());
}

void ShowFileError(QWidget* parent, const QString& text) {
  prompts_in_use->ShowError(parent, text);
}

}  // namespace files
