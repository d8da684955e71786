// What --report and --dry-run print of a run: the report file, refused when it is one of the
// run's own files, and the head of the per-user plan (the files read and written, the users
// before and after).
#include <string>
#include <vector>

#include "common/dates.h"
#include "import/commit.h"
#include "import/import_run.h"
#include "platform/dos_path.h"
#include "platform/exit_status.h"

namespace talvorn {

bool ImportRun::OpenReport() {
  if (!options_.report_path) return true;
  // Appending to a file the run reads or writes (USERS, say) would damage it.
  std::vector<std::string> run_files = {config_place_.directory + "/TALVORN.CFG",
                                        config_place_.directory + "/TALVORN.ADD", *targets_.users,
                                        *targets_.info};
  run_files.push_back(journal_directory_ + "/" + kJournalName);
  run_files.push_back(journal_directory_ + "/" + kUndoName);
  run_files.push_back(journal_directory_ + "/" + kLockName);
  if (transfer_path_) run_files.push_back(*transfer_path_);
  if (log_path_) run_files.push_back(*log_path_);
  if (const std::optional<std::string> dat =
          Resolve(system_.Environment("PCB").value_or("") + "\\PCBOARD.DAT")) {
    run_files.push_back(*dat);
  }
  for (const auto& index : targets_.index) run_files.push_back(*index);
  const std::string report = RealTarget(files_, *options_.report_path);
  for (const std::string& file : run_files) {
    if (RealTarget(files_, file) != report) continue;
    return Refuse(
        platform::kExitCantCreate,
        "ERROR: Can not write the report " + *options_.report_path + "; nothing was changed",
        *options_.report_path + ": is one of the files this run reads or writes");
  }
  platform::FileInfo users;
  const std::uint32_t users_mode = files_.Stat(*targets_.users, &users) == 0 ? users.mode : 0600;
  std::string why;
  report_.emplace(files_);
  if (report_->Open(*options_.report_path, users_mode, &why)) return true;
  report_.reset();
  return Refuse(
      platform::kExitCantCreate,
      "ERROR: Can not write the report " + *options_.report_path + "; nothing was changed",
      *options_.report_path + ": " + why);
}

PlanHead ImportRun::MakePlanHead() {
  PlanHead head;
  head.today = common::PackedToDateText(common::TodayPacked(system_));
  const std::string& config_directory = config_place_.directory;
  auto real = [this](const std::string& path) { return RealTarget(files_, path); };
  head.reads.push_back(real(config_directory + "/TALVORN.CFG"));
  platform::FileInfo info;
  if (files_.Stat(config_directory + "/TALVORN.ADD", &info) == 0) {
    head.reads.push_back(real(config_directory + "/TALVORN.ADD"));
  }
  const std::optional<std::string> dat =
      Resolve(system_.Environment("PCB").value_or("") + "\\PCBOARD.DAT");
  if (dat) head.reads.push_back(real(*dat));
  if (transfer_path_) head.reads.push_back(real(*transfer_path_));
  head.reads.push_back(*targets_.users);
  head.reads.push_back(*targets_.info);
  // The 26 index files in one line when they lie together under their own names.
  const std::string index_directory = platform::DirectoryOf(*targets_.index[0]);
  bool together = true;
  for (int i = 0; i < kIndexFileCount; ++i) {
    together = together && *targets_.index[static_cast<std::size_t>(i)] ==
                               index_directory + "/PCBNDX." + static_cast<char>('A' + i);
  }
  if (together) {
    head.reads.push_back(index_directory + "/PCBNDX.A-Z");
  } else {
    for (const auto& index : targets_.index) head.reads.push_back(*index);
  }
  if (image_->users_changed()) head.writes.push_back(*targets_.users);
  if (image_->info_changed()) head.writes.push_back(*targets_.info);
  for (int i = 0; i < kIndexFileCount; ++i) {
    if (image_->index_changed(i))
      head.writes.push_back(*targets_.index[static_cast<std::size_t>(i)]);
  }
  if (log_path_) {
    // A log that is not there yet: its directory resolved, its own name as it will be made.
    const std::string name = log_path_->substr(log_path_->find_last_of('/') + 1);
    head.writes.push_back(files_.Stat(*log_path_, &info) == 0
                              ? real(*log_path_)
                              : real(platform::DirectoryOf(*log_path_)) + "/" + name);
  }
  head.users_before = users_before_;
  head.users_after = image_->user_count();
  return head;
}

}  // namespace talvorn
