// Where TALVORN.CFG is looked for: TALVORN_DIR first, then the build's settings folder, then the
// program's own default.
#include "common/config_place.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/testing/fake_system.h"

namespace common {
namespace {

TEST(ConfigPlace, TalvornDirThenTheBuildsFolderThenTheProgramsDefault) {
  struct PlaceCase {
    std::optional<const char*> talvorn_dir;  // unset: not in the environment
    const char* settings_directory;          // the build's; "" for none
    const char* directory;
    const char* chosen_by;
    bool named;
  };
  const PlaceCase cases[] = {
      {{}, "", "/bbs", "the directory of this program; TALVORN_DIR is not set", false},
      {"", "", "/bbs", "the directory of this program; TALVORN_DIR is not set", false},
      {{},
       "/etc/talvorn",
       "/etc/talvorn",
       "the settings folder of this build; TALVORN_DIR is not set",
       true},
      {"", "/etc/talvorn", "/etc/talvorn",
       "the settings folder of this build; TALVORN_DIR is not set", true},
      {"/srv/cfg//", "/etc/talvorn", "/srv/cfg", "named by TALVORN_DIR", true},
      {"/", "", "/", "named by TALVORN_DIR", true},
  };
  for (const PlaceCase& c : cases) {
    SCOPED_TRACE(std::string(c.talvorn_dir.value_or("(unset)")) + " / " + c.settings_directory);
    platform::testing::FakeSystem system;
    if (c.talvorn_dir) system.environment["TALVORN_DIR"] = *c.talvorn_dir;
    const ConfigPlace place =
        FindConfigPlace(system, "/bbs", "the directory of this program", c.settings_directory);
    EXPECT_EQ(c.directory, place.directory);
    EXPECT_EQ(c.chosen_by, place.chosen_by);
    EXPECT_EQ(c.named, place.named);
  }
}

}  // namespace
}  // namespace common
