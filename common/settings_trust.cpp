// The trust rule for the settings files, the file first, then its folder, then every folder
// above it up to the root.
#include "common/settings_trust.h"

#include <cstring>

namespace common {
namespace {

constexpr std::uint32_t kSticky = 01000;
constexpr std::uint32_t kGroupOrOthersWrite = 022;

bool OwnedByRootOr(std::uint32_t owner, std::uint32_t user) { return owner == 0 || owner == user; }

// Why another account may change the folder, or "" when none may.
std::string FolderProblem(const platform::FileInfo& folder, std::uint32_t user, bool own_folder) {
  if (!own_folder && (folder.mode & kSticky) != 0 && folder.uid == 0) return {};
  if (!OwnedByRootOr(folder.uid, user)) return "owned by user " + std::to_string(folder.uid);
  if ((folder.mode & kGroupOrOthersWrite) != 0) return "can be written by group or others";
  return {};
}

}  // namespace

SettingsCheck CheckSettingsFile(platform::FileSystem& files, const std::string& path,
                                const platform::FileInfo& info, std::uint32_t user) {
  if (!OwnedByRootOr(info.uid, user)) {
    return {SettingsForeign, "owned by user " + std::to_string(info.uid)};
  }
  if ((info.mode & kGroupOrOthersWrite) != 0) {
    return {SettingsWritable, "can be written by group or others"};
  }
  std::string real;
  if (const int error = files.RealPath(path, &real)) {
    return {SettingsOpenFolder, path + ": " + std::strerror(error)};
  }
  std::string folder = platform::DirectoryOf(real);
  for (bool own = true;; own = false) {
    platform::FileInfo folder_info;
    if (const int error = files.Stat(folder, &folder_info)) {
      return {SettingsOpenFolder, folder + ": " + std::strerror(error)};
    }
    if (const std::string problem = FolderProblem(folder_info, user, own); !problem.empty()) {
      return {SettingsOpenFolder, folder + ": " + problem};
    }
    if (folder == "/") break;
    folder = platform::DirectoryOf(folder);
    if (folder.empty() || folder == ".") folder = "/";
  }
  return {};
}

}  // namespace common
