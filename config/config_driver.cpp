// The TALVCFG driver: the steps of a run in the order they happen.
#include "config/config_driver.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "common/banner.h"
#include "common/colours_and_glyphs.h"
#include "common/config_place.h"
#include "common/screen.h"
#include "common/startup.h"
#include "config/config_file.h"
#include "config/config_screen.h"
#include "config/yes_no_dialog.h"
#include "platform/dos_path.h"
#include "platform/exit_status.h"

namespace talvcfg {

platform::RunOutcome RunConfig(platform::Services& services) {
  platform::Console& console = services.console;
  common::SharedState shared = common::SharedStartup(services.system);
  const common::Banner banner =
      common::UnscrambleBanner(common::BuiltInBannerBlock(), shared.day_first, shared.random);

  auto screen_at_start = std::make_unique<platform::ScreenImage>();
  common::SaveScreen(console, *screen_at_start);
  const int cursor_x = console.WhereX();
  const int cursor_y = console.WhereY();

  // In the current directory a file that differs only in letter case from the name is the same
  // file for the operator; TALVORN_DIR names the directory exactly, as talvorn takes it.
  const common::ConfigPlace place =
      common::FindConfigPlace(services.system, ".", "the current directory");
  std::string path(kConfigFileName);
  if (place.named) {
    platform::FileInfo info;
    int error = services.files.Stat(place.directory, &info);
    if (error == 0 && !info.is_directory) error = ENOTDIR;
    if (error != 0) {
      console.TextColor(common::kLightRed);
      console.WriteLine("ERROR: Can not find TALVORN.CFG");
      console.TextColor(common::kLightGrey);
      return {
          platform::kExitConfig,
          common::ConfigFileDiagnostic(place, std::string(kConfigFileName), std::strerror(error)),
          {}};
    }
    path = place.directory + "/" + path;
  } else {
    path =
        platform::ResolveDosPath(kConfigFileName, services.system, services.files).value_or(path);
  }
  platform::RecordFile file(services.files, kConfigRecordSize);
  ConfigRecord record = OpenConfig(file, path, shared.default_ident);
  const ConfigRecord loaded = record;
  // TALVORN refuses a file that others may write; TALVCFG still opens it, so it can be put right.
  const bool others_may_write = (file.Info().mode & 002) != 0;

  common::OffScreenImage image;
  DrawConfigScreen(console, image, banner, record);
  EditContext context{console, shared};
  EditConfig(context, record);

  if (record != loaded && AskYesNo(console, image, "Save Changes [Y/N]")) SaveConfig(file, record);
  file.Close();

  common::RestoreScreen(console, *screen_at_start);
  console.GotoXY(cursor_x, cursor_y);
  common::SetCursorShape(console, 8, 9);
  platform::RunOutcome outcome;
  if (others_may_write) {
    outcome.diagnostic = "warning: " + path +
                         " can be written by other users; talvorn refuses it until they may not "
                         "(chmod o-w)";
  }
  return outcome;
}

}  // namespace talvcfg
