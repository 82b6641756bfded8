// The four windows together: what assistive technology reads of every control (its name and
// role, a switch's checked state before and after its click, an operation button's pressed
// state), and that every caption fits its control. The fit is also run scaled (QT_SCALE_FACTOR
// 1.5 and 2, see app/CMakeLists.txt), where hinted fonts can come out wider than at 1.
//
// Then the windows as a keyboard, a screen reader, a dark theme and a small screen meet them,
// driven with real key events: the Tab order and activation of every control, Escape, Ctrl+Q,
// right clicks, accessible presses that open a modal box, colours and places.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/fakes/fakes.h"
#include "platform/form.h"
#include "platform/label_button.h"
#include "platform/option_button.h"
#include "platform/text_box.h"
#include "ui/alt/form2.h"
#include "ui/clip/form3.h"
#include "ui/help/form4.h"
#include "ui/main/form1.h"
#include "ui/state/shared.h"
#include "ui/state/windows.h"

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

// The control of `window` that holds `focus` (a box's editor counts as its box).
QString ControlOf(QWidget* focus, QWidget* window) {
  while (focus != nullptr && focus->parentWidget() != window) focus = focus->parentWidget();
  return focus != nullptr ? focus->objectName() : QString();
}

bool Activate(QWidget* window) {
  window->show();
  window->activateWindow();
  return QTest::qWaitForWindowActive(window);
}

// The focus goes round each window with Tab in reading order and back with Shift+Tab; static
// text takes none. (An option group is one stop, at its selected option, as usual.)
TEST_F(WindowsAccessibilityTest, TabGoesRoundEveryWindowInReadingOrder) {
  const std::vector<std::pair<int, QStringList>> orders = {
      {1,
       {"Text1", "Text2", "Text3", "Label11", "Label12", "Label13", "Label14", "Label10", "Label15",
        "Label9", "Label8"}},
      {2, {"Text1", "Text2", "Text3", "Option1"}},
      {3, {"Text1", "Option1", "Label1"}},
      {4, {"Label1", "Label2", "Label3", "Label4", "Label5", "Label6"}},
  };
  for (const auto& [n, order] : orders) {
    SCOPED_TRACE(testing::Message() << "Form" << n);
    QWidget* window = Window(n);
    ASSERT_TRUE(Activate(window));
    window->findChild<QWidget*>(order.front())->setFocus(Qt::TabFocusReason);
    QStringList forward{ControlOf(window->focusWidget(), window)};
    for (qsizetype i = 0; i < order.size(); ++i) {
      QTest::keyClick(window->focusWidget(), Qt::Key_Tab);
      forward << ControlOf(window->focusWidget(), window);
    }
    EXPECT_EQ(forward, QStringList(order) << order.front());
    QStringList backward{forward.front()};
    for (qsizetype i = 0; i < order.size(); ++i) {
      QTest::keyClick(window->focusWidget(), Qt::Key_Backtab);
      backward.prepend(ControlOf(window->focusWidget(), window));
    }
    EXPECT_EQ(backward, QStringList(order) << order.front());
    if (ui::Window* secondary = Secondary(n)) secondary->HideWindow();
  }
}

