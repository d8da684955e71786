// The kit writes boards that are sound (every index file sorted, every user found), reads its
// compact description, and its dumps never show a password.
#include <gtest/gtest.h>

#include "common/dates.h"
#include "import/testing/test_board.h"
#include "kit/installation_kit.h"
#include "kit/kit_demo.h"
#include "kit/kit_description.h"
#include "kit/kit_dump.h"
#include "pcboard/pcboard_files.h"
#include "platform/testing/run_program.h"

namespace talvorn::testing {
namespace {

// Checks the kit both through its functions and through the talvkit program. An Installation,
// taken from the demo, parsed from a description or filled in by hand, is turned into file bytes
// or a whole board, which is then read back through the board image or the dumps and compared. The
// later tests start talvkit and the fuzz script as child processes and compare exit statuses and
// error lines. In this first test the image is built only after its bytes have passed Check.
TEST(Kit, DemoBoardIsConsistent) {
  const talvkit::Installation demo = talvkit::DemoInstallation();
  const pcboard::PcboardBytes bytes = BoardBytes(demo);
  ASSERT_EQ(pcboard::LoadOk, pcboard::PcboardImage::Check(bytes).result);
  pcboard::PcboardImage image(bytes);
  for (std::size_t i = 0; i < demo.users.size(); ++i) {
    // User numbers count from 1, so the user at position 0 must be found as 1.
    EXPECT_EQ(std::optional<std::uint32_t>(static_cast<std::uint32_t>(i + 1)),
              image.FindUser(demo.users[i].name));
  }
  for (int i = 0; i < pcboard::kIndexFileCount; ++i) {
    // The lookups above only follow the demo's own names; this looks at every index file, even one
    // that none of those names leads to.
    EXPECT_TRUE(pcboard::NameIndexFile(bytes.index[static_cast<std::size_t>(i)]).sorted());
  }
}

TEST(Kit, DescriptionGivesTheInstallation) {
  talvkit::Installation installation;
  std::string error;
  // One statement to a line, mostly key=value, with quotes around names that hold spaces. The user
  // statement fills users and the kva statement fills transfer, which is why each list ends up
  // with one entry.
  ASSERT_TRUE(talvkit::ParseDescription(
      "# a board\n"
      "site 12\nbasic 3\npaths dos\nencrypted\n"
      "defaults page=20 flags=0x12 protocol=X expert=Y delete=N\n"
      "info entries=0 block=64 extra=2\n"
      "user \"JOHN SMITH\" security=20 password=HIDDEN\n"
      "kva \"John Smith\" number=2000123 security=30 expiry=12-31-2030 status=4\n",
      &installation, &error))
      << error;
  EXPECT_EQ(12, installation.config.site);
  EXPECT_TRUE(installation.dos_paths && installation.encrypted);
  // The flags were written as 0x12, so a parser that read decimal digits alone would not arrive at
  // this value.
  EXPECT_EQ(0x12, installation.config.user_flags);
  EXPECT_EQ(64u, installation.info_block_size);
  ASSERT_EQ(1u, installation.users.size());
  EXPECT_EQ("HIDDEN", installation.users[0].password);
  ASSERT_EQ(1u, installation.transfer.size());
  EXPECT_EQ(2000123, installation.transfer[0].number);
  EXPECT_EQ(4, installation.transfer[0].status);
  // The installation is already filled from the first text; here just the refusal and its message
  // count.
  EXPECT_FALSE(talvkit::ParseDescription("sight 12\n", &installation, &error));
  EXPECT_EQ("line 1: unknown statement \"sight\"", error);
}

TEST(Kit, DescriptionTakesDosLineEndsAndQuotedHashesAndNamesTheLineOfARefusal) {
  talvkit::Installation installation;
  std::string error;
  // A # inside quotes belongs to the name, while the one after info=3 starts a comment. The
  // carriage return must be dropped too, or "dos" would be read with an extra character at its
  // end.
  ASSERT_TRUE(talvkit::ParseDescription("paths dos\r\nuser \"NO #1\" info=3 # first\r\n",
                                        &installation, &error))
      << error;
  EXPECT_TRUE(installation.dos_paths);
  ASSERT_EQ(1u, installation.users.size());
  EXPECT_EQ("NO #1", installation.users[0].name);
  EXPECT_EQ(3u, installation.users[0].info_record);
  struct Refusal {
    const char* text;
    const char* error;
  };
  constexpr Refusal kRefusals[] = {
      {"site 12\n\n# a note\r\nsight 1\n", "line 4: unknown statement \"sight\""},
      {"site 12\nuser \"A\" info=x\n", "line 2: a number is not readable"},
  };
  for (const Refusal& c : kRefusals) {
    SCOPED_TRACE(c.text);
    // A new installation for each text keeps the statements accepted before one refusal out of the
    // next case.
    talvkit::Installation fresh;
    EXPECT_FALSE(talvkit::ParseDescription(c.text, &fresh, &error));
    EXPECT_EQ(c.error, error);
  }
}

TEST(Kit, DumpsShowNamesAndNeverPasswords) {
  platform::testing::TempDir dir;
  talvkit::Installation installation;
  installation.users = {{.name = "JOHN SMITH", .password = "HIDDENPW"}};
  installation.transfer = {{.name = "Mary Jones", .number = 1000777, .status = 3}};
  const talvkit::InstalledPaths paths = talvkit::WriteInstallation(installation, dir.path());
  std::string all;
  for (const std::string& file : {paths.users, paths.info, paths.index_directory + "PCBNDX.J",
                                  paths.config, paths.transfer, paths.pcb + "/PCBOARD.DAT"}) {
    // The kind is worked out from the file's name and the result is used without a test, so a file
    // added to this list needs a name that DumpKindOf knows.
    const talvkit::Dump dump = talvkit::DumpFile(file, *talvkit::DumpKindOf(file));
    EXPECT_EQ(0, dump.status) << dump.error;
    all += dump.text;
  }
  // These finds give the password check below its meaning: empty dumps would pass it as well.
  EXPECT_NE(std::string::npos, all.find("JOHN SMITH"));
  EXPECT_NE(std::string::npos, all.find("Mary Jones"));
  EXPECT_NE(std::string::npos, all.find("number  1000777"));
  // The installation above sets no site, so 7 is the value the kit fills in by itself.
  EXPECT_NE(std::string::npos, all.find("Site Number     7"));
  EXPECT_EQ(std::string::npos, all.find("HIDDENPW"));
}

// A transfer file's dump: its three header records, a line for each user record (its texts past
// the name counted), the number of records; a file cut short says which record it ends inside.
TEST(Kit, TransferDumpShowsEachRecordAndWhereACutFileEnds) {
  platform::testing::TempDir dir;
  talvkit::Installation installation;
  installation.config.ident_word = "TALV";
  installation.build_date = "12-23-2026";
  installation.announced = 2;
  // This copy must be taken before the transfer users are added. Its file is then the header
  // alone, and its length tells where user record 1 begins.
  talvkit::Installation header_only = installation;
  installation.transfer = {{.name = "Mary Jones",
                            .number = 1000777,
                            .security = 20,
                            .expiry = common::DateTextToPacked("12-31-2030"),
                            .status = 3},
                           {.name = "Al", .number = 2000001, .status = 9, .extra_fields = {"xyz"}}};
  const talvkit::Bytes whole = talvkit::MakeTransfer(installation);
  const std::size_t header_size = talvkit::MakeTransfer(header_only).size();
  const std::string head =
      "identification   TALV\n"
      "build date       12-23-2026\n"
      "announced users  2\n";
  const std::string mary =
      "    1  Mary Jones                     number  1000777  security    20  expires 12-31-2030"
      "  status 3 (reset, site password)\n";
  struct CutCase {
    std::size_t size;  // of the file dumped
    std::string text;
  };
  // Cuts at the edges: one byte off the end breaks record 2, one byte past the header begins
  // record 1, and one byte less than the header breaks its last text, so the announced line is not
  // shown. The announced number stays 2 even where fewer records follow, and the closing count
  // appears only for the whole file.
  const CutCase cases[] = {
      {whole.size(), head + mary +
                         "    2  Al                             number  2000001  security    10  "
                         "expires 00-00-0000  status 9 (no action), 1 more texts\n"
                         "2 user records\n"},
      {whole.size() - 1, head + mary + "  (the file ends inside user record 2)\n"},
      {header_size + 1, head + "  (the file ends inside user record 1)\n"},
      {header_size - 1,
       head.substr(0, head.rfind("announced")) + "  (the file ends inside its header)\n"},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.size);
    const std::string path = dir / "USERS.KVA";
    platform::testing::WriteFileBytes(
        path, std::vector<unsigned char>(whole.begin(),
                                         whole.begin() + static_cast<std::ptrdiff_t>(c.size)));
    const talvkit::Dump dump = talvkit::DumpFile(path, talvkit::DumpTransfer);
    // A cut file still dumps with status 0; the cut is told in the text, not as an error.
    EXPECT_EQ(0, dump.status) << dump.error;
    EXPECT_EQ(c.text, dump.text);
  }
}

TEST(Kit, DumpRefusesAFileWhoseSizeCanNotBeItsKind) {
  platform::testing::TempDir dir;
  struct SizeCase {
    talvkit::DumpKind kind;
    std::size_t bad;   // a size the kind can not have
    std::size_t good;  // one it can
  };
  // USERS records are 400 bytes, so 401 is refused and 800 is two records; KOVA records are 51
  // bytes, so 50 is refused and 102 is two.
  const SizeCase cases[] = {
      {talvkit::DumpUsers, 401, 800},  {talvkit::DumpIndex, 28, 54},  {talvkit::DumpKova, 50, 102},
      {talvkit::DumpConfig, 111, 130}, {talvkit::DumpTransfer, 2, 3},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.kind);
    const std::string path = dir / "FILE";
    platform::testing::WriteFileBytes(path, std::vector<unsigned char>(c.bad, 1));
    talvkit::Dump dump = talvkit::DumpFile(path, c.kind);
    EXPECT_EQ(65, dump.status);
    // The message must begin with the path and the actual size. What follows depends on the kind
    // and is left open.
    EXPECT_TRUE(dump.error.starts_with(path + ": " + std::to_string(c.bad) + " bytes "))
        << dump.error;
    EXPECT_EQ("", dump.text);
    // The same path and filling with a possible size are accepted, which shows that the size alone
    // caused the refusal.
    platform::testing::WriteFileBytes(path, std::vector<unsigned char>(c.good, 1));
    dump = talvkit::DumpFile(path, c.kind);
    EXPECT_EQ(0, dump.status) << dump.error;
  }
  // An information file: 16-byte header, 2 table entries of 34 bytes, then blocks of 64.
  std::vector<unsigned char> info(16 + 2 * 34 + 2 * 64, 0);
  // These bytes hold the entry count and the block size, and the rest of the header stays zero.
  // The size then adds up: 16 + 68 + 128 = 212 bytes, two whole blocks behind the table.
  info[10] = 2;
  info[12] = 64;
  const std::string path = dir / "USERS.INF";
  platform::testing::WriteFileBytes(path, info);
  EXPECT_EQ(0, talvkit::DumpFile(path, talvkit::DumpInfo).status);
  // At 211 bytes the second block is one byte short, so the file no longer fits its own header.
  info.pop_back();
  platform::testing::WriteFileBytes(path, info);
  EXPECT_EQ(65, talvkit::DumpFile(path, talvkit::DumpInfo).status);
}

