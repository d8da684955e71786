// The removal limit of a run (--max-removals, TALVORN_MAX_REMOVALS): how many of the users live
// before the run one transfer file may mark for deletion or move to the basic security level,
// given as a number of users or as a percentage of the live users.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "import/merge_rules.h"

namespace talvorn {

struct RemovalLimit {
  std::uint32_t amount = 0;  // users, or percent when `percent`
  bool percent = false;
  bool operator==(const RemovalLimit&) const = default;
};

// "25" -> 25 users (0 to 65535), "10%" -> 10 percent (0% to 100%); nullopt for anything else
// ("", "-1", " 5", "2.5%", "101%", "70000").
std::optional<RemovalLimit> ParseRemovalLimit(std::string_view text);

// The most users the limit lets a run remove of `live` users: a percentage rounds down, so 10%
// of 25 users is 2 and 10% of 9 is 0; 0 and 0% allow none.
std::uint32_t AllowedRemovals(const RemovalLimit& limit, std::uint32_t live);

// The limit as the refusal shows it: "2", or "2 (10%)" for a percentage.
std::string LimitText(const RemovalLimit& limit, std::uint32_t live);

// The users a run removes: each USERS record of the board as loaded counted once, however many
// transfer records find it, when one of them marked it for deletion or moved it to basic
// security while it was live. Users added by the run are not among those counted against.
class RemovalCount {
 public:
  explicit RemovalCount(std::uint32_t loaded_users = 0) : removed_(loaded_users + 1, false) {}
  void Add(const RecordOutcome& outcome);
  std::uint32_t count() const { return count_; }

 private:
  std::vector<bool> removed_;  // by record number
  std::uint32_t count_ = 0;
};

}  // namespace talvorn
