// TALVORN.CFG as TALVCFG uses it: opened for reading and writing (made with the defaults when it
// cannot be opened), record 0 read, and record 0 written back on save.
#pragma once

#include <string>
#include <string_view>

#include "config/config_record.h"
#include "platform/dos_files.h"

namespace talvcfg {

inline constexpr std::string_view kConfigFileName = "TALVORN.CFG";

// Opens path, or when that fails creates it silently holding the defaults with default_ident;
// reads record 0 and leaves the file open at record 0 for the save. A file shorter than one
// record, or any failure after opening, is the run-time error report.
ConfigRecord OpenConfig(platform::RecordFile& file, const std::string& path,
                        std::string_view default_ident);

// Writes record as record 0 and flushes it to disk; bytes after the record stay as they are.
void SaveConfig(platform::RecordFile& file, const ConfigRecord& record);

}  // namespace talvcfg
