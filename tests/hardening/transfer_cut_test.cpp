// The transfer file cut at every byte: a cut at the end of a record is a completed run over the
// records before it; any other cut is the run-time error report and changes nothing.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/hardening/import_board.h"

namespace hardening {
namespace {

TEST(TransferCut, EveryCutInsideARecordChangesNothing) {
  const talvkit::Installation full = EnumerationBoard();
  const talvkit::Bytes transfer = talvkit::MakeTransfer(full);

  // Where each record ends, and the board after the whole records up to there.
  std::map<std::size_t, FileMap> after_records;
  for (std::size_t records = 0; records <= full.transfer.size(); ++records) {
    talvkit::Installation prefix = full;
    prefix.transfer.resize(records);
    prefix.announced = static_cast<std::int32_t>(full.transfer.size());
    const talvkit::Bytes bytes = talvkit::MakeTransfer(prefix);
    ASSERT_TRUE(std::equal(bytes.begin(), bytes.end(), transfer.begin()));
    ImportBoard board(prefix);
    const ChildRun run = board.Run();
    ASSERT_EQ(0, run.exit_code) << run.screen;
    after_records[bytes.size()] = board.UserFiles();
  }
  ASSERT_TRUE(after_records.contains(transfer.size()));

  int completed = 0;
  int reported = 0;
  int wrong = 0;
  for (std::size_t cut = 0; cut <= transfer.size(); ++cut) {
    SCOPED_TRACE("cut at byte " + std::to_string(cut));
    ImportBoard board(full);
    const FileMap untouched = board.UserFiles();
    platform::testing::WriteFileBytes(
        board.paths().transfer,
        std::vector<unsigned char>(transfer.begin(),
                                   transfer.begin() + static_cast<std::ptrdiff_t>(cut)));
    const ChildRun run = board.Run();
    const bool at_record_end = after_records.contains(cut);
    const FileMap& expected = at_record_end ? after_records.at(cut) : untouched;
    std::string screen = run.screen;
    std::erase(screen, '\n');
    if (at_record_end) {
      ++completed;
      EXPECT_EQ(0, run.exit_code) << run.screen;
      EXPECT_NE(std::string::npos, screen.find(" Users were deleted."));
    } else {
      ++reported;
      EXPECT_EQ(100, run.exit_code) << run.screen;
      EXPECT_NE(std::string::npos, screen.find("Runtime error 100 at read ")) << run.screen;
    }
    const bool right = board.UserFiles() == expected && board.Problems().empty();
    if (!right) ++wrong;
    EXPECT_TRUE(right);
    EXPECT_TRUE(board.Leftovers().empty());
  }
  std::printf("transfer cuts: %zu cuts, %d completed runs, %d run-time error reports, %d wrong\n",
              transfer.size() + 1, completed, reported, wrong);
}

}  // namespace
}  // namespace hardening
