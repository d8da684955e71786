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

struct Dump {
  std::string text;   // the file as text, when it was read as its kind
  std::string error;  // otherwise why not: "USERS.KVA: No such file or directory"
  int status = 0;     // 0, 66 (not read) or 65 (a size the kind cannot have)
};

// Reads the file as kind. A file that cannot be read, or whose size cannot be that kind's (USERS
// not whole 400-byte records, an index not whole 27-byte entries, a KOVA database not whole
// 51-byte records, TALVORN.CFG shorter than its record, an information file whose header,
// table and blocks do not fill it, a transfer file shorter than its header), is refused.
Dump DumpFile(const std::string& path, DumpKind kind);

}  // namespace talvkit
