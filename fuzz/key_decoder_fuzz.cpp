// Terminal bytes from outside through the key decoder, as the key reader drives it: decode while
// bytes remain, and when the decoder waits for more, decode again as if none came in time. Every
// step must use bytes it was given, and an idle step must use at least one, or the reader hangs.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/fuzz_support.h"
#include "platform/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The terminal's reading of ESC and a key (Alt) on odd-sized inputs, the key script's on even.
  const bool alt_prefix = size % 2 == 1;
  std::span<const std::uint8_t> rest(data, size);
  while (!rest.empty()) {
    platform::DecodedKey decoded = platform::DecodeKey(rest, false, alt_prefix);
    fuzzing::Require(decoded.consumed <= rest.size(), "the decoder uses only given bytes");
    if (decoded.consumed == 0) {
      decoded = platform::DecodeKey(rest, true, alt_prefix);
      fuzzing::Require(decoded.consumed > 0, "an idle decode uses a byte");
      fuzzing::Require(decoded.consumed <= rest.size(), "the decoder uses only given bytes");
    }
    rest = rest.subspan(decoded.consumed);
  }
  // The test back end's typing path over the same bytes.
  platform::testing::MemoryDisplay display;
  display.PushTyped(std::string_view(reinterpret_cast<const char*>(data), size));
  fuzzing::Require(display.keys_left() <= size, "no more keys than bytes");
  return 0;
}
