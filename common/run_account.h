// Whose rights a run has. A run started as root acts as the account that controls the board (for
// TALVORN the owner of PCBOARD.DAT, for QUENTRIX the owner of USERS), or as the one TALVORN_USER
// names, and takes it for good before it opens anything of the board: from then on the kernel,
// not the run's own checks, bounds what the board's files can make it touch. A board root owns
// keeps root; a run of any other account is that account already and changes nothing.
#pragma once

#include <string>

#include "platform/system.h"

namespace common {

inline constexpr const char* kRunUserVariable = "TALVORN_USER";

enum RunAccountResult {
  RunAccountKept,     // not started as root, or a board root owns: the run stays as it is
  RunAccountTaken,    // the run acts as `account` from now on
  RunAccountUnknown,  // TALVORN_USER names no account
  RunAccountNoOwner,  // the board's name could not be examined (`error`)
  RunAccountFailed,   // the change of account failed (`error`); the run must not go on
};

struct RunAccount {
  RunAccountResult result = RunAccountKept;
  platform::Account account;
  int error = 0;
  std::string named;  // TALVORN_USER as set
};

// Takes the account for a run on the board whose file is board_file (a host path; relative to
// the current directory). After a change of account the process is made undumpable again (the
// change makes it dumpable), so the account it now is cannot trace it or read its memory.
RunAccount ActAsBoardOwner(platform::System& system, const std::string& board_file);

// The line on standard error of a result that ends the run:
// "TALVORN_USER=bbs2: names no account", "/srv/bbs/PCB/PCBOARD.DAT: Permission denied (its owner
// could not be found)", "taking user 500, group 500: Operation not permitted".
std::string RunAccountDiagnostic(const RunAccount& run_account, const std::string& board_file);

}  // namespace common
