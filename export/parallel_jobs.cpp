// Jobs on a few std::threads that share one counter.
#include "export/parallel_jobs.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace quentrix {

void RunJobs(int threads, std::size_t jobs, const std::function<void(std::size_t)>& job) {
  if (jobs == 0) return;
  const std::size_t helpers =
      std::min(static_cast<std::size_t>(std::max(1, threads) - 1), jobs - 1);
  std::atomic<std::size_t> next{0};
  const auto work = [&next, jobs, &job] {
    for (std::size_t j = next.fetch_add(1); j < jobs; j = next.fetch_add(1)) job(j);
  };
  std::vector<std::thread> pool;
  pool.reserve(helpers);
  for (std::size_t i = 0; i < helpers; ++i) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
}

}  // namespace quentrix
