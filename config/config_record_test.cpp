// The configuration record's accessors against a counting pattern, and the defaults.
#include "config/config_record.h"

#include <gtest/gtest.h>

namespace talvcfg {
namespace {

// Checks ConfigRecord against a record in which byte i holds i + 1, so that a read from a wrong
// offset gives a wrong number. The setter and default tests compare the whole array, which also
// catches bytes changed outside the field.
ConfigRecord Counting() {
  ConfigRecord::Bytes bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i + 1);
  return ConfigRecord(bytes);
}

TEST(ConfigRecord, AccessorsReadTheirOwnOffsets) {
  const ConfigRecord r = Counting();
  EXPECT_EQ(85, r.PageLength());
  EXPECT_EQ(86, r.UserFlags());
  EXPECT_EQ(87, r.UserFlags2());
  EXPECT_EQ(88, r.BasicSecurity());
  EXPECT_EQ(89, r.Protocol());
  EXPECT_EQ(90, r.ExpertMode());
  EXPECT_EQ(91, r.DeleteFlag());
  // Offsets 91 and 92 hold 92 and 93, low byte first, which makes 23900.
  EXPECT_EQ(92 + 93 * 256, r.SiteNumber());
  EXPECT_TRUE(r.SiteEditable());
  // Length 5 at offset 4, then the bytes from offset 5.
  EXPECT_EQ(std::string("\x06\x07\x08\x09\x0A"), r.LogPath());
  // A stored length above the capacity reads as the whole capacity.
  EXPECT_EQ(39u, r.KovaPath().size());
  // The length byte at offset 102 holds 103, far above the capacity of 8.
  EXPECT_EQ(8u, r.IdentString().size());
}

TEST(ConfigRecord, SettersTouchOnlyTheirBytes) {
  ConfigRecord r = Counting();
  const ConfigRecord::Bytes before = r.bytes();
  r.SetSiteNumber(-2);
  r.SetLogPath("AB");
  // 50 characters are cut to 39. A 40th would land on offset 84, the page length.
  r.SetKovaPath(std::string(50, 'k'));
  ConfigRecord::Bytes expected = before;
  expected[config_offset::SiteNumber] = 0xFE;
  expected[config_offset::SiteNumber + 1] = 0xFF;
  expected[config_offset::LogPath] = 2;
  expected[config_offset::LogPath + 1] = 'A';
  expected[config_offset::LogPath + 2] = 'B';
  expected[config_offset::KovaPath] = 39;
  for (std::size_t i = 1; i <= 39; ++i) expected[config_offset::KovaPath + i] = 'k';
  EXPECT_EQ(expected, r.bytes());
  EXPECT_EQ(-2, r.SiteNumber());
}

TEST(ConfigRecord, DefaultsOfANewFile) {
  // Ten characters for a capacity of 8: a ninth would overwrite SiteEditable at offset 111.
  const ConfigRecord r = ConfigRecord::Defaults("0123456789");
  ConfigRecord::Bytes expected{};
  expected[config_offset::Protocol] = '@';
  expected[config_offset::SiteEditable] = 1;
  expected[config_offset::IdentString] = 8;
  for (std::size_t i = 0; i < 8; ++i) {
    expected[config_offset::IdentString + 1 + i] = static_cast<std::uint8_t>('0' + i);
  }
  EXPECT_EQ(expected, r.bytes());
}

}  // namespace
}  // namespace talvcfg
