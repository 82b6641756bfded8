// Turns a refused arithmetic outcome into its message box.
#pragma once

#include "arith/module1.h"

namespace platform {

// Shows the message for `outcome` once; does nothing for an accepted one.
void ShowRefusal(Module1::Outcome outcome);

}  // namespace platform
