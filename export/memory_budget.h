// The memory budget of the merge and the memory bar. Every user counts 45 bytes, whatever a list
// entry really costs here. Free memory is what the system reports this process can still
// allocate (System::FreeMemory), used alike for the budget and the bar.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/system.h"

namespace quentrix {

inline constexpr std::int64_t kBytesPerUser = 45;

// Fits when (KOVA records + PCBoard records) x 45 is at most the free memory at start. The sum
// is formed wide: record counts of large files never wrap around into a small figure.
bool BudgetFits(std::uint64_t kova_records, std::uint64_t pcb_records, std::int64_t free_at_start);

// Trunc((free at start - free now) x 50 / free at start); a bar of nothing when no memory was
// free at start. Start 1000: now 1000 -> 0, now 980 -> 1, now 0 -> 50, now 1200 -> -10.
int MemoryBarCells(std::int64_t free_at_start, std::int64_t free_now);

// Measures free memory at start when made, then once per `sample_every` node allocations (and
// whenever asked to): measuring reads the system's figures from several files, a fraction of a
// millisecond each time, too dear for each of a hundred thousand records. Each measurement goes
// to `show` as the memory bar's cell count.
class MemoryGauge {
 public:
  static constexpr int kSampleEvery = 8192;
  MemoryGauge(platform::System& system, std::function<void(int cells)> show,
              int sample_every = kSampleEvery);

  std::int64_t free_at_start() const { return free_at_start_; }
  // Called after each node allocation; `measure_now` forces a measurement (the last record of a
  // file, so that the bar ends on the true figure).
  void AfterAllocation(bool measure_now = false);

 private:
  platform::System& system_;
  std::function<void(int)> show_;
  int sample_every_;
  std::int64_t free_at_start_;
  std::uint64_t allocations_ = 0;
};

}  // namespace quentrix
