// The four windows together: what assistive technology reads of every control (its name and
// role, a switch's checked state before and after its click, an operation button's pressed
// state), and that every caption fits its control. The fit is also run scaled (QT_SCALE_FACTOR
// 1.5 and 2, see app/CMakeLists.txt), where hinted fonts can come out wider than at 1.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QFontMetricsF>
#include <QImage>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <memory>
#include <vector>

#include "ui/state/shared.h"
#include "ui/state/windows.h"
#include "platform/fakes/fakes.h"
#include "platform/label_button.h"
#include "platform/option_button.h"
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
    ui::ResetShared();
    ui::Windows::Reset();
    ui::Windows::RegisterForm2([] { return std::make_unique<ui::Form2>(); });
    ui::Windows::RegisterForm3([] { return std::make_unique<ui::Form3>(); });
    ui::Windows::RegisterForm4([] { return std::make_unique<ui::Form4>(); });
    main_ = std::make_unique<ui::Form1>();
    main_->SetExitAction([] {});
    ui::Windows::SetMain(main_.get());
    main_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main_.get()));
  }
  void TearDown() override {
    ui::Windows::Reset();
    main_.reset();
    ui::ResetShared();
  }

  QWidget* Window(int n) {
    switch (n) {
      case 2:
        return dynamic_cast<QWidget*>(ui::Windows::Form2());
      case 3:
        return dynamic_cast<QWidget*>(ui::Windows::Form3());
      case 4:
        return dynamic_cast<QWidget*>(ui::Windows::Form4());
      default:
        return main_.get();
    }
  }
  ui::Window* Secondary(int n) {
    if (n == 2) return ui::Windows::Form2();
    if (n == 3) return ui::Windows::Form3();
    if (n == 4) return ui::Windows::Form4();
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
    if (ui::Window* secondary = Secondary(row.window)) secondary->ShowWindow();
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
    if (ui::Window* secondary = Secondary(row.window)) secondary->HideWindow();
  }
}

// Every caption fits the control it is in: labels of a fixed size (the operation buttons, the
// help area for its longest line of 42 characters) and option buttons.
TEST_F(WindowsAccessibilityTest, EveryCaptionFitsItsControl) {
  for (int n = 1; n <= 4; ++n) {
    QWidget* window = Window(n);
    ASSERT_NE(window, nullptr);
    if (ui::Window* secondary = Secondary(n)) secondary->ShowWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    for (platform::Label* label : window->findChildren<platform::Label*>()) {
      SCOPED_TRACE(testing::Message() << "Form" << n << " " << label->objectName().toStdString()
                                      << " at scale " << window->devicePixelRatioF());
      const QFontMetricsF metrics(label->font());
      const QRectF room = label->contentsRect();
      const bool help_area = label->objectName() == QLatin1String("lblHelp");
      const QString caption = help_area ? QString(42, QLatin1Char('W')) : label->Caption();
      EXPECT_LE(metrics.horizontalAdvance(caption), room.width());
      EXPECT_LE(metrics.height() * (help_area ? 10 : 1), room.height());
    }
    // No label, sized to its caption or not, runs into another control. (The option buttons
    // overlap by design: a pixel each.)
    const QList<QWidget*> controls = window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (qsizetype i = 0; i < controls.size(); ++i) {
      for (qsizetype j = i + 1; j < controls.size(); ++j) {
        if (!qobject_cast<platform::Label*>(controls[i]) &&
            !qobject_cast<platform::Label*>(controls[j])) {
          continue;
        }
        EXPECT_FALSE(controls[i]->geometry().intersects(controls[j]->geometry()))
            << "Form" << n << " " << controls[i]->objectName().toStdString() << " and "
            << controls[j]->objectName().toStdString();
      }
    }
    for (platform::OptionButton* option : window->findChildren<platform::OptionButton*>()) {
      SCOPED_TRACE(testing::Message() << "Form" << n << " " << option->objectName().toStdString());
      // The text has its room beside the round indicator, and no ink on the button's last
      // column, where a longer caption would be cut.
      QStyleOptionButton style_option;
      style_option.initFrom(option);
      style_option.text = option->text();
      const QRect room =
          option->style()->subElementRect(QStyle::SE_RadioButtonContents, &style_option, option);
      const QFontMetricsF metrics(option->font());
      const QImage image = option->grab().toImage();
      const QColor background = image.pixelColor(image.width() - 1, 0);
      for (int y = 0; y < image.height(); ++y) {
        EXPECT_EQ(image.pixelColor(image.width() - 1, y), background) << "row " << y;
      }
      EXPECT_LE(metrics.height(), room.height());
    }
  }
}

}  // namespace
