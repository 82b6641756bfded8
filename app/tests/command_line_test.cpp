/*
 * Checks how start arguments are turned into a StartRequest, first in this process and then
 * through the built program. The first two tests call ReadCommandLine with a program name put
 * before the arguments, and one of them carries the texts on through FillStartBoxes into a form
 * and reads them back. The last test starts the executable and looks at its exit code and both
 * output streams. Input files live in a temporary directory that belongs to the fixture, so each
 * test begins with an empty one.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "app/version.h"
#include "ui/main/form1.h"

namespace app {
namespace {

class CommandLineTest : public testing::Test {
 protected:
  // Returns the full path to pass as an argument. The QFile closes on return, so the bytes are on
  // disk before a reader opens the path. They are written without line-end translation, which
  // keeps "\r\n" and zero bytes as given.
  QString Write(const QString& name, const QByteArray& bytes) const {
    QFile file(dir_.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return file.fileName();
  }

  // Deleted with its contents when the fixture is destroyed, so the paths hold only within one
  // test.
  QTemporaryDir dir_;
};

TEST_F(CommandLineTest, FilesGoIntoTheFirstAndSecondBoxes) {
  const QString first = Write(QStringLiteral("a.txt"), "-12,5\n");
  // A UTF-8 byte order mark and a CRLF, neither of which may reach the box: the expected text is
  // "4". The literal is split because "\xBF4" would be read as one hex escape.
  const QString second = Write(QStringLiteral("b.txt"),
                               "\xEF\xBB\xBF"
                               "4\r\n");
  struct Case {
    QStringList arguments;
    QStringList texts;
  };
  const Case cases[] = {
      {{}, {}},
      {{first}, {QStringLiteral("-12,5")}},
      {{first, second}, {QStringLiteral("-12,5"), QStringLiteral("4")}},
      {{QStringLiteral("--"), second}, {QStringLiteral("4")}},
  };
  for (const Case& c : cases) {
    const StartRequest request =
        ReadCommandLine(QStringList{QStringLiteral("longhand")} + c.arguments);
    // No exit status means that the program goes on to start.
    EXPECT_FALSE(request.exit_status.has_value());
    EXPECT_TRUE(request.errors.isEmpty());
    EXPECT_EQ(request.texts, c.texts);

    ui::Form1 form1;
    FillStartBoxes(&form1, request.texts);
    // Boxes count from 1, the list from 0. A box without a file is expected to show "0": with only
    // a.txt given, box 1 holds "-12,5" and box 2 "0".
    EXPECT_EQ(form1.BoxText(1), c.texts.value(0, QStringLiteral("0")));
    EXPECT_EQ(form1.BoxText(2), c.texts.value(1, QStringLiteral("0")));
  }
}

TEST_F(CommandLineTest, HelpVersionAndMistakes) {
  const QString good = Write(QStringLiteral("good.txt"), "1\n");
  const QString missing = dir_.filePath(QStringLiteral("missing.txt"));
  // The length is given because the third byte is zero; without it the array would end after two
  // bytes.
  const QString binary = Write(QStringLiteral("binary.txt"), QByteArray("\xFF\xFE\x00\xD8", 4));
  struct Case {
    QStringList arguments;
    int status;
    const char* output;  // the start of standard output
    QString errors;      // the start of standard error
  };
  // Help and version win over files: "-v" with a missing file still ends with 0, and "-h" counts
  // after a readable file too.
  const Case cases[] = {
      {{QStringLiteral("--version")}, 0, "Longhand " LONGHAND_VERSION_TEXT "\n", {}},
      {{QStringLiteral("-v"), missing}, 0, "Longhand ", {}},
      {{QStringLiteral("--help")}, 0, "Usage: ", {}},
      {{good, QStringLiteral("-h")}, 0, "Usage: ", {}},
      {{QStringLiteral("--help-all")}, 0, "Usage: ", {}},
      {{missing},
       2,
       "",
       QStringLiteral("longhand: The file \"%1\" does not exist.\n")
           .arg(QDir::toNativeSeparators(missing))},
      {{good, binary},
       2,
       "",
       QStringLiteral("longhand: The file \"%1\" does not hold text")
           .arg(QDir::toNativeSeparators(binary))},
      {{good, good, good}, 2, "", QStringLiteral("longhand: at most two files")},
      {{QStringLiteral("--frobnicate")}, 2, "", QStringLiteral("longhand: Unknown option")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.join(u' ').toStdString());
    const StartRequest request =
        ReadCommandLine(QStringList{QStringLiteral("longhand")} + c.arguments);
    // An empty optional equals no number, so a request that would start the program fails here as
    // well.
    EXPECT_EQ(request.exit_status, c.status);
    // Every string starts with "", so an expected empty output needs its own check; the comparison
    // of the two isEmpty() results below does this for the errors.
    if (*c.output == '\0') {
      EXPECT_TRUE(request.output.isEmpty()) << request.output.toStdString();
    } else {
      EXPECT_TRUE(request.output.startsWith(QLatin1String(c.output)))
          << request.output.toStdString();
    }
    EXPECT_TRUE(request.errors.startsWith(c.errors)) << request.errors.toStdString();
    EXPECT_EQ(c.errors.isEmpty(), request.errors.isEmpty());
    // Holds even for good.txt followed by binary.txt: the text already read from the first file is
    // not handed on.
    EXPECT_TRUE(request.texts.isEmpty());
  }
  const StartRequest help = ReadCommandLine({QStringLiteral("longhand"), QStringLiteral("--help")});
  EXPECT_TRUE(help.output.contains(u"[FIRST [SECOND]]")) << help.output.toStdString();
}

// The program itself: --help and --version need no display; a file it cannot open ends it with
// status 2 before any window shows.
TEST_F(CommandLineTest, TheProgramAnswersWithoutAWindow) {
  const QString missing = dir_.filePath(QStringLiteral("missing.txt"));
  struct Case {
    QStringList arguments;
    QString platform;  // QT_QPA_PLATFORM; "xcb" without DISPLAY could open no window at all
    int status;
    QByteArray output;
    QByteArray errors;
  };
  const Case cases[] = {
      {{QStringLiteral("--version")},
       QStringLiteral("xcb"),
       0,
       "Longhand " LONGHAND_VERSION_TEXT "\n",
       {}},
      {{QStringLiteral("-platform"), QStringLiteral("xcb"), QStringLiteral("--help")},
       QStringLiteral("xcb"),
       0,
       "Usage: ",
       {}},
      {{missing}, QStringLiteral("offscreen"), 2, {}, "longhand: The file \""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.join(u' ').toStdString());
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child would otherwise inherit the display of the session running the tests. The
    // environment has to be set before start().
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), c.platform);
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(LONGHAND_PROGRAM), c.arguments);
    // Also false when the program could not be started. The limit ends the wait for a program that
    // opened a window and stays in its event loop.
    ASSERT_TRUE(program.waitForFinished(30'000));
    // Checked beside the exit code, which means nothing after a crash.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), c.status);
    EXPECT_TRUE(program.readAllStandardOutput().startsWith(c.output));
    const QByteArray errors = program.readAllStandardError();
    EXPECT_EQ(errors.contains(c.errors), true) << errors.toStdString();  // Qt may warn too
  }
}

}  // namespace
}  // namespace app
