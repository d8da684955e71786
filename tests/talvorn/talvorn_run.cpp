// The scratch board, the expected files and the expected screen.
#include "tests/talvorn/talvorn_run.h"

#include <ctime>
#include <filesystem>

#include "common/banner.h"
#include "common/codec.h"
#include "common/site_addends.h"
#include "import/per_user_reference.h"
#include "import/testing/test_board.h"
#include "platform/testing/fake_system.h"
#include "platform/testing/screen_text.h"

namespace talvorn::testing {
namespace fs = std::filesystem;

// Board writes an installation into a scratch directory, copies the program beside it and runs
// that copy, and Files and UserFiles read the result back as bytes keyed by name.
// ExpectedUserFiles reaches the same files without the program, by applying the transfer records
// one after another to a reference, and fills the counters on the way. CompletedScreen draws the
// final screen from such counters. The paths set here feed both Run and UserFiles, so the
// installation is written first.
Board::Board(const talvkit::Installation& setup) : installation(setup) {
  paths = talvkit::WriteInstallation(installation, dir.path());
  program = dir / "talvorn";
  fs::copy_file(TALVORN_PATH, program);
}

platform::testing::RunResult Board::Run(std::map<std::string, std::string> extra_env,
                                        std::vector<std::string> args) const {
  platform::testing::RunOptions options;
  options.args = std::move(args);
  options.cwd = dir.path();
  options.env = paths.env;
  // Applied after the board's own variables, so an extra one of the same name wins, for this run
  // only.
  for (auto& [name, value] : extra_env) options.env[name] = value;
  return platform::testing::RunExecutable(program, options);
}

FileMap Board::Files() const {
  FileMap files;
  for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
    // The copied program is no part of the board and would only bloat the map.
    if (!entry.is_regular_file() || entry.path() == program) continue;
    files[fs::relative(entry.path(), dir.path()).string()] =
        platform::testing::ReadFileBytes(entry.path().string());
  }
  return files;
}

FileMap Board::UserFiles() const {
  FileMap files;
  files["USERS"] = platform::testing::ReadFileBytes(paths.users);
  files["USERS.INF"] = platform::testing::ReadFileBytes(paths.info);
  // The keys match those of ExpectedUserFiles, so the two maps can be compared directly.
  for (char c = 'A'; c <= 'Z'; ++c) {
    const std::string name = std::string("PCBNDX.") + c;
    files[name] = platform::testing::ReadFileBytes(paths.index_directory + name);
  }
  return files;
}

FileMap ExpectedUserFiles(const talvkit::Installation& installation, RunCounters* counters) {
  ReferenceUserFiles reference(BoardBytes(installation));
  const std::vector<std::uint8_t> config_bytes = talvkit::MakeConfig(installation.config);
  talvcfg::ConfigRecord::Bytes record{};
  // The copy is bounded only by the source, so MakeConfig must not return more bytes than a record
  // holds.
  std::copy(config_bytes.begin(), config_bytes.end(), record.begin());
  const talvcfg::ConfigRecord config(record);
  platform::testing::FakeSystem system;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm counts years from 1900 and months from 0. The date is today's and the time a fixed noon, so
  // the reference and the run must fall on the same day.
  system.now = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday, 12, 0, 0, 0};
  // Only the built-in table is consulted; a site it does not list gets 0.
  const std::uint32_t addend =
      common::SiteAddendTable::BuiltIn().Addend(installation.config.site).value_or(0);
  const MergeContext context{config, addend, system};
  *counters = {};
  // Records are applied in transfer order, because each one sees the users left by those before
  // it.
  for (const talvkit::KvaUser& user : installation.transfer) {
    ++counters->read;
    ApplyTransferRecord(context, reference, Scrambled(user.name),
                        Fixed(user.number, user.security, user.expiry, user.status), *counters);
  }
  FileMap files;
  files["USERS"] = reference.bytes().users;
  files["USERS.INF"] = reference.bytes().info;
  for (int i = 0; i < pcboard::kIndexFileCount; ++i) {
    files[std::string("PCBNDX.") + static_cast<char>('A' + i)] =
        reference.bytes().index[static_cast<std::size_t>(i)];
  }
  return files;
}

