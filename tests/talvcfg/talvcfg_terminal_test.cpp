// talvcfg in a real terminal: a tmux pane of 80 x 25 with a shell, keys sent as a user types
// them, the pane read back by polling until the expected text shows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "config/config_record.h"
#include "platform/testing/run_program.h"
#include "platform/testing/tmux_session.h"

namespace {

using Tmux = platform::testing::TmuxSession;

// Loads a saved file for the checks that follow a run. A wrong size is reported, but the copy is
// bounded by the smaller of the two sizes, so a short file leaves zeros at the end of the record
// and a long one is cut.
talvcfg::ConfigRecord ReadRecord(const std::string& path) {
  const std::vector<unsigned char> file = platform::testing::ReadFileBytes(path);
  talvcfg::ConfigRecord::Bytes bytes{};
  // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function that returns void.
  EXPECT_EQ(talvcfg::kConfigRecordSize, file.size());
  std::copy_n(file.begin(), std::min(file.size(), bytes.size()), bytes.begin());
  return talvcfg::ConfigRecord(bytes);
}

// A shell in a scratch directory that has shown a line of its own before talvcfg starts.
bool StartWithEarlierContent(Tmux& tmux, const platform::testing::TempDir& dir) {
  if (!tmux.Start(dir.path())) return false;
  // The shell works out 6*7, so "earlier-content-42" can come from the command's output but not
  // from the echoed command line, which still reads $((6*7)).
  tmux.Type("echo earlier-content-$((6*7))");
  return tmux.WaitFor("earlier-content-42");
}

// Follows one whole session: two texts typed, one attribute switched on, saved through the prompt,
// then the pane and the bytes of the written file are checked.
TEST(TalvcfgTerminal, EditsSavesAndGivesTheTerminalBack) {
  if (!platform::testing::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  platform::testing::TempDir dir;
  Tmux tmux(dir);
  ASSERT_TRUE(tmux.Start(dir.path()));
  tmux.Literal("echo earlier-content-$((6*7))");
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("earlier-content-42")) << tmux.Pane();

  // The typed line holds "$?" literally, so the later wait for "talvcfg-ended-0" is met when the
  // program has ended with status 0 and not by the echo of this command.
  tmux.Literal(std::string(TALVCFG_PATH) + "; echo talvcfg-ended-$?");
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("TALVORN Configuration program")) << tmux.Pane();
  // Both texts are awaited before a key is sent; keys sent earlier could reach the shell instead
  // of the form.
  ASSERT_TRUE(tmux.WaitFor("F2 - Attributes")) << tmux.Pane();

  tmux.Literal("LOGS");  // Log Path
  tmux.Keys("Tab");
  tmux.Literal("KV");  // KOVA Database
  ASSERT_TRUE(tmux.WaitFor("KOVA Database: KV")) << tmux.Pane();
  tmux.Keys("F2");
  ASSERT_TRUE(tmux.WaitFor("Use wide (79-column) editor")) << tmux.Pane();
  tmux.Keys("Down Enter");  // "Has mail flag" on
  ASSERT_TRUE(tmux.WaitFor("= TRUE")) << tmux.Pane();
  tmux.Keys("Escape");
  // With false the wait is for the text to go away. The attributes must be closed before the next
  // Escape, which is meant for the form itself and brings up the save prompt.
  ASSERT_TRUE(tmux.WaitFor("Use wide (79-column) editor", false)) << tmux.Pane();
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitFor("Save Changes [Y/N]")) << tmux.Pane();
  // Enter alone accepts the prompt: the file read below holds the edits. The other tests answer
  // with Y and y.
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("talvcfg-ended-0")) << tmux.Pane();

  // After the end the shell's earlier line must show again and the form must be gone, which a
  // program drawing over the normal screen would not manage.
  const std::string pane = tmux.Pane();
  EXPECT_NE(std::string::npos, pane.find("earlier-content-42")) << pane;
  EXPECT_EQ(std::string::npos, pane.find("TALVORN Configuration program")) << pane;

  const std::vector<unsigned char> file = platform::testing::ReadFileBytes(dir / "TALVORN.CFG");
  // This has to stop the test on a mismatch, since the copy below takes the whole file into an
  // array of fixed size.
  ASSERT_EQ(talvcfg::kConfigRecordSize, file.size());
  const talvcfg::ConfigRecord::Bytes bytes = [&] {
    talvcfg::ConfigRecord::Bytes b{};
    std::copy(file.begin(), file.end(), b.begin());
    return b;
  }();
  const talvcfg::ConfigRecord record(bytes);
  // The fields typed into hold the new texts; those never visited hold the values a new file
  // starts with.
  EXPECT_EQ("LOGS", record.LogPath());
  EXPECT_EQ("KV", record.KovaPath());
  EXPECT_EQ(4, record.UserFlags());  // bit 2
  EXPECT_EQ(0, record.UserFlags2());
  EXPECT_EQ(1, record.SiteNumber());  // a new file's 0 reads back as 1
  EXPECT_EQ('@', record.Protocol());
}

