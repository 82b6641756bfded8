#include "platform/refusal.h"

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

}  // namespace platform
