// --check: the board read as it stands, read only, without the lock or the journal, and every
// fault found named in a report printed after the screen; exit status 1 when there are any.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "change/commit.h"
#include "common/pcboard_layout.h"
#include "import/import_run.h"
#include "import/import_screen.h"
#include "pcboard/board_check.h"
#include "platform/dos_path.h"
#include "platform/exit_status.h"

namespace talvorn {
namespace {

pcboard::BoardCheckInput CheckInputOf(const pcboard::BoardHead& head,
                                      const pcboard::OpenedUserFiles& user_files,
                                      std::span<const std::uint8_t> users) {
  pcboard::BoardCheckInput input;
  for (std::size_t i = 0; i < head.index.size(); ++i) {
    input.index_missing[i] = !user_files.index_open(static_cast<int>(i));
    input.index[i] = head.index[i];
  }
  input.users = users;
  input.info_header = head.info_header;
  input.info_size = head.info_size;
  return input;
}

// The report's first lines: each file checked, by its real path, and how much it holds.
std::vector<std::string> CheckedFiles(platform::FileSystem& files,
                                      const pcboard::UserFilePaths& paths,
                                      const pcboard::BoardHead& head) {
  std::uint64_t entries = 0;
  for (const auto& index : head.index) entries += index.size() / common::kIndexEntrySize;
  const std::string index_directory =
      platform::DirectoryOf(pcboard::RealTarget(files, paths.index[0].value_or("PCBNDX.A")));
  return {
      pcboard::RealTarget(files, *paths.users) + " (" +
          std::to_string(head.users_size / common::kUsersRecordSize) + " records)",
      pcboard::RealTarget(files, *paths.info) + " (" + std::to_string(head.info_size) + " bytes)",
      index_directory + "/PCBNDX.A-Z (" + std::to_string(entries) + " entries)",
  };
}

}  // namespace

// Reads each user file once, read only, takes no lock and settles no journal: a look at the
// board as it stands, even while PCBoard runs.
void ImportRun::CheckBoardOnly() {
  DrawCheckStart(console_);
  // More than the index can number is no board: it is refused from its size, before it is read.
  platform::FileInfo users_info;
  if (place_.paths.users && files_.Stat(*place_.paths.users, &users_info) == 0 &&
      users_info.size > std::uint64_t{pcboard::kMaxUsersRecords + 1} * common::kUsersRecordSize) {
    Refuse({platform::kExitDataError, "ERROR: USERS holds more than 65535 user records",
            *place_.paths.users + ": " + std::to_string(users_info.size) + " bytes"});
    return;
  }
  // The run's own loader, opening to read only; a missing index file is a fault of the board.
  pcboard::OpenedUserFiles user_files(files_);
  user_files.Open(place_.paths, platform::OpenReadOwnLinks);
  if (!user_files.users_open() || !user_files.info_open()) {
    const std::optional<std::string>& missing =
        user_files.users_open() ? place_.paths.info : place_.paths.users;
    Refuse({platform::kExitNoInput, kOpenFailure,
            missing.value_or(user_files.users_open() ? "user information file" : "USERS") +
                ": can not be opened"});
    return;
  }
  platform::FileInfo journal;
  const bool journal_pending =
      files_.Stat(platform::DirectoryOf(pcboard::RealTarget(files_, *place_.paths.users)) + "/" +
                      change::kJournalName,
                  &journal) == 0;
  pcboard::BoardHead head;
  std::vector<std::string> findings;
  user_files.Look(&head, [&](std::span<const std::uint8_t> users) {
    pcboard::BoardCheckInput input = CheckInputOf(head, user_files, users);
    input.journal_pending = journal_pending;
    findings = pcboard::CheckBoard(input);
  });
  user_files.Close();

  outcome_.standard_output =
      pcboard::BoardCheckReport(CheckedFiles(files_, place_.paths, head), findings);
  if (!findings.empty()) outcome_.exit_code = platform::kExitBoardUnsound;
  DrawCheckVerdict(console_, findings.size());
}

}  // namespace talvorn
