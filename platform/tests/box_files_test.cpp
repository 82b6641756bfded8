// Open…, Save As… and dropped files in the engine's text boxes, with the file dialogs scripted.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <memory>

#include "platform/fakes/file_fakes.h"
#include "platform/files/file_prompts.h"
#include "platform/files/text_file.h"
#include "platform/text_box.h"

namespace files {
namespace {

// Lists the context menu by object name, which does not depend on the wording shown to the user.
// The caller owns the menu it asks for, hence the unique_ptr.
QStringList EntryNames(numberbox::EditBox<QWidget>* box) {
  std::unique_ptr<QMenu> menu(box->createStandardContextMenu());
  QStringList names;
  for (QAction* action : menu->actions()) {
    if (!action->isSeparator()) names << action->objectName();
  }
  return names;
}

// The same listing for boxes built on a scroll area, such as the multi-line layout box; the two
// template instances are unrelated types, so each needs an overload.
QStringList EntryNames(numberbox::EditBox<QAbstractScrollArea>* box) {
  std::unique_ptr<QMenu> menu(box->createStandardContextMenu());
  QStringList names;
  for (QAction* action : menu->actions()) {
    if (!action->isSeparator()) names << action->objectName();
  }
  return names;
}

// Builds a fresh menu, so the entries match the box's present state, and runs the action before
// the menu is deleted on return. A missing entry fails the test but leaves only this helper, not
// the test that called it.
void Trigger(numberbox::NumberBox* box, const char* name) {
  std::unique_ptr<QMenu> menu(box->createStandardContextMenu());
  QAction* action = menu->findChild<QAction*>(QLatin1String(name));
  ASSERT_NE(action, nullptr) << name;
  action->trigger();
}

// Sets up one window with three kinds of box: an editable input, a locked result and a multi-line
// layout that offers saving but not opening. File dialogs are answered by the scripted prompts,
// and files go to a temporary folder.
class BoxFilesTest : public testing::Test {
 protected:
  void SetUp() override {
    window_ = std::make_unique<QWidget>();
    // The window owns the boxes as its children, so the raw pointers are valid for as long as
    // window_ is.
    input_ = new platform::TextBox(window_.get());
    input_->setGeometry(10, 10, 200, 24);
    input_->SetText(QStringLiteral("0"));
    result_ = new platform::TextBox(window_.get());
    result_->setGeometry(10, 40, 200, 24);
    result_->SetLocked(true);
    layout_ = new platform::MultiLineTextBox(window_.get());
    layout_->setGeometry(10, 70, 200, 80);
    layout_->setFileCommands(numberbox::FileCommands::kSave);
    window_->resize(220, 160);
    window_->show();
    window_->activateWindow();
    // The window must be active before setFocus, or the input would not really have the focus. A
    // failure here makes gtest skip the test body.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    input_->setFocus();
  }

  QString Path(const QString& name) const { return dir_.filePath(name); }