// Stops the program in the middle of an edit and resumes it. The terminal must be the shell's in
// between, and the half-typed text must survive and be extended afterwards.
TEST(TalvcfgTerminal, CtrlZGivesTheTerminalBackAndFgTakesItAgain) {
  if (!platform::testing::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  platform::testing::TempDir dir;
  Tmux tmux(dir);
  ASSERT_TRUE(StartWithEarlierContent(tmux, dir)) << tmux.Pane();
  // Started alone on its line, since a shell may go on with the rest of a list when its job stops.
  // The exit status is asked for in a command of its own at the end.
  tmux.Type(TALVCFG_PATH);
  ASSERT_TRUE(tmux.WaitFor("F2 - Attributes")) << tmux.Pane();
  tmux.Literal("ab");
  ASSERT_TRUE(tmux.WaitFor("Log Path: ab")) << tmux.Pane();

  tmux.Keys("C-z");
  ASSERT_TRUE(tmux.WaitFor("earlier-content-42")) << tmux.Pane();
  // tmux reports 0 here while the pane shows its normal screen; the cursor flag below is 1 while
  // the cursor is visible.
  EXPECT_EQ("0", tmux.Format("#{alternate_on}"));
  EXPECT_EQ("1", tmux.Format("#{cursor_flag}"));
  const std::string stopped = tmux.TtyModes();
  // The blanks around the word matter: a mode that is off is listed as "-echo", which contains
  // "echo " but not " echo ".
  EXPECT_NE(std::string::npos, stopped.find(" echo ")) << stopped;
  EXPECT_NE(std::string::npos, stopped.find(" icanon ")) << stopped;

  tmux.Type("fg");
  ASSERT_TRUE(tmux.WaitFor("TALVORN Configuration program")) << tmux.Pane();
  ASSERT_TRUE(tmux.WaitFor("Log Path: ab")) << tmux.Pane();
  const std::string pane = tmux.Pane();
  EXPECT_EQ(std::string::npos, pane.find("earlier-content-42")) << pane;  // the whole form
  EXPECT_NE(std::string::npos, pane.find("F2 - Attributes")) << pane;
  EXPECT_EQ("1", tmux.Format("#{alternate_on}"));
  const std::string resumed = tmux.TtyModes();
  // Back in the form the terminal must again neither echo keys nor hold them until a line is
  // complete.
  EXPECT_NE(std::string::npos, resumed.find(" -echo ")) << resumed;
  EXPECT_NE(std::string::npos, resumed.find(" -icanon ")) << resumed;

  // Typed keys reach the field at once and are not echoed.
  tmux.Literal("cd");
  ASSERT_TRUE(tmux.WaitFor("Log Path: abcd")) << tmux.Pane();
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitFor("Save Changes [Y/N]")) << tmux.Pane();
  tmux.Keys("Y");
  // The form has to be gone before the next command is typed, or its characters would be taken by
  // the program rather than the shell.
  ASSERT_TRUE(tmux.WaitFor("TALVORN Configuration program", false)) << tmux.Pane();
  tmux.Type("echo talvcfg-ended-$?");
  ASSERT_TRUE(tmux.WaitFor("talvcfg-ended-0")) << tmux.Pane();
  // "ab" was typed before the stop and "cd" after it; finding both in one field shows the edit
  // went on where it was left.
  EXPECT_EQ("abcd", ReadRecord(dir / "TALVORN.CFG").LogPath());
}