// Every control does from the keyboard what its click does: Space, or Return.
TEST_F(WindowsAccessibilityTest, EveryControlWorksFromTheKeyboard) {
  int exits = 0;
  main_->SetExitAction([&] { ++exits; });
  QWidget* main = Window(1);
  ASSERT_TRUE(Activate(main));
  main->findChild<platform::TextBox*>("Text1")->SetText("2");
  main->findChild<platform::TextBox*>("Text2")->SetText("3");
  const auto press = [](QWidget* window, const char* control, Qt::Key key) {
    auto* target = window->findChild<QWidget*>(QString::fromLatin1(control));
    target->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(window->focusWidget(), target) << control;
    QTest::keyClick(target, key);
  };
  const struct {
    const char* button;
    Qt::Key key;
    const char* result;
  } operations[] = {{"Label11", Qt::Key_Space, "5,"},
                    {"Label12", Qt::Key_Return, "-1,"},
                    {"Label13", Qt::Key_Space, "6,"},
                    {"Label14", Qt::Key_Return, "0,66667"}};
  for (const auto& op : operations) {
    press(main, op.button, op.key);
    EXPECT_EQ(main_->BoxText(3), op.result) << op.button;
  }
  EXPECT_EQ(fake_.dialogs.prompts.size(), 1u);
  press(main, "Label10", Qt::Key_Space);
  EXPECT_EQ(exits, 1);

  // The switches open their windows; the controls there work too.
  press(main, "Label15", Qt::Key_Space);
  ASSERT_TRUE(Secondary(4)->Shown());
  QWidget* help = Window(4);
  press(help, "Label3", Qt::Key_Space);
  EXPECT_TRUE(help->findChild<platform::Label*>("Label3")->Checked());
  EXPECT_TRUE(
      help->findChild<platform::Label*>("lblHelp")->Caption().startsWith("How to multiply"));
  press(main, "Label9", Qt::Key_Return);
  ASSERT_TRUE(Secondary(3)->Shown());
  QWidget* clip = Window(3);
  const QString stacked = clip->findChild<platform::MultiLineTextBox*>("Text1")->Text();
  press(clip, "Option2", Qt::Key_Space);
  EXPECT_NE(clip->findChild<platform::MultiLineTextBox*>("Text1")->Text(), stacked);
  press(clip, "Label1", Qt::Key_Space);
  EXPECT_EQ(fake_.clipboard.writes, 1);
  ASSERT_EQ(fake_.dialogs.messages.size(), 1u);
  press(main, "Label8", Qt::Key_Space);
  EXPECT_TRUE(Secondary(2)->Shown());
  EXPECT_FALSE(main->findChild<QWidget*>("Text1")->isEnabled());
}

// Escape hides each secondary window exactly as its switch does: the switch goes off and the
// main window's inputs return. In the main window it does nothing; the focus comes back to the
// box that had it.
TEST_F(WindowsAccessibilityTest, EscapeHidesAWindowAsItsSwitchDoes) {
  QWidget* main = Window(1);
  ASSERT_TRUE(Activate(main));
  auto* text2 = main->findChild<platform::TextBox*>("Text2");
  text2->setFocus();
  for (const auto& [n, name] : {std::pair{2, "Label8"}, {3, "Label9"}, {4, "Label15"}}) {
    SCOPED_TRACE(testing::Message() << "Form" << n);
    auto* window_switch = main->findChild<platform::Label*>(QString::fromLatin1(name));
    QTest::mouseClick(window_switch, Qt::LeftButton, {}, QPoint(2, 2));
    ASSERT_TRUE(Secondary(n)->Shown());
    QWidget* window = Window(n);
    ASSERT_TRUE(Activate(window));
    QWidget* focus = window->focusWidget() != nullptr ? window->focusWidget() : window;
    QTest::keyClick(focus, Qt::Key_Escape);
    EXPECT_FALSE(Secondary(n)->Shown());
    EXPECT_TRUE(QTest::qWaitForWindowActive(main));  // the keys go on there
    EXPECT_FALSE(window_switch->Checked());
    EXPECT_EQ(window_switch->ForeColor(), platform::kBlack);
    EXPECT_TRUE(text2->isEnabled());
  }
  ASSERT_TRUE(Activate(main));
  EXPECT_EQ(main->focusWidget(), text2->editor());
  QTest::keyClick(text2->editor(), Qt::Key_Escape);
  EXPECT_TRUE(main->isVisible());
}

