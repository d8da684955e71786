// The bitmap of held user numbers and the draw that avoids them.
#include "export/user_numbers.h"

#include "common/accounts.h"

namespace quentrix {
namespace {

constexpr std::int32_t kFirst = 1'000'000;
constexpr std::int32_t kCount = 1'000'000;

// Where a number's folded value sits in the bitmap, worked out in 64 bits: a KOVA record's
// number may fold to any 32-bit value, most of them outside the bitmap.
std::int64_t BitOf(std::int32_t number) {
  return std::int64_t{common::FoldUserNumber(number)} - kFirst;
}

}  // namespace

UserNumbers::UserNumbers() : bits_((kCount + 63) / 64, 0) {}

bool UserNumbers::Held(std::int32_t number) const {
  const std::int64_t at = BitOf(number);
  if (at < 0 || at >= kCount) return false;
  return (bits_[static_cast<std::size_t>(at) / 64] >> (at % 64) & 1) != 0;
}

void UserNumbers::Hold(std::int32_t number) {
  const std::int64_t at = BitOf(number);
  if (at < 0 || at >= kCount || Held(number)) return;
  bits_[static_cast<std::size_t>(at) / 64] |= std::uint64_t{1} << (at % 64);
  ++held_;
}

std::int32_t UserNumbers::DrawNew(common::Random& random) {
  std::int32_t number = common::NewUserNumber(random);
  for (int draw = 1; draw < kDraws && Held(number); ++draw) number = common::NewUserNumber(random);
  if (Held(number) && held_ < kCount) {
    while (Held(number)) number = number + 1 < kFirst + kCount ? number + 1 : kFirst;
  }
  Hold(number);
  return number;
}

}  // namespace quentrix
