#include "common/random.h"

#include <gtest/gtest.h>

#include <array>

namespace common {
namespace {

TEST(Random, DrawsStayInRangeAndCoverIt) {
  Random random(7);
  for (const std::uint16_t n : {1, 2, 9, 10, 36, 1000, 65535}) {
    SCOPED_TRACE(n);
    std::uint16_t highest = 0;
    for (int i = 0; i < 20000; ++i) {
      const std::uint16_t r = random.Draw(n);
      ASSERT_LT(r, n);
      highest = std::max(highest, r);
    }
    // Twenty thousand draws almost surely reach the top value for n up to 1000, but would often
    // miss it for 65535.
    if (n <= 1000) {
      EXPECT_EQ(n - 1, highest);
    }
  }
}

TEST(Random, DrawsAreUniform) {
  Random random(12345);
  constexpr int kDraws = 90000;
  std::array<int, 9> counts{};
  for (int i = 0; i < kDraws; ++i) ++counts[random.Draw(9)];
  for (const int count : counts) {
    // 10,000 expected; 5 standard deviations is about 470.
    EXPECT_NEAR(kDraws / 9.0, count, 500);
  }
}

TEST(Random, TheSameSeedRepeatsTheSequence) {
  Random a(99);
  Random b(1);
  b.Seed(99);
  Random c(100);
  // Different seeds may still agree on single draws, about one in 1000, so one mismatch in the
  // hundred is enough.
  bool differs = false;
  for (int i = 0; i < 100; ++i) {
    const std::uint16_t x = a.Draw(1000);
    EXPECT_EQ(x, b.Draw(1000));
    differs = differs || x != c.Draw(1000);
  }
  EXPECT_TRUE(differs);
}

}  // namespace
}  // namespace common
