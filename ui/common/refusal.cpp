/*
 * Looks up the text, title and icon for a refused outcome and shows them in one platform message
 * box; an accepted outcome returns before the lookup.
 */
#include "ui/common/refusal.h"

#include "platform/services.h"
#include "ui/common/text_view.h"

namespace ui {

void ShowRefusal(Module1::Outcome outcome) {
  if (outcome == Module1::Outcome::kAccepted) return;
  const Module1::Message message = Module1::MessageFor(outcome);
  platform::ShowMessage(ToQString(message.text), ToQString(message.title),
                        message.icon == Module1::MessageIcon::kExclamation
                            ? platform::Icon::kExclamation
                            : platform::Icon::kInformation);
}

}  // namespace ui
