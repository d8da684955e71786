// The in-memory file system: POSIX's answers (ENOENT, EEXIST, EISDIR, EBADF) for the cases the
// platform meets, so that the contract tests hold it to the host back end.
#include "platform/testing/memory_file_system.h"

#include <algorithm>
#include <cerrno>
#include <vector>

namespace platform::testing {

// The root has to be there from the start: without it a file such as /F would have no parent
// directory and could not be opened or created.
MemoryFileSystem::MemoryFileSystem() { directories_.insert("/"); }

MemoryFileSystem::MemoryFileSystem(const MemoryFileSystem& other) : FileSystem(other) {
  *this = other;
}

MemoryFileSystem& MemoryFileSystem::operator=(const MemoryFileSystem& other) {
  if (this == &other) return *this;
  FileSystem::operator=(other);
  // One copy a file, shared wherever the original is shared (a name, a flushed name, a handle).
  std::map<const Node*, std::shared_ptr<Node>> copies;
  // Keyed by the original node's address: the first meeting makes the copy, later ones return the
  // same one. With separate copies, a write through a copied handle would not show in the file
  // under its name, and a flush would not reach the flushed name.
  auto copy = [&](const std::shared_ptr<Node>& node) {
    std::shared_ptr<Node>& made = copies[node.get()];
    if (!made) made = std::make_shared<Node>(*node);
    return made;
  };
  files_.clear();
  flushed_names_.clear();
  open_.clear();
  for (const auto& [name, node] : other.files_) files_[name] = copy(node);
  for (const auto& [name, node] : other.flushed_names_) flushed_names_[name] = copy(node);
  for (const auto& [handle, file] : other.open_) open_[handle] = {copy(file.node), file.writable};
  directories_ = other.directories_;
  // Handles keep their numbers, so one opened before the copy works on the copy too, on its own
  // nodes, and new ones do not collide with it.
  next_handle_ = other.next_handle_;
  next_inode_ = other.next_inode_;
  return *this;
}

// Works on the text alone: "/d/./x/../F" and "d//F" both become "/d/F", ".." at the root is
// dropped, and an empty path gives "/". The maps are keyed by this form, so a path must pass
// through here before a lookup.
std::string MemoryFileSystem::Normal(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    // Without a further slash find gives npos, which min cuts to the path's length; the last part
    // then ends there and start moves past the end, which stops the loop.
    const std::size_t slash = std::min(path.find('/', start), path.size());
    const std::string part = path.substr(start, slash - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = slash + 1;
  }
  std::string normal;
  for (const std::string& part : parts) normal += "/" + part;
  return normal.empty() ? "/" : normal;
}

bool MemoryFileSystem::ParentIsDirectory(const std::string& path) const {
  return directories_.count(DirectoryOf(path)) > 0;
}

void MemoryFileSystem::PutFile(const std::string& path, std::vector<std::uint8_t> content) {
  const std::string p = Normal(path);
  // Adds each missing parent: /a/b/F brings in /a/b, then /a.
  for (std::string dir = DirectoryOf(p); dir != "/"; dir = DirectoryOf(dir)) {
    directories_.insert(dir);
  }
  // Put over a file that is there, it stays that file (its device and inode), as a write in
  // place would leave it.
  auto node = NewNode(0644);
  if (const auto there = files_.find(p); there != files_.end()) {
    node->info.inode = there->second->info.inode;
    // Gives back the number NewNode has just taken, as the node now bears the old file's inode.
    --next_inode_;
  }
  node->bytes = std::move(content);
  node->info.size = node->bytes.size();
  // Content and name both count as flushed, so a file put here survives PowerCut without any sync.
  node->flushed = node->bytes;
  files_[p] = node;
  flushed_names_[p] = node;
}

void MemoryFileSystem::PutFile(const std::string& path, std::string_view content) {
  PutFile(path, std::vector<std::uint8_t>(content.begin(), content.end()));
}

void MemoryFileSystem::PutSpecial(const std::string& path) {
  PutFile(path, std::vector<std::uint8_t>{});
  // files_ and flushed_names_ share the node, so the file is still not regular after a power cut.
  files_[Normal(path)]->info.is_regular = false;
}

// The bytes are not touched: a write that was never flushed outlives the process, as it does when
// the kernel has taken it.
void MemoryFileSystem::EndProcess() {
  for (const auto& entry : open_) entry.second.node->locked_by = -1;
  open_.clear();
}

void MemoryFileSystem::PowerCut() {
  EndProcess();
  // Names go back to the last flush of their directory, bytes to the last flush of the file. A
  // file synced without its directory is gone, a removed one whose directory was not synced is
  // back, and a name flushed without its content is an empty file. Directories themselves stay.
  files_ = flushed_names_;
  for (const auto& entry : files_) entry.second->bytes = entry.second->flushed;
}

std::vector<std::uint8_t> MemoryFileSystem::FileBytes(const std::string& path) const {
  const auto it = files_.find(Normal(path));
  // A missing file and an empty one give the same answer; Exists tells them apart.
  return it == files_.end() ? std::vector<std::uint8_t>{} : it->second->bytes;
}

bool MemoryFileSystem::Exists(const std::string& path) const {
  const std::string p = Normal(path);
  return files_.count(p) > 0 || directories_.count(p) > 0;
}

std::vector<std::string> MemoryFileSystem::AllFiles() const {
  std::vector<std::string> all;
  for (const auto& entry : files_) all.push_back(entry.first);
  return all;
}

int MemoryFileSystem::DoOpen(const std::string& path, OpenMode mode, int* handle) {
  const std::string p = Normal(path);
  // Both checks come before a number is taken, so a refused open leaves *handle and next_handle_
  // alone.
  if (const int refused = OpenRefusal(p, mode); refused != 0) return refused;
  std::shared_ptr<Node> node;
  if (const int refused = NodeToOpen(p, mode, &node); refused != 0) return refused;
  *handle = next_handle_++;
  // The mode is not kept, only whether the handle may write; DoWrite and DoTruncate answer EBADF
  // when it may not.
  const bool read_only = mode == OpenRead || mode == OpenReadNoFollow || mode == OpenReadOwnLinks;
  open_[*handle] = OpenFile{node, !read_only};
  return 0;
}

int MemoryFileSystem::OpenRefusal(const std::string& p, OpenMode mode) const {
  if (directories_.count(p)) return EISDIR;
  // For /d/F/x the answer is ENOTDIR when /d/F is a file, and ENOENT when there is nothing at
  // /d/F.
  if (!ParentIsDirectory(p)) return files_.count(DirectoryOf(p)) ? ENOTDIR : ENOENT;
  const auto it = files_.find(p);
  if (it != files_.end() && !it->second->info.is_regular) {
    return mode == OpenCreateExclusive || mode == OpenCreatePrivate ? EEXIST : kErrorNotRegular;
  }
  return 0;
}

int MemoryFileSystem::NodeToOpen(const std::string& p, OpenMode mode, std::shared_ptr<Node>* node) {
  const bool exists = files_.count(p) > 0;
  switch (mode) {
    case OpenRead:
    case OpenReadWrite:
    case OpenReadNoFollow:
    case OpenReadOwnLinks:
    case OpenReadWriteOwnLinks:
      if (!exists) return ENOENT;
      *node = files_[p];
      break;
    // Unlike OpenCreate, this keeps the content of a file that is already there.
    case OpenLockFile:
      *node = FileOrNew(p, 0644);
      break;
    case OpenCreateExclusive:
    case OpenCreatePrivate:
      if (exists) return EEXIST;
      [[fallthrough]];
    // An existing file keeps its node, inode and mode and is emptied in place, so other handles on
    // it see it empty too. Its flushed bytes stay until DoSync, so a power cut before that brings
    // the old content back.
    case OpenCreate:
      *node = FileOrNew(p, mode == OpenCreatePrivate ? 0600 : 0644);
      (*node)->bytes.clear();
      break;
    case OpenAppendNoFollow:
      *node = FileOrNew(p, 0600);
      break;
  }
  return 0;
}

std::shared_ptr<MemoryFileSystem::Node> MemoryFileSystem::FileOrNew(const std::string& p,
                                                                    std::uint32_t mode) {
  // The reference is to the map's own slot, so filling it also enters the name in files_.
  // flushed_names_ learns of it at the next DoSyncDirectory.
  std::shared_ptr<Node>& node = files_[p];
  if (!node) node = NewNode(mode);
  return node;
}

std::shared_ptr<MemoryFileSystem::Node> MemoryFileSystem::NewNode(std::uint32_t mode) {
  auto node = std::make_shared<Node>();
  node->info.mode = mode;
  node->info.device = 1;
  node->info.inode = next_inode_++;
  return node;
}

int MemoryFileSystem::DoRead(int handle, std::uint64_t offset, std::span<std::uint8_t> buffer,
                             std::size_t* got) {
  const auto it = open_.find(handle);
  if (it == open_.end()) return EBADF;
  const std::vector<std::uint8_t>& bytes = it->second.node->bytes;
  // Returning here also keeps the subtraction below from wrapping round. From a file of 3 bytes, a
  // read at offset 1 into a buffer of 8 gets 2.
  if (offset >= bytes.size()) return 0;
  *got = std::min<std::size_t>(buffer.size(), bytes.size() - offset);
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), *got, buffer.begin());
  return 0;
}

