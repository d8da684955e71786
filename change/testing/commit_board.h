// The small board of the commit's tests: three files in /pcb (USERS, the information file,
// PCBNDX.B) of counting bytes, a change set that rewrites, appends and cuts in each, and the
// steps a run takes on them (open by role, commit, recover, undo).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "change/commit.h"
#include "platform/testing/crash_points.h"
#include "platform/testing/memory_file_system.h"

namespace change::testing {

using Bytes = std::vector<std::uint8_t>;

inline constexpr const char* kBoard = "/pcb";
inline constexpr const char* kUsers = "/pcb/USERS";
inline constexpr const char* kInfo = "/pcb/USERS.INF";
inline constexpr const char* kIndexB = "/pcb/PCBNDX.B";
inline constexpr const char* kJournal = "/pcb/TALVORN.JNL";
inline constexpr const char* kUndo = "/pcb/TALVORN.UND";

// Every byte differs from its neighbours, so a piece put back in the wrong place shows.
inline Bytes Counting(std::size_t n, std::uint8_t seed) {
  Bytes bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7 + i / 251);
  return bytes;
}

// The board's files opened once, as a run opens them; a file that is not there stays closed.
inline RoleFiles Roles(platform::FileSystem& files) {
  RoleFiles roles;
  const std::pair<std::uint32_t, const char*> kFiles[] = {
      {RoleUsers, kUsers}, {RoleInfo, kInfo}, {RoleIndexA + 1, kIndexB}};
  for (const auto& [role, path] : kFiles) {
    roles[role].path = path;
    files.Open(path, platform::OpenReadWriteOwnLinks, &roles[role].handle);
  }
  return roles;
}

inline platform::testing::MemoryFileSystem OldBoard() {
  platform::testing::MemoryFileSystem files;
  files.PutFile(kUsers, Counting(9000, 1));
  files.PutFile(kInfo, Counting(5000, 2));
  files.PutFile(kIndexB, Counting(270, 3));
  return files;
}

// A rewrite across a 4 KiB boundary and an appended record in USERS, a partial tail replaced by
// a block of name and zeros in the information file, an index file rewritten from an entry on.
struct NewChanges {
  Bytes record = Counting(800, 40);
  Bytes appended = Counting(400, 50);
  Bytes name = Counting(25, 60);
  Bytes index = Counting(297 - 54, 70);
  ChangeSet Set() const {
    ChangeSet set;
    set.files.push_back({RoleUsers, 9000, 9400, {{3800, record, 0}, {9000, appended, 0}}});
    set.files.push_back({RoleInfo, 5000, 6000, {{4990, name, 985}}});
    set.files.push_back({RoleIndexA + 1, 270, 297, {{54, index, 0}}});
    return set;
  }
};

struct Board {
  Bytes users, info, index;
  bool operator==(const Board&) const = default;
};

inline Board Read(const platform::testing::MemoryFileSystem& files) {
  return {files.FileBytes(kUsers), files.FileBytes(kInfo), files.FileBytes(kIndexB)};
}

inline Board Expected(const ChangeSet& set, Board board) {
  ApplyChanges(set, RoleUsers, board.users);
  ApplyChanges(set, RoleInfo, board.info);
  ApplyChanges(set, RoleIndexA + 1, board.index);
  return board;
}

inline platform::FileInfo Like() {
  platform::FileInfo like;
  like.mode = 0600;
  return like;
}

// The steps of a run, each with the board's files opened by it (as root).
inline void Commit(platform::FileSystem& files) {
  CommitInPlace(files, kBoard, NewChanges().Set(), Roles(files), Like());
}
inline Recovery Recover(platform::FileSystem& files) {
  return RecoverJournal(files, kBoard, Roles(files), 0);
}
inline UndoCheck CheckTheUndo(platform::FileSystem& files) {
  return CheckUndo(files, kBoard, Roles(files), 0);
}
// The undo, when the record may be applied; its check's result otherwise.
inline UndoResult Undo(platform::FileSystem& files) {
  const RoleFiles roles = Roles(files);
  const UndoCheck check = CheckUndo(files, kBoard, roles, 0);
  if (check.result == UndoReady) CommitUndo(files, kBoard, check, roles, Like());
  return check.result;
}

// The disk after a commit that was killed once its in-place writes were done, before the rename
// to the undo record (the last two operations are the rename and the directory's flush).
inline platform::testing::MemoryFileSystem DiedAfterWrites() {
  platform::testing::MemoryFileSystem disk = OldBoard();
  std::vector<platform::testing::MemoryFileSystem> disks =
      platform::testing::CrashDisks(disk, platform::testing::CrashKill, Commit);
  return disks[disks.size() - 3];
}

}  // namespace change::testing
