#include "ui/common/calculation.h"

#include "arith/guard.h"
#include "platform/services.h"
#include "ui/common/refusal.h"
#include "ui/common/text_view.h"
#include "ui/state/shared.h"

namespace ui {

void Calculate(const CalculatorControls& controls, const Operation& operation,
               std::int32_t count) {
  const QString first = controls.first->Text();
  const QString second = controls.second->Text();
  QString text;
  Module1::Outcome outcome = Module1::Outcome::kAccepted;
  const Module1::Outcome guard = Module1::Guarded([&] {
    const Module1::Result result = operation.procedure(ViewOf(first), ViewOf(second), count);
    outcome = result.outcome;
    if (result.accepted()) text = ToQString(result.text);
  });
  if (guard != Module1::Outcome::kAccepted) outcome = guard;
  ShowRefusal(outcome);
  ShowResult(*controls.result, text);
  EndTick = platform::GetTickCount();

  controls.first_length->SetCaption(QString::number(controls.first->Text().size()));
  controls.second_length->SetCaption(QString::number(controls.second->Text().size()));
  controls.result_length->SetCaption(QString::number(controls.result->Text().size()));
  controls.time->SetCaption(platform::MillisecondsText(StartTick, EndTick));
}

}  // namespace ui