int MemoryFileSystem::DoWrite(int handle, std::uint64_t offset,
                              std::span<const std::uint8_t> data) {
  const auto it = open_.find(handle);
  if (it == open_.end() || !it->second.writable) return EBADF;
  std::vector<std::uint8_t>& bytes = it->second.node->bytes;
  // The file grows when needed and never shrinks; a gap is filled with zeros. Writing 2 bytes at
  // offset 5 of a 3-byte file makes it 7 long, with bytes 3 and 4 zero.
  if (bytes.size() < offset + data.size()) bytes.resize(offset + data.size());
  std::copy(data.begin(), data.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
  return 0;
}

int MemoryFileSystem::DoSize(int handle, std::uint64_t* size) {
  const auto it = open_.find(handle);
  if (it == open_.end()) return EBADF;
  *size = it->second.node->bytes.size();
  return 0;
}

int MemoryFileSystem::DoInfo(int handle, FileInfo* info) {
  const auto it = open_.find(handle);
  if (it == open_.end()) return EBADF;
  *info = it->second.node->info;
  // The size stored in the node is set by PutFile alone and does not follow writes, so the real
  // one is taken from the bytes.
  info->size = it->second.node->bytes.size();
  info->links = 1;
  return 0;
}

int MemoryFileSystem::DoPathOf(int handle, std::string* path) {
  const auto it = open_.find(handle);
  if (it == open_.end()) return EBADF;
  // Searched by node and not by the name used to open it, so after a rename the handle gives the
  // new name.
  for (const auto& [name, node] : files_) {
    if (node == it->second.node) {
      *path = name;
      return 0;
    }
  }
  return ENOENT;  // removed since it was opened
}

int MemoryFileSystem::DoTruncate(int handle, std::uint64_t size) {
  const auto it = open_.find(handle);
  if (it == open_.end() || !it->second.writable) return EBADF;
  // Growing pads with zeros. The flushed bytes keep their old length until DoSync.
  it->second.node->bytes.resize(size);
  return 0;
}

int MemoryFileSystem::DoSync(int handle) {
  const auto it = open_.find(handle);
  if (it == open_.end()) return EBADF;
  // Flushes the content only: a new file also needs DoSyncDirectory on its parent to survive
  // PowerCut.
  it->second.node->flushed = it->second.node->bytes;
  return 0;
}

int MemoryFileSystem::DoClose(int handle) {
  const auto it = open_.find(handle);
  if (it == open_.end()) return EBADF;
  // Only the holder's close gives up the exclusive lock; closing another handle on the same file
  // leaves it in place.
  if (it->second.node->locked_by == handle) it->second.node->locked_by = -1;
  it->second.node->shared_by.erase(handle);
  open_.erase(it);
  return 0;
}

int MemoryFileSystem::DoCopyMetadata(int handle, const FileInfo& info) {
  const auto it = open_.find(handle);
  if (it == open_.end()) return EBADF;
  // The mask keeps the permission bits and drops the file type. There is no flushed copy of the
  // metadata, so the change outlasts a power cut at once.
  it->second.node->info.mode = info.mode & 07777;
  it->second.node->info.uid = info.uid;
  it->second.node->info.gid = info.gid;
  return 0;
}

int MemoryFileSystem::DoLock(int handle, LockKind kind) {
  const auto it = open_.find(handle);
  if (it == open_.end()) return EBADF;
  Node& node = *it->second.node;
  // An exclusive lock held through another handle refuses both kinds.
  if (node.locked_by >= 0 && node.locked_by != handle) return EAGAIN;
  // As flock(2): a handle's second lock converts its first.
  const bool others_share = node.shared_by.size() > (node.shared_by.count(handle) != 0 ? 1u : 0u);
  // With handles 3 and 4 sharing, 3 is refused the exclusive lock, as 2 is more than its own 1;
  // once 4 is closed, 3 may convert.
  if (kind == LockExclusive && others_share) return EAGAIN;
  // Cleared only after the refusals above, so a failed conversion leaves the handle with the lock
  // it had, and a successful one never leaves it with both kinds.
  node.shared_by.erase(handle);
  node.locked_by = -1;
  if (kind == LockExclusive) {
    node.locked_by = handle;
  } else {
    node.shared_by.insert(handle);
  }
  return 0;
}

int MemoryFileSystem::DoRemove(const std::string& path) {
  const std::string p = Normal(path);
  if (directories_.count(p)) return EISDIR;
  // Only the name goes: handles already open still reach the node, and flushed_names_ keeps the
  // name until the directory is flushed.
  if (files_.erase(p) == 0) return ENOENT;
  return 0;
}

int MemoryFileSystem::DoRename(const std::string& from, const std::string& to) {
  const std::string f = Normal(from);
  const std::string t = Normal(to);
  if (directories_.count(f)) {
    if (files_.count(t)) return ENOTDIR;
    if (!ParentIsDirectory(t)) return ENOENT;
    std::set<std::string> moved_dirs;
    for (const std::string& dir : directories_) {
      // The slash in the prefix matters: moving /a to /b turns /a/x into /b/x but leaves /ab
      // alone. The new names are gathered apart because the set must not change while it is
      // walked.
      if (dir == f || dir.rfind(f + "/", 0) == 0) moved_dirs.insert(t + dir.substr(f.size()));
    }
    std::map<std::string, std::shared_ptr<Node>> moved_files;
    for (const auto& [name, node] : files_) {
      if (name.rfind(f + "/", 0) == 0) moved_files[t + name.substr(f.size())] = node;
    }
    std::erase_if(directories_,
                  [&](const std::string& d) { return d == f || d.rfind(f + "/", 0) == 0; });
    std::erase_if(files_, [&](const auto& e) { return e.first.rfind(f + "/", 0) == 0; });
    directories_.insert(moved_dirs.begin(), moved_dirs.end());
    files_.insert(moved_files.begin(), moved_files.end());
    return 0;
  }
  const auto it = files_.find(f);
  if (it == files_.end()) return ENOENT;
  if (directories_.count(t)) return EISDIR;
  if (!ParentIsDirectory(t)) return ENOENT;
  // Must come before the lines below, which would otherwise erase the file under its only name.
  if (f == t) return 0;
  // A file already at the target loses its name to this one. The flushed names do not change, so a
  // power cut before the directory is flushed undoes the rename.
  files_[t] = it->second;
  files_.erase(f);
  return 0;
}

int MemoryFileSystem::DoSyncDirectory(const std::string& directory) {
  const std::string d = Normal(directory);
  if (!directories_.count(d)) return ENOENT;
  // Dropping the old entries first is what makes removals and renames last. Only names directly in
  // this directory are touched, so a move between two directories needs both flushed.
  std::erase_if(flushed_names_, [&](const auto& entry) { return DirectoryOf(entry.first) == d; });
  for (const auto& [name, node] : files_) {
    if (DirectoryOf(name) == d) flushed_names_[name] = node;
  }
  return 0;
}

int MemoryFileSystem::DoStat(const std::string& path, FileInfo* info) {
  const std::string p = Normal(path);
  // A directory has no node, so its information is made up here, the same for each one.
  if (directories_.count(p)) {
    *info = FileInfo{};
    info->is_directory = true;
    info->is_regular = false;
    info->mode = 0755;
    return 0;
  }
  const auto it = files_.find(p);
  if (it == files_.end()) return ENOENT;
  *info = it->second->info;
  info->size = it->second->bytes.size();
  info->links = 1;
  return 0;
}

// No symbolic links here: a name is what it names.
int MemoryFileSystem::DoLinkStat(const std::string& path, FileInfo* info) {
  return DoStat(path, info);
}

int MemoryFileSystem::DoList(const std::string& directory, std::vector<std::string>* names) {
  const std::string d = Normal(directory);
  if (!directories_.count(d)) return files_.count(d) ? ENOTDIR : ENOENT;
  const std::string prefix = d == "/" ? "/" : d + "/";
  auto child = [&](const std::string& name) {
    // The length check keeps "/" from listing itself, and the search for a further slash keeps to
    // one level: for /d, /d/F gives "F" while /d/s/G is passed over, "s" coming from directories_.
    if (name.size() > prefix.size() && name.rfind(prefix, 0) == 0 &&
        name.find('/', prefix.size()) == std::string::npos) {
      names->push_back(name.substr(prefix.size()));
    }
  };
  for (const auto& entry : files_) child(entry.first);
  for (const std::string& dir : directories_) child(dir);
  // Files and directories were added one group after the other; sorting mixes them into one order.
  std::sort(names->begin(), names->end());
  return 0;
}

int MemoryFileSystem::DoRealPath(const std::string& path, std::string* real) {
  const std::string p = Normal(path);
  if (!files_.count(p) && !directories_.count(p)) return ENOENT;
  *real = p;
  return 0;
}

int MemoryFileSystem::DoMakeDirectory(const std::string& path) {
  const std::string p = Normal(path);
  // A file of that name refuses the directory just as a directory does.
  if (Exists(p)) return EEXIST;
  if (!ParentIsDirectory(p)) return ENOENT;
  // Directories have no flushed state here: a new one survives PowerCut without a sync of its
  // parent.
  directories_.insert(p);
  return 0;
}

}  // namespace platform::testing
