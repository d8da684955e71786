// The test back end: keys from a queue, the image of the latest flush kept for inspection.
#include "platform/testing/memory_display.h"

#include <cstdint>
#include <span>

#include "platform/key_decoder.h"

namespace platform::testing {

void MemoryDisplay::PushTyped(std::string_view bytes) {
  std::span<const std::uint8_t> rest(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                     bytes.size());
  while (!rest.empty()) {
    const DecodedKey decoded = DecodeKey(rest, /*idle=*/false);
    // Bytes still waiting at the end are decoded as a terminal does once no more arrive.
    const DecodedKey taken = decoded.consumed > 0 ? decoded : DecodeKey(rest, /*idle=*/true);
    if (taken.consumed == 0) break;
    if (taken.key) keys_.push_back(*taken.key);
    rest = rest.subspan(taken.consumed);
  }
}

void MemoryDisplay::Show(const ScreenImage& screen, const CursorState& cursor) {
  shown_ = screen;
  cursor_ = cursor;
}

Key MemoryDisplay::ReadKey() {
  ++keys_read_;
  if (keys_.empty()) return PlainKey(key::kEsc);
  const Key next = keys_.front();
  keys_.pop_front();
  return next;
}

void MemoryDisplay::Finish(const ScreenImage& screen, const CursorState& cursor) {
  shown_ = screen;
  cursor_ = cursor;
  finished_ = true;
}

}  // namespace platform::testing
