// What the file commands ask of the user, behind a seam a test can replace: the standard file
// dialogs (starting in the folder last used, with a filter for text files and one for all
// files) and the message that reports a file that could not be opened or saved (exclamation
// icon, title "Error"). Install a replacement with SetFilePrompts (it returns the previous one;
// nullptr restores the real dialogs); platform/files/fakes.h has a scriptable one.
#pragma once

#include <QString>

class QWidget;

namespace files {

class FilePrompts {
 public:
  virtual ~FilePrompts() = default;
  // The file the user chose, or the empty text on Cancel. `folder` is where the dialog starts.
  virtual QString OpenFileName(QWidget* parent, const QString& folder) = 0;
  virtual QString SaveFileName(QWidget* parent, const QString& folder) = 0;
  virtual void ShowError(QWidget* parent, const QString& text) = 0;
};

FilePrompts* SetFilePrompts(FilePrompts* prompts);

// The dialogs' filters, the first chosen at the start.
inline constexpr const char* kFileFilter = "Text files (*.txt);;All files (*)";
inline constexpr const char* kErrorTitle = "Error";

// The folder of the file last opened or saved (the current folder before any); the dialogs start
// there.
QString LastFolder();
void RememberFolderOf(const QString& path);

// The file commands' steps, through the prompts in use.
QString AskOpenFileName(QWidget* parent);
QString AskSaveFileName(QWidget* parent);
void ShowFileError(QWidget* parent, const QString& text);

}  // namespace files
