// PCBoard's configuration text PCBOARD.DAT, found through the PCB environment variable: the
// index directory (line 28), the USERS file (line 29), the user information file (line 180)
// and whether PCBoard keeps USERS encrypted (line 219 "-1").
#pragma once

#include <optional>
#include <string>

#include "platform/file_system.h"
#include "platform/system.h"

namespace pcboard {

struct PcboardDat {
  std::string index_directory;  // DOS-side text, ends with a backslash; names follow directly
  std::string users_file;       // DOS-side text
  std::string info_file;        // DOS-side text
  bool users_encrypted = false;
};

// Why PCBOARD.DAT could not be opened, for the line on standard error.
struct PcboardDatMiss {
  std::optional<std::string> pcb;   // the PCB variable; nullopt when it is not set or empty
  std::optional<std::string> path;  // the host path tried; nullopt when PCB's drive is not set
  int error = 0;                    // errno of the open
};

// PCB + "\PCBOARD.DAT" (the root of the current drive when PCB is not set); nullopt when that
// file cannot be opened, with *miss (when given) saying why. Lines the file lacks read as empty.
// The texts are taken whole.
std::optional<PcboardDat> ReadPcboardDat(platform::System& system, platform::FileSystem& files,
                                         PcboardDatMiss* miss = nullptr);

}  // namespace pcboard
