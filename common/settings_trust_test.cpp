// The settings trust rule on the host's own files and folders: owners and modes as a sysop or an
// attacker would leave them.
#include "common/settings_trust.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/host_file_system.h"
#include "platform/testing/scratch_dir.h"

namespace common {
namespace {

constexpr std::uint32_t kOther = 42199;  // an account that is not the one running

struct TrustCase {
  const char* what;
  unsigned file_mode;
  bool file_foreign;
  unsigned folder_mode;  // the file's own folder
  bool folder_foreign;
  unsigned above_mode;  // the folder above it
  bool above_foreign;
  SettingsTrust expected;
};
constexpr TrustCase kTrustCases[] = {
    {"all the runner's", 0644, false, 0755, false, 0755, false, SettingsTrusted},
    {"a sticky folder of root above", 0600, false, 0700, false, 01777, false, SettingsTrusted},
    {"file of another account", 0600, true, 0755, false, 0755, false, SettingsForeign},
    {"file the group may write", 0664, false, 0755, false, 0755, false, SettingsWritable},
    {"file others may write", 0646, false, 0755, false, 0755, false, SettingsWritable},
    {"folder the group may write", 0644, false, 0775, false, 0755, false, SettingsOpenFolder},
    {"folder of another account", 0644, false, 0755, true, 0755, false, SettingsOpenFolder},
    {"own folder sticky and open", 0644, false, 01777, false, 0755, false, SettingsOpenFolder},
    {"folder above others may write", 0644, false, 0755, false, 0757, false, SettingsOpenFolder},
    {"folder above of another account", 0644, false, 0755, false, 0755, true, SettingsOpenFolder},
    {"sticky folder above not root's", 0644, false, 0755, false, 01777, true, SettingsOpenFolder},
};

TEST(SettingsTrust, OwnersAndWriteBitsOfTheFileAndEveryFolderAboveIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files to another account";
  for (const TrustCase& c : kTrustCases) {
    SCOPED_TRACE(c.what);
    platform::testing::TempDir dir;
    const std::string above = dir / "etc";
    const std::string folder = above + "/talvorn";
    const std::string file = folder + "/TALVORN.CFG";
    ASSERT_EQ(0, ::mkdir(above.c_str(), 0700));
    ASSERT_EQ(0, ::mkdir(folder.c_str(), 0700));
    platform::testing::WriteFileText(file, "settings");
    const struct {
      const std::string& path;
      unsigned mode;
      bool foreign;
    } entries[] = {{file, c.file_mode, c.file_foreign},
                   {folder, c.folder_mode, c.folder_foreign},
                   {above, c.above_mode, c.above_foreign}};
    for (const auto& entry : entries) {
      ASSERT_EQ(0, ::chown(entry.path.c_str(), entry.foreign ? kOther : 0, 0));
      ASSERT_EQ(0, ::chmod(entry.path.c_str(), entry.mode));
    }
    platform::HostFileSystem files;
    platform::FileInfo info;
    ASSERT_EQ(0, files.Stat(file, &info));
    EXPECT_EQ(c.expected, CheckSettingsFile(files, file, info, 0).trust);
    // The same files for the account that owns the foreign ones: only root's and its own count.
    const bool any_foreign = c.file_foreign || c.folder_foreign || c.above_foreign;
    if (any_foreign && c.expected != SettingsTrusted) {
      EXPECT_NE(SettingsForeign, CheckSettingsFile(files, file, info, kOther).trust);
    }
  }
}

TEST(SettingsTrust, ALinkIsJudgedByTheFolderOfTheFileItLeadsTo) {
  platform::testing::TempDir dir;
  const std::string open_folder = dir / "open";
  ASSERT_EQ(0, ::mkdir(open_folder.c_str(), 0777));
  ASSERT_EQ(0, ::chmod(open_folder.c_str(), 0777));
  platform::testing::WriteFileText(open_folder + "/real.cfg", "settings");
  ASSERT_EQ(0, ::chmod((open_folder + "/real.cfg").c_str(), 0644));
  const std::string link = dir / "TALVORN.CFG";
  ASSERT_EQ(0, ::symlink((open_folder + "/real.cfg").c_str(), link.c_str()));
  platform::HostFileSystem files;
  platform::FileInfo info;
  ASSERT_EQ(0, files.Stat(link, &info));
  const SettingsCheck check = CheckSettingsFile(files, link, info, ::geteuid());
  EXPECT_EQ(SettingsOpenFolder, check.trust);
  EXPECT_EQ(open_folder + ": can be written by group or others", check.problem);
}

}  // namespace
}  // namespace common
