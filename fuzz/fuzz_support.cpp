// The shared parts of the fuzz targets.
#include "fuzz/fuzz_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "common/dates.h"
#include "config/config_driver.h"
#include "export/export_driver.h"
#include "import/import_driver.h"
#include "platform/screen_text.h"

namespace fuzzing {

// Gives at least one part, so a caller may read parts[0] unchecked: empty input yields one empty
// part. Neighbouring or trailing markers yield empty parts too, as "a<PART><PART>b" gives "a", "",
// "b".
std::vector<Bytes> SplitParts(std::span<const std::uint8_t> data) {
  std::vector<Bytes> parts(1);
  const auto marker =
      std::span(reinterpret_cast<const std::uint8_t*>(kPartMarker.data()), kPartMarker.size());
  auto at = data.begin();
  while (true) {
    const auto found = std::search(at, data.end(), marker.begin(), marker.end());
    parts.back().assign(at, found);
    if (found == data.end()) break;
    at = found + static_cast<std::ptrdiff_t>(marker.size());
    parts.emplace_back();
  }
  return parts;
}

// Undoes SplitParts as long as no part contains the marker itself; such a part would come back as
// two.
Bytes JoinParts(const std::vector<Bytes>& parts) {
  Bytes joined;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) joined.insert(joined.end(), kPartMarker.begin(), kPartMarker.end());
    joined.insert(joined.end(), parts[i].begin(), parts[i].end());
  }
  return joined;
}

talvkit::Installation SmallBoard() {
  const auto date = [](const char* text) { return common::DateTextToPacked(text); };
  talvkit::Installation board;
  board.users = {{.name = "ADAM ABLE", .security = 20},
                 {.name = "JOHN SMITH", .security = 20},
                 {.name = "MARY MOORE", .security = 30, .expiry = "200101"},
                 {.name = "ZED ZULU", .security = 10}};
  // Only New Person has no user of the same name above, letter case aside. The two expiries in
  // 2020 lie before the clock set in Run::Run and the others after it, so moving that clock past
  // 2027 would change which records count as expired.
  board.transfer = {
      {.name = "John Smith", .number = 1000001, .security = 30, .expiry = date("12-31-2027")},
      {.name = "New Person",
       .number = 1000002,
       .security = 10,
       .expiry = date("12-31-2027"),
       .status = 3},
      {.name = "Adam Able",
       .number = 1000003,
       .security = 20,
       .expiry = date("12-31-2020"),
       .status = 5},
      {.name = "Mary Moore", .number = 1000004, .security = 40, .expiry = date("12-31-2020")},
      {.name = "Zed Zulu",
       .number = 2000005,
       .security = 15,
       .expiry = date("06-30-2028"),
       .status = 2,
       .extra_fields = {"extra", ""}},
  };
  return board;
}

Run::Run() {
  // A fixed clock keeps date comparisons the same whenever an input is replayed.
  system.now = {2026, 3, 15, 0, 10, 30, 0, 0};
  system.executable_path = "/bbs/talvorn";
}

const talvkit::InstalledPaths& Run::Install(const talvkit::Installation& installation) {
  talvkit::Installation copy = installation;
  copy.config.kova_path = "/bbs";
  copy.config.log_path = "/bbs";
  for (const auto& [path, bytes] : talvkit::InstallationFiles(copy, "/bbs", &paths)) {
    files.PutFile(path, bytes);
  }
  // Has to follow the InstallationFiles call, which is what fills paths.
  system.environment = paths.env;
  return paths;
}

const talvkit::InstalledPaths& Run::InstallSmallBoard() {
  // Built on the first call and only read afterwards. Each Run gets the files put into its own
  // file system, so what a program changes there does not reach the next input.
  static const Run* const made = [] {
    Run* run = new Run;  // kept for the life of the process
    run->Install(SmallBoard());
    return run;
  }();
  for (const std::string& path : made->files.AllFiles()) {
    files.PutFile(path, made->files.FileBytes(path));
  }
  // The file loop carries neither the paths nor the environment Install had set, so both are taken
  // over here.
  paths = made->paths;
  system.environment = made->system.environment;
  return paths;
}

void Run::Put(const std::string& path, std::span<const std::uint8_t> bytes) {
  files.PutFile(path, Bytes(bytes.begin(), bytes.end()));
}

namespace {

// FUZZ_SHOW_SCREEN=1 prints each run's final screen and outcome, to see what a seed reaches.
void MaybeShow(const platform::Console& console, const platform::RunOutcome& outcome) {
  // Only the variable's presence counts: FUZZ_SHOW_SCREEN=0 prints as well.
  if (std::getenv("FUZZ_SHOW_SCREEN") == nullptr) return;
  for (int y = 1; y <= platform::kScreenRows; ++y) {
    const std::string row = platform::RowText(console.memory(), y);
    if (!row.empty()) std::fprintf(stderr, "%2d| %s\n", y, row.c_str());
  }
  std::fprintf(stderr, "exit %d %s\n", outcome.exit_code, outcome.diagnostic.c_str());
}

}  // namespace

// The outcome goes back unjudged, so a non-zero exit code is not a failure here; the screen is
// shown after the body has ended.
platform::RunOutcome Run::Guarded(const std::string& program, const platform::ProgramBody& body) {
  platform::RunOutcome outcome = MemoryRun::Run(program, body);
  MaybeShow(console, outcome);
  return outcome;
}

platform::RunOutcome Run::Import() {
  return Guarded("talvorn",
                 [](platform::Services& s) { return talvorn::RunImportWithoutUseCheck(s); });
}
platform::RunOutcome Run::Config() { return Guarded("talvcfg", talvcfg::RunConfig); }
platform::RunOutcome Run::Export() { return Guarded("quentrix", quentrix::RunExport); }

// Unlike assert, this still checks when NDEBUG is defined. The abort runs no destructors.
void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "fuzz property broken: %s\n", what);
  std::abort();
}

}  // namespace fuzzing
