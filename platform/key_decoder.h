// Terminal bytes -> PC keys, as a pure function so that it is table-tested without a terminal.
// Knows the xterm, tmux, Linux console and PuTTY forms; an unknown escape sequence is swallowed
// whole, never read as Esc; UTF-8 input maps back to code page 437.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "platform/keys.h"

namespace platform {

struct DecodedKey {
  std::size_t consumed = 0;  // bytes used; 0 means "wait for more"
  std::optional<Key> key;    // empty when the bytes were swallowed
};

// `idle` says no further byte arrived within the escape delay: a lone ESC is then Esc.
// `alt_prefix`: an ESC directly followed by a key that starts no escape sequence is that key with
// Alt, as a keyboard sends it, and is swallowed; without it (key scripts, where keys are written
// back to back) the ESC is an Esc of its own and the key follows.
DecodedKey DecodeKey(std::span<const std::uint8_t> bytes, bool idle, bool alt_prefix = false);

// The next key out of the bytes read so far, with the bytes it used (and any swallowed sequence
// before it) taken off the front; nullopt when more bytes are needed. Once the input has ended
// (ended), what is left decodes as if idle and every further key is Esc.
std::optional<Key> TakeKey(std::vector<std::uint8_t>& pending, bool ended, bool alt_prefix);

}  // namespace platform
