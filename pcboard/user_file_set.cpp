// Resolving, opening and reading PCBoard's user files.
#include "pcboard/user_file_set.h"

#include <algorithm>
#include <cerrno>

#include "common/little_endian.h"
#include "platform/dos_files.h"
#include "platform/dos_path.h"
#include "platform/runtime_error.h"

namespace pcboard {
namespace {

// i runs from 0 to 25: 0 gives PCBNDX.A and 13 gives PCBNDX.N.
std::string IndexName(int i) { return std::string("PCBNDX.") + static_cast<char>('A' + i); }

// Goes back to the start first, because the handle stays open for the whole run and may have been
// left anywhere by an earlier read.
std::vector<std::uint8_t> ReadWhole(platform::ByteFile& file) {
  std::vector<std::uint8_t> bytes(file.Size());
  file.Seek(0);
  file.Read(bytes);
  return bytes;
}

// Unmaps a view when its use ends, by the run-time error report too.
struct MappedView {
  // Held by reference, so the file must outlive the view. Keep this a plain local: a copy would
  // unmap the same view twice.
  platform::ByteFile& file;
  const std::uint8_t* view;
  std::uint64_t size;
  ~MappedView() { file.Unmap(view, size); }
};

}  // namespace

UserFilePaths ResolveUserFiles(const PcboardDat& dat, platform::System& system,
                               platform::FileSystem& files) {
  UserFilePaths paths;
  platform::DosPathResolver resolver(system, files);
  paths.users = resolver.Resolve(dat.users_file);
  paths.info = resolver.Resolve(dat.info_file);
  for (int i = 0; i < kIndexFileCount; ++i) {
    // The file name is appended to the directory text as it stands, with no separator put between
    // them.
    paths.index[static_cast<std::size_t>(i)] = resolver.Resolve(dat.index_directory + IndexName(i));
  }
  return paths;
}

std::string RealTarget(platform::FileSystem& files, const std::string& path) {
  std::string real;
  if (files.RealPath(path, &real) == 0) return real;
  return path;
}

OpenedUserFiles::OpenedUserFiles(platform::FileSystem& files)
    : files_(files), users_(files), info_(files) {}

// Does not stop at the first failure, so that one call gathers the error of each file. A path that
// was not set also makes the result false, but leaves its error at 0.
bool OpenedUserFiles::Open(const UserFilePaths& paths, platform::OpenMode mode) {
  errors_.fill(0);
  bool all = true;
  auto open = [&](platform::ByteFile& file, const std::optional<std::string>& path,
                  std::uint32_t role) {
    if (path && file.Open(*path, mode)) return true;
    if (path) errors_[role] = file.open_error();
    all = false;
    return false;
  };
  open(users_, paths.users, change::RoleUsers);
  open(info_, paths.info, change::RoleInfo);
  for (int i = 0; i < kIndexFileCount; ++i) {
    auto file = std::make_unique<platform::ByteFile>(files_);
    if (open(*file, paths.index[static_cast<std::size_t>(i)],
             change::RoleIndexA + static_cast<std::uint32_t>(i))) {
      // Stored only once it has opened: a null slot is how the other methods recognize an index
      // file that is not there to use.
      index_[static_cast<std::size_t>(i)] = std::move(file);
    }
  }
  all_open_ = all;
  return all;
}

change::RoleFiles OpenedUserFiles::Roles() const {
  change::RoleFiles roles;
  auto put = [&roles](std::uint32_t role, const platform::ByteFile* file) {
    // Index files that failed to open come in as null, while USERS and the information file exist
    // as objects even when closed, hence both tests.
    if (file == nullptr || !file->is_open()) return;
    roles[role] = {file->handle(), file->path()};
  };
  put(change::RoleUsers, &users_);
  put(change::RoleInfo, &info_);
  for (std::size_t i = 0; i < index_.size(); ++i) {
    put(change::RoleIndexA + static_cast<std::uint32_t>(i), index_[i].get());
  }
  return roles;
}

LoadProblem OpenedUserFiles::Load(BoardHead* head) {
  head->users_size = users_.Size();
  // Division drops a partial record at the end, so the limit is tested on whole records: 65,535
  // records and 399 more bytes pass here, 65,536 records do not.
  if (head->users_size / common::kUsersRecordSize > kMaxUsersRecords) return {LoadUsersTooMany};
  // Looked at through a mapping where the file system offers one, else read in pieces into one
  // buffer: a run changes a few records, and copying all of USERS would cost more than that.
  if (head->users_size % common::kUsersRecordSize == 0 && head->users_size > 0) {
    if (const std::uint8_t* view = users_.MapRead(head->users_size)) {
      const MappedView mapped{users_, view, head->users_size};
      const std::span<const std::uint8_t> users(view, static_cast<std::size_t>(head->users_size));
      const UsersSummary summary = SummarizeUsers(users);
      head->highest_info_record = summary.highest_info_record;
      head->live_users = summary.live_users;
      // Asked after the summary and not before: a file cut while it was being read would otherwise
      // leave figures taken from zeros.
      users_.ThrowIfMappingCut(view);
    } else {
      // A piece is 640 * 400 = 256,000 bytes. It must stay a whole number of records, or one would
      // be split between two summaries.
      constexpr std::size_t kPieceRecords = 640;
      std::vector<std::uint8_t> piece(kPieceRecords * common::kUsersRecordSize);
      // The last part is cut to what remains: 1,000 records are 400,000 bytes, read as 256,000 and
      // then 144,000.
      for (std::uint64_t at = 0; at < head->users_size; at += piece.size()) {
        const std::span<std::uint8_t> part = std::span(piece).first(
            static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), head->users_size - at)));
        ReadAt(at, part);
        const UsersSummary summary = SummarizeUsers(part);
        head->highest_info_record =
            std::max(head->highest_info_record, summary.highest_info_record);
        // Added to what head already holds, as the maximum above is compared with it, so head must
        // come in fresh.
        head->live_users += summary.live_users;
      }
    }
  }
  // head keeps a pointer to this object from here on, so this object must outlive the use of head.
  head->source = this;
  ReadIndexAndInfo(head, true);
  return PcboardImage::Check(*head);
}