TEST(TalvcfgTerminal, ModifiedKeysAreIgnoredAndNumbersShowWhatIsStored) {
  if (!platform::testing::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  platform::testing::TempDir dir;
  Tmux tmux(dir);
  ASSERT_TRUE(tmux.Start(dir.path()));
  tmux.Type(std::string(TALVCFG_PATH) + "; echo talvcfg-ended-$?");
  ASSERT_TRUE(tmux.WaitFor("F2 - Attributes")) << tmux.Pane();

  // Ctrl-Down would move on, Shift-F2 open the attributes, Alt-x (ESC x) end the form.
  tmux.Literal("A");
  // Sent between A and B so that an effect would show: had Ctrl-Down moved to the next field, B
  // would land there and "Log Path: AB" would never appear.
  tmux.Keys("C-Down S-F2 M-x C-Right");
  tmux.Literal("B");
  ASSERT_TRUE(tmux.WaitFor("Log Path: AB")) << tmux.Pane();
  EXPECT_EQ(std::string::npos, tmux.Pane().find("Chat status")) << tmux.Pane();

  // Two Tabs go from Log Path past KOVA Database to Basic Security. One BSpace clears the value
  // there, as the pane then shows 999 with nothing before it.
  tmux.Keys("Tab Tab BSpace");
  tmux.Literal("999");
  ASSERT_TRUE(tmux.WaitFor("Basic Security: 999")) << tmux.Pane();
  tmux.Keys("Tab BSpace");
  tmux.Literal("99");
  ASSERT_TRUE(tmux.WaitFor("Site Number: 99")) << tmux.Pane();
  tmux.Keys("Tab");
  // A number out of range stays as typed until its field is left, then shows what is stored: 999
  // becomes 255 and site 99 becomes 1. The blank after the 1 keeps a value such as 12 from
  // matching.
  ASSERT_TRUE(tmux.WaitFor("Basic Security: 255")) << tmux.Pane();
  ASSERT_TRUE(tmux.WaitFor("Site Number: 1 ")) << tmux.Pane();

  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitFor("Save Changes [Y/N]")) << tmux.Pane();
  tmux.Keys("y");
  ASSERT_TRUE(tmux.WaitFor("talvcfg-ended-0")) << tmux.Pane();
  const talvcfg::ConfigRecord record = ReadRecord(dir / "TALVORN.CFG");
  EXPECT_EQ("AB", record.LogPath());
  // The file must agree with what the fields showed after they were left.
  EXPECT_EQ(255, record.BasicSecurity());
  EXPECT_EQ(1, record.SiteNumber());
}

TEST(TalvcfgTerminal, ARuntimeErrorLeavesItsReportOnTheNormalScreen) {
  if (!platform::testing::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  platform::testing::TempDir dir;
  // Fifty bytes are too few for a whole configuration record, so the program fails while reading,
  // before it has a form to edit.
  platform::testing::WriteFileBytes(dir / "TALVORN.CFG", std::vector<unsigned char>(50, 0x41));
  Tmux tmux(dir);
  ASSERT_TRUE(StartWithEarlierContent(tmux, dir)) << tmux.Pane();
  tmux.Type(std::string(TALVCFG_PATH) + "; echo talvcfg-ended-$?");
  // The exit status is the number of the runtime error, 100, which the report on the screen names
  // too.
  ASSERT_TRUE(tmux.WaitFor("talvcfg-ended-100")) << tmux.Pane();
  const std::string pane = tmux.Pane();
  EXPECT_NE(std::string::npos, pane.find("earlier-content-42")) << pane;
  EXPECT_NE(std::string::npos, pane.find("Runtime error 100 at read ")) << pane;
  // The report has to stand on the normal screen below the earlier line; on the alternate screen
  // it would vanish as the program ends.
  EXPECT_EQ("0", tmux.Format("#{alternate_on}"));
}

}  // namespace
