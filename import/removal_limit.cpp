// The removal limit: its two written forms, the users it allows, and the count it is held to.
#include "import/removal_limit.h"

#include <algorithm>

namespace talvorn {
namespace {

constexpr std::uint32_t kMostUsers = 65535;  // USERS holds no more
constexpr std::uint32_t kMostPercent = 100;

}  // namespace

std::optional<RemovalLimit> ParseRemovalLimit(std::string_view text) {
  RemovalLimit limit;
  if (text.ends_with('%')) {
    limit.percent = true;
    text.remove_suffix(1);
  }
  // Six digits at most, so that the value is read without overflow; leading zeros are fine.
  if (text.empty() || text.size() > 6 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  for (const char c : text) limit.amount = limit.amount * 10 + static_cast<std::uint32_t>(c - '0');
  if (limit.amount > (limit.percent ? kMostPercent : kMostUsers)) return std::nullopt;
  return limit;
}

std::uint32_t AllowedRemovals(const RemovalLimit& limit, std::uint32_t live) {
  if (!limit.percent) return limit.amount;
  return static_cast<std::uint32_t>(std::uint64_t{live} * limit.amount / 100);
}

std::string LimitText(const RemovalLimit& limit, std::uint32_t live) {
  const std::string allowed = std::to_string(AllowedRemovals(limit, live));
  return limit.percent ? allowed + " (" + std::to_string(limit.amount) + "%)" : allowed;
}

void RemovalCount::Add(const RecordOutcome& outcome) {
  if (!outcome.removed || outcome.record >= removed_.size() || removed_[outcome.record]) return;
  removed_[outcome.record] = true;
  ++count_;
}

}  // namespace talvorn
