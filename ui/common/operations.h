// The operations the calculator windows offer, one row each. A new operation is a row here,
// its procedure in arith/ and its tests: the main window makes its buttons and function keys
// from this table, the live window its options, and the layout window reads the signs here.
#pragma once

#include <array>
#include <cstdint>

#include "arith/module1.h"

namespace ui {

struct Operation {
  char16_t sign;        // the operator the layouts write, kept in LastOperator
  const char* caption;  // the caption of its button and of its option
  const char* button;   // the main window's button (a label)
  const char* option;   // the live window's option button, nullptr when it has none
  int function_key;     // the classic key code that runs it in the main window (F1 = 112)
  bool asks_count;      // asks how many digits to keep after the separator first
  // The procedure; `count` is the answer to the count question, 0 when none is asked.
  Module1::Result (*procedure)(Module1::NumberView first, Module1::NumberView second,
                               std::int32_t count);
};

inline constexpr int kKeyF1 = 112;
inline constexpr int kKeyF2 = 113;
inline constexpr int kKeyF3 = 114;
inline constexpr int kKeyF4 = 115;

inline constexpr std::array<Operation, 4> kOperations = {{
    {u'+', "Add (+)", "Label11", "Option1", kKeyF1, false,
     [](Module1::NumberView a, Module1::NumberView b, std::int32_t) {
       return Module1::AddNumbers(a, b);
     }},
    {u'-', "Subtract (-)", "Label12", "Option2", kKeyF2, false,
     [](Module1::NumberView a, Module1::NumberView b, std::int32_t) {
       return Module1::SubtractNumbers(a, b);
     }},
    {u'*', "Multiply (*)", "Label13", "Option3", kKeyF3, false,
     [](Module1::NumberView a, Module1::NumberView b, std::int32_t) {
       return Module1::MultiplyNumbers(a, b);
     }},
    {u'/', "Divide (/)", "Label14", nullptr, kKeyF4, true,
     [](Module1::NumberView a, Module1::NumberView b, std::int32_t count) {
       return Module1::DivideNumbers(a, b, count);
     }},
}};

// The operation whose function key is `key_code`, or nullptr.
inline const Operation* OperationForKey(int key_code) {
  for (const Operation& operation : kOperations) {
    if (operation.function_key == key_code) return &operation;
  }
  return nullptr;
}

// The operation of the live window's option `number` (1 for Option1); the first for a number
// that names no option.
inline const Operation& OptionOperation(int number) {
  int options = 0;
  for (const Operation& operation : kOperations) {
    if (operation.option != nullptr && ++options == number) return operation;
  }
  return kOperations.front();
}

}  // namespace ui
