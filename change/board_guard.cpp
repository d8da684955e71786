// The board's guard: each step a call of the engine, its answer turned into a finding.
#include "change/board_guard.h"

#include <utility>

namespace change {

BoardGuard::BoardGuard(platform::FileSystem& files, std::string directory)
    : files_(files), directory_(std::move(directory)), lock_(files) {}

namespace {

constexpr int kLockPollMilliseconds = 1000;

// Only busy and refused change the result. Any other LockResult leaves GuardClear, so the run goes
// on. The error number is passed along in every case.
GuardFinding Finding(LockResult lock, int error) {
  GuardFinding finding;
  finding.error = error;
  if (lock == LockBusy) finding.result = GuardLockBusy;
  if (lock == LockRefused) finding.result = GuardLockRefused;
  return finding;
}

}  // namespace

GuardFinding BoardGuard::TakeLock(bool may_create) {
  int error = 0;
  const LockResult lock = lock_.Acquire(directory_, &error, may_create);
  return Finding(lock, error);
}

GuardFinding BoardGuard::TakeSharedLock(platform::System& system, int wait_seconds) {
  int error = 0;
  LockResult lock = lock_.Acquire(directory_, &error, true, platform::LockShared);
  // A commit takes seconds; polling keeps the wait bounded without blocking in flock(2).
  for (int waited = 0; lock == LockBusy && waited < wait_seconds; ++waited) {
    // The sleep comes first because a try has just failed. With wait_seconds 2 there are at most
    // three tries and two sleeps; with 0 there is one try and no sleep. A refused lock ends the
    // loop at once, as only LockBusy is worth waiting out.
    system.Sleep(kLockPollMilliseconds);
    lock = lock_.Acquire(directory_, &error, true, platform::LockShared);
  }
  return Finding(lock, error);
}

GuardFinding BoardGuard::SettleJournal(const RoleFiles& roles, std::uint32_t running_uid) {
  Recovery recovery = RecoverJournal(files_, directory_, roles, running_uid);
  GuardFinding finding;
  finding.recovery = recovery.result;
  finding.journal_read = recovery.read;
  // Four recovery results stop the run. Any other leaves GuardClear, and the caller learns from
  // finding.recovery what was done.
  if (recovery.result == RecoveryUntrusted) finding.result = GuardJournalUntrusted;
  if (recovery.result == RecoveryDamaged) finding.result = GuardJournalDamaged;
  if (recovery.result == RecoveryMoved || recovery.result == RecoveryForeign) {
    finding.result = recovery.result == RecoveryMoved ? GuardJournalMoved : GuardJournalForeign;
    finding.roles = std::move(recovery.roles);
  }
  return finding;
}

GuardFinding BoardGuard::FindJournal() {
  GuardFinding finding;
  platform::FileInfo info;
  // The journal's presence alone decides; its content is not read here.
  if (files_.Stat(journal_path(), &info) == 0) finding.result = GuardJournalPending;
  return finding;
}

GuardFinding BoardGuard::LookForUsers(platform::FileUseProbe& probe, const RoleFiles& roles) {
  std::vector<platform::UsedFile> used;
  std::vector<std::uint32_t> used_roles;
  for (std::uint32_t role = 0; role < kRoleCount; ++role) {
    if (roles[role].handle < 0) continue;
    used.push_back({roles[role].path, roles[role].handle});
    // Skipping roles without an open handle makes positions in used differ from role numbers, so
    // this list runs parallel to it. If only roles 0 and 2 are open, used[1] belongs to
    // used_roles[1], which is 2.
    used_roles.push_back(role);
  }
  GuardFinding finding;
  if (const std::optional<std::string> held = probe.FirstHeldElsewhere(used)) {
    finding.result = GuardInUse;
    finding.held = *held;
    finding.held_role = kRoleCount;  // a path the probe was not given: named as it gave it
    for (std::size_t i = 0; i < used.size(); ++i) {
      if (used[i].path == *held) {
        finding.held_role = used_roles[i];
        break;
      }
    }
  } else if (!probe.LastLookWasComplete()) {
    // Reached only when no holder was found: a known holder outranks an incomplete look, while
    // finding none proves nothing unless the look was complete.
    finding.result = GuardUseUnsure;
  }
  return finding;
}

}  // namespace change
