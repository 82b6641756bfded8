/*
 * Records what is asked of the platform services and answers from values prepared beforehand.
 */
#include "platform/fakes/fakes.h"

namespace platform {

QString ScriptedDialogs::InputBox(const QString& prompt, const QString& title,
                                  const QString& default_answer) {
  prompts.push_back({prompt, title, default_answer});
  if (answers_.empty()) return default_answer;
  // An entry without a value is a Cancel and comes back as a null QString; the test for an empty
  // queue comes first because front() needs an entry.
  const std::optional<QString> answer = answers_.front();
  answers_.pop_front();
  return answer.value_or(QString());
}

void ScriptedDialogs::ShowMessage(const QString& text, const QString& title, Icon icon) {
  messages.push_back({text, title, icon});
}

bool FakeClipboard::SetText(const QString& new_text) {
  ++writes;
  if (fail) return false;
  text = new_text;
  return true;
}

std::int32_t ManualTicks::Now() {
  ++readings;
  // The reading is taken before the step: set to 100 with a step of 5, two calls give 100 and then
  // 105.
  const std::int32_t reading = now_;
  Advance(step);
  return reading;
}

void ManualTicks::Advance(std::int64_t milliseconds) {
  // Unsigned addition wraps where signed addition would overflow: 2147483647 plus 1 becomes
  // -2147483648.
  now_ = static_cast<std::int32_t>(static_cast<std::uint32_t>(now_) +
                                   static_cast<std::uint32_t>(milliseconds));
}

// The fakes are declared before the saved pointers, so they are built by the time they are
// installed.
FakePlatform::FakePlatform()
    : previous_dialogs_(SetDialogs(&dialogs)),
      previous_clipboard_(SetClipboard(&clipboard)),
      previous_ticks_(SetTickSource(&ticks)) {}

FakePlatform::~FakePlatform() {
  SetDialogs(previous_dialogs_);
  SetClipboard(previous_clipboard_);
  SetTickSource(previous_ticks_);
}

}  // namespace platform
