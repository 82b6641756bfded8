#include "ui/common/calculation.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <utility>

#include "arith/guard.h"
#include "arith/magnitude/work.h"
#include "platform/services.h"
#include "ui/common/refusal.h"
#include "ui/common/text_view.h"
#include "ui/state/shared.h"

namespace ui {

QString BoxText(const CalculatorControls& controls, int box) {
  switch (box) {
    case 1:
      return controls.first->Text();
    case 2:
      return controls.second->Text();
    case 3:
      return controls.result->Text();
    default:
      return QString();
  }
}

namespace {

std::shared_ptr<CalculationHold>& Hold() {
  static std::shared_ptr<CalculationHold> hold;
  return hold;
}

// What an operation gives the window: its outcome and the result text (empty when refused).
struct Computed {
  Module1::Outcome outcome = Module1::Outcome::kAccepted;
  QString text;
};

// May throw what the operation throws.
Computed Compute(const Operation& operation, const QString& first, const QString& second,
                 std::int32_t count) {
  const Module1::Result result = operation.procedure(ViewOf(first), ViewOf(second), count);
  Computed computed{result.outcome, {}};
  if (result.accepted()) computed.text = ToQString(result.text);
  return computed;
}

// The steps from the refusal's message to the readouts. `start` is the StartTick the
// calculation began with. False, with the result and readouts untouched, when `current` says
// after the message that a newer calculation has started meanwhile (a message box runs its
// own event loop).
bool Show(
    const CalculatorControls& controls, const Computed& computed, qsizetype first_length,
    qsizetype second_length, std::int32_t start,
    const std::function<bool()>& current = [] { return true; }) {
  StartTick = start;
  if (computed.outcome != Module1::Outcome::kAccepted) {
    const std::int32_t opened = platform::GetTickCount();
    ShowRefusal(computed.outcome);
    const std::uint32_t open_ms = platform::TickDifference(opened, platform::GetTickCount());
    if (!current()) return false;
    StartTick = static_cast<std::int32_t>(static_cast<std::uint32_t>(start) + open_ms);
  }
  ShowResult(*controls.result, computed.text);
  EndTick = platform::GetTickCount();

  controls.first_length->SetCaption(QString::number(first_length));
  controls.second_length->SetCaption(QString::number(second_length));
  controls.result_length->SetCaption(QString::number(controls.result->Text().size()));
  controls.time->SetCaption(platform::MillisecondsText(StartTick, EndTick));
  return true;
}

// Runs the operation here, under the out-of-memory rule.
Computed ComputeGuarded(const Operation& operation, const QString& first, const QString& second,
                        std::int32_t count) {
  Computed computed;
  const Module1::Outcome guard =
      Module1::Guarded([&] { computed = Compute(operation, first, second, count); });
  if (guard != Module1::Outcome::kAccepted) computed = Computed{guard, {}};
  return computed;
}

// A background calculation's cancel request and progress, as the kernels see them.
struct CalculationControl {
  magnitude::Work work;
  std::shared_ptr<CalculationHold> hold;

  void Cancel() noexcept {
    work.Cancel();
    if (hold) hold->Wake();
  }
  double Progress() const noexcept { return work.Progress(); }
};

}  // namespace

Calculator::Calculator(QWidget* window)
    : runner_(window, [this](std::uint32_t elapsed_ms, double fraction) {
        if (progress_readout_ != nullptr) {
          progress_readout_->SetCaption(platform::CalculatingText(elapsed_ms, fraction));
        }
      }) {}

void Calculator::SetHold(std::shared_ptr<CalculationHold> hold) { Hold() = std::move(hold); }

bool Calculator::Cancel() { return runner_.Cancel(); }

void Calculator::Run(const CalculatorControls& controls, const Operation& operation,
                     std::int32_t count, std::function<void()> on_shown) {
  const std::uint64_t serial = ++serial_;
  const std::int32_t start = StartTick;
  const QString first = controls.first->Text();
  const QString second = controls.second->Text();
  const std::size_t asked = operation.asks_count ? static_cast<std::size_t>(std::max(count, 0)) : 0;
  const std::size_t characters =
      static_cast<std::size_t>(first.size()) + static_cast<std::size_t>(second.size()) + asked;
  std::shared_ptr<CalculationHold> hold = Hold();

  const auto current = [this, serial] { return serial == serial_; };

  if (hold == nullptr && characters <= kInlineCharacters) {
    runner_.Cancel();  // its "cancelled" comes for an older serial and is dropped
    if (Show(controls, ComputeGuarded(operation, first, second, count), first.size(), second.size(),
             start, current) &&
        on_shown) {
      on_shown();
    }
    return;
  }

  auto control = std::make_shared<CalculationControl>();
  control->hold = std::move(hold);
  progress_readout_ = controls.time;
  runner_.Start(
      control,
      [control, operation, first, second, count] {
        magnitude::WorkScope scope(&control->work);
        if (control->hold)
          control->hold->Wait([&work = control->work] { return work.IsCancelled(); });
        magnitude::Checkpoint();
        return Compute(operation, first, second, count);
      },
      [this, current, controls, first_length = first.size(), second_length = second.size(), start,
       on_shown = std::move(on_shown)](platform::JobResult<Computed> done) {
        if (!current()) return;
        if (done.outcome == platform::JobOutcome::kCancelled) {
          controls.time->SetCaption(QStringLiteral("Cancelled"));
          return;
        }
        Computed computed;
        if (done.outcome == platform::JobOutcome::kDone) {
          computed = std::move(*done.value);
        } else {
          // A failed allocation gives its refusal as it would on this thread; anything else
          // is rethrown here, as if the operation had run here.
          computed.outcome = Module1::Guarded([&] { std::rethrow_exception(done.error); });
        }
        if (Show(controls, computed, first_length, second_length, start, current) && on_shown) {
          on_shown();
        }
      });
}

}  // namespace ui
