// The file that --report FILE appends the per-user report to: opened before the run changes
// anything, so that a name it cannot use refuses the run; never through a link planted at the
// name, never a device or a pipe, and never readable by more accounts than USERS is (it names
// every user the run touched).
#pragma once

#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace talvorn {

class ReportFile {
 public:
  explicit ReportFile(platform::FileSystem& files) : files_(files) {}
  ~ReportFile();
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;

  // Opens or creates path and narrows its permission bits to users_mode's; false, with the
  // reason in *why ("Too many levels of symbolic links"), when it cannot.
  bool Open(const std::string& path, std::uint32_t users_mode, std::string* why);
  // Appends text at the end; a failing write gives the run-time error report.
  void Append(std::string_view text);

 private:
  platform::FileSystem& files_;
  std::string path_;
  int handle_ = -1;
};

}  // namespace talvorn