namespace {

void Put(platform::ScreenImage& screen, int x, int y, std::string_view text) {
  for (char c : text) {
    // Columns and rows count from 1, with two bytes a cell and 160 a row: column 15 of row 12 is
    // byte 1788. Only the character byte is set, and text beyond column 80 would run into the next
    // row.
    screen[static_cast<std::size_t>((y - 1) * 160 + (x - 1) * 2)] = static_cast<std::uint8_t>(c);
    ++x;
  }
}

void Centred(platform::ScreenImage& screen, int y, const std::string& text) {
  // An odd remainder rounds to the left: 21 characters start at column 24 + 5 = 29.
  Put(screen, (70 - static_cast<int>(text.size())) / 2 + 5, y, text);
}

}  // namespace

std::string CompletedScreen(int site, std::int32_t announced, std::int64_t records,
                            const RunCounters& counters) {
  platform::ScreenImage screen{};
  // Steps by two to blank the characters and leave the attribute bytes at zero.
  for (std::size_t i = 0; i < screen.size(); i += 2) screen[i] = ' ';
  Put(screen, 5, 1, "\xDA" + std::string(69, '\xC4') + "\xBF");
  for (int y = 2; y <= 4; ++y) {
    Put(screen, 5, y, "\xB3");
    Put(screen, 75, y, "\xB3");
  }
  Put(screen, 5, 5, "\xC0" + std::string(69, '\xC4') + "\xD9");
  common::Random random(1);
  const common::Banner banner =
      common::UnscrambleBanner(common::BuiltInBannerBlock(), true, random);
  Centred(screen, 2, "TALVORN - Converts KOVA's users to PCBOARD - " + banner.version);
  Centred(screen, 3, "Last Compiled: " + common::UnscrambleText(banner.build_date));
  Centred(screen, 4, common::UnscrambleText(banner.third_line));
  // The bar is drawn first and partly overwritten. "Site #7" gets 36 blanks before it and ends at
  // column 43, so blocks remain from column 44 on.
  Put(screen, 1, 7, std::string(80, '\xDB'));
  const std::string site_text = "Site #" + std::to_string(site);
  Put(screen, 1, 7,
      std::string(static_cast<std::size_t>((80 - static_cast<int>(site_text.size())) / 2), ' ') +
          site_text);
  // A Windows build names the Windows it runs on (the tests' Wine prefix answers as Windows 10).
  if (platform::testing::ProgramsRunUnderWine()) Put(screen, 1, 8, "Running under MS-Windows 10.0");
  Put(screen, 15, 12, "Convering KOVA into BBS users database:");
  Put(screen, 15, 13, std::string(50, '\xB0'));
  std::int64_t blocks = 0;
  // The first record counts as no progress: record 51 of 101 gives 50 * 50 / 100 = 25 blocks. The
  // guard avoids dividing by zero when one record is announced, and the cap of 50 below holds when
  // more arrive than announced.
  if (announced > 1 && records > 0) blocks = (records - 1) * 50 / (announced - 1);
  Put(screen, 15, 13,
      std::string(static_cast<std::size_t>(std::min<std::int64_t>(blocks, 50)), '\xDB'));
  Put(screen, 1, 17, std::to_string(counters.added) + " New users were added to database.");
  Put(screen, 1, 18, std::to_string(counters.updated) + " Users were updated.");
  Put(screen, 1, 19, std::to_string(counters.moved) + " Users were moved to Basic Security.");
  Put(screen, 1, 20, std::to_string(counters.deleted) + " Users were deleted.");
  return platform::ScreenAsText(screen);
}

}  // namespace talvorn::testing
