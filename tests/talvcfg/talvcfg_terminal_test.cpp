// talvcfg in a real terminal: a tmux pane of 80 x 25 with a shell, keys sent as a user types
// them, the pane read back by polling until the expected text shows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "config/config_record.h"
#include "tests/support/run_program.h"
#include "tests/support/tmux_session.h"

namespace {

namespace offset = talvcfg::config_offset;

using Tmux = testsupport::TmuxSession;

TEST(TalvcfgTerminal, EditsSavesAndGivesTheTerminalBack) {
  if (!testsupport::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  testsupport::TempDir dir;
  Tmux tmux("talvcfg-test");
  ASSERT_TRUE(tmux.Start(dir.path()));
  tmux.Literal("echo earlier-content-$((6*7))");
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("earlier-content-42")) << tmux.Pane();

  tmux.Literal(std::string(TALVCFG_PATH) + "; echo talvcfg-ended-$?");
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("TALVORN Configuration program")) << tmux.Pane();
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
  ASSERT_TRUE(tmux.WaitFor("Use wide (79-column) editor", false)) << tmux.Pane();
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitFor("Save Changes [Y/N]")) << tmux.Pane();
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("talvcfg-ended-0")) << tmux.Pane();

  const std::string pane = tmux.Pane();
  EXPECT_NE(std::string::npos, pane.find("earlier-content-42")) << pane;
  EXPECT_EQ(std::string::npos, pane.find("TALVORN Configuration program")) << pane;

  const std::vector<unsigned char> file = testsupport::ReadFileBytes(dir / "TALVORN.CFG");
  ASSERT_EQ(talvcfg::kConfigRecordSize, file.size());
  const talvcfg::ConfigRecord::Bytes bytes = [&] {
    talvcfg::ConfigRecord::Bytes b{};
    std::copy(file.begin(), file.end(), b.begin());
    return b;
  }();
  const talvcfg::ConfigRecord record(bytes);
  EXPECT_EQ("LOGS", record.LogPath());
  EXPECT_EQ("KV", record.KovaPath());
  EXPECT_EQ(4, record.UserFlags());  // bit 2
  EXPECT_EQ(0, record.UserFlags2());
  EXPECT_EQ(1, record.SiteNumber());  // a new file's 0 reads back as 1
  EXPECT_EQ('@', record.Protocol());
}

}  // namespace
