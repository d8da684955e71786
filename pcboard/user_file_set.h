// Where PCBoard's user files of one board are on this host, and their loading: the paths from
// PCBOARD.DAT resolved, the real files behind symbolic links, the opening check and what a run
// reads of them.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pcboard/pcboard_dat.h"
#include "pcboard/pcboard_files.h"
#include "platform/dos_files.h"
#include "platform/file_system.h"
#include "platform/system.h"

namespace pcboard {

struct UserFilePaths {
  std::optional<std::string> users;  // nullopt: a drive letter without a host directory
  std::optional<std::string> info;
  std::array<std::optional<std::string>, kIndexFileCount> index;
};

UserFilePaths ResolveUserFiles(const PcboardDat& dat, platform::System& system,
                               platform::FileSystem& files);

// The real file behind a path (symbolic links resolved); the path itself when it does not exist.
std::string RealTarget(platform::FileSystem& files, const std::string& path);

// The real files behind every path, resolved once for the whole run: a missing file keeps its
// path (the opening check reports it). nullopt, with the path in *unresolved, when a path that
// exists cannot be resolved: replacing it would put a plain file in place of its link.
std::optional<UserFilePaths> RealTargets(platform::FileSystem& files, const UserFilePaths& paths,
                                         std::string* unresolved);

// The opening check of the run and the reading: USERS and the user information file open for
// reading and writing, then every one of the 26 index files (all are tried).
class OpenedUserFiles : private UsersSource {
 public:
  explicit OpenedUserFiles(platform::FileSystem& files);
  // USERS, then the information file, then all 26 index files are tried; false when any failed.
  // A run opens them for reading and writing, the board check (which changes nothing) to read.
  bool Open(const UserFilePaths& paths, platform::OpenMode mode = platform::OpenReadWrite);
  bool users_open() const { return users_.is_open(); }
  bool info_open() const { return info_.is_open(); }
  bool index_open(int i) const { return index_[static_cast<std::size_t>(i)] != nullptr; }
  // Reads what a run needs (the index files whole, the information file's header and size, USERS
  // through once for its size check and highest information block number, in pieces) and checks
  // it; a USERS too big for the index is refused from its size, unread. USERS stays open: the
  // image reads its records from here until Close. A failing read gives the run-time error report.
  LoadProblem Load(BoardHead* head);
  // The board check's look, unchecked, at the files that are open: the index files whole, the
  // information file's header and size, and USERS, which `look` sees whole through a mapping
  // where the file system offers one (no copy of the file), else as read. A USERS cut short
  // while it is looked at is the run-time error report.
  void Look(BoardHead* head, const std::function<void(std::span<const std::uint8_t> users)>& look);
  // Closes every file but USERS, which the image still reads.
  void CloseAllButUsers();
  // Closes every file; a failing close gives the run-time error report.
  void Close();

 private:
  void ReadAt(std::uint64_t offset, std::span<std::uint8_t> bytes) override;
  void ReadIndexAndInfo(BoardHead* head);

  platform::FileSystem& files_;
  platform::ByteFile users_;
  platform::ByteFile info_;
  std::array<std::unique_ptr<platform::ByteFile>, kIndexFileCount> index_;
};

}  // namespace pcboard
