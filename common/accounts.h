// User numbers and account passwords: the fold of site-tagged user numbers, the 7-character
// password derived from a number, and new random user numbers.
#pragma once

#include <cstdint>
#include <string>

#include "common/random.h"

namespace common {

// 2,000,000..2,999,999 -> 1,000,000 lower; every other number unchanged.
std::int32_t FoldUserNumber(std::int32_t n);
// Exactly 7 characters from A-Z and 0-9; the same input always gives the same password.
std::string DeriveAccountPassword(std::uint32_t x);
// "1" and six drawn digits: 1,000,000..1,999,999.
std::int32_t NewUserNumber(Random& random);

}  // namespace common
