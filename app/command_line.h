// The command line: `longhand [FIRST [SECOND]]` opens two text files into the main window's first
// and second boxes before it shows; --help and --version print and end the program, without a
// window and without a display. Exit status 2 for a file that cannot be opened and for a
// command line the program does not understand.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace app {

struct StartRequest {
  std::optional<int> exit_status;  // set: the program ends at once with it
  QString output;                  // for standard output
  QString errors;                  // for standard error
  QStringList texts;               // the files' texts, for the first and the second box
};

// Reads the command line (the program's name first) and the files it names. Needs a
// QCoreApplication.
StartRequest ReadCommandLine(const QStringList& arguments);

// Answers --help and --version when the command line asks for one of them, inside a
// QCoreApplication of its own, before any QApplication exists; gives the exit status then.
std::optional<int> AnswerWithoutWindow(int argc, char** argv);

// Prints the request's output and errors; gives its exit status, if any.
std::optional<int> Report(const StartRequest& request);

// Puts the texts into the boxes Text1 and Text2 of `main_window`; the boxes then hold the only
// copies.
void FillStartBoxes(QWidget* main_window, QStringList texts);

}  // namespace app