platform::testing::RunResult Talvkit(std::vector<std::string> args) {
  platform::testing::RunOptions options;
  options.args = std::move(args);
  return platform::testing::RunExecutable(TALVKIT_PATH, options);
}

TEST(Kit, TalvkitSaysEveryFailureOnStandardErrorWithItsStatus) {
  platform::testing::TempDir dir;
  // One byte short of a USERS record, and not a multiple of 51 either (7 * 51 = 357, 42 left
  // over), so the same file is refused as kdb too.
  platform::testing::WriteFileBytes(dir / "USERS", std::vector<unsigned char>(399, 0));
  platform::testing::WriteFileText(dir / "bad.kit", "sight 12\n");
  struct FailureCase {
    std::vector<std::string> args;
    int status;
    std::string diagnostic;  // the first line on standard error
  };
  // The / binds tighter than the +, so dir / "MISSING: No such..." joins the directory to the file
  // name and the rest of the message in one step. Status 64 is for a wrong command line, 65 for
  // unusable contents, 66 for an input that can't be read and 73 for output that can't be made:
  // USERS is a file, so no folder can be created inside it.
  const FailureCase cases[] = {
      {{"dump", dir / "MISSING"}, 66, "talvkit: " + dir / "MISSING: No such file or directory"},
      {{"dump", dir.path()}, 66, "talvkit: " + dir.path() + ": not a regular file"},
      {{"dump", dir / "USERS"},
       65,
       "talvkit: " + dir / "USERS: 399 bytes are not whole 400-byte USERS records (another KIND "
                           "may fit)"},
      {{"dump", dir / "USERS", "kdb"},
       65,
       "talvkit: " + dir / "USERS: 399 bytes are not whole 51-byte KOVA database records "
                           "(another KIND may fit)"},
      {{"dump", dir / "USERS", "nonsense"}, 64, "talvkit: unknown kind nonsense"},
      {{"make", dir / "board", dir / "none.kit"},
       66,
       "talvkit: " + dir / "none.kit: No such file or directory"},
      {{"make", dir / "board", dir / "bad.kit"},
       65,
       "talvkit: " + dir / "bad.kit: line 1: unknown statement \"sight\""},
      {{"demo", dir / "USERS/inside"}, 73, "talvkit: " + dir / "USERS/inside/"},
      {{"frobnicate"}, 64, "talvkit: 'frobnicate' with 0 arguments is not a command it takes"},
      {{}, 64, "talvkit: a command is needed"},
  };
  for (const FailureCase& c : cases) {
    // The last case has no arguments, so args[0] and back() may be used only after the empty test.
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0] + " " + c.args.back());
    const platform::testing::RunResult result = Talvkit(c.args);
    EXPECT_EQ(c.status, result.exit_code);
    EXPECT_EQ("", result.out);
    EXPECT_TRUE(result.err.starts_with(c.diagnostic)) << result.err;
  }
  const platform::testing::RunResult version = Talvkit({"--version"});
  EXPECT_EQ(0, version.exit_code);
  // SUITE_VERSION_TEXT has to be a string literal, since it is joined to its neighbours at compile
  // time.
  EXPECT_TRUE(version.out.starts_with("talvkit " SUITE_VERSION_TEXT ", built ")) << version.out;
}

