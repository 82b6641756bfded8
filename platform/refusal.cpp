#include "platform/refusal.h"

#include "platform/services.h"

namespace platform {

void ShowRefusal(Module1::Outcome outcome) {
  if (outcome == Module1::Outcome::kAccepted) return;
  const Module1::Message message = Module1::MessageFor(outcome);
  const auto to_qt = [](std::u16string_view text) {
    return QString(reinterpret_cast<const QChar*>(text.data()),
                   static_cast<qsizetype>(text.size()));
  };
  ShowMessage(
      to_qt(message.text), to_qt(message.title),
      message.icon == Module1::MessageIcon::kExclamation ? Icon::kExclamation : Icon::kInformation);
}

}  // namespace platform
