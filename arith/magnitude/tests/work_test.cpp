#include "arith/magnitude/work.h"

#include <gtest/gtest.h>

namespace magnitude {
namespace {

// Stages map each kernel's own 0..1 onto its part of the whole calculation, nested, so the
// readout grows from the first operand read to the last digit written.
TEST(WorkTest, ProgressStagesNestAndCheckpointsThrowOnlyWhenCancelled) {
  Work work;
  EXPECT_LT(work.Progress(), 0.0);
  ReportProgress(0.5);  // no calculation installed: nothing happens
  {
    const WorkScope scope(&work);
    {
      const ProgressStage reading(0.0, 0.1);
      ReportProgress(1.0);
      EXPECT_DOUBLE_EQ(work.Progress(), 0.1);
    }
    {
      const ProgressStage product(0.1, 0.9);
      ReportProgress(0.5);
      EXPECT_DOUBLE_EQ(work.Progress(), 0.5);
      const ProgressStage inner(0.5, 1.0);
      ReportProgress(0.5);
      EXPECT_DOUBLE_EQ(work.Progress(), 0.7);
    }
    ReportProgress(2.0);  // clamped
    EXPECT_DOUBLE_EQ(work.Progress(), 1.0);
    EXPECT_NO_THROW(Checkpoint());
    work.Cancel();
    EXPECT_THROW(Checkpoint(), Cancelled);
  }
  EXPECT_EQ(CurrentWork(), nullptr);
  EXPECT_NO_THROW(Checkpoint());
}

}  // namespace
}  // namespace magnitude