// Ctrl+Q is "Exit" in every window, wherever the focus is.
TEST_F(WindowsAccessibilityTest, CtrlQExitsFromEveryWindow) {
  int exits = 0;
  main_->SetExitAction([&] { ++exits; });
  platform::Form::SetQuitAction([this] { main_->Label10_Click(); });
  for (int n = 1; n <= 4; ++n) {
    QWidget* window = Window(n);
    ASSERT_TRUE(Activate(window)) << n;
    QWidget* focus = window->focusWidget() != nullptr ? window->focusWidget() : window;
    QTest::keyClick(focus, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(exits, n) << "Form" << n;
  }
  platform::Form::SetQuitAction(nullptr);
}

// A right or middle click on a label does nothing: Exit does not end the program, an operation
// does not run or take its pressed colour, a switch does not open its window.
TEST_F(WindowsAccessibilityTest, OnlyTheLeftButtonClicksALabel) {
  int exits = 0;
  main_->SetExitAction([&] { ++exits; });
  QWidget* main = Window(1);
  for (const Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
    for (const char* name : {"Label10", "Label11", "Label14", "Label15", "Label9", "Label8"}) {
      auto* label = main->findChild<platform::Label*>(QString::fromLatin1(name));
      QTest::mousePress(label, button, {}, QPoint(2, 2));
      EXPECT_NE(label->ForeColor(), platform::kDarkRed) << name;
      QTest::mouseRelease(label, button, {}, QPoint(2, 2));
    }
  }
  EXPECT_EQ(exits, 0);
  EXPECT_EQ(main_->BoxText(3), "0");
  EXPECT_TRUE(fake_.dialogs.prompts.empty());
  for (int n = 2; n <= 4; ++n) EXPECT_FALSE(Secondary(n)->Shown()) << n;
}

// An accessible press returns before its click runs, so a reader is not held while the click's
// modal box is open; the click then runs once, from the event loop.
TEST_F(WindowsAccessibilityTest, AnAccessiblePressReturnsBeforeItsModalBox) {
  QWidget* main = Window(1);
  const auto press = [](QWidget* control) {
    QAccessibleActionInterface* actions =
        QAccessible::queryAccessibleInterface(control)->actionInterface();
    ASSERT_NE(actions, nullptr);
    actions->doAction(QAccessibleActionInterface::pressAction());
  };
  main->findChild<platform::TextBox*>("Text1")->SetText("1");
  main->findChild<platform::TextBox*>("Text2")->SetText("8");
  fake_.dialogs.Answer("3");
  press(main->findChild<QWidget*>("Label14"));  // Divide asks for its digits
  EXPECT_TRUE(fake_.dialogs.prompts.empty());
  EXPECT_EQ(main_->BoxText(3), "0");
  QCoreApplication::processEvents();
  EXPECT_EQ(fake_.dialogs.prompts.size(), 1u);
  EXPECT_EQ(main_->BoxText(3), "0,125");

  Secondary(3)->ShowWindow();
  press(Window(3)->findChild<QWidget*>("Label1"));  // Copy confirms in a message box
  EXPECT_TRUE(fake_.dialogs.messages.empty());
  QCoreApplication::processEvents();
  EXPECT_EQ(fake_.dialogs.messages.size(), 1u);

  // Selecting "In line" from there writes the one-line layout, as its click does.
  auto* layout = Window(3)->findChild<platform::MultiLineTextBox*>("Text1");
  const QString stacked = layout->Text();
  QAccessible::queryAccessibleInterface(Window(3)->findChild<QWidget*>("Option2"))
      ->actionInterface()
      ->doAction(QAccessibleActionInterface::toggleAction());
  QCoreApplication::processEvents();
  EXPECT_NE(layout->Text(), stacked);
  EXPECT_FALSE(layout->Text().contains(QLatin1String("\r\n")));
}

// Each window is a named window; each length readout is labelled by its caption.
TEST_F(WindowsAccessibilityTest, WindowsAreNamedAndReadoutsLabelled) {
  const char* const names[] = {"Longhand", "Longhand – alternative mode", "Longhand – layout",
                               "Longhand – help"};
  for (int n = 1; n <= 4; ++n) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(Window(n));
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::Window) << n;
    EXPECT_EQ(iface->text(QAccessible::Name), QString::fromUtf8(names[n - 1])) << n;
    EXPECT_TRUE(Window(n)->windowTitle().isEmpty()) << n;
  }
  const std::vector<std::tuple<int, const char*, const char*>> pairs = {
      {1, "Label2", "Label4"}, {1, "Label3", "Label5"}, {1, "Label7", "Label6"},
      {2, "Label2", "Label4"}, {2, "Label3", "Label5"}, {2, "Label7", "Label6"},
  };
  for (const auto& [n, caption, readout] : pairs) {
    QWidget* window = Window(n);
    QObject* caption_widget = window->findChild<QWidget*>(QString::fromLatin1(caption));
    QObject* readout_widget = window->findChild<QWidget*>(QString::fromLatin1(readout));
    const auto labels =
        QAccessible::queryAccessibleInterface(readout_widget)->relations(QAccessible::Label);
    ASSERT_EQ(labels.size(), 1) << "Form" << n << " " << readout;
    EXPECT_EQ(labels.front().first->object(), caption_widget);
    const auto labelled =
        QAccessible::queryAccessibleInterface(caption_widget)->relations(QAccessible::Labelled);
    ASSERT_EQ(labelled.size(), 1) << "Form" << n << " " << caption;
    EXPECT_EQ(labelled.front().first->object(), readout_widget);
  }
}

