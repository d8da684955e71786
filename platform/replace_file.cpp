// Durable copies and renames: the new content reaches the disk under a temporary name before a
// rename puts it in place, so the target always holds either all of the old or all of the new
// content.
#include "platform/replace_file.h"

#include <algorithm>
#include <cassert>
#include <vector>

#include "platform/runtime_error.h"

namespace platform {
namespace {

// Written in pieces so that a failure names the offset it happened at.
constexpr std::size_t kWriteChunk = 1 << 20;
// The buffer a producer fills: large enough that a write costs little per byte, small enough to
// stay in the cache between filling and writing.
constexpr std::size_t kProducedChunk = 256 * 1024;

[[noreturn]] void Fail(FileSystem& files, int handle, const std::string& temp_path, int err,
                       const std::string& place) {
  if (handle >= 0) files.Close(handle);
  files.Remove(temp_path);
  ThrowRuntimeError(DosErrorFromErrno(err, true), place, FileErrorText(err));
}

// A FIFO, a device or a directory is never replaced by a file: nothing is written.
[[noreturn]] void RefuseSpecial(const std::string& path) {
  ThrowRuntimeError(DosErrorFromErrno(kErrorNotRegular, true), "replace " + path,
                    FileErrorText(kErrorNotRegular));
}

// The next piece of the content to write; empty at its end.
using NextPiece = std::function<std::span<const std::uint8_t>()>;

void WritePieces(FileSystem& files, const std::string& temp_path, const NextPiece& next,
                 const std::string& like_path) {
  FileInfo like;
  const bool have_like = !like_path.empty() && files.Stat(like_path, &like) == 0;
  if (have_like && !like.is_regular) RefuseSpecial(like_path);
  int handle = -1;
  if (const int err = files.Open(temp_path, OpenCreateExclusive, &handle)) {
    // The name is not ours when it already existed, so it is left alone.
    ThrowRuntimeError(DosErrorFromErrno(err, true), "create " + temp_path, FileErrorText(err));
  }
  if (have_like) {
    if (const int err = files.CopyMetadata(handle, like)) {
      Fail(files, handle, temp_path, err, "set mode of " + temp_path);
    }
  }
  std::uint64_t done = 0;
  for (std::span<const std::uint8_t> piece = next(); !piece.empty(); piece = next()) {
    if (const int err = files.Write(handle, done, piece)) {
      Fail(files, handle, temp_path, err,
           "write " + temp_path + " at byte " + std::to_string(done));
    }
    done += piece.size();
  }
  if (const int err = files.Sync(handle)) {
    Fail(files, handle, temp_path, err, "flush " + temp_path);
  }
  const int closing = handle;
  handle = -1;
  if (const int err = files.Close(closing)) {
    Fail(files, -1, temp_path, err, "close " + temp_path);
  }
}

NextPiece PiecesOf(std::span<const std::uint8_t> content) {
  return [content, done = std::size_t{0}]() mutable {
    const std::size_t n = std::min(kWriteChunk, content.size() - done);
    const std::span<const std::uint8_t> piece = content.subspan(done, n);
    done += n;
    return piece;
  };
}

NextPiece PiecesFrom(const ContentProducer& produce, std::vector<std::uint8_t>& chunk) {
  return [&produce, &chunk]() {
    const std::size_t n = produce(chunk);
    assert(n <= chunk.size());
    return std::span<const std::uint8_t>(chunk).first(n);
  };
}

void ReplaceWithPieces(FileSystem& files, const std::string& target, const NextPiece& next,
                       const std::string& temp_suffix, ReplaceWhat what) {
  std::string real = target;
  std::string like = target;
  if (what == ReplaceLinkedFile) {
    if (files.RealPath(target, &real) != 0) real = target;
    like = real;
  } else {
    // The copy takes the mode and owner of a regular file found at the name, never those of
    // what a link there leads to; but a link to something other than a regular file is refused.
    FileInfo named;
    if (files.LinkStat(target, &named) == 0 && named.is_link) {
      FileInfo led_to;
      if (files.Stat(target, &led_to) == 0 && !led_to.is_regular) RefuseSpecial(target);
      like.clear();
    }
  }
  const std::string temp_path = real + temp_suffix;
  WritePieces(files, temp_path, next, like);
  if (const int err = files.Rename(temp_path, real)) {
    Fail(files, -1, temp_path, err, "rename " + temp_path + " to " + real);
  }
  const std::string directory = DirectoryOf(real);
  if (const int err = files.SyncDirectory(directory)) {
    ThrowRuntimeError(DosErrorFromErrno(err, true), "flush directory " + directory,
                      FileErrorText(err));
  }
}

}  // namespace

void WriteDurableCopy(FileSystem& files, const std::string& temp_path,
                      std::span<const std::uint8_t> content, const std::string& like_path) {
  WritePieces(files, temp_path, PiecesOf(content), like_path);
}

void WriteDurableCopy(FileSystem& files, const std::string& temp_path,
                      const ContentProducer& produce, const std::string& like_path) {
  std::vector<std::uint8_t> chunk(kProducedChunk);
  WritePieces(files, temp_path, PiecesFrom(produce, chunk), like_path);
}

void RenameDurably(FileSystem& files, const std::string& from, const std::string& to) {
  if (const int err = files.Rename(from, to)) {
    ThrowRuntimeError(DosErrorFromErrno(err, true), "rename " + from + " to " + to,
                      FileErrorText(err));
  }
  const std::string directory = DirectoryOf(to);
  if (const int err = files.SyncDirectory(directory)) {
    ThrowRuntimeError(DosErrorFromErrno(err, true), "flush directory " + directory,
                      FileErrorText(err));
  }
}

void ReplaceFile(FileSystem& files, const std::string& target,
                 std::span<const std::uint8_t> content, const std::string& temp_suffix,
                 ReplaceWhat what) {
  ReplaceWithPieces(files, target, PiecesOf(content), temp_suffix, what);
}

void ReplaceFile(FileSystem& files, const std::string& target, const ContentProducer& produce,
                 const std::string& temp_suffix, ReplaceWhat what) {
  std::vector<std::uint8_t> chunk(kProducedChunk);
  ReplaceWithPieces(files, target, PiecesFrom(produce, chunk), temp_suffix, what);
}

}  // namespace platform
