// Reading key bytes on Windows (headless: standard input as a pipe or a file). The escape delay
// is waited for only while a sequence is incomplete: on a pipe by looking for bytes until the
// delay has passed; a file never makes a read wait.
#include "platform/key_reader.h"

#include <io.h>
#include <windows.h>

#include "platform/key_decoder.h"

namespace platform {
namespace {

// Whether a byte arrives on h within ms milliseconds (always true for what is not a pipe).
bool ByteWithin(HANDLE h, int ms) {
  if (GetFileType(h) != FILE_TYPE_PIPE) return true;
  const ULONGLONG until = GetTickCount64() + static_cast<ULONGLONG>(ms);
  for (;;) {
    DWORD available = 0;
    // A broken pipe counts as a byte: the read that follows sees the end.
    if (!PeekNamedPipe(h, nullptr, 0, nullptr, &available, nullptr) || available > 0) return true;
    if (GetTickCount64() >= until) return false;
    Sleep(1);
  }
}

}  // namespace

Key KeyReader::Next(const std::function<void()>&) {
  const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd_));
  for (;;) {
    if (const std::optional<Key> key = TakeKey(pending_, ended_, alt_prefix_)) return *key;
    if (h == INVALID_HANDLE_VALUE) {
      ended_ = true;
      continue;
    }
    if (!pending_.empty() && !ByteWithin(h, escape_delay_ms_)) {
      // Nothing followed within the delay: what is pending stands alone.
      const DecodedKey decoded = DecodeKey(pending_, /*idle=*/true, alt_prefix_);
      pending_.erase(pending_.begin(),
                     pending_.begin() + static_cast<std::ptrdiff_t>(decoded.consumed));
      if (decoded.key) return *decoded.key;
      continue;
    }
    std::uint8_t buffer[256];
    DWORD n = 0;
    if (ReadFile(h, buffer, sizeof buffer, &n, nullptr) && n > 0) {
      pending_.insert(pending_.end(), buffer, buffer + n);
    } else {
      ended_ = true;  // the end of the file or of the pipe
    }
  }
}

}  // namespace platform
