// A scriptable stand-in for the file prompts, for tests. It installs itself for its lifetime and
// restores the previous prompts when it goes.
#pragma once

#include <QString>
#include <QStringList>
#include <deque>

#include "platform/files/file_prompts.h"

namespace files {

// File dialogs answer from a queue of names (the empty name is Cancel; an empty queue cancels
// too) and record the folder they would start in; messages are recorded and return at once.
class ScriptedFilePrompts : public FilePrompts {
 public:
  ScriptedFilePrompts();
  ~ScriptedFilePrompts() override;
  ScriptedFilePrompts(const ScriptedFilePrompts&) = delete;
  ScriptedFilePrompts& operator=(const ScriptedFilePrompts&) = delete;

  void Answer(const QString& path) { answers_.push_back(path); }

  QString OpenFileName(QWidget* parent, const QString& folder) override;
  QString SaveFileName(QWidget* parent, const QString& folder) override;
  void ShowError(QWidget* parent, const QString& text) override;

  QStringList folders;  // where each dialog asked would start
  int open_dialogs = 0;
  int save_dialogs = 0;
  QStringList errors;

 private:
  QString Next();

  std::deque<QString> answers_;
  FilePrompts* previous_;
};

}  // namespace files
