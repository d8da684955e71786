// The opening checks of a run: the configuration, the site addend, the account the run acts as,
// PCBOARD.DAT, the log's place and the files that must open, each refused with its own line and
// the file it names.
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/run_account.h"
#include "common/settings_trust.h"
#include "common/site_addends.h"
#include "import/import_run.h"
#include "import/import_screen.h"
#include "platform/dos_path.h"
#include "platform/exit_status.h"

namespace talvorn {
namespace {

// A refused addend file, naming the file; nullopt for addends the run may take.
std::optional<common::Refusal> AddendRefusal(const common::SiteAddends& addends,
                                             const common::ConfigPlace& place) {
  const auto refused = [&place](const char* line, const std::string& problem) {
    return common::Refusal{platform::kExitConfig, line,
                           common::ConfigFileDiagnostic(place, "TALVORN.ADD", problem)};
  };
  switch (addends.source) {
    case common::AddendsMalformed:
      return refused("ERROR: TALVORN.ADD must hold exactly 80 site addends, one a line",
                     "does not hold exactly 80 site addends, one a line");
    case common::AddendsExposed:
      return refused("ERROR: TALVORN.ADD is open to other users; allow its owner only (chmod 600)",
                     "can be read or written by group or others");
    case common::AddendsUnreadable:
      return refused("ERROR: TALVORN.ADD can not be read", std::strerror(addends.error));
    case common::AddendsDangling:
      return refused("ERROR: TALVORN.ADD is a link that leads nowhere; nothing was changed",
                     "is a symbolic link that leads nowhere");
    case common::AddendsNotRegular:
      return refused("ERROR: TALVORN.ADD is not a regular file; nothing was changed",
                     "is not a regular file");
    case common::AddendsForeign:
      return refused(
          "ERROR: TALVORN.ADD is not owned by root or by this account; nothing was changed",
          addends.problem);
    case common::AddendsOpenFolder:
      return refused(
          "ERROR: TALVORN.ADD lies in a folder other users can change; nothing was changed",
          addends.problem);
    default:
      return std::nullopt;
  }
}

}  // namespace

int OpenStatus(int error) {
  if (error == platform::kErrorHeldElsewhere) return platform::kExitTempFail;
  const bool refused = error == EACCES || error == EPERM || error == platform::kErrorForeignLink;
  return refused ? platform::kExitNoPermission : platform::kExitNoInput;
}

std::string InCurrentDirectory(const std::string& path) {
  return path.starts_with('/') ? "" : " (in the current directory)";
}

std::string UnsetDrive(const std::string& dos_path) {
  const char letter = dos_path.empty() ? '?' : dos_path[0];
  return dos_path + ": drive " + letter + ": is not set (DOS_DRIVE_" + letter + ")";
}

bool ImportRun::ReadConfiguration() {
  platform::RecordFile file(files_, talvcfg::kConfigRecordSize);
  if (!file.Open(settings_.config_place.directory + "/TALVORN.CFG", platform::OpenRead)) {
    const int error = file.open_error();
    // A folder that is not there is named as such, not the file in it.
    platform::FileInfo folder;
    int folder_error = files_.Stat(settings_.config_place.directory, &folder);
    if (folder_error == 0 && !folder.is_directory) folder_error = ENOTDIR;
    return Refuse(
        {error == ENOENT || error == ENOTDIR ? platform::kExitConfig : OpenStatus(error),
         "ERROR: Can not find TALVORN.CFG",
         folder_error == ENOENT || folder_error == ENOTDIR
             ? common::ConfigFolderDiagnostic(settings_.config_place, std::strerror(folder_error))
             : common::ConfigFileDiagnostic(settings_.config_place, "TALVORN.CFG",
                                            std::strerror(error)),
         true});
  }
  // Whoever may change it chooses where the transfer file and the log are, and the site.
  const common::SettingsCheck trust =
      common::CheckSettingsFile(files_, settings_.config_place.directory + "/TALVORN.CFG",
                                file.Info(), system_.EffectiveUser());
  const char* refusal = nullptr;
  switch (trust.trust) {
    case common::SettingsForeign:
      refusal = "ERROR: TALVORN.CFG is not owned by root or by this account; refused";
      break;
    case common::SettingsWritable:
      refusal = "ERROR: TALVORN.CFG can be written by other users; refused (chmod go-w)";
      break;
    case common::SettingsOpenFolder:
      refusal = "ERROR: TALVORN.CFG lies in a folder other users can change; refused";
      break;
    default:
      break;
  }
  if (refusal) {
    return Refuse(
        {platform::kExitConfig, refusal,
         common::ConfigFileDiagnostic(settings_.config_place, "TALVORN.CFG", trust.problem)});
  }
  file.Read(settings_.config.bytes());
  file.Close();
  return true;
}

bool ImportRun::TakeSiteAddend() {
  const int site = settings_.config.SiteNumber();
  if (site < 1 || site > common::kSiteCount) {
    return Refuse({platform::kExitConfig,
                   "ERROR: The site number is not set in TALVORN.CFG; set it with TALVCFG",
                   common::ConfigFileDiagnostic(
                       settings_.config_place, "TALVORN.CFG",
                       "site number " + std::to_string(site) + " is not one of 1..80")});
  }
  const common::SiteAddends addends = common::LoadSiteAddends(
      files_, settings_.config_place.directory + "/TALVORN.ADD", system_.EffectiveUser());
  // The key is in memory from here on: no core dump may hold it.
  system_.KeepOutOfCoreDumps();
  if (std::optional<common::Refusal> refusal = AddendRefusal(addends, settings_.config_place)) {
    return Refuse(std::move(*refusal));
  }
  settings_.site_addend = addends.table.Addend(site).value_or(0);
  return true;
}

// Started as root, the run acts as the owner of PCBOARD.DAT from here on (or the account
// TALVORN_USER names): nothing of the board has been opened yet, PCBOARD.DAT included.
bool ImportRun::TakeBoardAccount() {
  const std::optional<std::string> dat =
      Resolve(system_.Environment("PCB").value_or("") + "\\PCBOARD.DAT");
  if (!dat) return true;  // no file can be opened there: FindBoard refuses
  const common::RunAccount account = common::ActAsBoardOwner(system_, *dat);
  const std::string diagnostic = common::RunAccountDiagnostic(account, *dat);
  switch (account.result) {
    case common::RunAccountUnknown:
      return Refuse({platform::kExitConfig,
                     "ERROR: TALVORN_USER names no account; nothing was changed", diagnostic});
    case common::RunAccountNoOwner:
      return Refuse({OpenStatus(account.error),
                     "ERROR: Can not find the owner of PCBOARD.DAT; nothing was changed",
                     diagnostic});
    case common::RunAccountFailed:
      return Refuse({platform::kExitNoPermission,
                     "ERROR: Can not take the account of the board's owner; nothing was changed",
                     diagnostic});
    default:
      return true;
  }
}

// PCB not set, naming no PCBoard directory, or PCBOARD.DAT unopenable: one screen line for all,
// told apart on standard error.
bool ImportRun::RefusePcboardDat() {
  const char* line = "ERROR: SET PCB is not defined in your AUTOEXEC.BAT";
  if (!place_.dat_place.path) {
    return Refuse(
        {platform::kExitConfig, line, "PCB=" + UnsetDrive(place_.dat_place.pcb.value_or(""))});
  }
  const std::string failed = *place_.dat_place.path + ": " + std::strerror(place_.dat_place.error);
  if (!place_.dat_place.pcb) {
    return Refuse({platform::kExitConfig, line,
                   "PCB is not set (it must name PCBoard's directory); tried " + failed});
  }
  platform::FileInfo directory;
  const bool directory_exists =
      files_.Stat(platform::DirectoryOf(*place_.dat_place.path), &directory) == 0 &&
      directory.is_directory;
  if (!directory_exists) {
    return Refuse({platform::kExitConfig, line,
                   failed + " (PCB=" + *place_.dat_place.pcb + " names no directory)"});
  }
  return Refuse(
      {OpenStatus(place_.dat_place.error), line, failed + " (PCB=" + *place_.dat_place.pcb + ")"});
}

// Before the first change: a log that could not be written at the end would leave the run's
// changes in no log. Its directory must exist, and a log that is there must open for writing.
bool ImportRun::CheckLogPlace() {
  const char* line = "ERROR: LOG path does not exist";
  const std::string setting = " (LogPath in " + settings_.config_place.directory + "/TALVORN.CFG)";
  if (!place_.log_path) {
    return Refuse(
        {platform::kExitCantCreate, line, UnsetDrive(settings_.config.LogPath()) + setting});
  }
  const std::string directory = platform::DirectoryOf(*place_.log_path);
  platform::FileInfo info;
  int error = files_.Stat(directory, &info);
  if (error == 0 && !info.is_directory) error = ENOTDIR;
  if (error != 0) {
    return Refuse(
        {platform::kExitCantCreate, line, directory + ": " + std::strerror(error) + setting});
  }
  if (const int stat_error = files_.Stat(*place_.log_path, &info); stat_error != 0) {
    // A link that leads nowhere is never followed to make the log somewhere else; one that
    // leads where the account may not look is no log of its.
    if (files_.LinkStat(*place_.log_path, &info) == 0 && info.is_link) {
      return Refuse(
          {platform::kExitCantCreate, line,
           *place_.log_path + (stat_error == ENOENT
                                   ? std::string(": a symbolic link that leads nowhere")
                                   : ": a symbolic link: " + platform::FileErrorText(stat_error))});
    }
    return true;  // made at the end
  }
  platform::ByteFile log(files_);
  if (!log.Open(*place_.log_path, platform::OpenReadWrite)) {
    return Refuse({platform::kExitCantCreate, line,
                   *place_.log_path + ": " + std::strerror(log.open_error())});
  }
  log.Close();
  return true;
}

// The first of the transfer file and PCBoard's user files that did not open, and why.
bool ImportRun::RefuseUnopenable() {
  const std::string kova_path = settings_.config.KovaPath();
  if (!place_.transfer_path) {
    return Refuse({platform::kExitNoInput, kOpenFailure, UnsetDrive(kova_path) + " (KovaPath)"});
  }
  if (!opened_.transfer_file.is_open()) {
    const int error = opened_.transfer_file.open_error();
    return Refuse({OpenStatus(error), kOpenFailure,
                   *place_.transfer_path + ": " + platform::FileErrorText(error) +
                       InCurrentDirectory(*place_.transfer_path)});
  }
  struct Named {
    const std::optional<std::string>& path;
    std::string dos_text;
  };
  std::vector<Named> named = {{place_.paths.users, place_.dat->users_file},
                              {place_.paths.info, place_.dat->info_file}};
  for (std::size_t i = 0; i < place_.paths.index.size(); ++i) {
    named.push_back({place_.paths.index[i],
                     place_.dat->index_directory + "PCBNDX." + static_cast<char>('A' + i)});
  }
  for (std::uint32_t role = 0; role < named.size(); ++role) {
    const Named& file = named[role];
    if (!file.path) {
      return Refuse(
          {platform::kExitNoInput, kOpenFailure, UnsetDrive(file.dos_text) + " (PCBOARD.DAT)"});
    }
    // Why the run's one open of it failed.
    if (const int error = opened_.user_files.open_error(role); error != 0) {
      return Refuse(
          {OpenStatus(error), kOpenFailure,
           *file.path + ": " + platform::FileErrorText(error) + InCurrentDirectory(*file.path)});
    }
  }
  return Refuse(
      {platform::kExitNoInput, kOpenFailure, "one of PCBoard's user files could not be opened"});
}

}  // namespace talvorn
