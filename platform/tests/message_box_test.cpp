// The real message box when memory runs short: it must show, with its icon made beforehand,
// without one, or on standard error, and return.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <optional>

#include "platform/numberbox/box_services.h"
#include "platform/services.h"
#include "tests/alloc/alloc_fault.h"

namespace {

using alloc_fault::FailAllocations;

// Closes every message box that opens, noting whether it had an icon.
class Closer {
 public:
  Closer() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      shown_with_icon = !box->iconPixmap().isNull();
      text = box->text();
      box->done(QMessageBox::Ok);
    });
    timer_.start();
  }
  std::optional<bool> shown_with_icon;
  QString text;

 private:
  QTimer timer_;
};

TEST(MessageBoxTest, ShowsWithItsIconMadeBeforehand) {
  numberbox::Services().Prepare();
  Closer closer;
  platform::ShowMessage(QStringLiteral("There is not enough memory for this calculation."),
                        QStringLiteral("Error"), platform::Icon::kExclamation);
  ASSERT_TRUE(closer.shown_with_icon.has_value());
  EXPECT_TRUE(*closer.shown_with_icon);
  EXPECT_EQ(closer.text, QStringLiteral("There is not enough memory for this calculation."));
}

// Each of the first allocations of a kilobyte or more fails in turn while the message is put in
// the box and shown: it still reaches the user, and ShowMessage returns. (Later ones are Qt's
// own painting of the label, which does not survive a failed allocation.)
TEST(MessageBoxTest, ReachesTheUserWhenBuildingTheBoxFails) {
  constexpr std::size_t kMin = 1024;
  numberbox::Services().Prepare();
  const QString text = QStringLiteral("There is not enough memory for this calculation.");
  long walked = 0;
  for (long skip = 0; skip < 30; ++skip) {
    Closer closer;
    testing::internal::CaptureStderr();
    long failed = 0;
    {
      FailAllocations plan(kMin, skip, 1);
      platform::ShowMessage(text, QStringLiteral("Error"), platform::Icon::kExclamation);
      failed = plan.failed();
    }
    const std::string written = testing::internal::GetCapturedStderr();
    const bool on_stderr =
        written.find("Error: There is not enough memory for this calculation.") !=
        std::string::npos;
    EXPECT_TRUE(closer.shown_with_icon.has_value() || on_stderr) << "skip " << skip;
    if (failed == 0) break;
    ++walked;
  }
  EXPECT_GT(walked, 10);
}

}  // namespace
