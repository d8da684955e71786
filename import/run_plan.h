// The per-user plan of a run (talvorn --dry-run) and the same report of a real run (--report):
// UTF-8 text, a head naming the files read and written and the user count before and after, one
// aligned line for each transfer record in file order, and the four counters. It never holds a
// password or a site addend.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "import/merge_rules.h"

namespace talvorn {

struct PlanHead {
  std::string today;                // "12-23-2026": the day the expiry dates are held against
  std::vector<std::string> reads;   // real host paths
  std::vector<std::string> writes;  // real host paths
  std::uint32_t users_before = 0;
  std::uint32_t users_after = 0;
};

// One line of the plan. `number` counts transfer records from 1.
// "     3  JOHN SMITH                   1      2  refreshed  20 → 30  991231 → 270401  own-site..."
std::string PlanLine(std::int64_t number, const RecordOutcome& outcome);

// Why an outcome came about, when it is not plain from the action; "" otherwise.
std::string OutcomeWhy(const RecordOutcome& outcome);

class RunPlan {
 public:
  void Add(const RecordOutcome& outcome);
  // The whole text: head, the column titles, the lines, the counters; every line ends in "\n".
  std::string Text(const PlanHead& head, const RunCounters& counters) const;

 private:
  std::int64_t count_ = 0;
  std::string lines_;
};

}  // namespace talvorn
