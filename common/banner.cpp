// Making and unscrambling the banner block. The block holds the build date as a scrambled
// packed date and the third line and version as short strings of scrambled text; the maker
// fills every byte, so equal settings and key give an identical block.
#include "common/banner.h"

#include <algorithm>

#include "common/codec.h"
#include "common/dates.h"
#include "common/short_string.h"

namespace common {
namespace {

constexpr std::size_t kThirdLineCapacity = 255;
constexpr std::size_t kVersionCapacity = 10;  // scrambled: 9 plain characters and the key
static_assert(banner_offset::ThirdLine + 1 + kThirdLineCapacity == banner_offset::VersionText);
static_assert(banner_offset::VersionText + 1 + kVersionCapacity == kBannerBlockSize);

void PutShortString(BannerBlock& block, std::size_t offset, std::string_view text,
                    std::size_t capacity) {
  const std::string kept = CutTo(text, capacity);
  block[offset] = static_cast<std::uint8_t>(kept.size());
  std::copy(kept.begin(), kept.end(), block.begin() + static_cast<std::ptrdiff_t>(offset + 1));
}

// A stored length beyond the capacity is cut to it, so reading never leaves the block.
std::string GetShortString(std::span<const std::uint8_t, kBannerBlockSize> block,
                           std::size_t offset, std::size_t capacity) {
  const std::size_t length = std::min<std::size_t>(block[offset], capacity);
  const auto first = block.begin() + static_cast<std::ptrdiff_t>(offset + 1);
  return std::string(first, first + static_cast<std::ptrdiff_t>(length));
}

}  // namespace

BannerBlock MakeBannerBlock(std::string_view version, std::string_view build_date,
                            std::string_view third_line, int key) {
  BannerBlock block{};
  const auto packed = static_cast<std::uint32_t>(DateTextToPacked(build_date));
  const std::array<std::uint8_t, 4> date_field = ScrambleNumber<4>(packed);
  std::copy(date_field.begin(), date_field.end(), block.begin() + banner_offset::BuildDate);
  PutShortString(block, banner_offset::ThirdLine, ScrambleTextWithKey(third_line, key),
                 kThirdLineCapacity);
  PutShortString(block, banner_offset::VersionText,
                 ScrambleTextWithKey(CutTo(version, kVersionCapacity - 1), key), kVersionCapacity);
  return block;
}

Banner UnscrambleBanner(std::span<const std::uint8_t, kBannerBlockSize> block, bool day_first,
                        Random& random) {
  Banner banner;
  const auto packed =
      static_cast<std::int32_t>(UnscrambleNumber<4>(block.subspan<banner_offset::BuildDate, 4>()));
  banner.build_date = ScrambleText(ReorderForDisplay(PackedToDateText(packed), day_first), random);
  banner.third_line = GetShortString(block, banner_offset::ThirdLine, kThirdLineCapacity);
  banner.version =
      CutTo(UnscrambleText(GetShortString(block, banner_offset::VersionText, kVersionCapacity)),
            kVersionCapacity - 1);
  return banner;
}

}  // namespace common
