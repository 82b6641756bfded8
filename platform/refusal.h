// Turns a refused arithmetic outcome into its message box.
#pragma once

#include <QString>
#include <functional>

#include "arith/module1.h"
#include "platform/text_box.h"

namespace platform {

// Shows the message for `outcome` once; does nothing for an accepted one.
void ShowRefusal(Module1::Outcome outcome);

// Runs `operation`; running out of memory inside it becomes the kOutOfMemory refusal.
Module1::Result RunGuarded(const std::function<Module1::Result()>& operation);

// Writes a result into `box`. When the box cannot take it (out of memory), the box is left
// empty and the out-of-memory refusal is shown.
void ShowResult(TextBox* box, const QString& text);

}  // namespace platform
