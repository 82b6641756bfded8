/*
 * Turns the command line into a StartRequest, prints what it holds, and hands file texts to the
 * main window. A plain scan of argv decides first whether help or the version is wanted, so that
 * case is answered under a short-lived QCoreApplication. Otherwise the caller makes its own
 * application object, then calls ReadCommandLine, Report and, if no exit status came back,
 * FillStartBoxes.
 */
#include "app/command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QWidget>
#include <cstdio>
#include <cstring>

#include "app/version.h"
#include "platform/files/file_prompts.h"
#include "platform/files/text_file.h"
#include "platform/text_box.h"

namespace app {
namespace {

constexpr int kUsageOrFileError = 2;

// Whether the arguments ask for --help or --version (or their short forms) before any "--".
bool AsksForInformation(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    // After "--" everything is a file name: `longhand -- --help` opens a file called --help.
    if (std::strcmp(arg, "--") == 0) return false;
    for (const char* name : {"-h", "--help", "-?", "--help-all", "-v", "--version"}) {
      if (std::strcmp(arg, name) == 0) return true;
    }
  }
  return false;
}

void Print(const QString& text, std::FILE* stream) {
  if (!text.isEmpty()) std::fputs(text.toLocal8Bit().constData(), stream);
}

}  // namespace

StartRequest ReadCommandLine(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Longhand, a calculator for decimal numbers of any length. FIRST and SECOND "
                     "are text files (UTF-8, or UTF-16 with a byte order mark) whose numbers go "
                     "into the first and the second box."));
  const QCommandLineOption help = parser.addHelpOption();
  const QCommandLineOption version = parser.addVersionOption();
  // The brackets are split over the two syntax strings so that the usage line reads "[FIRST
  // [SECOND]]".
  parser.addPositionalArgument(QStringLiteral("FIRST"),
                               QStringLiteral("The file whose number goes into the first box."),
                               QStringLiteral("[FIRST"));
  parser.addPositionalArgument(QStringLiteral("SECOND"),
                               QStringLiteral("The file whose number goes into the second box."),
                               QStringLiteral("[SECOND]]"));
  // parse(), unlike process(), neither prints nor exits on an error, so the outcome can travel
  // back in the request.
  const bool understood = parser.parse(arguments);

  StartRequest request;
  // Tested before `understood`, so --help beside an unknown option still gives the help and status
  // 0.
  if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
    request.output = parser.helpText();
    request.exit_status = 0;
    return request;
  }
  if (parser.isSet(version)) {
    request.output = QStringLiteral("Longhand " LONGHAND_VERSION_TEXT "\n");
    request.exit_status = 0;
    return request;
  }
  const QStringList files = parser.positionalArguments();
  if (!understood || files.size() > 2) {
    const QString problem =
        understood ? QStringLiteral("at most two files, for the two boxes") : parser.errorText();
    request.errors = QStringLiteral("longhand: %1\nTry 'longhand --help' for more.\n").arg(problem);
    request.exit_status = kUsageOrFileError;
    return request;
  }
  for (const QString& path : files) {
    files::ReadResult read = files::ReadTextFile(path);
    if (!read.ok()) {
      request.errors += QStringLiteral("longhand: ") + files::Describe(path, read) + u'\n';
      request.exit_status = kUsageOrFileError;
      // Goes on to the next file, so two unreadable files give two error lines in one run.
      continue;
    }
    files::RememberFolderOf(path);
    request.texts << std::move(read.text);
  }
  // All or nothing: had FIRST failed and SECOND been read, SECOND's text would stand at index 0
  // and land in the first box.
  if (request.exit_status) request.texts.clear();
  return request;
}

std::optional<int> AnswerWithoutWindow(int argc, char** argv) {
  // Returns before an application object is made, since Qt allows one at a time and the caller may
  // still construct a QApplication.
  if (!AsksForInformation(argc, argv)) return std::nullopt;
  const QCoreApplication application(argc, argv);
  const StartRequest request = ReadCommandLine(QCoreApplication::arguments());
  // Asked for help or the version, it answers that whatever else the command line holds.
  return Report(request);
}

std::optional<int> Report(const StartRequest& request) {
  Print(request.output, stdout);
  Print(request.errors, stderr);
  return request.exit_status;
}

void FillStartBoxes(QWidget* main_window, QStringList texts) {
  const char* const names[] = {"Text1", "Text2"};
  // With one text the second box is left as it is.
  for (qsizetype i = 0; i < texts.size() && i < 2; ++i) {
    auto* box = main_window->findChild<platform::TextBox*>(QLatin1String(names[i]));
    if (box != nullptr) box->SetText(texts[i]);
  }
}

}  // namespace app
