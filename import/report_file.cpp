// Opening and appending to the report file.
#include "import/report_file.h"

#include <cstring>

#include "platform/file_ops.h"

namespace talvorn {

// Opens a report file for appending, refuses one with a second hard link, and narrows its
// permissions before any text goes in. The handle is kept only after every step succeeds, and
// Append relies on that.
ReportFile::~ReportFile() {
  if (handle_ >= 0) files_.Close(handle_);
}

bool ReportFile::Open(const std::string& path, std::uint32_t users_mode, std::string* why) {
  int handle = -1;
  if (const int err = files_.Open(path, platform::OpenAppendNoFollow, &handle)) {
    *why = platform::FileErrorText(err);
    return false;
  }
  // What is checked and narrowed is the file opened, never whatever the name holds by then.
  platform::FileInfo info;
  std::string problem;
  if (const int err = files_.Info(handle, &info)) {
    problem = std::strerror(err);
  } else if (info.links > 1) {
    // A second name for the file may be anything the account can write.
    problem = "it has a second hard link";
  } else {
    const std::uint32_t narrowed = info.mode & users_mode & 0666;
    platform::FileInfo wanted = info;
    wanted.mode = narrowed;
    if (narrowed != info.mode) {
      if (const int failed = files_.CopyMetadata(handle, wanted)) problem = std::strerror(failed);
    }
  }
  if (!problem.empty()) {
    files_.Close(handle);
    *why = problem;
    return false;
  }
  path_ = path;
  handle_ = handle;
  return true;
}

void ReportFile::Append(std::string_view text) {
  // The current size is the offset to write at, so each text follows the last.
  const std::uint64_t size = platform::file_ops::SizeOf(files_, handle_, path_);
  platform::file_ops::WriteAll(
      files_, handle_, path_, size,
      std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace talvorn
