// The removal limit: its written forms, the users it allows, and each user counted once.
#include "import/removal_limit.h"

#include <gtest/gtest.h>

namespace talvorn {
namespace {

// Each row takes one path through the parser. The accepted rows sit on the bounds (0, 65535, 0%,
// 100%) with refused neighbours just past them.
TEST(RemovalLimit, CountsAndPercentagesParseAndEverythingElseIsRefused) {
  struct ParseCase {
    const char* text;
    bool accepted;
    std::uint32_t amount;
    bool percent;
  };
  // "10%%" loses one sign and fails on the other, which is no digit; "5%0" keeps its sign because
  // only a trailing one is taken off. "9999999" is refused by its seven characters before any
  // value is computed.
  const ParseCase cases[] = {
      {"0", true, 0, false},     {"25", true, 25, false},      {"65535", true, 65535, false},
      {"007", true, 7, false},   {"0%", true, 0, true},        {"10%", true, 10, true},
      {"100%", true, 100, true}, {"65536", false, 0, false},   {"101%", false, 0, false},
      {"", false, 0, false},     {"%", false, 0, false},       {"-1", false, 0, false},
      {"+5", false, 0, false},   {" 5", false, 0, false},      {"5 ", false, 0, false},
      {"2.5%", false, 0, false}, {"10%%", false, 0, false},    {"1e3", false, 0, false},
      {"ten", false, 0, false},  {"9999999", false, 0, false}, {"5%0", false, 0, false},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<RemovalLimit> limit = ParseRemovalLimit(c.text);
    // Must be an ASSERT: a wrongly refused text has no value for the checks below.
    ASSERT_EQ(c.accepted, limit.has_value());
    if (!limit) continue;
    EXPECT_EQ(c.amount, limit->amount);
    EXPECT_EQ(c.percent, limit->percent);
  }
}

TEST(RemovalLimit, PercentagesOfTheLiveUsersRoundDown) {
  struct AllowCase {
    RemovalLimit limit;
    std::uint32_t live;
    std::uint32_t allowed;
    const char* text;
  };
  // 10% of 29 is 2.9 and gives 2; 99% of 65535 is 64879.65 and gives 64879. A plain number is not
  // capped by the live users, so 3 stays 3 with one user live.
  const AllowCase cases[] = {
      {{10, true}, 25, 2, "2 (10%)"},
      {{10, true}, 29, 2, "2 (10%)"},
      {{10, true}, 30, 3, "3 (10%)"},
      {{10, true}, 9, 0, "0 (10%)"},
      {{0, true}, 65535, 0, "0 (0%)"},
      {{100, true}, 65535, 65535, "65535 (100%)"},
      {{3, false}, 1, 3, "3"},
      {{0, false}, 100, 0, "0"},
      {{99, true}, 65535, 64879, "64879 (99%)"},
  };
  for (const AllowCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.allowed, AllowedRemovals(c.limit, c.live));
    EXPECT_EQ(c.text, LimitText(c.limit, c.live));
  }
}

TEST(RemovalCount, EachLoadedUserCountsOnceAndOnlyWhenRemoved) {
  RemovalCount count(4);
  // Sets just the two fields that Add reads.
  auto outcome = [](std::uint32_t record, bool removed) {
    RecordOutcome o;
    o.record = record;
    o.removed = removed;
    return o;
  };
  count.Add(outcome(2, true));   // moved by one record...
  count.Add(outcome(2, true));   // ...and marked by the next: one user
  count.Add(outcome(3, false));  // refreshed, or already deleted
  count.Add(outcome(0, false));  // not found
  // Four loaded users give slots 0 to 4, so record 5 falls outside them and is dropped.
  count.Add(outcome(5, true));   // added by this run, then deleted: not one of the 4
  EXPECT_EQ(1u, count.count());
  // The last loaded record still has a slot, because the vector is one longer than the user count.
  count.Add(outcome(4, true));
  EXPECT_EQ(2u, count.count());
}

}  // namespace
}  // namespace talvorn
