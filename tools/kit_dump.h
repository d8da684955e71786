// The sysop's view of the files: USERS, the user information file, PCBNDX.*, TALVORN.CFG,
// PCBOARD.DAT, USERS.KVA and USERS.KDB/USERS.NEW as readable text -- names unscrambled, numbers
// and dates decoded. Passwords and site addends are never shown.
#pragma once

#include <optional>
#include <string>

namespace talvkit {

enum DumpKind {
  DumpUsers,
  DumpInfo,
  DumpIndex,
  DumpConfig,
  DumpPcboardDat,
  DumpTransfer,
  DumpKova,
};

// From the file's name: "TALVORN.CFG", "USERS.KVA", "USERS.KDB", "USERS.NEW", "PCBNDX.Q",
// "*.INF", "PCBOARD.DAT"; any other name is read as USERS. Or a kind word ("users", "info",
// "index", "cfg", "dat", "kva", "kdb").
std::optional<DumpKind> DumpKindOf(const std::string& path, const std::string& word = "");

// The text; a file that cannot be read gives a line saying so.
std::string DumpFile(const std::string& path, DumpKind kind);

}  // namespace talvkit
