// The steps of a text box's Open… and Save As… apart from the box itself: the file dialog, the
// reading or writing, and the message for whatever went wrong, which names the file. Each
// remembers the folder of the file it used, where the next dialog starts.
#pragma once

#include <QString>
#include <optional>

class QWidget;

namespace files {

struct OpenedFile {
  QString path;
  QString text;
};

// Asks for a file and reads it, at most `limit` characters once its final line end is dropped;
// nothing after Cancel or after an error, which it has reported.
std::optional<OpenedFile> AskAndRead(QWidget* box, qsizetype limit);

// Reads `path` (a file dropped onto the box) as AskAndRead does.
std::optional<QString> ReadForBox(QWidget* box, const QString& path, qsizetype limit);

// Asks for a file name and writes `text` there; false after Cancel or an error, reported.
bool AskAndWrite(QWidget* box, const QString& text);

// Reports that the text of `path` did not fit into memory.
void ReportNoMemoryFor(QWidget* box, const QString& path);

}  // namespace files
