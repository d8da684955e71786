// Whether a run may trust TALVORN.CFG or TALVORN.ADD: whoever may change them chooses where the
// run reads and writes, or every new user's password. Such a file must be a regular file owned by
// root or by the account that runs, written by its owner only, in a folder with the same rules;
// each folder above it must be owned by root or that account and written by its owner only, or be
// sticky and root's (as /tmp: no other account can move what lies in it).
#pragma once

#include <cstdint>
#include <string>

#include "platform/file_system.h"

namespace common {

enum SettingsTrust {
  SettingsTrusted,
  SettingsForeign,     // owned by another account
  SettingsWritable,    // group or others may write it
  SettingsOpenFolder,  // its folder, or one above, another account may change
};

struct SettingsCheck {
  SettingsTrust trust = SettingsTrusted;
  std::string problem;  // for the line on standard error: "/etc/talvorn: owned by user 1000"
};

// info is the open file's own (what is checked is what is read); path its name, for its folders
// (links resolved). user is the account that runs.
SettingsCheck CheckSettingsFile(platform::FileSystem& files, const std::string& path,
                                const platform::FileInfo& info, std::uint32_t user);

}  // namespace common
