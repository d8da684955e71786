// The attribute pop-up: the eight PCBoard user attributes kept as flag bits of the configuration
// record, shown as TRUE/FALSE lines and switched with Enter.
#pragma once

#include <array>
#include <cstdint>

#include "config/config_record.h"
#include "platform/console.h"

namespace talvcfg {

inline constexpr int kAttributeLines = 8;
using AttributeLines = std::array<bool, kAttributeLines>;

// Line b (1..7) is UserFlags bit b; line 8 is UserFlags2 bit 0. Index 0 holds line 1.
AttributeLines SplitFlags(std::uint8_t user_flags, std::uint8_t user_flags2);

struct MergedFlags {
  std::uint8_t user_flags = 0;
  std::uint8_t user_flags2 = 0;
};
// The lines back into the two bytes; the bits no line shows (UserFlags bit 0, UserFlags2 bits
// 1..7) keep their values from the bytes given. Lines all off over 129, 254 -> 1, 254.
MergedFlags MergeFlags(const AttributeLines& lines, std::uint8_t user_flags,
                       std::uint8_t user_flags2);

// Runs the pop-up on record's UserFlags and UserFlags2 until Esc; the switched values are kept.
// The screen, the window and the colours are put back; the cursor is left with shape 8-9.
void EditAttributes(platform::Console& console, ConfigRecord& record);

}  // namespace talvcfg
