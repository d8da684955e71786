// Reading keys: poll with the escape delay only while a sequence is incomplete, so an idle
// program waits without spinning.
#include "platform/key_reader.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/key_decoder.h"

namespace platform {

Key KeyReader::Next(const std::function<void()>& on_signal) {
  for (;;) {
    if (const std::optional<Key> key = TakeKey(pending_, ended_, alt_prefix_)) return *key;
    pollfd p{fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, pending_.empty() ? -1 : escape_delay_ms_);
    if (ready < 0) {
      if (errno != EINTR) ended_ = true;
      if (on_signal) on_signal();
      continue;
    }
    if (ready == 0) {  // nothing followed within the delay: what is pending stands alone
      const DecodedKey decoded = DecodeKey(pending_, /*idle=*/true, alt_prefix_);
      pending_.erase(pending_.begin(),
                     pending_.begin() + static_cast<std::ptrdiff_t>(decoded.consumed));
      if (decoded.key) return *decoded.key;
      continue;
    }
    std::uint8_t buffer[256];
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n > 0) {
      pending_.insert(pending_.end(), buffer, buffer + n);
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      ended_ = true;
    }
  }
}

}  // namespace platform