  // Writes the bytes as they are, without text translation, so that byte order marks and line ends
  // reach the disk unchanged. The file is closed on return, before a caller can read it.
  QString WriteBytes(const QString& name, const QByteArray& bytes) const {
    QFile file(Path(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return Path(name);
  }

  static QByteArray BytesOf(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
  }

  // Error messages show paths with the system's own separators, so expected texts need them too.
  QString Native(const QString& path) const { return QDir::toNativeSeparators(path); }

  // Members are destroyed in reverse order: the window and its boxes go first, then the prompts,
  // and the folder last.
  QTemporaryDir dir_;
  // Answers are used up in the order they were given, and a dialog without one left counts as
  // cancelled. It also records the dialogs opened, the folders they started in and the errors
  // shown.
  ScriptedFilePrompts prompts_;
  std::unique_ptr<QWidget> window_;
  platform::TextBox* input_ = nullptr;
  platform::TextBox* result_ = nullptr;
  platform::MultiLineTextBox* layout_ = nullptr;
};

TEST_F(BoxFilesTest, EachBoxOffersWhatItCan) {
  const QStringList input = EntryNames(input_->editor());
  // Guards the next line, which takes the last two entries of the list.
  ASSERT_GE(input.size(), 2);
  EXPECT_EQ(input.mid(input.size() - 2), QStringList({"file-open", "file-save-as"}));
  EXPECT_EQ(EntryNames(result_->editor()),
            QStringList({"edit-copy", "select-all", "file-save-as"}));
  EXPECT_FALSE(EntryNames(layout_).contains(QStringLiteral("file-open")));
  EXPECT_TRUE(EntryNames(layout_).contains(QStringLiteral("file-save-as")));

  // A locked box cannot open, by key either; an unlocked one can again.
  prompts_.Answer(WriteBytes(QStringLiteral("n.txt"), "5\n"));
  QTest::keyClick(result_->editor(), Qt::Key_O, Qt::ControlModifier);
  // No dialog was opened, so the scripted answer is still waiting and serves the second key press,
  // after the box is unlocked.
  EXPECT_EQ(prompts_.open_dialogs, 0);
  result_->SetLocked(false);
  QTest::keyClick(result_->editor(), Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(prompts_.open_dialogs, 1);
  EXPECT_EQ(result_->Text(), QStringLiteral("5"));
}

TEST_F(BoxFilesTest, AnOpenedFileGoesInAsIfTyped) {
  QSignalSpy changes(input_, &platform::TextBox::Change);
  QSignalSpy edits(input_->editor(), &numberbox::NumberBox::textEdited);
  const QString first = WriteBytes(QStringLiteral("first.txt"), "\xEF\xBB\xBF-123,45\r\n");
  // Read before the first opening, because opening a file changes the remembered folder.
  const QString started_in = LastFolder();

  prompts_.Answer(first);
  QTest::keyClick(input_->editor(), Qt::Key_O, Qt::ControlModifier);
  // The byte order mark and the line end are not part of the number, so neither reaches the box.
  EXPECT_EQ(input_->Text(), QStringLiteral("-123,45"));
  // The whole file counts as one edit, not one for each character.
  EXPECT_EQ(changes.count(), 1);
  EXPECT_EQ(edits.count(), 1);
  EXPECT_EQ(prompts_.folders, QStringList{started_in});

  // The menu entry does the same; the dialog starts where the last file was.
  const QString second = WriteBytes(QStringLiteral("second.txt"), QByteArray("\xFF\xFE"
                                                                             "7\0",
                                                                             4));
  // This file is in UTF-16 with a byte order mark. Its length of 4 is given outright because the
  // data holds a zero byte, at which a plain C string would end.
  prompts_.Answer(second);
  Trigger(input_->editor(), "file-open");
  EXPECT_EQ(input_->Text(), QStringLiteral("7"));
  EXPECT_EQ(changes.count(), 2);
  EXPECT_EQ(prompts_.folders.back(), QDir(dir_.path()).absolutePath());

  // Undo takes an opened file back like any edit.
  input_->editor()->undo();
  // One undo goes back to the first file's number and not to the original 0, so each opened file
  // is a step of its own.
  EXPECT_EQ(input_->Text(), QStringLiteral("-123,45"));
  EXPECT_TRUE(prompts_.errors.isEmpty());
}

TEST_F(BoxFilesTest, AFileThatCannotBeOpenedLeavesTheBoxAlone) {
  QSignalSpy changes(input_, &platform::TextBox::Change);
  const QString binary = WriteBytes(QStringLiteral("picture.png"), "\x89PNG\r\n\x1a\n");
  const QString missing = Path(QStringLiteral("gone.txt"));
  // Two answers serve three dialogs: first the binary file, then the missing one, and the third
  // dialog is cancelled without an error.
  prompts_.Answer(binary);
  prompts_.Answer(missing);
  QTest::keyClick(input_->editor(), Qt::Key_O, Qt::ControlModifier);
  QTest::keyClick(input_->editor(), Qt::Key_O, Qt::ControlModifier);
  QTest::keyClick(input_->editor(), Qt::Key_O, Qt::ControlModifier);  // cancelled
  EXPECT_EQ(prompts_.open_dialogs, 3);
  ASSERT_EQ(prompts_.errors.size(), 2);
  EXPECT_TRUE(prompts_.errors[0].startsWith(
      QStringLiteral("The file \"%1\" does not hold text").arg(Native(binary))));
  EXPECT_EQ(prompts_.errors[1],
            QStringLiteral("The file \"%1\" does not exist.").arg(Native(missing)));
  EXPECT_EQ(input_->Text(), QStringLiteral("0"));
  EXPECT_EQ(changes.count(), 0);
  // A refused file must not leave an empty undo step behind either.
  EXPECT_FALSE(input_->editor()->isUndoAvailable());

  // A box's own limit holds for files too: refused, not cut.
  input_->editor()->setMaxLength(5);
  const QString six = WriteBytes(QStringLiteral("six.txt"), "123456\n");
  // Given a path, openFile asks for no name and reports success or failure as its result. Six
  // digits exceed the limit of 5, while five digits and a line end fit below, because the line end
  // is not counted.
  EXPECT_FALSE(input_->editor()->openFile(six));
  ASSERT_EQ(prompts_.errors.size(), 3);
  EXPECT_EQ(prompts_.errors[2],
            QStringLiteral("The file \"%1\" holds more than 5 characters, more than a box holds.")
                .arg(Native(six)));
  EXPECT_TRUE(input_->editor()->openFile(WriteBytes(QStringLiteral("five.txt"), "12345\n")));
  EXPECT_EQ(input_->Text(), QStringLiteral("12345"));
}

TEST_F(BoxFilesTest, SaveWritesTheTextWithOneLineEnd) {
  result_->SetText(QStringLiteral("-1,5"));
  const QString path = Path(QStringLiteral("product.txt"));
  prompts_.Answer(path);
  QTest::keyClick(result_->editor(), Qt::Key_S, Qt::ControlModifier);
  // The box's text has no line end, so a single \n is added.
  EXPECT_EQ(BytesOf(path), QByteArray("-1,5\n"));

  layout_->SetText(QStringLiteral("  1\r\n+ 2\r\n===\r\n  3\r\n==="));
  // The same path is used again, so the comparison also shows that a save replaces the former
  // contents completely.
  prompts_.Answer(path);
  std::unique_ptr<QMenu> menu(layout_->createStandardContextMenu());
  menu->findChild<QAction*>(QStringLiteral("file-save-as"))->trigger();
  // The text already uses \r\n between its lines, so the end that is added is \r\n as well, and
  // the inner ones are kept.
  EXPECT_EQ(BytesOf(path), QByteArray("  1\r\n+ 2\r\n===\r\n  3\r\n===\r\n"));

  // A file that cannot be written is reported; the box keeps its text.
  const QString nowhere = Path(QStringLiteral("missing/product.txt"));
  // The folder "missing" was not created, so the file cannot be written there.
  prompts_.Answer(nowhere);
  QTest::keyClick(result_->editor(), Qt::Key_S, Qt::ControlModifier);
  ASSERT_EQ(prompts_.errors.size(), 1);
  EXPECT_TRUE(prompts_.errors[0].startsWith(
      QStringLiteral("The file \"%1\" could not be saved: ").arg(Native(nowhere))));
  EXPECT_EQ(result_->Text(), QStringLiteral("-1,5"));
  // Two saves came from the keyboard and one from the menu; the failed one had its dialog too.
  EXPECT_EQ(prompts_.save_dialogs, 3);
}

// Drag and drop as a file manager does it: an enter the box accepts, then the drop.
bool Drop(QWidget* target, const QMimeData& mime, QPoint at) {
  QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  // A target that refuses the enter gets no drop, as in a real drag, and the result is false.
  if (!enter.isAccepted()) return false;
  QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  return drop.isAccepted();
}

TEST_F(BoxFilesTest, ADroppedFileOpensAndDroppedTextGoesWhereItFalls) {
  const QString path = WriteBytes(QStringLiteral("dropped.txt"), "314\n");
  QMimeData file;
  // The web address comes first to show that it is passed over in favour of the local file.
  file.setUrls({QUrl(QStringLiteral("https://example.invalid/x.txt")), QUrl::fromLocalFile(path)});
  file.setText(path);  // file managers send the path as text too
  QSignalSpy changes(input_, &platform::TextBox::Change);
  EXPECT_TRUE(Drop(input_->editor(), file, QPoint(5, 5)));
  // The number read from the file, not the path that was offered as text: the file takes
  // precedence.
  EXPECT_EQ(input_->Text(), QStringLiteral("314"));
  EXPECT_EQ(changes.count(), 1);

  QMimeData text;
  text.setText(QStringLiteral("15"));
  // The point is near the right edge, past the short number, so the text lands at its end: 314 and
  // 15 make 31415.
  EXPECT_TRUE(Drop(input_->editor(), text, QPoint(input_->editor()->width() - 3, 5)));
  EXPECT_EQ(input_->Text(), QStringLiteral("31415"));

  EXPECT_FALSE(Drop(result_->editor(), file, QPoint(5, 5)));  // a locked box takes none
  // Scroll areas receive drag events through their viewport. This box offers no opening, so it
  // refuses the file.
  EXPECT_FALSE(Drop(layout_->viewport(), file, QPoint(5, 5)));
  EXPECT_EQ(result_->Text(), QString());
  EXPECT_EQ(layout_->Text(), QString());
}

// The real prompts: Qt's file dialogs, starting in the folder last used with the two filters,
// and a warning titled "Error".
TEST(RealFilePromptsTest, DialogsAndTheMessageLookAsAsked) {
  QStandardPaths::setTestModeEnabled(true);  // where the dialogs keep their history
  const QTemporaryDir dir;
  // Only the folder part matters here; n.txt itself is not created.
  RememberFolderOf(dir.filePath(QStringLiteral("n.txt")));
  QStringList seen;
  QTimer poll;
  // Each prompt blocks its caller in a nested event loop, so a timer is what can reach the open
  // dialog. It notes what the dialog shows and closes it, which lets the call return. Between
  // dialogs there is no modal widget, and both casts give null.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
      seen << dialog->windowTitle() << QDir(dialog->directory()).absolutePath()
           << dialog->nameFilters().join(u'|') << QString::number(dialog->acceptMode());
      dialog->reject();
    } else if (auto* message = qobject_cast<QMessageBox*>(modal)) {
      seen << message->windowTitle() << message->text()
           << QString::number(message->icon() == QMessageBox::Warning);
      message->accept();
    }
  });
  poll.start(10);
  // Rejecting the dialog must give an empty name, the same as when a user cancels.
  EXPECT_EQ(AskOpenFileName(nullptr), QString());
  EXPECT_EQ(AskSaveFileName(nullptr), QString());
  ShowFileError(nullptr, QStringLiteral("The file \"x\" does not exist."));
  const QString folder = QDir(dir.path()).absolutePath();
  const QString filters = QStringLiteral("Text files (*.txt)|All files (*)");
  // Four entries come from each file dialog and three from the message. The accept mode is "0" for
  // opening and "1" for saving, and the final "1" says that the icon is the warning one.
  EXPECT_EQ(seen, QStringList({"Open", folder, filters, "0", "Save As", folder, filters, "1",
                               "Error", "The file \"x\" does not exist.", "1"}));
}

#if !defined(__SANITIZE_ADDRESS__)
// Bytes of address space the process has mapped.
rlim_t AddressSpaceInUse() {
  // The first number in statm is the total program size in pages, so it is multiplied by the page
  // size. If it cannot be read the result is 0, which the caller rejects before setting a limit.
  unsigned long pages = 0;
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0;
  if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
  std::fclose(statm);
  return static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

// With little memory left, opening or saving a long number is reported, naming the file, and
// the box keeps its text.
TEST_F(BoxFilesTest, RunningOutOfMemoryIsReportedAndChangesNothing) {
  const QString path = Path(QStringLiteral("long.txt"));
  // The long file and the long text are made before the limit is set, so that only opening and
  // saving run short of memory.
  ASSERT_TRUE(WriteTextFile(path, QString(10'000'000, u'8')).ok());
  result_->SetText(QString(10'000'000, u'6'));
  const QString saved = Path(QStringLiteral("saved.txt"));
  prompts_.Answer(path);
  prompts_.Answer(saved);

  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &before), 0);
  const rlim_t in_use = AddressSpaceInUse();
  ASSERT_GT(in_use, 0u);
  rlimit tight = before;
  // Leaves 4 MiB of room. Ten million characters take about 20 MB as a QString, so the number
  // cannot be held a second time.
  tight.rlim_cur = in_use + (4u << 20);
  ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
  input_->editor()->openFile();
  result_->editor()->saveFile();
  // The old limit is restored before anything is checked, because the checks allocate memory
  // themselves. An ASSERT between the two calls would return early and leave the limit in force
  // for later tests.
  setrlimit(RLIMIT_AS, &before);

  ASSERT_EQ(prompts_.errors.size(), 2);
  EXPECT_EQ(
      prompts_.errors[0],
      QStringLiteral("There is not enough memory to open the file \"%1\".").arg(Native(path)));
  EXPECT_TRUE(prompts_.errors[1].startsWith(
      QStringLiteral("The file \"%1\" could not be saved: ").arg(Native(saved))));
  EXPECT_EQ(input_->Text(), QStringLiteral("0"));
  // A failed save must not leave a partial file under the chosen name.
  EXPECT_FALSE(QFile::exists(saved));
}
#endif

}  // namespace
}  // namespace files
