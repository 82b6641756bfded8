/*
 * Answers file dialogs from a queue and logs what was asked, taking the place of the prompts in
 * use from construction to destruction.
 */
#include "platform/fakes/file_fakes.h"

namespace files {

// Each object restores the prompts it found, so with several alive the last one made must go
// first.
ScriptedFilePrompts::ScriptedFilePrompts() : previous_(SetFilePrompts(this)) {}

ScriptedFilePrompts::~ScriptedFilePrompts() { SetFilePrompts(previous_); }

QString ScriptedFilePrompts::Next() {
  if (answers_.empty()) return QString();
  QString answer = answers_.front();
  answers_.pop_front();
  return answer;
}

QString ScriptedFilePrompts::OpenFileName(QWidget*, const QString& folder) {
  ++open_dialogs;
  folders << folder;
  return Next();
}

QString ScriptedFilePrompts::SaveFileName(QWidget*, const QString& folder) {
  ++save_dialogs;
  folders << folder;
  return Next();
}

void ScriptedFilePrompts::ShowError(QWidget*, const QString& text) { errors << text; }

}  // namespace files