void OpenedUserFiles::Look(BoardHead* head,
                           const std::function<void(std::span<const std::uint8_t>)>& look) {
  ReadIndexAndInfo(head, false);
  head->users_size = users_.Size();
  if (head->users_size > 0) {
    if (const std::uint8_t* view = users_.MapRead(head->users_size)) {
      const MappedView mapped{users_, view, head->users_size};
      // The span is good only during the call, since the mapping goes when this block is left;
      // look must copy what it wants to keep.
      look(std::span(view, static_cast<std::size_t>(head->users_size)));
      users_.ThrowIfMappingCut(view);
      return;
    }
  }
  // Reached for an empty file too, so look is then called once with an empty span. Only on this
  // path does head->users receive the bytes.
  head->users.resize(static_cast<std::size_t>(head->users_size));
  ReadAt(0, head->users);
  look(head->users);
}

void OpenedUserFiles::ReadIndexAndInfo(BoardHead* head, bool lazy_index) {
  head->info_size = info_.Size();
  // Never asks for more than the file has: a 10-byte file gives a 10-byte header, which is left
  // for the check to judge.
  head->info_header.resize(
      static_cast<std::size_t>(std::min<std::uint64_t>(head->info_size, common::kInfoHeaderSize)));
  info_.Seek(0);
  info_.Read(head->info_header);
  if (lazy_index) head->index_source = this;
  for (std::size_t i = 0; i < head->index.size(); ++i) {
    if (!index_[i]) continue;
    if (lazy_index) {
      // Kept in both places: head's copy goes with the data to be checked, and the one here is the
      // size IndexFile later maps or reads at.
      index_sizes_[i] = head->index_size[i] = index_[i]->Size();
    } else {
      head->index[i] = ReadWhole(*index_[i]);
    }
  }
}

// Gives an empty span for a file that did not open. Once mapped, a file is served from the same
// view until the views are released.
std::span<const std::uint8_t> OpenedUserFiles::IndexFile(std::size_t i) {
  if (!index_[i]) return {};
  if (index_views_[i].data() != nullptr) return index_views_[i];
  // Mapped, the file's pages are the page cache's own: reading it would fill fresh memory,
  // page by page, with a copy. Mapped at its size as loaded: what was cut since reads as zeros
  // and is caught when the views are released.
  const std::uint64_t size = index_sizes_[i];
  // An empty file is not mapped and takes the reading path below.
  if (const std::uint8_t* view = size > 0 ? index_[i]->MapRead(size) : nullptr) {
    index_views_[i] = std::span(view, static_cast<std::size_t>(size));
    return index_views_[i];
  }
  index_read_[i] = ReadWhole(*index_[i]);
  // Cut since the load, the file no longer holds what the load's checks saw: the same run-time
  // error as a mapped file cut short, before anything is written from it.
  if (index_read_[i].size() < size) {
    platform::ThrowRuntimeError(platform::dos_error::kDiskRead, "read " + index_[i]->path(),
                                "the file was cut short while it was read");
  }
  // A file that has grown since the load is cut back to its loaded size, so that entries appended
  // later do not get in unchecked.
  index_read_[i].resize(static_cast<std::size_t>(size));
  return index_read_[i];
}

// Checks all views before unmapping the first. When one check throws, the views are still
// recorded, and Close or the destructor unmaps them.
void OpenedUserFiles::ReleaseIndexViews() {
  for (std::size_t i = 0; i < index_views_.size(); ++i) {
    if (index_views_[i].data() != nullptr) index_[i]->ThrowIfMappingCut(index_views_[i].data());
  }
  ReleaseViews();
}

void OpenedUserFiles::ReleaseViews() {
  for (std::size_t i = 0; i < index_views_.size(); ++i) {
    if (index_views_[i].data() == nullptr) continue;
    index_[i]->Unmap(index_views_[i].data(), index_views_[i].size());
    // Clearing the slot makes a second call harmless, which matters because the destructor runs
    // this again after Close.
    index_views_[i] = {};
  }
}

// Serves the pieces read by Load as well as later record reads through head->source; each call
// seeks first, so neither depends on where the other stopped.
void OpenedUserFiles::ReadAt(std::uint64_t offset, std::span<std::uint8_t> bytes) {
  users_.Seek(offset);
  users_.Read(bytes);
}

OpenedUserFiles::~OpenedUserFiles() { ReleaseViews(); }

void OpenedUserFiles::Close() {
  // Views go first, because unmapping is done through the file objects that are closed next.
  ReleaseViews();
  users_.Close();
  info_.Close();
  for (auto& file : index_) {
    if (file) file->Close();
  }
}

}  // namespace pcboard
