/*
 * Joins the file prompts to the reading and writing of text files. Opening goes from the dialog
 * through ReadForBox, which also serves a path that is already known. An empty path ends a command
 * silently, while a failed read or write is shown before the command returns.
 */
#include "platform/files/file_commands.h"

#include "platform/files/file_prompts.h"
#include "platform/files/text_file.h"

namespace files {

std::optional<OpenedFile> AskAndRead(QWidget* box, qsizetype limit) {
  const QString path = AskOpenFileName(box);
  if (path.isEmpty()) return std::nullopt;
  std::optional<QString> text = ReadForBox(box, path, limit);
  if (!text) return std::nullopt;
  return OpenedFile{path, std::move(*text)};
}

std::optional<QString> ReadForBox(QWidget* box, const QString& path, qsizetype limit) {
  ReadResult result = ReadTextFile(path, limit);
  if (!result.ok()) {
    ShowFileError(box, Describe(path, result));
    return std::nullopt;
  }
  // Reached only after a successful read, so a file that failed does not move the folder of the
  // next dialog.
  RememberFolderOf(path);
  // A plain return would copy the member of a local object; the move avoids a second copy of a
  // long text.
  return std::move(result.text);
}

bool AskAndWrite(QWidget* box, const QString& text) {
  const QString path = AskSaveFileName(box);
  if (path.isEmpty()) return false;
  const FileResult result = WriteTextFile(path, text);
  if (!result.ok()) {
    ShowFileError(box, Describe(path, result));
    return false;
  }
  RememberFolderOf(path);
  return true;
}

void ReportNoMemoryFor(QWidget* box, const QString& path) {
  // Describe words a result, so one is filled in here with nothing but its error.
  FileResult result;
  result.error = FileError::kOutOfMemory;
  ShowFileError(box, Describe(path, result));
}

}  // namespace files
