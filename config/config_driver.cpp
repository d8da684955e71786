// The TALVCFG driver: the steps of a run in the order they happen.
#include "config/config_driver.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "common/banner.h"
#include "common/config_place.h"
#include "common/refusal.h"
#include "common/screen.h"
#include "common/startup.h"
#include "config/config_file.h"
#include "config/config_screen.h"
#include "config/yes_no_dialog.h"
#include "platform/dos_path.h"
#include "platform/exit_status.h"

namespace talvcfg {

namespace {

// One TALVCFG run: the screen as it was found, TALVORN.CFG as it was opened and as it is
// edited, and what the run ends with.
class ConfigRun {
 public:
  explicit ConfigRun(platform::Services& services)
      : services_(services), console_(services.console), file_(services.files, kConfigRecordSize) {}
  ConfigRun(const ConfigRun&) = delete;
  ConfigRun& operator=(const ConfigRun&) = delete;

  void Run();
  const platform::RunOutcome& outcome() const { return outcome_; }

 private:
  void StartUp();
  void KeepScreen();
  bool FindConfigFile();
  bool RefuseConfigPlace(const common::ConfigPlace& place, int error);
  void OpenConfigFile();
  void EditConfigFile();
  void SaveIfChanged();
  void GiveScreenBack();

  platform::Services& services_;
  platform::Console& console_;
  common::SharedState shared_;
  common::Banner banner_;
  std::unique_ptr<platform::ScreenImage> screen_at_start_;
  int cursor_x_ = 0;
  int cursor_y_ = 0;
  std::string path_;
  platform::RecordFile file_;
  ConfigRecord record_;
  ConfigRecord loaded_;
  common::OffScreenImage image_;
  platform::RunOutcome outcome_;
};

void ConfigRun::Run() {
  StartUp();
  KeepScreen();
  if (!FindConfigFile()) return;
  OpenConfigFile();
  EditConfigFile();
  SaveIfChanged();
  GiveScreenBack();
}

void ConfigRun::StartUp() {
  shared_ = common::SharedStartup(services_.system);
  banner_ =
      common::UnscrambleBanner(common::BuiltInBannerBlock(), shared_.day_first, shared_.random);
}

// The screen and cursor as the operator had them, given back at the end.
void ConfigRun::KeepScreen() {
  screen_at_start_ = std::make_unique<platform::ScreenImage>();
  common::SaveScreen(console_, *screen_at_start_);
  cursor_x_ = console_.WhereX();
  cursor_y_ = console_.WhereY();
}

// In the current directory a file that differs only in letter case from the name is the same
// file for the operator; a folder TALVORN_DIR or the build names is taken exactly, as talvorn
// takes it.
bool ConfigRun::FindConfigFile() {
  const common::ConfigPlace place =
      common::FindConfigPlace(services_.system, ".", "the current directory");
  path_ = kConfigFileName;
  if (!place.named) {
    path_ = platform::ResolveDosPath(kConfigFileName, services_.system, services_.files)
                .value_or(path_);
    return true;
  }
  platform::FileInfo info;
  int error = services_.files.Stat(place.directory, &info);
  if (error == 0 && !info.is_directory) error = ENOTDIR;
  if (error != 0) return RefuseConfigPlace(place, error);
  path_ = place.directory + "/" + path_;
  return true;
}

// The folder of TALVORN.CFG is missing or no folder: talvcfg makes a missing file, never a
// folder, and the error line stays on the screen.
bool ConfigRun::RefuseConfigPlace(const common::ConfigPlace& place, int error) {
  const char* line = "ERROR: Can not find TALVORN.CFG";
  if (error == ENOENT) {
    line = "ERROR: The folder of TALVORN.CFG is missing; make it first";
  } else if (error == ENOTDIR) {
    line = "ERROR: The folder of TALVORN.CFG is not a folder";
  }
  const common::Refusal refusal{platform::kExitConfig, line,
                                common::ConfigFolderDiagnostic(place, std::strerror(error))};
  refusal.Show(console_);
  outcome_ = refusal.Outcome();
  return false;
}

void ConfigRun::OpenConfigFile() {
  record_ = OpenConfig(file_, path_, shared_.default_ident);
  loaded_ = record_;
  // TALVORN refuses a file that group or others may write; TALVCFG still opens it, so it can be
  // put right, and says so on standard error however the run ends.
  if ((file_.Info().mode & 022) != 0) {
    platform::Warn(services_, "warning: " + path_ +
                                  " can be written by other users; talvorn refuses it until "
                                  "they may not (chmod go-w)");
  }
}

void ConfigRun::EditConfigFile() {
  DrawConfigScreen(console_, image_, banner_, record_);
  EditContext context{console_, shared_};
  EditConfig(context, record_);
}

// An unchanged record asks nothing and writes nothing, so the file keeps its time.
void ConfigRun::SaveIfChanged() {
  if (record_ != loaded_ && AskYesNo(console_, image_, "Save Changes [Y/N]")) {
    SaveConfig(file_, record_);
  }
  file_.Close();
}

// Without a terminal the form as it ended is what the run prints, not the screen given back.
void ConfigRun::GiveScreenBack() {
  console_.KeepScreenAfterEnd();
  common::RestoreScreen(console_, *screen_at_start_);
  console_.GotoXY(cursor_x_, cursor_y_);
  common::SetCursorShape(console_, 8, 9);
}

}  // namespace

platform::RunOutcome RunConfig(platform::Services& services) {
  ConfigRun run(services);
  run.Run();
  return run.outcome();
}

}  // namespace talvcfg
