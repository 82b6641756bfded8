/*
 * Defines the operator and tick values and restores their starting state.
 */
#include "ui/state/shared.h"

namespace ui {

std::u16string LastOperator;
std::int32_t StartTick = 0;
std::int32_t EndTick = 0;

void ResetShared() {
  LastOperator.clear();
  StartTick = 0;
  EndTick = 0;
}

}  // namespace ui
