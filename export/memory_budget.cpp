// Budget check, memory bar formula and the sampled free-memory measurement.
#include "export/memory_budget.h"

#include <algorithm>
#include <limits>

#include "common/title_and_bar.h"

namespace quentrix {

bool BudgetFits(std::uint64_t kova_records, std::uint64_t pcb_records, std::int64_t free_at_start) {
  if (free_at_start < 0) return false;
  constexpr std::uint64_t kMaxUsers =
      std::numeric_limits<std::uint64_t>::max() / 2 / static_cast<std::uint64_t>(kBytesPerUser);
  if (kova_records > kMaxUsers || pcb_records > kMaxUsers - kova_records) return false;
  const std::uint64_t needed = (kova_records + pcb_records) * kBytesPerUser;
  return needed <= static_cast<std::uint64_t>(free_at_start);
}

int MemoryBarCells(std::int64_t free_at_start, std::int64_t free_now) {
  if (free_at_start <= 0) return 0;
  // Figures beyond a petabyte do not occur; the bound keeps the product inside 64 bits.
  constexpr std::int64_t kBound = std::int64_t{1} << 50;
  const std::int64_t start = std::min(free_at_start, kBound);
  const std::int64_t now = std::clamp<std::int64_t>(free_now, -kBound, kBound);
  return static_cast<int>(((start - now) * common::kBarCells) / start);
}

MemoryGauge::MemoryGauge(platform::System& system, std::function<void(int)> show, int sample_every)
    : system_(system),
      show_(std::move(show)),
      sample_every_(std::max(1, sample_every)),
      free_at_start_(system.FreeMemory()) {}

void MemoryGauge::AfterAllocation(bool measure_now) {
  // The first allocation is always measured, then every sample_every-th.
  const bool due = allocations_ % static_cast<std::uint64_t>(sample_every_) == 0;
  ++allocations_;
  if (!due && !measure_now) return;
  show_(MemoryBarCells(free_at_start_, system_.FreeMemory()));
}

}  // namespace quentrix
