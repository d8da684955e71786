// talvorn --check: a read-only look at a board's user files as bytes (USERS whole, the user
// information file's header and size, the 26 index files whole, whether a journal is pending),
// naming every fault with the record numbers and names involved.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pcboard/pcboard_files.h"

namespace pcboard {

struct BoardCheckInput {
  std::span<const std::uint8_t> users;
  std::span<const std::uint8_t> info_header;  // the file's first bytes: header and more, or less
  std::uint64_t info_size = 0;
  std::array<std::span<const std::uint8_t>, kIndexFileCount> index;  // 'A' first
  std::array<bool, kIndexFileCount> index_missing{};
  bool journal_pending = false;  // TALVORN.JNL beside USERS: an interrupted run
};

// One UTF-8 line for each finding, in the order: USERS, the information file, the index files
// entry by entry, the USERS records against the index, the journal. Empty for a sound board.
std::vector<std::string> CheckBoard(const BoardCheckInput& input);

// The text printed after the final screen: what was checked, every finding, the verdict.
std::string BoardCheckReport(const std::vector<std::string>& checked,
                             const std::vector<std::string>& findings);

}  // namespace pcboard
