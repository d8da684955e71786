/*
 * Builds banner blocks from known settings, then checks either the raw bytes or what
 * UnscrambleBanner returns. The build date and third line come back still scrambled, so the tests
 * pass them through UnscrambleText before comparing, while the version is compared as it is.
 * Further cases cover overlong settings and a damaged length byte.
 */
#include "common/banner.h"

#include <gtest/gtest.h>

#include "common/codec.h"
#include "common/dates.h"

namespace common {
namespace {

TEST(Banner, BlockHoldsTheSettingsInItsLayout) {
  const BannerBlock block = MakeBannerBlock("2.15b", "03-07-2024", "Third line", 3);
  const auto date_field =
      ScrambleNumber<4>(static_cast<std::uint32_t>(DateTextToPacked("03-07-2024")));
  EXPECT_TRUE(std::equal(date_field.begin(), date_field.end(), block.begin()));
  // The stored length counts the key character: 10 characters of text and 1 key make 11.
  EXPECT_EQ(11, block[banner_offset::ThirdLine]);
  EXPECT_EQ(ScrambleTextWithKey("Third line", 3),
            std::string(block.begin() + 5, block.begin() + 5 + 11));
  EXPECT_EQ(6, block[banner_offset::VersionText]);
  EXPECT_EQ(ScrambleTextWithKey("2.15b", 3),
            std::string(block.begin() + 261, block.begin() + 261 + 6));
  // Unused bytes are zero, so equal settings give equal blocks.
  for (std::size_t i = 5 + 11; i < banner_offset::VersionText; ++i) ASSERT_EQ(0, block[i]);
  for (std::size_t i = 261 + 6; i < kBannerBlockSize; ++i) ASSERT_EQ(0, block[i]);
  EXPECT_EQ(block, MakeBannerBlock("2.15b", "03-07-2024", "Third line", 3));
}

TEST(Banner, UnscramblesToTheSettingsDayFirst) {
  Random random(5);
  // 254 characters and the key fill the 255 places exactly, as the 9-character version and its key
  // fill 10, so nothing may be cut here.
  const std::string long_line(254, 'L');
  const BannerBlock block = MakeBannerBlock("123456789", "12-31-1999", long_line, 9);
  const Banner first = UnscrambleBanner(block, true, random);
  EXPECT_EQ("123456789", first.version);
  EXPECT_EQ("31-12-1999", UnscrambleText(first.build_date));
  EXPECT_EQ(long_line, UnscrambleText(first.third_line));

  // Another run shows the same, although the scrambled build date is drawn afresh.
  bool scrambled_differs = false;
  // One fresh draw can hit the same key of 1..9 again, so a difference is asked for only once in
  // ten runs.
  for (int run = 0; run < 10; ++run) {
    const Banner again = UnscrambleBanner(block, true, random);
    EXPECT_EQ(first.version, again.version);
    EXPECT_EQ(first.third_line, again.third_line);
    EXPECT_EQ("31-12-1999", UnscrambleText(again.build_date));
    scrambled_differs = scrambled_differs || again.build_date != first.build_date;
  }
  EXPECT_TRUE(scrambled_differs);

  // With day_first false the stored month-first order stays. Day 31 cannot pass for a month, so a
  // wrong swap shows.
  EXPECT_EQ("12-31-1999", UnscrambleText(UnscrambleBanner(block, false, random).build_date));
}

TEST(Banner, OverlongSettingsAreCutToTheirPlaces) {
  Random random(1);
  const Banner banner = UnscrambleBanner(
      MakeBannerBlock("1234567890AB", "01-15-1995", std::string(300, 'x'), 2), true, random);
  EXPECT_EQ("123456789", banner.version);
  EXPECT_EQ(std::string(254, 'x'), UnscrambleText(banner.third_line));
  EXPECT_EQ("15-01-1995", UnscrambleText(banner.build_date));
}

// Taken at its word, a length of 255 at offset 260 would run far past byte 270. The reader cuts it
// to 10, which leaves 9 characters after the key. The third line has no such case, because its
// capacity of 255 is the most a length byte can hold.
TEST(Banner, CorruptLengthBytesNeverReadPastTheBlock) {
  BannerBlock block = MakeBannerBlock("1.0", "01-15-1995", "x", 1);
  block[banner_offset::VersionText] = 255;
  Random random(1);
  EXPECT_LE(UnscrambleBanner(block, true, random).version.size(), 9u);
}

}  // namespace
}  // namespace common
