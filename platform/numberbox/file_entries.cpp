/*
 * Decides which file commands a box offers for its FileCommands value and editable state, applying
 * the same rule to key presses and to the context menu, and picks the file out of a drop.
 */
#include "platform/numberbox/file_entries.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

namespace numberbox {

namespace {

const QKeySequence kOpenKey(Qt::CTRL | Qt::Key_O);
const QKeySequence kSaveKey(Qt::CTRL | Qt::Key_S);

bool Opens(FileCommands offered, bool editable) {
  return editable && offered == FileCommands::kOpenAndSave;
}

}  // namespace

FileCommand FileKeyCommand(const QKeyEvent* event, FileCommands offered, bool editable) {
  if (offered == FileCommands::kNone) return FileCommand::kNone;
  // The keypad flag is masked out because the sequences below lack it and would not compare equal;
  // other modifiers stay, so Ctrl+Shift+S matches nothing.
  const QKeyCombination pressed(event->modifiers() & ~Qt::KeypadModifier,
                                static_cast<Qt::Key>(event->key()));
  if (QKeySequence(pressed) == kSaveKey) return FileCommand::kSave;
  if (QKeySequence(pressed) == kOpenKey && Opens(offered, editable)) return FileCommand::kOpen;
  return FileCommand::kNone;
}

void AddFileEntries(QMenu* menu, FileCommands offered, bool editable,
                    const std::function<void()>& open, const std::function<void()>& save) {
  if (offered == FileCommands::kNone) return;
  auto add = [menu](const QString& label, const QKeySequence& key, const char* name,
                    const std::function<void()>& slot) {
    // Text after the tab is shown as the shortcut, but the action itself gets none; the key press
    // is handled through FileKeyCommand.
    QAction* action = menu->addAction(label + u'\t' + key.toString(QKeySequence::NativeText));
    // The lambda copies `slot`, since the caller's function object may be gone when the action
    // triggers.
    QObject::connect(action, &QAction::triggered, menu, [slot] { slot(); });
    action->setObjectName(QLatin1String(name));
  };
  menu->addSeparator();
  if (Opens(offered, editable)) add(QMenu::tr("&Open…"), kOpenKey, "file-open", open);
  add(QMenu::tr("Save &As…"), kSaveKey, "file-save-as", save);
}

QString DroppedFile(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return QString();
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) return url.toLocalFile();
  }
  return QString();
}

}  // namespace numberbox
