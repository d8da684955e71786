// The board's guard: each step a call of the engine, its answer turned into a finding.
#include "change/board_guard.h"

#include <utility>

namespace change {

BoardGuard::BoardGuard(platform::FileSystem& files, std::string directory)
    : files_(files), directory_(std::move(directory)), lock_(files) {}

GuardFinding BoardGuard::TakeLock(bool may_create) {
  GuardFinding finding;
  switch (lock_.Acquire(directory_, &finding.error, may_create)) {
    case LockHeld:
    case LockAbsent:
      break;
    case LockBusy:
      finding.result = GuardLockBusy;
      break;
    case LockRefused:
      finding.result = GuardLockRefused;
      break;
  }
  return finding;
}

GuardFinding BoardGuard::SettleJournal(const RolePaths& paths, std::uint32_t running_uid,
                                       std::uint32_t users_uid) {
  Recovery recovery = RecoverJournal(files_, directory_, paths, running_uid, users_uid);
  GuardFinding finding;
  finding.recovery = recovery.result;
  if (recovery.result == RecoveryUntrusted) finding.result = GuardJournalUntrusted;
  if (recovery.result == RecoveryForeign) {
    finding.result = GuardJournalForeign;
    finding.roles = std::move(recovery.roles);
  }
  return finding;
}

GuardFinding BoardGuard::FindJournal() {
  GuardFinding finding;
  platform::FileInfo info;
  if (files_.Stat(journal_path(), &info) == 0) finding.result = GuardJournalPending;
  return finding;
}

GuardFinding BoardGuard::LookForUsers(platform::FileUseProbe& probe, const RolePaths& paths) {
  std::vector<std::string> targets;
  std::vector<std::uint32_t> roles;
  for (std::uint32_t role = 0; role < kRoleCount; ++role) {
    if (!paths[role]) continue;
    targets.push_back(*paths[role]);
    roles.push_back(role);
  }
  GuardFinding finding;
  if (const std::optional<std::string> held = probe.FirstHeldElsewhere(targets)) {
    finding.result = GuardInUse;
    finding.held = *held;
    finding.held_role = kRoleCount;  // a path the probe was not given: named as it gave it
    for (std::size_t i = 0; i < targets.size(); ++i) {
      if (targets[i] == *held) {
        finding.held_role = roles[i];
        break;
      }
    }
  } else if (!probe.LastLookWasComplete()) {
    finding.result = GuardUseUnsure;
  }
  return finding;
}

}  // namespace change
