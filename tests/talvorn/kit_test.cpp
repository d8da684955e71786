// The kit writes boards that are sound (every index file sorted, every user found), reads its
// compact description, and its dumps never show a password.
#include "tools/kit.h"

#include <gtest/gtest.h>

#include "import/pcboard_files.h"
#include "import/test_board.h"
#include "tests/support/run_program.h"
#include "tools/kit_demo.h"
#include "tools/kit_description.h"
#include "tools/kit_dump.h"

namespace talvorn::testing {
namespace {

TEST(Kit, DemoBoardIsConsistent) {
  const talvkit::Installation demo = talvkit::DemoInstallation();
  const PcboardBytes bytes = BoardBytes(demo);
  ASSERT_EQ(LoadOk, PcboardImage::Check(bytes).result);
  PcboardImage image(bytes);
  for (std::size_t i = 0; i < demo.users.size(); ++i) {
    EXPECT_EQ(std::optional<std::uint32_t>(static_cast<std::uint32_t>(i + 1)),
              image.FindUser(demo.users[i].name));
  }
  for (int i = 0; i < kIndexFileCount; ++i) {
    EXPECT_TRUE(NameIndexFile(bytes.index[static_cast<std::size_t>(i)]).sorted());
  }
}

TEST(Kit, DescriptionGivesTheInstallation) {
  talvkit::Installation installation;
  std::string error;
  ASSERT_TRUE(talvkit::ParseDescription(
      "# a board\n"
      "site 12\nbasic 3\npaths dos\nencrypted\n"
      "defaults page=20 flags=0x12 protocol=X expert=Y delete=N\n"
      "info entries=0 block=64 extra=2\n"
      "user \"JOHN SMITH\" security=20 password=HIDDEN\n"
      "kva \"John Smith\" number=2000123 security=30 expiry=12-31-2030 status=4\n",
      &installation, &error))
      << error;
  EXPECT_EQ(12, installation.config.site);
  EXPECT_TRUE(installation.dos_paths && installation.encrypted);
  EXPECT_EQ(0x12, installation.config.user_flags);
  EXPECT_EQ(64u, installation.info_block_size);
  ASSERT_EQ(1u, installation.users.size());
  EXPECT_EQ("HIDDEN", installation.users[0].password);
  ASSERT_EQ(1u, installation.transfer.size());
  EXPECT_EQ(2000123, installation.transfer[0].number);
  EXPECT_EQ(4, installation.transfer[0].status);
  EXPECT_FALSE(talvkit::ParseDescription("sight 12\n", &installation, &error));
  EXPECT_EQ("line 1: unknown statement \"sight\"", error);
}

TEST(Kit, DumpsShowNamesAndNeverPasswords) {
  testsupport::TempDir dir;
  talvkit::Installation installation;
  installation.users = {{.name = "JOHN SMITH", .password = "HIDDENPW"}};
  installation.transfer = {{.name = "Mary Jones", .number = 1000777, .status = 3}};
  const talvkit::InstalledPaths paths = talvkit::WriteInstallation(installation, dir.path());
  std::string all;
  for (const std::string& file : {paths.users, paths.info, paths.index_directory + "PCBNDX.J",
                                  paths.config, paths.transfer, paths.pcb + "/PCBOARD.DAT"}) {
    all += talvkit::DumpFile(file, *talvkit::DumpKindOf(file));
  }
  EXPECT_NE(std::string::npos, all.find("JOHN SMITH"));
  EXPECT_NE(std::string::npos, all.find("Mary Jones"));
  EXPECT_NE(std::string::npos, all.find("number  1000777"));
  EXPECT_NE(std::string::npos, all.find("Site Number     7"));
  EXPECT_EQ(std::string::npos, all.find("HIDDENPW"));
}

}  // namespace
}  // namespace talvorn::testing
