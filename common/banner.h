// The 271-byte banner block built into every program: scrambled build date, third banner line
// and version text, prepared at build time from the build settings.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/random.h"

namespace common {

inline constexpr std::size_t kBannerBlockSize = 271;
namespace banner_offset {
inline constexpr std::size_t BuildDate = 0;      // packed date, scrambled number, 4 bytes
inline constexpr std::size_t ThirdLine = 4;      // short string of 255, scrambled text
inline constexpr std::size_t VersionText = 260;  // short string of 10, scrambled text
}  // namespace banner_offset
static_assert(banner_offset::VersionText + 11 == kBannerBlockSize);

using BannerBlock = std::array<std::uint8_t, kBannerBlockSize>;

struct Banner {
  std::string build_date;  // display date, scrambled; UnscrambleText at each use
  std::string third_line;  // scrambled
  std::string version;     // plain, at most 9 characters
};

// The block from its settings: version (at most 9), build date MM-DD-YYYY, third line.
BannerBlock MakeBannerBlock(std::string_view version, std::string_view build_date,
                            std::string_view third_line, int key);
Banner UnscrambleBanner(std::span<const std::uint8_t, kBannerBlockSize> block, bool day_first,
                        Random& random);

// The block and identification word of this build (generated from the build settings).
const BannerBlock& BuiltInBannerBlock();
std::string_view BuiltInIdentWord();

}  // namespace common
