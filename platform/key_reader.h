// Keys from a file descriptor (the terminal, or standard input when headless): bytes are read as
// they come and decoded; a lone ESC is Esc once no further byte follows within the escape delay;
// at the end of input every key is Esc, so an interactive program always ends.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/keys.h"

namespace platform {

// ESCDELAY in milliseconds (0..10000) when set, else 50.
int EscapeDelayFromEnvironment();

class KeyReader {
 public:
  // alt_prefix: the bytes come from a keyboard, where ESC and a key sent together are Alt and
  // that key (DecodeKey).
  KeyReader(int fd, int escape_delay_ms, bool alt_prefix = false)
      : fd_(fd), escape_delay_ms_(escape_delay_ms), alt_prefix_(alt_prefix) {}
  // Blocks for the next key. on_signal runs when a signal interrupts the wait (a resize).
  Key Next(const std::function<void()>& on_signal = {});

 private:
  int fd_;
  int escape_delay_ms_;
  bool alt_prefix_;
  std::vector<std::uint8_t> pending_;
  bool ended_ = false;
};

}  // namespace platform