double Contrast(const QColor& a, const QColor& b) {
  const auto luminance = [](const QColor& c) {
    const auto channel = [](double v) {
      return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  const double la = luminance(a);
  const double lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Under a dark desktop palette every enabled label's text and every box keeps its contrast.
TEST_F(WindowsAccessibilityTest, EveryTextKeepsItsContrastUnderADarkTheme) {
  const QPalette before = QApplication::palette();
  QPalette dark(QColor(220, 220, 220), QColor(28, 28, 28));
  dark.setColor(QPalette::Base, QColor(18, 18, 18));
  dark.setColor(QPalette::Text, QColor(220, 220, 220));
  dark.setColor(QPalette::Button, QColor(40, 40, 40));
  dark.setColor(QPalette::ButtonText, QColor(220, 220, 220));
  QApplication::setPalette(dark);
  for (int n = 1; n <= 4; ++n) {
    QWidget* window = Window(n);
    if (ui::Window* secondary = Secondary(n)) secondary->ShowWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const QImage image = window->grab().toImage();
    const QColor background = image.pixelColor(3, 3);
    for (platform::Label* label : window->findChildren<platform::Label*>()) {
      if (label->Caption().isEmpty() || !label->isEnabled()) continue;
      // The darkest pixel inside the label, border left out: its text.
      QColor ink = background;
      const double ratio = image.devicePixelRatio();
      const QRectF logical = QRectF(label->geometry()).adjusted(2, 2, -2, -2);
      const QRect inside(
          QPoint(static_cast<int>(logical.left() * ratio), static_cast<int>(logical.top() * ratio)),
          QPoint(static_cast<int>(logical.right() * ratio),
                 static_cast<int>(logical.bottom() * ratio)));
      for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
          if (image.pixelColor(x, y).lightness() < ink.lightness()) ink = image.pixelColor(x, y);
        }
      }
      EXPECT_GE(Contrast(ink, background), 7.0)
          << "Form" << n << " " << label->objectName().toStdString();
    }
    for (QWidget* box : window->findChildren<QWidget*>()) {
      if (!box->inherits("numberbox::NumberBox") && !box->inherits("numberbox::LongTextView")) {
        continue;
      }
      EXPECT_GE(
          Contrast(box->palette().color(QPalette::Text), box->palette().color(QPalette::Base)), 7.0)
          << "Form" << n << " " << ControlOf(box, window).toStdString();
    }
  }
  QApplication::setPalette(before);
}

// Each window lies inside the screen's available area when shown (also run at scale 2, where
// the offscreen screen is 400 x 300: a window that cannot fit keeps its left edge in view).
TEST_F(WindowsAccessibilityTest, EveryWindowLiesInsideTheScreen) {
  for (int n = 1; n <= 4; ++n) {
    QWidget* window = Window(n);
    if (ui::Window* secondary = Secondary(n)) secondary->ShowWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const QRect area = window->screen()->availableGeometry();
    const QRect place = window->frameGeometry();
    SCOPED_TRACE(testing::Message() << "Form" << n << " at " << place.x() << "," << place.y());
    if (place.width() <= area.width()) {
      EXPECT_GE(place.left(), area.left());
      EXPECT_LE(place.right(), area.right());
    } else {
      EXPECT_EQ(place.left(), area.left());
    }
    if (place.height() <= area.height()) {
      EXPECT_GE(place.top(), area.top());
      EXPECT_LE(place.bottom(), area.bottom());
    } else {
      EXPECT_EQ(place.top(), area.top());
    }
  }
  // The help window at 200 % on a 1920 x 1080 screen (960 x 540 logical pixels): moved up.
  auto* help = dynamic_cast<platform::Form*>(Window(4));
  ASSERT_NE(help, nullptr);
  help->SetPlaceTwips(4350, 4425);
  help->KeepInside(QRect(0, 0, 960, 540));
  EXPECT_EQ(help->frameGeometry().bottom(), 539);
  EXPECT_EQ(help->x(), help->Pixels(4350));
}

}  // namespace
