// Where PCBoard's user files of one board are on this host, and their loading: the paths from
// PCBOARD.DAT resolved, each file opened once (a link followed only when root or the acting
// account owns it), the opening check and what a run reads of them.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "change/journal.h"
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

// The real file behind a path (symbolic links resolved), for what a report shows; the path
// itself when it does not exist.
std::string RealTarget(platform::FileSystem& files, const std::string& path);

// The opening check of the run and the reading: USERS, the user information file and every one
// of the 26 index files, each opened once for the whole run. The handles are what the journal,
// the in-place writes and the look for other holders use, so that all of them act on the files
// that were loaded, whatever is renamed over their names meanwhile.
class OpenedUserFiles : private UsersSource, private IndexSource {
 public:
  explicit OpenedUserFiles(platform::FileSystem& files);
  ~OpenedUserFiles() override;
  OpenedUserFiles(const OpenedUserFiles&) = delete;
  OpenedUserFiles& operator=(const OpenedUserFiles&) = delete;
  // All 28 are tried; false when any failed (open_error says why). A run opens them for reading
  // and writing, the board check (which changes nothing) to read; either way a symbolic link is
  // followed only when root or the acting account owns it (kErrorForeignLink).
  bool Open(const UserFilePaths& paths, platform::OpenMode mode = platform::OpenReadWriteOwnLinks);
  bool all_open() const { return all_open_; }
  bool users_open() const { return users_.is_open(); }
  bool info_open() const { return info_.is_open(); }
  bool index_open(int i) const { return index_[static_cast<std::size_t>(i)] != nullptr; }
  // Why a role's file did not open (0 when it did, or when its path was not set).
  int open_error(std::uint32_t role) const { return errors_[role]; }
  // Each role's handle (-1 when it did not open) and path: what the change engine acts through.
  change::RoleFiles Roles() const;
  // Reads what a run needs (the index files whole, the information file's header and size, USERS
  // through once for its size check and highest information block number, in pieces) and checks
  // it; a USERS too big for the index is refused from its size, unread. USERS stays open: the
  // image reads its records from here until Close. Of the index files only the sizes are taken;
  // each is mapped (at that size) when the image first uses it, where the file system offers
  // it, else read (head->index_source, valid until Close). A failing read gives the run-time
  // error report.
  LoadProblem Load(BoardHead* head);
  // Whether index file i is mapped now.
  bool index_mapped(int i) const {
    return index_views_[static_cast<std::size_t>(i)].data() != nullptr;
  }
  // After the last use of the image's index, before anything is written from it: the run-time
  // error report when a mapped index file was cut short since the load (its pages past the new
  // end read as zeros), else the mappings go, and the image's index must not be used again.
  void ReleaseIndexViews();
  // The board check's look, unchecked, at the files that are open: the index files whole, the
  // information file's header and size, and USERS, which `look` sees whole through a mapping
  // where the file system offers one (no copy of the file), else as read. A USERS cut short
  // while it is looked at is the run-time error report.
  void Look(BoardHead* head, const std::function<void(std::span<const std::uint8_t> users)>& look);
  // Closes every file; a failing close gives the run-time error report.
  void Close();

 private:
  void ReadAt(std::uint64_t offset, std::span<std::uint8_t> bytes) override;
  std::span<const std::uint8_t> IndexFile(std::size_t i) override;
  void ReadIndexAndInfo(BoardHead* head, bool lazy_index);
  void ReleaseViews();

  platform::FileSystem& files_;
  platform::ByteFile users_;
  platform::ByteFile info_;
  std::array<std::unique_ptr<platform::ByteFile>, kIndexFileCount> index_;
  std::array<std::span<const std::uint8_t>, kIndexFileCount> index_views_;
  std::array<std::uint64_t, kIndexFileCount> index_sizes_{};           // as loaded
  std::array<std::vector<std::uint8_t>, kIndexFileCount> index_read_;  // where none is mapped
  std::array<int, change::kRoleCount> errors_{};
  bool all_open_ = false;
};

}  // namespace pcboard
