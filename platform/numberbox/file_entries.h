#pragma once

#include <QString>
#include <functional>

class QKeyEvent;
class QMenu;
class QMimeData;

namespace numberbox {

// The file commands a box offers: none, Save As… alone (read-only boxes offer no more), or
// Open… as well.
enum class FileCommands { kNone, kSave, kOpenAndSave };

enum class FileCommand { kNone, kOpen, kSave };

// What a key asks for: Ctrl+O opens, Ctrl+S saves, as far as the box offers them.
FileCommand FileKeyCommand(const QKeyEvent* event, FileCommands offered, bool editable);

// Adds "Open…" and "Save As…", as far as the box offers them, after a separator at the end of a
// box's context menu.
void AddFileEntries(QMenu* menu, FileCommands offered, bool editable,
                    const std::function<void()>& open, const std::function<void()>& save);

// The first local file a drop brings, or the empty text.
QString DroppedFile(const QMimeData* data);

}  // namespace numberbox
