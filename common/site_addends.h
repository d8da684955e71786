// The site addend table: a key shared with the KOVA side that feeds every derived password. The
// built-in 80 values are the default; an operator supplies their own in TALVORN.ADD (80 decimal
// numbers, one a line, site 1 first) that only its owner may read or write, owned by root or by
// the account that runs, in a folder no other account may change. The values are never shown,
// logged or written into any file the programs make.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/file_system.h"

namespace common {

inline constexpr int kSiteCount = 80;

class SiteAddendTable {
 public:
  static SiteAddendTable BuiltIn();
  // nullopt for a site outside 1..80: there is no entry.
  std::optional<std::uint32_t> Addend(int site) const;

 private:
  std::array<std::uint32_t, kSiteCount> values_{};
  friend struct SiteAddendLoader;
};

enum SiteAddendSource {
  AddendsBuiltIn,     // no TALVORN.ADD: the built-in table
  AddendsFromFile,    // TALVORN.ADD read whole
  AddendsMalformed,   // not exactly 80 valid 32-bit numbers: refused
  AddendsExposed,     // group or others may read or write it: refused
  AddendsUnreadable,  // exists but cannot be read: refused
  AddendsDangling,    // a symbolic link that leads nowhere: refused, never read as no file
  AddendsNotRegular,  // a FIFO, a device or anything else but a regular file: refused unopened
  AddendsForeign,     // owned by an account other than root and the one that runs: refused
  AddendsOpenFolder,  // in a folder (or below one) another account may change: refused
};

struct SiteAddends {
  SiteAddendSource source = AddendsBuiltIn;
  SiteAddendTable table = SiteAddendTable::BuiltIn();  // the built-in one unless read from file
  int error = 0;        // AddendsUnreadable: the errno of the call that failed
  std::string problem;  // AddendsForeign, AddendsOpenFolder: what is wrong, for standard error
};

// path is the host path of TALVORN.ADD; a name that does not exist gives the built-in table. The
// owner and mode are those of the file opened, so what is checked is what is read. user is the
// account that runs.
SiteAddends LoadSiteAddends(platform::FileSystem& files, const std::string& path,
                            std::uint32_t user);

}  // namespace common
