// DOS-side path texts (PCBOARD.DAT lines, configured directories, PCB) -> host paths.
// "C:\PCB\MAIN\USERS" with DOS_DRIVE_C=/srv/bbs/c -> "/srv/bbs/c/PCB/MAIN/USERS", each existing
// component matched without regard to letter case when the exact name is absent. Host paths are
// never cut.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "platform/system.h"

namespace platform {

// Backslashes become slashes; a drive letter X goes through DOS_DRIVE_X (nullopt when that is not
// set: the path does not exist; on Windows the drive X: itself); components that exist under
// another letter case are matched; the rest stay as given, so files the programs create get the
// names as given.
std::optional<std::string> ResolveDosPath(std::string_view dos_path, System& system,
                                          FileSystem& files);

// ResolveDosPath for several paths at once: a directory they share is matched once, not once a
// path (the 28 user files of a board lie in one or two directories).
class DosPathResolver {
 public:
  DosPathResolver(System& system, FileSystem& files) : system_(system), files_(files) {}
  std::optional<std::string> Resolve(std::string_view dos_path);

 private:
  std::string MatchComponents(const std::string& base, const std::string& rest);

  System& system_;
  FileSystem& files_;
  // Each component looked up, by the path it was looked up as: the name found, or nullopt.
  std::map<std::string, std::optional<std::string>> matched_;
};

}  // namespace platform
