// Values the windows share for the whole run.
#pragma once

#include <cstdint>
#include <string>

namespace ui {

// The operator sign of the current calculation ("+", "-", "*" or "/"), empty at start.
// Written by the main window's commands and by layout builds from the alternative window.
extern std::u16string LastOperator;

// Tick counts taken just before and just after a calculation in either calculator window.
extern std::int32_t StartTick;
extern std::int32_t EndTick;

// Back to the values at program start (for tests).
void ResetShared();

}  // namespace ui
