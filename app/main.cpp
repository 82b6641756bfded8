// Start-up: the main window opens with the focus in its first box; "Exit" ends the program.
// The other windows are created hidden the first time something refers to them.
#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>

#include "app/command_line.h"
#include "app/version.h"
#include "arith/module1.h"
#include "platform/background.h"
#include "platform/form.h"
#include "ui/alt/form2.h"
#include "ui/clip/form3.h"
#include "ui/help/form4.h"
#include "ui/main/form1.h"
#include "ui/state/windows.h"

namespace {

// The version record, kept in the binary where tools outside the program can read it.
[[gnu::used]] constexpr char kVersionRecord[] =
    "FileVersion=" LONGHAND_VERSION_TEXT "; ProductVersion=" LONGHAND_VERSION_TEXT
    "; Comments=" LONGHAND_VERSION_COMMENT;

// The launcher's id (packaging/): desktops match the running program to its launcher entry and
// its icon by this name.
constexpr char kDesktopId[] = "io.github.longhand.Longhand";

// The program's icon from the desktop's theme, else the copy built into the program (for a
// build run from its own folder, before it is installed).
QIcon ProgramIcon() {
  return QIcon::fromTheme(QString::fromLatin1(kDesktopId),
                          QIcon(QStringLiteral(":/longhand/icon.svg")));
}

void RegisterWindows() {
  ui::Windows::RegisterForm2([] { return std::make_unique<ui::Form2>(); });
  ui::Windows::RegisterForm3([] { return std::make_unique<ui::Form3>(); });
  // The help window is the only one in the task bar, so the only one whose icon is seen.
  ui::Windows::RegisterForm4([] {
    auto window = std::make_unique<ui::Form4>();
    window->setWindowIcon(ProgramIcon());
    return window;
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (const std::optional<int> status = app::AnswerWithoutWindow(argc, argv)) return *status;
  if (!platform::DisplayAvailable(argc, argv)) return 1;  // QApplication would abort
  // The memory of one calculation serves the next (the live window's recalculations), on any
  // thread: before the toolkit starts threads of its own.
  Module1::KeepFreedMemory();
  QApplication application(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Longhand"));
  QCoreApplication::setApplicationVersion(QStringLiteral(LONGHAND_VERSION_TEXT));
  QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopId));
  application.setProperty("comments", QStringLiteral(LONGHAND_VERSION_COMMENT));
  application.setProperty("versionRecord", QString::fromLatin1(kVersionRecord));
  // Only "Exit" ends the program, with QCoreApplication::exit(0).
  QApplication::setQuitOnLastWindowClosed(false);

  app::StartRequest start = app::ReadCommandLine(QCoreApplication::arguments());
  if (const std::optional<int> status = app::Report(start)) return *status;

  RegisterWindows();
  int result = 0;
  {
    ui::Form1 form1;
    app::FillStartBoxes(&form1, std::move(start.texts));
    ui::Windows::SetMain(&form1);
    platform::Form::SetQuitAction([&form1] { form1.Label10_Click(); });  // Ctrl+Q everywhere
    form1.show();
    form1.activateWindow();
    // The tables of long products are made, and memory mapped, while the user types the numbers.
    Module1::WarmUp();
    result = QApplication::exec();
    ui::Windows::Reset();
  }
  // A calculation that did not come to a checkpoint while its window closed is still running
  // on a worker of its own: end now, without the static destructors it may still be using.
  if (platform::BackgroundRunner::DetachedWorkersRunning() > 0) {
    std::fflush(nullptr);
    std::_Exit(result);
  }
  return result;
}
