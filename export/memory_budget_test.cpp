// The budget check at 45 bytes a user, the memory bar formula, and the sampled free-memory
// measurement.
#include "export/memory_budget.h"

#include <gtest/gtest.h>

#include <vector>

namespace quentrix {
namespace {

TEST(MemoryBudget, SumEqualToFreeMemoryPassesOneByteLessFails) {
  EXPECT_TRUE(BudgetFits(3, 7, 450));
  EXPECT_FALSE(BudgetFits(3, 7, 449));
  EXPECT_TRUE(BudgetFits(0, 0, 0));
  EXPECT_TRUE(BudgetFits(0, 1, 45));
  EXPECT_FALSE(BudgetFits(1, 0, 44));
}

TEST(MemoryBudget, LargeCountsNeverWrapIntoAFit) {
  // 95,443,718 users x 45 is just over 2^32: a 32-bit sum would wrap to a few bytes.
  EXPECT_FALSE(BudgetFits(95443718, 0, 1000));
  EXPECT_TRUE(BudgetFits(95443718, 0, std::int64_t{95443718} * 45));
  EXPECT_FALSE(BudgetFits(~std::uint64_t{0}, ~std::uint64_t{0}, INT64_MAX));
  EXPECT_FALSE(BudgetFits(1, 1, -1));
}

TEST(MemoryBudget, MemoryBarCellsShowTheShareInUse) {
  struct Case {
    std::int64_t start;
    std::int64_t now;
    int cells;
  };
  const Case cases[] = {
      {1000, 1000, 0},
      {1000, 981, 0},
      {1000, 980, 1},
      {1000, 500, 25},
      {1000, 0, 50},
      {1000, 1200, -10},  // more free than at start: nothing drawn
      {0, 0, 0},
      {-5, 0, 0},                                          // nothing free at start
      {std::int64_t{8} << 30, std::int64_t{4} << 30, 25},  // beyond 32 bits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + " " + std::to_string(c.now));
    EXPECT_EQ(c.cells, MemoryBarCells(c.start, c.now));
  }
}

class SteppingSystem : public platform::System {
 public:
  platform::DateTime Now() override { return {}; }
  std::optional<std::string> Environment(const std::string&) override { return std::nullopt; }
  std::string ExecutablePath() override { return {}; }
  void Sleep(int) override {}
  std::int64_t FreeMemory() override {
    ++calls;
    const std::int64_t now = free;
    free -= step;
    return now;
  }
  std::int64_t free = 1000;
  std::int64_t step = 10;
  int calls = 0;
};

TEST(MemoryBudget, GaugeMeasuresAtStartThenEveryNthAllocationOrWhenAsked) {
  SteppingSystem system;
  std::vector<int> shown;
  MemoryGauge gauge(
      system, [&shown](int cells) { shown.push_back(cells); }, 4);
  EXPECT_EQ(1000, gauge.free_at_start());
  for (int i = 0; i < 9; ++i) gauge.AfterAllocation();  // allocations 1, 5 and 9 are measured
  gauge.AfterAllocation(true);
  EXPECT_EQ(5, system.calls);
  // Free memory seen: 990, 980, 970, 960 of 1000 at start.
  EXPECT_EQ((std::vector<int>{0, 1, 1, 2}), shown);
}

}  // namespace
}  // namespace quentrix
