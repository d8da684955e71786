// Text files of CR LF lines. Reading goes through a buffer; each written line goes to the file at
// once, so a write failure is reported at the line that failed and nothing waits in memory.

#include <algorithm>

#include "platform/dos_files.h"
#include "platform/file_ops.h"
#include "platform/runtime_error.h"

namespace platform {
namespace {

constexpr std::size_t kReadChunk = 64 * 1024;
constexpr std::uint8_t kCtrlZ = 0x1A;
// A DOS editor's ^Z at the end of the text sits in its last 128-byte block; appending starts
// there, overwriting it.
constexpr std::uint64_t kEndBlock = 128;

}  // namespace

TextFile::TextFile(FileSystem& files) : files_(files) {}

TextFile::~TextFile() {
  if (handle_ >= 0) files_.Close(handle_);
}

bool TextFile::OpenAs(const std::string& path, OpenMode mode, bool at_end) {
  if (handle_ >= 0) files_.Close(handle_);
  handle_ = -1;
  path_ = path;
  position_ = 0;
  buffer_.clear();
  buffer_pos_ = 0;
  cr_at_ = lf_at_ = kUnknown;
  at_end_ = at_end;
  open_error_ = file_ops::OpenUnlessSpecial(files_, path, mode, &handle_);
  return open_error_ == 0;
}

bool TextFile::OpenRead(const std::string& path) { return OpenAs(path, platform::OpenRead, false); }

bool TextFile::OpenAppend(const std::string& path) {
  if (!OpenAs(path, OpenReadWrite, true)) return false;
  const std::uint64_t size = file_ops::SizeOf(files_, handle_, path_);
  position_ = size;
  const std::uint64_t from = size > kEndBlock ? size - kEndBlock : 0;
  std::string tail(size - from, '\0');
  tail.resize(file_ops::ReadSome(
      files_, handle_, path_, from,
      std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(tail.data()), tail.size())));
  if (const std::size_t z = tail.find(static_cast<char>(kCtrlZ)); z != std::string::npos) {
    position_ = from + z;
    if (const int err = files_.Truncate(handle_, position_)) {
      ThrowRuntimeError(DosErrorFromErrno(err, true), "truncate " + path_, FileErrorText(err));
    }
  }
  return true;
}

bool TextFile::Create(const std::string& path) { return OpenAs(path, OpenCreate, true); }

void TextFile::Close() {
  if (handle_ < 0) return;
  const int handle = handle_;
  handle_ = -1;
  file_ops::CloseOrThrow(files_, handle, path_);
}

void TextFile::FillBuffer() {
  buffer_.erase(0, buffer_pos_);
  buffer_pos_ = 0;
  cr_at_ = lf_at_ = kUnknown;
  const std::size_t had = buffer_.size();
  buffer_.resize(had + kReadChunk);
  const std::size_t got = file_ops::ReadSome(
      files_, handle_, path_, position_,
      std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(buffer_.data()) + had, kReadChunk));
  buffer_.resize(had + got);
  position_ += got;
  if (got == 0) at_end_ = true;
  if (const std::size_t z = buffer_.find(static_cast<char>(kCtrlZ), had); z != std::string::npos) {
    buffer_.resize(z);
    at_end_ = true;
  }
}

// The next CR and the next LF are each looked for with memchr and kept until the reading passes
// them, so every byte is looked at once however the two kinds of line end mix.
std::size_t TextFile::LineEndFrom(std::size_t from) {
  const auto next = [this, from](char c, std::size_t& at) {
    if (at == kUnknown || (at != std::string::npos && at < from)) at = buffer_.find(c, from);
    return at;
  };
  return std::min(next('\r', cr_at_), next('\n', lf_at_));
}

bool TextFile::ReadLine(std::string* line) {
  line->clear();
  return NextLine(line);
}

bool TextFile::SkipLine() { return NextLine(nullptr); }

// A line ends at CR LF, a bare LF or a bare CR; the last line may have no end. What has been
// looked at without finding a line end is moved out of the buffer (into the line, or dropped
// when skipping) before more is read, so each byte is looked at once: a line of any length
// costs what reading it costs.
bool TextFile::NextLine(std::string* line) {
  file_ops::RequireOpen(handle_, "read", path_);
  bool started = false;
  for (;;) {
    const std::size_t end = LineEndFrom(buffer_pos_);
    if (end != std::string::npos && (buffer_[end] == '\n' || end + 1 < buffer_.size() || at_end_)) {
      if (line != nullptr) line->append(buffer_, buffer_pos_, end - buffer_pos_);
      buffer_pos_ = end + 1;
      if (buffer_[end] == '\r' && buffer_pos_ < buffer_.size() && buffer_[buffer_pos_] == '\n') {
        ++buffer_pos_;
      }
      return true;
    }
    if (at_end_) {
      if (buffer_pos_ >= buffer_.size() && !started) return false;
      if (line != nullptr) line->append(buffer_, buffer_pos_, std::string::npos);
      buffer_pos_ = buffer_.size();
      return true;
    }
    // A CR at the very end stays: the LF that may follow it belongs to the same line end.
    const std::size_t keep = end == std::string::npos ? buffer_.size() : end;
    if (keep > buffer_pos_) {
      if (line != nullptr) line->append(buffer_, buffer_pos_, keep - buffer_pos_);
      buffer_pos_ = keep;
      started = true;
    }
    FillBuffer();
  }
}

void TextFile::WriteLine(std::string_view line) {
  file_ops::RequireOpen(handle_, "write", path_);
  std::string bytes(line);
  bytes += "\r\n";
  file_ops::WriteAll(files_, handle_, path_, position_,
                     std::span<const std::uint8_t>(
                         reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  position_ += bytes.size();
}

}  // namespace platform
