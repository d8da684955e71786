// The board checks themselves: each damage to a sound board shows as its own problems, so that
// an empty list after a fault means the files are sound and not that a check looked away.
#include "tests/hardening/import_board.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace hardening {
namespace {
namespace fs = std::filesystem;
using platform::testing::ReadFileBytes;
using platform::testing::WriteFileBytes;

// Two names under A, one under B, a block each; USERS behind a link.
talvkit::Installation SmallBoard() {
  talvkit::Installation board;
  // The order fixes the numbers the cases below spell out: ALICE ALDER is record and block 1, ANNA
  // ABLE 2, BOB BAKER 3. A name added or moved here changes the expected problems.
  board.users = {{.name = "ALICE ALDER"}, {.name = "ANNA ABLE"}, {.name = "BOB BAKER"}};
  return board;
}

void Edit(const std::string& path, const std::function<void(std::vector<std::uint8_t>&)>& change) {
  std::vector<std::uint8_t> bytes = ReadFileBytes(path);
  change(bytes);
  WriteFileBytes(path, bytes);
}

std::string Index(const ImportBoard& board, char letter) {
  return board.paths().index_directory + "PCBNDX." + letter;
}

// The damage is a plain function pointer, so its lambdas can capture nothing and must reach the
// files through the board. The problems are the full expected list, in the order the board reports
// them.
struct DamageCase {
  const char* what;
  void (*damage)(const ImportBoard& board);
  std::vector<std::string> problems;
};

TEST(ImportBoard, ProblemsNameEachDamageToASoundBoard) {
  // USERS holds 400 bytes a record. Three records are 1200 bytes, so a byte less leaves two whole
  // ones, and BOB BAKER's index entry for record 3 points past the end. Byte 400 + 385 lies in
  // record 2 and names its block; 4 is too high with three blocks. A USERS.INF of the wrong size
  // counts as 0 blocks, so each record's block number is reported too.
  const DamageCase kCases[] = {
      {"none", [](const ImportBoard&) {}, {}},
      {"USERS no longer a link",
       [](const ImportBoard& b) {
         // The link has to go first: copy_file without an overwrite option fails when the
         // destination exists. The copy has the same bytes, so the lost link is the one problem
         // left to report.
         fs::remove(b.paths().users);
         fs::copy_file(b.users_target(), b.paths().users);
       },
       {"USERS is no longer a symbolic link"}},
      {"PCBNDX.A gone",
       [](const ImportBoard& b) { fs::remove(Index(b, 'A')); },
       {"PCBNDX.A is missing"}},
      {"USERS a byte short",
       [](const ImportBoard& b) { Edit(b.paths().users, [](auto& u) { u.pop_back(); }); },
       {"USERS ends in a partial record", "PCBNDX.B points past USERS"}},
      {"USERS.INF without its header",
       [](const ImportBoard& b) { Edit(b.paths().info, [](auto& i) { i.resize(15); }); },
       {"USERS.INF has no header", "USERS record 1 names block 1 of 0",
        "USERS record 2 names block 2 of 0", "USERS record 3 names block 3 of 0"}},
      {"USERS.INF a byte long",
       [](const ImportBoard& b) { Edit(b.paths().info, [](auto& i) { i.push_back(0); }); },
       {"USERS.INF ends in a partial block", "USERS record 1 names block 1 of 0",
        "USERS record 2 names block 2 of 0", "USERS record 3 names block 3 of 0"}},
      {"a record naming block 4",
       [](const ImportBoard& b) { Edit(b.paths().users, [](auto& u) { u[400 + 385] = 4; }); },
       {"USERS record 2 names block 4 of 3"}},
      {"PCBNDX.A's entries swapped",
       [](const ImportBoard& b) {
         // An index entry takes 27 bytes, so this exchanges bytes 0 to 26 (ALICE ALDER) with 27 to
         // 53 (ANNA ABLE). Both entries stay valid; just their order is wrong.
         Edit(Index(b, 'A'),
              [](auto& a) { std::swap_ranges(a.begin(), a.begin() + 27, a.begin() + 27); });
       },
       {"PCBNDX.A is not sorted"}},
      {"PCBNDX.A a byte long",
       [](const ImportBoard& b) { Edit(Index(b, 'A'), [](auto& a) { a.push_back(0); }); },
       {"PCBNDX.A ends in a part"}},
      {"PCBNDX.B at record 4",
       [](const ImportBoard& b) { Edit(Index(b, 'B'), [](auto& x) { x[0] = 4; }); },
       {"PCBNDX.B points past USERS"}},
      {"PCBNDX.B at record 1",
       [](const ImportBoard& b) { Edit(Index(b, 'B'), [](auto& x) { x[0] = 1; }); },
       {"PCBNDX.B entry BOB BAKER points at ALICE ALDER"}},
  };
  for (const DamageCase& c : kCases) {
    SCOPED_TRACE(c.what);
    const ImportBoard board(SmallBoard());
    c.damage(board);
    // Whole lists are compared, so a problem too many fails a case just as a missing one does.
    EXPECT_EQ(c.problems, board.Problems());
  }
}

}  // namespace
}  // namespace hardening
