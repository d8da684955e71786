// QUENTRIX's side of the board's guard: the run lock TALVORN.LCK beside USERS, held shared for the
// whole export so that no TALVORN commits while USERS is read (it waits a bounded time while one
// does), and the refusal beside a TALVORN.JNL that an interrupted run left.
#pragma once

#include <optional>

#include "change/board_guard.h"
#include "common/refusal.h"
#include "platform/services.h"

namespace quentrix {

// Seconds to wait for a TALVORN run that holds the lock; 600 when it is not set.
inline constexpr const char* kLockWaitSetting = "QUENTRIX_LOCK_WAIT";
inline constexpr int kDefaultLockWait = 600;
inline constexpr int kMaxLockWait = 86400;

// The guard in *guard, holding the lock, when the run may go on (also when there is no USERS to
// guard: the run then says so itself); otherwise the refusal that ends the run, for the message
// row.
std::optional<common::Refusal> GuardBoard(platform::Services& services,
                                          std::optional<change::BoardGuard>& guard);

}  // namespace quentrix
