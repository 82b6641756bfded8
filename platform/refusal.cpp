/*
 * Turns refused outcomes and failed allocations into user messages: RunGuarded maps bad_alloc to
 * an outcome that ShowRefusal can show, and ShowResult covers the writing of the text.
 */
#include "platform/refusal.h"

#include <new>

#include "platform/services.h"
#include "platform/text_view.h"

namespace platform {

void ShowRefusal(Module1::Outcome outcome) {
  if (outcome == Module1::Outcome::kAccepted) return;
  const Module1::Message message = Module1::MessageFor(outcome);
  ShowMessage(
      ToQString(message.text), ToQString(message.title),
      message.icon == Module1::MessageIcon::kExclamation ? Icon::kExclamation : Icon::kInformation);
}

Module1::Result RunGuarded(const std::function<Module1::Result()>& operation) {
  try {
    return operation();
  } catch (const std::bad_alloc&) {
    return Module1::Result{Module1::NumberText(), Module1::Outcome::kOutOfMemory};
  }
}

void ShowResult(TextBox* box, const QString& text) {
  try {
    box->SetText(text);
  } catch (const std::bad_alloc&) {
    // Clearing comes first, so the box is already empty while the message is showing.
    box->SetText(QString());
    ShowRefusal(Module1::Outcome::kOutOfMemory);
  }
}

}  // namespace platform
