#include "ui/help/form4.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QTest>
#include <vector>

#include "platform/fonts.h"
#include "ui/help/help_text.h"

namespace ui {
namespace {

std::u16string TextOf(std::int32_t topic) {
  std::u16string text;
  BuildHelpText(topic, text);
  return text;
}

// The topic whose label is red, 0 for none; fails when more than one is red, or when a label's
// checked state (what assistive technology reads) differs from its colour.
std::int32_t RedTopic(const Form4& form) {
  std::int32_t red = 0;
  for (std::int32_t topic = 1; topic <= kHelpTopicCount; ++topic) {
    const platform::Rgb color = form.TopicLabel(topic)->ForeColor();
    EXPECT_EQ(form.TopicLabel(topic)->Checked(), color == platform::kRed) << "topic " << topic;
    if (color == platform::kRed) {
      EXPECT_EQ(red, 0) << "topics " << red << " and " << topic << " are both red";
      red = topic;
    } else {
      EXPECT_EQ(color, platform::kBlack) << "topic " << topic;
    }
  }
  return red;
}

class Form4Test : public ::testing::Test {
 protected:
  void SetUp() override {
    form.ShowWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  }
  void ClickTopic(std::int32_t topic) {
    platform::Label* label = form.findChild<platform::Label*>(QStringLiteral("Label%1").arg(topic));
    ASSERT_NE(label, nullptr);
    QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(2, 2));
  }
  std::u16string Area() const { return form.lblHelp()->Caption().toStdU16String(); }

  Form4 form;
};

TEST_F(Form4Test, StartsWithAllTopicsBlackAndAnEmptyArea) {
  EXPECT_EQ(RedTopic(form), 0);
  EXPECT_TRUE(Area().empty());
  for (std::int32_t topic = 1; topic <= kHelpTopicCount; ++topic) {
    EXPECT_EQ(form.TopicLabel(topic)->Caption().toStdU16String(), HelpTopicCaption(topic));
  }
}

// Each step clicks a topic; afterwards `red` is the topic shown (0: none) and `help` the topic
// HelpText holds, which survives a clearing click.
TEST_F(Form4Test, TopicClicksToggleAndReplace) {
  struct Step {
    std::int32_t click, red, help;
  };
  const std::vector<Step> steps = {
      {3, 3, 3}, {3, 0, 3}, {3, 3, 3},  // show, clear, show again
      {5, 5, 5}, {2, 2, 2},             // another topic replaces the text directly
      {2, 0, 2}, {6, 6, 6}, {1, 1, 1}, {4, 4, 4},
  };
  for (const Step& step : steps) {
    ClickTopic(step.click);
    SCOPED_TRACE(step.click);
    EXPECT_EQ(RedTopic(form), step.red);
    EXPECT_EQ(Area(), step.red == 0 ? std::u16string() : TextOf(step.red));
    EXPECT_EQ(form.HelpText(), TextOf(step.help));
  }
}

TEST_F(Form4Test, HidingKeepsTheShownTopic) {
  ClickTopic(5);
  form.HideWindow();
  EXPECT_FALSE(form.Shown());
  form.ShowWindow();
  EXPECT_TRUE(form.Shown());
  EXPECT_EQ(RedTopic(form), 5);
  EXPECT_EQ(Area(), TextOf(5));
}

TEST_F(Form4Test, WindowAndAreaLookAsDesigned) {
  EXPECT_TRUE(form.ShowInTaskbar());
  EXPECT_EQ(form.size(), QSize(form.Pixels(7470) + 2, form.Pixels(4455) + 2));
  EXPECT_EQ(form.pos(), QPoint(form.Pixels(4350), form.Pixels(4425)));

  platform::Label* area = form.lblHelp();
  EXPECT_TRUE(area->Border());
  for (std::int32_t topic = 1; topic <= kHelpTopicCount; ++topic) {
    EXPECT_FALSE(form.TopicLabel(topic)->Border()) << topic;
  }
  EXPECT_EQ(area->geometry().topLeft(), QPoint(form.Pixels(2760) + 1, form.Pixels(120) + 1));
  EXPECT_NEAR(area->font().pointSizeF(), 8.25, 0.01);
  const QFontMetricsF metrics(area->font());
  EXPECT_EQ(metrics.horizontalAdvance(QStringLiteral("iiii")),
            metrics.horizontalAdvance(QStringLiteral("WWWW")));
  // The longest line of every text fits the area.
  EXPECT_LE(metrics.horizontalAdvance(QString(42, QLatin1Char('W'))), area->width());
}

}  // namespace
}  // namespace ui
