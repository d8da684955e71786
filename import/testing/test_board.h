// Test helpers: transfer record parts, and the board helpers of pcboard/testing.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

#include "common/codec.h"
#include "common/random.h"
#include "import/merge_rules.h"
#include "pcboard/testing/board_bytes.h"

namespace talvorn::testing {

using pcboard::testing::Applied;
using pcboard::testing::BoardBytes;
using pcboard::testing::RecordAt;

inline FixedBlock Fixed(std::int32_t number, std::uint16_t security, std::int32_t expiry,
                        std::uint8_t status) {
  // Zeroed first, so that a byte no field covers has a known value.
  FixedBlock fixed{};
  // Each number is scrambled at the width of its field: 4, 2, 4 and 1 bytes. The casts to unsigned
  // keep the bit pattern, so negative numbers can be passed too.
  const auto n = common::ScrambleNumber<4>(static_cast<std::uint32_t>(number));
  const auto s = common::ScrambleNumber<2>(security);
  const auto e = common::ScrambleNumber<4>(static_cast<std::uint32_t>(expiry));
  const auto t = common::ScrambleNumber<1>(status);
  std::copy(n.begin(), n.end(), fixed.begin() + common::fixed_offset::UserNumber);
  std::copy(s.begin(), s.end(), fixed.begin() + common::fixed_offset::SecurityLevel);
  std::copy(e.begin(), e.end(), fixed.begin() + common::fixed_offset::ExpiryDate);
  fixed[common::fixed_offset::Status] = t[0];
  return fixed;
}

inline std::string Scrambled(std::string_view plain) {
  // One generator for the whole test program: the same calls in the same order give the same
  // bytes, but scrambling one text twice may not.
  static common::Random random(3);
  return common::ScrambleText(plain, random);
}

}  // namespace talvorn::testing