TEST(Kit, FuzzScriptRefusesArgumentsItCanNotRun) {
  // Zero lies just below the range and 1.5 is not a whole number. In the last case the seconds are
  // fine and only the second target is refused, and that refusal must still be the first thing on
  // standard error.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"abc"}, "scripts/fuzz: 'abc' is not a number of seconds from 1 to 999999999"},
      {{"0"}, "scripts/fuzz: '0' is not a number of seconds from 1 to 999999999"},
      {{"1.5"}, "scripts/fuzz: '1.5' is not a number of seconds from 1 to 999999999"},
      {{"5", "key_decoder", "no_such_target"},
       "scripts/fuzz: there is no fuzz target 'no_such_target'"},
  };
  for (const auto& [args, line] : cases) {
    SCOPED_TRACE(args[0]);
    platform::testing::RunOptions options;
    // The script is passed to bash as an argument, so it need not be marked executable.
    options.args = {SUITE_SOURCE_DIR "/scripts/fuzz"};
    options.args.insert(options.args.end(), args.begin(), args.end());
    // A script that accepted its arguments and began to fuzz would be stopped here and reported as
    // timed out.
    options.timeout_seconds = 10;
    const platform::testing::RunResult result =
        platform::testing::RunExecutable("/bin/bash", options);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(64, result.exit_code);
    EXPECT_TRUE(result.err.starts_with(line + "\nusage: scripts/fuzz [SECONDS [TARGET...]]"))
        << result.err;
  }
}

}  // namespace
}  // namespace talvorn::testing
