// What assistive technology reads of every control of the four windows: its name and role, a
// switch's checked state before and after its click, and an operation button's pressed state.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QTest>
#include <memory>
#include <vector>

#include "app/state/shared.h"
#include "app/state/windows.h"
#include "platform/fakes.h"
#include "platform/label_button.h"
#include "platform/text_box.h"
#include "ui/alt/form2.h"
#include "ui/clip/form3.h"
#include "ui/help/form4.h"
#include "ui/main/form1.h"

namespace {

enum class Kind {
  kControl,  // name and role only
  kButton,   // also pressed while the mouse button is held on it
  kSwitch,   // also checked after a click, unchecked after the next
};

struct Row {
  int window;  // 1 to 4: Form1 .. Form4
  const char* object;
  const char* name;
  QAccessible::Role role;
  Kind kind;
};

const std::vector<Row> kRows = {
    {1, "Text1", "First number", QAccessible::EditableText, Kind::kControl},
    {1, "Text2", "Second number", QAccessible::EditableText, Kind::kControl},
    {1, "Text3", "Result", QAccessible::EditableText, Kind::kControl},
    {1, "Label11", "Add (+)", QAccessible::Button, Kind::kButton},
    {1, "Label12", "Subtract (-)", QAccessible::Button, Kind::kButton},
    {1, "Label13", "Multiply (*)", QAccessible::Button, Kind::kButton},
    {1, "Label14", "Divide (/)", QAccessible::Button, Kind::kButton},
    {1, "Label1", "[Time]", QAccessible::StaticText, Kind::kControl},
    {1, "Label2", "Length of 1st number:", QAccessible::StaticText, Kind::kControl},
    {1, "Label4", "1", QAccessible::StaticText, Kind::kControl},
    {1, "Label10", "Exit", QAccessible::Button, Kind::kButton},
    {1, "Label15", "Help", QAccessible::CheckBox, Kind::kSwitch},
    {1, "Label9", "Clip", QAccessible::CheckBox, Kind::kSwitch},
    {1, "Label8", "Alt", QAccessible::CheckBox, Kind::kSwitch},
    {2, "Text1", "First number", QAccessible::EditableText, Kind::kControl},
    {2, "Text2", "Second number", QAccessible::EditableText, Kind::kControl},
    {2, "Text3", "Result", QAccessible::EditableText, Kind::kControl},
    {2, "Option1", "Add (+)", QAccessible::RadioButton, Kind::kControl},
    {2, "Option2", "Subtract (-)", QAccessible::RadioButton, Kind::kControl},
    {2, "Option3", "Multiply (*)", QAccessible::RadioButton, Kind::kControl},
    {2, "Label1", "Label1", QAccessible::StaticText, Kind::kControl},
    {2, "Label6", "1", QAccessible::StaticText, Kind::kControl},
    {3, "Text1", "Calculation layout", QAccessible::EditableText, Kind::kControl},
    {3, "Option1", "Above", QAccessible::RadioButton, Kind::kControl},
    {3, "Option2", "In line", QAccessible::RadioButton, Kind::kControl},
    {3, "Label1", "Copy", QAccessible::Button, Kind::kButton},
    {4, "lblHelp", "Help text", QAccessible::StaticText, Kind::kControl},
    {4, "Label1", "How to add", QAccessible::CheckBox, Kind::kSwitch},
    {4, "Label2", "How to subtract", QAccessible::CheckBox, Kind::kSwitch},
    {4, "Label3", "How to multiply", QAccessible::CheckBox, Kind::kSwitch},
    {4, "Label4", "How to divide", QAccessible::CheckBox, Kind::kSwitch},
    {4, "Label5", "Using the \"clip\" function", QAccessible::CheckBox, Kind::kSwitch},
    {4, "Label6", "Normal and alternative mode", QAccessible::CheckBox, Kind::kSwitch},
};

class WindowsAccessibilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app::ResetShared();
    app::Windows::Reset();
    app::Windows::RegisterForm2([] { return std::make_unique<ui::Form2>(); });
    app::Windows::RegisterForm3([] { return std::make_unique<ui::Form3>(); });
    app::Windows::RegisterForm4([] { return std::make_unique<ui::Form4>(); });
    main_ = std::make_unique<ui::Form1>();
    main_->SetExitAction([] {});
    app::Windows::SetMain(main_.get());
    main_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main_.get()));
  }
  void TearDown() override {
    app::Windows::Reset();
    main_.reset();
    app::ResetShared();
  }

  QWidget* Window(int n) {
    switch (n) {
      case 2:
        return dynamic_cast<QWidget*>(app::Windows::Form2());
      case 3:
        return dynamic_cast<QWidget*>(app::Windows::Form3());
      case 4:
        return dynamic_cast<QWidget*>(app::Windows::Form4());
      default:
        return main_.get();
    }
  }
  app::Window* Secondary(int n) {
    if (n == 2) return app::Windows::Form2();
    if (n == 3) return app::Windows::Form3();
    if (n == 4) return app::Windows::Form4();
    return nullptr;
  }

  platform::FakePlatform fake_;
  std::unique_ptr<ui::Form1> main_;
};

TEST_F(WindowsAccessibilityTest, EveryControlHasItsNameRoleAndState) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(testing::Message() << "Form" << row.window << " " << row.object);
    QWidget* window = Window(row.window);
    ASSERT_NE(window, nullptr);
    if (app::Window* secondary = Secondary(row.window)) secondary->ShowWindow();
    QWidget* control = window->findChild<QWidget*>(QString::fromLatin1(row.object));
    ASSERT_NE(control, nullptr);
    // A text box is read where the focus goes: its editor.
    if (auto* box = qobject_cast<platform::TextBox*>(control)) control = box->editor();

    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(control);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->text(QAccessible::Name), QString::fromUtf8(row.name));
    EXPECT_EQ(iface->role(), row.role);

    auto* label = qobject_cast<platform::Label*>(control);
    if (row.kind == Kind::kSwitch) {
      ASSERT_NE(label, nullptr);
      EXPECT_TRUE(iface->state().checkable);
      EXPECT_FALSE(iface->state().checked);
      QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(2, 2));
      EXPECT_TRUE(iface->state().checked);
      QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(2, 2));
      EXPECT_FALSE(iface->state().checked);
    } else if (row.kind == Kind::kButton) {
      ASSERT_NE(label, nullptr);
      EXPECT_FALSE(iface->state().checkable);
      EXPECT_FALSE(iface->state().pressed);
      QTest::mousePress(label, Qt::LeftButton, {}, QPoint(2, 2));
      EXPECT_TRUE(iface->state().pressed);
      QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(-5, -5));  // off it: no command
      EXPECT_FALSE(iface->state().pressed);
    }
    if (app::Window* secondary = Secondary(row.window)) secondary->HideWindow();
  }
}

}  // namespace
