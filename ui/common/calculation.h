// The one way a calculator window calculates and shows: the main window's commands and the live
// window's recalculation both run Calculate.
#pragma once

#include <cstdint>

#include "platform/label_button.h"
#include "platform/text_box.h"
#include "ui/common/operations.h"

namespace ui {

// The boxes and readouts of a calculator window.
struct CalculatorControls {
  platform::TextBox* first;
  platform::TextBox* second;
  platform::TextBox* result;
  platform::Label* time;           // "N milliseconds"
  platform::Label* first_length;   // the length readouts of the three boxes
  platform::Label* second_length;
  platform::Label* result_length;
};

// The steps after StartTick, which the caller takes (the windows differ in when): read both
// boxes, run the operation under the out-of-memory rule, show a refusal's message, write the
// result (the empty text when refused), take EndTick, then show the three lengths and the time
// from StartTick to EndTick. `count` goes to operations that ask for one.
void Calculate(const CalculatorControls& controls, const Operation& operation,
               std::int32_t count = 0);

}  // namespace ui
