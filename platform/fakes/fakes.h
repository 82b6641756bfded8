// Scriptable stand-ins for the platform services, for tests. FakePlatform installs all three
// for its lifetime and restores the previous services when it goes.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "platform/services.h"

namespace platform {

struct RecordedMessage {
  QString text;
  QString title;
  Icon icon;
  friend bool operator==(const RecordedMessage&, const RecordedMessage&) = default;
};

struct RecordedPrompt {
  QString prompt;
  QString title;
  QString default_answer;
};

// Input boxes answer from a queue: an answer, or Cancel. With the queue empty the default
// answer is confirmed. Message boxes are recorded and return at once.
class ScriptedDialogs : public Dialogs {
 public:
  void Answer(const QString& answer) { answers_.emplace_back(answer); }
  void Cancel() { answers_.emplace_back(std::nullopt); }

  QString InputBox(const QString& prompt, const QString& title,
                   const QString& default_answer) override;
  void ShowMessage(const QString& text, const QString& title, Icon icon) override;

  std::vector<RecordedMessage> messages;
  std::vector<RecordedPrompt> prompts;

 private:
  std::deque<std::optional<QString>> answers_;
};

// A clipboard in memory; with `fail` set it refuses every text and keeps what it held.
class FakeClipboard : public Clipboard {
 public:
  bool SetText(const QString& text) override;
  QString Text() const override { return text; }

  QString text;
  bool fail = false;
  int writes = 0;
};

// A tick counter moved by hand; each reading then adds `step` (wrapping at 2^32).
class ManualTicks : public TickSource {
 public:
  std::int32_t Now() override;
  void Set(std::int32_t now) { now_ = now; }
  void Advance(std::int64_t milliseconds);

  std::int64_t step = 0;
  int readings = 0;

 private:
  std::int32_t now_ = 0;
};

class FakePlatform {
 public:
  FakePlatform();
  ~FakePlatform();
  FakePlatform(const FakePlatform&) = delete;
  FakePlatform& operator=(const FakePlatform&) = delete;

  ScriptedDialogs dialogs;
  FakeClipboard clipboard;
  ManualTicks ticks;

 private:
  Dialogs* previous_dialogs_;
  Clipboard* previous_clipboard_;
  TickSource* previous_ticks_;
};

}  // namespace platform
