// New user numbers that no record of USERS.NEW holds, compared folded, drawn at bounded cost.
#include "export/user_numbers.h"

#include <gtest/gtest.h>

#include "common/accounts.h"

namespace quentrix {
namespace {

TEST(UserNumbers, HeldNumbersCompareFolded) {
  UserNumbers numbers;
  numbers.Hold(2'345'678);
  numbers.Hold(3'000'000);  // outside every new number's fold: never met
  numbers.Hold(-5);
  EXPECT_TRUE(numbers.Held(1'345'678));
  EXPECT_TRUE(numbers.Held(2'345'678));
  EXPECT_FALSE(numbers.Held(1'345'679));
  EXPECT_FALSE(numbers.Held(1'000'000));
}

// The generator as seeded would draw a held number first, then its own draw again.
TEST(UserNumbers, DrawsAgainWhileTheDrawIsHeld) {
  common::Random random(12345);
  common::Random ahead = random;
  const std::int32_t first = common::NewUserNumber(ahead);
  const std::int32_t second = common::NewUserNumber(ahead);
  UserNumbers numbers;
  numbers.Hold(first + 1'000'000);  // the KOVA twin of the first draw
  EXPECT_EQ(second, numbers.DrawNew(random));
  EXPECT_TRUE(numbers.Held(second));
  // A generator that repeats itself gets a new number the second time.
  common::Random again(12345);
  ahead = again;
  const std::int32_t repeated = common::NewUserNumber(ahead);
  UserNumbers fresh;
  EXPECT_EQ(repeated, fresh.DrawNew(again));
  common::Random replay(12345);
  const std::int32_t next = fresh.DrawNew(replay);
  EXPECT_NE(repeated, next);
  EXPECT_GE(next, 1'000'000);
  EXPECT_LE(next, 1'999'999);
}

TEST(UserNumbers, ANearlyFullRangeStillGivesTheFreeNumberAtBoundedCost) {
  UserNumbers numbers;
  for (std::int32_t n = 1'000'000; n <= 1'999'999; ++n) {
    if (n != 1'234'567) numbers.Hold(n);
  }
  common::Random random(7);
  EXPECT_EQ(1'234'567, numbers.DrawNew(random));
  // All held: a number in range all the same, and the draw ends.
  const std::int32_t last = numbers.DrawNew(random);
  EXPECT_GE(last, 1'000'000);
  EXPECT_LE(last, 1'999'999);
}

}  // namespace
}  // namespace quentrix
