// The user numbers USERS.NEW holds, so that every new KOVA user gets a number no other record of
// it has: one bit for each of the million numbers 1,000,000..1,999,999 that new ones are drawn
// from, compared folded (2,345,678 holds 1,345,678: both give the same password).
#pragma once

#include <cstdint>
#include <vector>

#include "common/random.h"

namespace quentrix {

class UserNumbers {
 public:
  UserNumbers();
  // Marks a number as held; its folded value outside the new numbers' range can never meet one.
  void Hold(std::int32_t number);
  bool Held(std::int32_t number) const;
  // A new user number whose folded value nothing holds yet, now held. Drawn as ever, again while
  // the draw is held; after kDraws held draws the next free number after the last draw is taken
  // (bounded cost however full the range is). With all million held, the last draw stands.
  std::int32_t DrawNew(common::Random& random);

  static constexpr int kDraws = 64;

 private:
  std::vector<std::uint64_t> bits_;
  std::int32_t held_ = 0;
};

}  // namespace quentrix
