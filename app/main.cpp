// Start-up: the main window opens with the focus in its first box; "Exit" ends the program.
// The other windows are created hidden the first time something refers to them.
#include <QApplication>
#include <QIcon>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "app/command_line.h"
#include "app/state/shared.h"
#include "app/state/windows.h"
#include "app/version.h"
#include "ui/main/form1.h"
#if defined(LONGHAND_HAVE_FORM2)
#include "ui/alt/form2.h"
#endif
#if defined(LONGHAND_HAVE_FORM3)
#include "ui/clip/form3.h"
#endif
#if defined(LONGHAND_HAVE_FORM4)
#include "ui/help/form4.h"
#endif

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

// Registers `Window` for `register_factory` once it implements the registry's interface;
// `prepare` runs on every window it creates.
template <typename Interface, typename Window, typename Register>
void RegisterWhenReady(Register register_factory, void (*prepare)(QWidget*) = nullptr) {
  if constexpr (std::is_base_of_v<Interface, Window>) {
    register_factory([prepare]() -> std::unique_ptr<Interface> {
      auto window = std::make_unique<Window>();
      if (prepare != nullptr) prepare(window.get());
      return window;
    });
  }
}

void RegisterWindows() {
#if defined(LONGHAND_HAVE_FORM2)
  RegisterWhenReady<app::AltWindow, ui::Form2>(&app::Windows::RegisterForm2);
#endif
#if defined(LONGHAND_HAVE_FORM3)
  RegisterWhenReady<app::ClipWindow, ui::Form3>(&app::Windows::RegisterForm3);
#endif
#if defined(LONGHAND_HAVE_FORM4)
  // The help window is the only one in the task bar, so the only one whose icon is seen.
  RegisterWhenReady<app::HelpWindow, ui::Form4>(
      &app::Windows::RegisterForm4, [](QWidget* window) { window->setWindowIcon(ProgramIcon()); });
#endif
}

}  // namespace

int main(int argc, char** argv) {
  if (const std::optional<int> status = app::AnswerWithoutWindow(argc, argv)) return *status;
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
    app::Windows::SetMain(&form1);
    form1.show();
    form1.activateWindow();
    result = QApplication::exec();
    app::Windows::Reset();
  }
  return result;
}
