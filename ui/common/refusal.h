// Turns a refused outcome into its message box, and writes results into boxes under the same
// out-of-memory rule as the arithmetic (arith/guard.h).
#pragma once

#include <QString>

#include "arith/guard.h"
#include "arith/module1.h"

namespace ui {

// Shows the message for `outcome` once; does nothing for an accepted one.
void ShowRefusal(Module1::Outcome outcome);

// Writes `text` into `box` (anything with SetText(const QString&)). When the box cannot take
// it (out of memory), the box is emptied, so it never shows an older result as this one, and
// the out-of-memory message is shown. True when the text was written.
template <class Box>
bool ShowResult(Box& box, const QString& text) {
  const Module1::Outcome outcome = Module1::Guarded([&] { box.SetText(text); });
  if (outcome == Module1::Outcome::kAccepted) return true;
  box.SetText(QString());
  ShowRefusal(outcome);
  return false;
}

}  // namespace ui
