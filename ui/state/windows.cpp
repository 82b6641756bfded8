/*
 * Keeps one registry with the main window's pointer and a slot for each secondary window. Asking
 * for a window goes through its slot, which creates it on demand and then owns it; the main window
 * is only pointed to.
 */
#include "ui/state/windows.h"

#include <memory>
#include <utility>

namespace ui {
namespace {

template <typename T>
struct Slot {
  Windows::Factory<T> factory;
  std::unique_ptr<T> window;

  // The factory runs only while the slot is empty, so registering another one later does not
  // replace an existing window.
  T* Get() {
    if (!window && factory) window = factory();
    return window.get();
  }
};

struct Registry {
  MainWindow* main = nullptr;
  Slot<AltWindow> form2;
  Slot<ClipWindow> form3;
  Slot<HelpWindow> form4;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

void Windows::SetMain(MainWindow* main) { TheRegistry().main = main; }
MainWindow* Windows::Main() { return TheRegistry().main; }

void Windows::RegisterForm2(Factory<AltWindow> factory) {
  TheRegistry().form2.factory = std::move(factory);
}
void Windows::RegisterForm3(Factory<ClipWindow> factory) {
  TheRegistry().form3.factory = std::move(factory);
}
void Windows::RegisterForm4(Factory<HelpWindow> factory) {
  TheRegistry().form4.factory = std::move(factory);
}

AltWindow* Windows::Form2() { return TheRegistry().form2.Get(); }
ClipWindow* Windows::Form3() { return TheRegistry().form3.Get(); }
HelpWindow* Windows::Form4() { return TheRegistry().form4.Get(); }

// The main pointer is cleared last, so it is still set while the windows are being destroyed.
void Windows::Reset() {
  Registry& registry = TheRegistry();
  registry.form2 = {};
  registry.form3 = {};
  registry.form4 = {};
  registry.main = nullptr;
}

bool MainInputsEnabled() {
  const Window* alt = Windows::Form2();
  const Window* clip = Windows::Form3();
  // A window without a factory is null and counts as not shown.
  return !(alt != nullptr && alt->Shown()) && !(clip != nullptr && clip->Shown());
}

void ApplyMainInputsEnabled() {
  if (MainWindow* main = Windows::Main()) main->SetInputsEnabled(MainInputsEnabled());
}

}  // namespace ui
