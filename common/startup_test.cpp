/*
 * Checks the state the shared start-up leaves, on a system whose clock the tests set by hand.
 * Equal times of day must give equal random sequences, and different hundredths different ones.
 * The identification word is compared after unscrambling, since its scrambled form depends on the
 * seed.
 */
#include "common/startup.h"

#include <gtest/gtest.h>

#include <set>

#include "common/banner.h"
#include "common/codec.h"
#include "platform/testing/fake_system.h"

namespace common {
namespace {

// Counts the clock reads, as a second one could return a later time than the first.
struct CountingSystem : platform::testing::FakeSystem {
  int clock_reads = 0;
  platform::DateTime Now() override {
    ++clock_reads;
    return now;
  }
};

TEST(Startup, LeavesTheEditorDefaultsAndDayFirst) {
  CountingSystem system;
  system.now = {
      .year = 2026, .month = 1, .day = 2, .hour = 13, .minute = 4, .second = 5, .hundredths = 67};
  const SharedState state = SharedStartup(system);
  EXPECT_EQ(1, system.clock_reads);
  EXPECT_TRUE(state.accepted_chars.test(32));
  EXPECT_TRUE(state.accepted_chars.test(255));
  EXPECT_FALSE(state.accepted_chars.test(31));
  EXPECT_FALSE(state.accepted_chars.test(0));
  // Codes 32..255 are 255 - 32 + 1 = 224 characters.
  EXPECT_EQ(224u, state.accepted_chars.count());
  EXPECT_TRUE(state.exit_keys.none());
  EXPECT_TRUE(state.day_first);
  EXPECT_EQ(4u, state.default_ident.size());
  EXPECT_EQ(BuiltInIdentWord(), UnscrambleText(state.default_ident));
}

TEST(Startup, TheSeedComesFromTheTimeOfDay) {
  platform::testing::FakeSystem system;
  system.now = {.hour = 9, .minute = 30, .second = 0, .hundredths = 1};
  SharedState a = SharedStartup(system);
  system.now.year = 1999;  // the date plays no part
  SharedState b = SharedStartup(system);
  system.now.hundredths = 2;
  SharedState c = SharedStartup(system);
  bool differs = false;
  for (int i = 0; i < 50; ++i) {
    const std::uint16_t x = a.random.Draw(1000);
    EXPECT_EQ(x, b.random.Draw(1000));
    // One draw out of 1000 values may agree by chance, so a single difference in 50 is enough.
    // Once it is found, c is no longer drawn.
    differs = differs || x != c.random.Draw(1000);
  }
  EXPECT_TRUE(differs);
}

TEST(Startup, TheDefaultIdentificationStringChangesFromRunToRun) {
  platform::testing::FakeSystem system;
  std::set<std::string> scrambled;
  for (int hundredths = 0; hundredths < 20; ++hundredths) {
    system.now.hundredths = hundredths;
    const SharedState state = SharedStartup(system);
    EXPECT_EQ(BuiltInIdentWord(), UnscrambleText(state.default_ident));
    scrambled.insert(state.default_ident);
  }
  // Two seeds may give the same text, so the 20 runs need only produce more than one.
  EXPECT_GT(scrambled.size(), 1u);
}

}  // namespace
}  // namespace common
