// Jobs spread over threads: each job of each batch runs once, on any number of threads, and a
// batch is over, every job done, when Run returns.
#include "export/parallel_jobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace quentrix {
namespace {

TEST(ParallelJobs, EveryJobOfEveryBatchRunsOnceBeforeTheCallReturns) {
  for (const int threads : {1, 2, 8}) {
    SCOPED_TRACE(threads);
    JobPool pool(threads);
    std::atomic<int> work{0};
    EXPECT_EQ(threads, pool.threads());
    for (std::size_t batch = 0; batch < 1000; ++batch) {
      const std::size_t jobs = batch % 5 * batch % 41;  // no job, one, and a few dozen
      std::vector<std::atomic<int>> ran(jobs);
      pool.Run(jobs, [&ran, &work](std::size_t job) {
        // Long enough that the other threads take some jobs.
        for (int spin = 0; spin < 2000; ++spin) work.fetch_add(1, std::memory_order_relaxed);
        ran[job].fetch_add(1);
      });
      for (std::size_t j = 0; j < jobs; ++j) ASSERT_EQ(1, ran[j].load()) << batch << " " << j;
    }
    std::vector<std::atomic<int>> ran(100);
    RunJobs(threads, ran.size(), [&ran](std::size_t job) { ran[job].fetch_add(1); });
    for (const std::atomic<int>& r : ran) EXPECT_EQ(1, r.load());
  }
}

}  // namespace
}  // namespace quentrix
