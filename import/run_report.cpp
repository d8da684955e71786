// What --report and --dry-run print of a run: the report file, refused when it is one of the
// run's own files, and the head of the per-user plan (the files read and written, the users
// before and after).
#include <string>
#include <vector>

#include "change/commit.h"
#include "common/dates.h"
#include "import/import_run.h"
#include "platform/dos_path.h"
#include "platform/exit_status.h"

namespace talvorn {
namespace {

// TALVORN.CFG, and TALVORN.ADD when there is one.
std::vector<std::string> ConfigFilesRead(platform::FileSystem& files,
                                         const std::string& config_directory) {
  std::vector<std::string> reads = {pcboard::RealTarget(files, config_directory + "/TALVORN.CFG")};
  platform::FileInfo info;
  // The file is optional, so it is listed only when it can be found.
  if (files.Stat(config_directory + "/TALVORN.ADD", &info) == 0) {
    reads.push_back(pcboard::RealTarget(files, config_directory + "/TALVORN.ADD"));
  }
  return reads;
}

// The 26 index files in one line when they lie together under their own names.
void AddIndexFilesRead(const pcboard::UserFilePaths& targets, std::vector<std::string>& reads) {
  // The first index file sets the directory that the others are held against, so every index
  // target must be filled in before this call.
  const std::string index_directory = platform::DirectoryOf(*targets.index[0]);
  bool together = true;
  for (int i = 0; i < pcboard::kIndexFileCount; ++i) {
    // File 2, for example, must be PCBNDX.C in that directory. A single one elsewhere or under
    // another name makes the list name all of them one by one.
    together = together && *targets.index[static_cast<std::size_t>(i)] ==
                               index_directory + "/PCBNDX." + static_cast<char>('A' + i);
  }
  if (together) {
    reads.push_back(index_directory + "/PCBNDX.A-Z");
  } else {
    for (const auto& index : targets.index) reads.push_back(*index);
  }
}

// Goes by the change flags of the image, so a file that the run leaves as it was does not appear
// among the writes.
std::vector<std::string> FilesChanged(const pcboard::PcboardImage& image,
                                      const pcboard::UserFilePaths& targets) {
  std::vector<std::string> writes;
  if (image.users_changed()) writes.push_back(*targets.users);
  if (image.info_changed()) writes.push_back(*targets.info);
  for (int i = 0; i < pcboard::kIndexFileCount; ++i) {
    if (image.index_changed(i)) writes.push_back(*targets.index[static_cast<std::size_t>(i)]);
  }
  return writes;
}

// A log that is not there yet: its directory resolved, its own name as it will be made.
std::string LogAsWritten(platform::FileSystem& files, const std::string& log_path) {
  platform::FileInfo info;
  if (files.Stat(log_path, &info) == 0) return pcboard::RealTarget(files, log_path);
  // Without a slash find_last_of gives npos, and adding 1 wraps to 0, so the whole path is taken
  // as the name.
  const std::string name = log_path.substr(log_path.find_last_of('/') + 1);
  return pcboard::RealTarget(files, platform::DirectoryOf(log_path)) + "/" + name;
}

}  // namespace

// The comparison with the run's own files has to come before ReportFile::Open, which can create
// the file and narrow its permission bits. True without a report path means there is nothing to
// open.
bool ImportRun::OpenReport() {
  if (!options_.report_path) return true;
  // Appending to a file the run reads or writes (USERS, say) would damage it.
  std::vector<std::string> run_files = {settings_.config_place.directory + "/TALVORN.CFG",
                                        settings_.config_place.directory + "/TALVORN.ADD",
                                        *place_.targets.users, *place_.targets.info};
  // The journal, undo and lock names are included for the same reason, even if none of them is
  // there at this point.
  run_files.push_back(place_.journal_directory + "/" + change::kJournalName);
  run_files.push_back(place_.journal_directory + "/" + change::kUndoName);
  run_files.push_back(place_.journal_directory + "/" + change::kLockName);
  if (place_.transfer_path) run_files.push_back(*place_.transfer_path);
  if (place_.log_path) run_files.push_back(*place_.log_path);
  // With PCB unset the path becomes "\PCBOARD.DAT"; if it does not resolve, there is no such file
  // to compare.
  if (const std::optional<std::string> dat =
          Resolve(system_.Environment("PCB").value_or("") + "\\PCBOARD.DAT")) {
    run_files.push_back(*dat);
  }
  for (const auto& index : place_.targets.index) run_files.push_back(*index);
  const std::string report = pcboard::RealTarget(files_, *options_.report_path);
  for (const std::string& file : run_files) {
    // Both sides go through RealTarget, so that two spellings of one file are compared in the same
    // form.
    if (pcboard::RealTarget(files_, file) != report) continue;
    return Refuse(
        {platform::kExitCantCreate,
         "ERROR: Can not write the report " + *options_.report_path + "; nothing was changed",
         *options_.report_path + ": is one of the files this run reads or writes"});
  }
  platform::FileInfo users;
  // If the mode of USERS can not be read, the report is held to owner read and write.
  const std::uint32_t users_mode =
      files_.Stat(*place_.targets.users, &users) == 0 ? users.mode : 0600;
  std::string why;
  // The ReportFile is built in place because it can not be copied. After a failed Open it is
  // dropped again, so output_ holds a report only when one is open.
  output_.report.emplace(files_);
  if (output_.report->Open(*options_.report_path, users_mode, &why)) return true;
  output_.report.reset();
  return Refuse(
      {platform::kExitCantCreate,
       "ERROR: Can not write the report " + *options_.report_path + "; nothing was changed",
       *options_.report_path + ": " + why});
}

// Call it once the transfer records are merged into tally.image: the list of writes and the count
// after the run are both read from there. The count before the run can not be had from the image
// by then, so the tally carries it.
PlanHead MakePlanHead(platform::FileSystem& files, platform::System& system,
                      const common::ConfigPlace& config_place, const BoardPlace& place,
                      const RunTally& tally) {
  PlanHead head;
  head.today = common::PackedToDateText(common::TodayPacked(system));
  head.reads = ConfigFilesRead(files, config_place.directory);
  if (const std::optional<std::string> dat = platform::ResolveDosPath(
          system.Environment("PCB").value_or("") + "\\PCBOARD.DAT", system, files)) {
    // Paths that may still be links are resolved for display; those in place.targets are used as
    // they stand.
    head.reads.push_back(pcboard::RealTarget(files, *dat));
  }
  if (place.transfer_path) head.reads.push_back(pcboard::RealTarget(files, *place.transfer_path));
  head.reads.push_back(*place.targets.users);
  head.reads.push_back(*place.targets.info);
  AddIndexFilesRead(place.targets, head.reads);
  head.writes = FilesChanged(*tally.image, place.targets);
  // The image knows nothing of the log, so it is added here whenever the run has one.
  if (place.log_path) head.writes.push_back(LogAsWritten(files, *place.log_path));
  head.users_before = tally.users_before;
  head.users_after = tally.image->user_count();
  return head;
}

}  // namespace talvorn
