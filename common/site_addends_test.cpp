#include "common/site_addends.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/testing/faulty_file_system.h"
#include "platform/testing/memory_file_system.h"

namespace common {
namespace {

constexpr char kPath[] = "/opt/talvorn/TALVORN.ADD";
constexpr std::uint32_t kUser = 1000;  // the account that runs

// Site n gets 1000 + n, site 80 the largest 32-bit value.
std::string Lines(int count, const char* line_end = "\n") {
  std::string text;
  for (int site = 1; site <= count; ++site) {
    text += site == 80 ? std::string("4294967295") : std::to_string(1000 + site);
    text += line_end;
  }
  return text;
}

class SiteAddendsTest : public ::testing::Test {
 protected:
  void Put(std::string_view content, std::uint32_t mode = 0600, std::uint32_t owner = 0) {
    files_.PutFile(kPath, content);
    platform::FileInfo info;
    ASSERT_EQ(0, files_.Stat(kPath, &info));
    info.mode = mode;
    info.uid = owner;
    int handle = -1;
    ASSERT_EQ(0, files_.Open(kPath, platform::OpenReadWrite, &handle));
    ASSERT_EQ(0, files_.CopyMetadata(handle, info));
    ASSERT_EQ(0, files_.Close(handle));
  }
  SiteAddendSource Load() { return LoadSiteAddends(files_, kPath, kUser).source; }

  platform::testing::MemoryFileSystem files_;
};

TEST_F(SiteAddendsTest, NoFileGivesTheBuiltInTable) {
  const SiteAddends addends = LoadSiteAddends(files_, kPath, kUser);
  EXPECT_EQ(AddendsBuiltIn, addends.source);
  const SiteAddendTable built_in = SiteAddendTable::BuiltIn();
  for (int site = 1; site <= kSiteCount; ++site) {
    EXPECT_EQ(built_in.Addend(site), addends.table.Addend(site));
  }
}

TEST_F(SiteAddendsTest, AWholeOwnerOnlyFileIsUsed) {
  for (const char* line_end : {"\n", "\r\n"}) {
    SCOPED_TRACE(line_end[0] == '\r' ? "CR LF" : "LF");
    Put(Lines(80, line_end));
    const SiteAddends addends = LoadSiteAddends(files_, kPath, kUser);
    ASSERT_EQ(AddendsFromFile, addends.source);
    EXPECT_EQ(1001u, addends.table.Addend(1));
    EXPECT_EQ(1079u, addends.table.Addend(79));
    EXPECT_EQ(4294967295u, addends.table.Addend(80));
  }
  std::string no_last_end = Lines(80);
  no_last_end.pop_back();
  Put(no_last_end, 0400);
  EXPECT_EQ(AddendsFromFile, Load());
  Put(" 0\t\n" + Lines(80).substr(5));  // blanks around a number; site 1 is 0
  EXPECT_EQ(0u, LoadSiteAddends(files_, kPath, kUser).table.Addend(1));
}

TEST_F(SiteAddendsTest, AnythingButEightyNumbersIsRefused) {
  const std::string good = Lines(80);
  const std::string cases[] = {
      "",
      Lines(79),
      Lines(81),
      Lines(80) + "\n",                 // a blank line at the end
      "\n" + Lines(79),                 // a blank line in place of site 1
      "12x4\n" + good.substr(5),        // not a number
      "4294967296\n" + good.substr(5),  // above 32 bits
      "-1\n" + good.substr(5),          // no signs
      "99999999999999999999\n" + good.substr(5),
      "1 2\n" + good.substr(5),
      std::string(20000, '1'),
  };
  for (const std::string& content : cases) {
    SCOPED_TRACE(content.substr(0, 30));
    Put(content);
    const SiteAddends addends = LoadSiteAddends(files_, kPath, kUser);
    EXPECT_EQ(AddendsMalformed, addends.source);
  }
}

TEST_F(SiteAddendsTest, AFileOthersCanReadOrWriteIsRefused) {
  // Whoever may write the file chooses every new password, as much as whoever may read it.
  for (const std::uint32_t mode : {0644u, 0640u, 0604u, 0444u, 0602u, 0622u, 0620u}) {
    SCOPED_TRACE(mode);
    Put(Lines(80), mode);
    EXPECT_EQ(AddendsExposed, Load());
  }
  for (const std::uint32_t mode : {0600u, 0400u, 0700u}) {
    SCOPED_TRACE(mode);
    Put(Lines(80), mode);
    EXPECT_EQ(AddendsFromFile, Load());
  }
}

TEST_F(SiteAddendsTest, AFileOfAnotherAccountIsRefusedWhateverItsMode) {
  // Whoever owns it may change its mode and its numbers at any time.
  Put(Lines(80), 0600, 1001);
  const SiteAddends foreign = LoadSiteAddends(files_, kPath, kUser);
  EXPECT_EQ(AddendsForeign, foreign.source);
  EXPECT_EQ("owned by user 1001", foreign.problem);
  EXPECT_EQ(SiteAddendTable::BuiltIn().Addend(1), foreign.table.Addend(1));  // never half-used
  for (const std::uint32_t owner : {0u, kUser}) {
    SCOPED_TRACE(owner);
    Put(Lines(80), 0600, owner);
    EXPECT_EQ(AddendsFromFile, Load());
  }
}

TEST_F(SiteAddendsTest, AFifoOrDeviceIsRefusedUnread) {
  files_.PutSpecial(kPath);
  EXPECT_EQ(AddendsNotRegular, Load());
}

TEST_F(SiteAddendsTest, AFileThatCannotBeReadIsRefused) {
  Put(Lines(80));
  // stat, open, mode, read, close (4 to 7 are its folders': the real path, three stats)
  for (const std::uint64_t failing : {1u, 2u, 3u, 8u, 9u}) {
    SCOPED_TRACE(failing);
    platform::testing::FaultyFileSystem faulty(files_);
    faulty.fail_at = failing;
    EXPECT_EQ(AddendsUnreadable, LoadSiteAddends(faulty, kPath, kUser).source);
  }
  ASSERT_EQ(0, files_.MakeDirectory("/opt/talvorn/DIR.ADD"));
  EXPECT_EQ(AddendsUnreadable, LoadSiteAddends(files_, "/opt/talvorn/DIR.ADD", kUser).source);
}

TEST(SiteAddendTable, SitesOutsideOneToEightyHaveNoEntry) {
  const SiteAddendTable table = SiteAddendTable::BuiltIn();
  // The range is checked before site - 1 becomes an unsigned index: site 0 would turn into a huge
  // one, and 81 would be one past the end.
  EXPECT_FALSE(table.Addend(0).has_value());
  EXPECT_FALSE(table.Addend(81).has_value());
  EXPECT_FALSE(table.Addend(-1).has_value());
  EXPECT_TRUE(table.Addend(1).has_value());
  EXPECT_TRUE(table.Addend(80).has_value());
}

}  // namespace
}  // namespace common
