/*
 * Checks the window registry, the rule that enables the main window's inputs, and the reset of the
 * shared values. Plain fakes with a public shown flag replace the real windows, so no widget is
 * created.
 */
#include "ui/state/windows.h"

#include <gtest/gtest.h>

#include "ui/state/shared.h"

namespace ui {
namespace {

class FakeAlt : public AltWindow {
 public:
  bool Shown() const override { return shown; }
  void ShowWindow() override { shown = true; }
  void HideWindow() override { shown = false; }
  QString BoxText(int) const override { return {}; }
  int SelectedOption() const override { return 1; }
  bool shown = false;
};

class FakeClip : public ClipWindow {
 public:
  bool Shown() const override { return shown; }
  void ShowWindow() override { shown = true; }
  void HideWindow() override { shown = false; }
  void Open() override { shown = true; }
  bool shown = false;
};

class FakeMain : public MainWindow {
 public:
  QString BoxText(int) const override { return {}; }
  void SetInputsEnabled(bool on) override { enabled = on; }
  bool enabled = true;
};

class WindowsTest : public ::testing::Test {
 protected:
  // Factories and the main pointer may refer to locals of a test body that has ended, so the
  // registry is emptied before the next test can use them.
  void TearDown() override { Windows::Reset(); }
};

// The count stays 0 after registering, since only asking for the window calls the factory. The
// second request returns the same pointer and leaves the count at 1.
TEST_F(WindowsTest, WindowsAreCreatedOnceOnFirstReference) {
  EXPECT_EQ(Windows::Form2(), nullptr);  // nothing registered: the switch does nothing
  int created = 0;
  Windows::RegisterForm2([&] {
    ++created;
    return std::make_unique<FakeAlt>();
  });
  EXPECT_EQ(created, 0);
  AltWindow* first = Windows::Form2();
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(first->Shown());
  EXPECT_EQ(Windows::Form2(), first);
  EXPECT_EQ(created, 1);
}

TEST_F(WindowsTest, MainInputsAreEnabledExactlyWhenNeitherAltNorClipIsShown) {
  FakeMain main;
  Windows::SetMain(&main);
  Windows::RegisterForm2([] { return std::make_unique<FakeAlt>(); });
  Windows::RegisterForm3([] { return std::make_unique<FakeClip>(); });
  // The casts are valid because the factories above create exactly these types.
  auto* alt = static_cast<FakeAlt*>(Windows::Form2());
  auto* clip = static_cast<FakeClip*>(Windows::Form3());
  for (const bool alt_shown : {false, true}) {
    for (const bool clip_shown : {false, true}) {
      alt->shown = alt_shown;
      clip->shown = clip_shown;
      // Setting the flags directly does not notify the main window, so the rule is applied by hand
      // for each of the four combinations.
      ApplyMainInputsEnabled();
      EXPECT_EQ(main.enabled, !alt_shown && !clip_shown) << alt_shown << clip_shown;
    }
  }
}

TEST_F(WindowsTest, SharedValuesReset) {
  LastOperator.assign(1, u'*');
  StartTick = 5;
  EndTick = 9;
  ResetShared();
  EXPECT_TRUE(LastOperator.empty());
  EXPECT_EQ(StartTick, 0);
  EXPECT_EQ(EndTick, 0);
}

}  // namespace
}  // namespace ui
