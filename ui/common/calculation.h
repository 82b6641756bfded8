// The one way a calculator window calculates and shows: the main window's commands and the live
// window's recalculation both run through a Calculator.
#pragma once

#include <QWidget>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/background.h"
#include "platform/label_button.h"
#include "platform/text_box.h"
#include "ui/common/operations.h"

namespace ui {

// The boxes and readouts of a calculator window.
struct CalculatorControls {
  platform::TextBox* first;
  platform::TextBox* second;
  platform::TextBox* result;
  platform::Label* time;          // "N milliseconds"
  platform::Label* first_length;  // the length readouts of the three boxes
  platform::Label* second_length;
  platform::Label* result_length;
};

// The text of the first, second or result box (box 1, 2 or 3); the empty text for another.
QString BoxText(const CalculatorControls& controls, int box);

// For tests: holds every calculation of every Calculator open on its worker.
class CalculationHold {
 public:
  virtual ~CalculationHold() = default;
  // On the worker, before the operation: returns when the calculation may go on, or once
  // `cancelled()` is true; may throw, as the operation may.
  virtual void Wait(const std::function<bool()>& cancelled) = 0;
  // On the window's thread, after a calculation has been cancelled or replaced: waiters look at
  // their `cancelled` again.
  virtual void Wake() noexcept = 0;
};

// A calculator window's calculations, one at a time. Run takes the steps after StartTick,
// which the caller takes (the windows differ in when): read both boxes, run the operation under
// the out-of-memory rule, show a refusal's message (its time on screen not counted), write the
// result (the empty text when refused), take EndTick, then show the three lengths and the time.
// A short calculation runs at once on the calling thread; a long one runs on a worker thread:
// the boxes are read at once, and the result, the refusal's message, EndTick and the readouts
// come when it is there. Meanwhile the time readout shows "Calculating… 3 s" (after 250 ms),
// the window a busy pointer, and the window stays usable: a new Run replaces the running
// calculation (nothing of the old one is shown), Cancel stops it and the time readout says
// "Cancelled", the result box and the length readouts keeping what they had.
class Calculator {
 public:
  explicit Calculator(QWidget* window);

  // StartTick must be taken. `on_shown` runs after the readouts, unless the calculation is
  // cancelled or replaced.
  void Run(const CalculatorControls& controls, const Operation& operation, std::int32_t count = 0,
           std::function<void()> on_shown = {});

  // Stops the running calculation; false, with nothing done, when none runs.
  bool Cancel();
  bool Busy() const { return runner_.Busy(); }

  // Calculations on at most this many characters in all (both texts, and the count of digits
  // a division is asked for) take at most about 20 ms: they run at once on the window's thread,
  // with no worker, progress or pointer change in between.
  static constexpr std::size_t kInlineCharacters = 1'000'000;

  // While a hold is set, every calculation runs on the worker and waits for it there; null
  // lifts it.
  static void SetHold(std::shared_ptr<CalculationHold> hold);

 private:
  platform::BackgroundRunner runner_;
  platform::Label* progress_readout_ = nullptr;
  // Counts Run calls; a delivery for an older one is dropped.
  std::uint64_t serial_ = 0;
};

}  // namespace ui
