// Replacing a file so that it is never absent, truncated or half-written: a copy beside the
// target, flushed to disk, renamed over it, the directory flushed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "platform/file_system.h"

namespace platform {

// Creates temp_path exclusively, with the permission bits, owner and group of like_path when that
// exists (as far as the process may set them: see FileSystem::CopyMetadata), writes content,
// flushes it to disk and closes it. On failure the copy is removed and the run-time error report is
// thrown.
void WriteDurableCopy(FileSystem& files, const std::string& temp_path,
                      std::span<const std::uint8_t> content, const std::string& like_path);

// Fills the front of `chunk` with the next bytes of the content and gives how many; 0 ends it.
// The same chunk is handed back each time, so content of any size needs no buffer of its size.
using ContentProducer = std::function<std::size_t(std::span<std::uint8_t> chunk)>;

// The same, the content made piece by piece by `produce`.
void WriteDurableCopy(FileSystem& files, const std::string& temp_path,
                      const ContentProducer& produce, const std::string& like_path);

// Renames from over to and flushes to's directory; failure is a run-time error.
void RenameDurably(FileSystem& files, const std::string& from, const std::string& to);

enum ReplaceWhat {
  ReplaceLinkedFile,  // a symbolic link at the target is kept; the file it points to is replaced
  ReplaceName,        // the name itself is replaced: a link found there is never written through
};

// Both steps, the copy named (the replaced name) + temp_suffix. A target that exists and is not a
// regular file once links are followed (a FIFO, a device) is the run-time error report, and
// nothing is written.
void ReplaceFile(FileSystem& files, const std::string& target,
                 std::span<const std::uint8_t> content, const std::string& temp_suffix = ".~",
                 ReplaceWhat what = ReplaceLinkedFile);
void ReplaceFile(FileSystem& files, const std::string& target, const ContentProducer& produce,
                 const std::string& temp_suffix = ".~", ReplaceWhat what = ReplaceLinkedFile);

}  // namespace platform
