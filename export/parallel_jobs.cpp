// Jobs on a few std::threads that share one counter.
#include "export/parallel_jobs.h"

#include <algorithm>

namespace quentrix {

// Threads draw job numbers from an atomic counter until it reaches the job count. RunJobs starts
// and joins its threads per call, at most jobs - 1 beside the caller: 8 threads and 3 jobs give 2
// helpers. JobPool keeps its threads: Run publishes a batch under the mutex, wakes Help, joins in
// through Work, then waits. Batch state is shared, so one Run must end before the next begins.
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

JobPool::JobPool(int threads) {
  helpers_.reserve(static_cast<std::size_t>(std::max(1, threads) - 1));
  for (int i = 1; i < threads; ++i) helpers_.emplace_back([this] { Help(); });
}

JobPool::~JobPool() {
  {
    // Set under the mutex so that a helper between testing its condition and sleeping can't miss
    // the wake-up.
    const std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : helpers_) t.join();
}

std::size_t JobPool::Work() {
  std::size_t ran = 0;
  // The counter overshoots jobs_ by one per thread that finds nothing left.
  for (std::size_t j = next_.fetch_add(1); j < jobs_; j = next_.fetch_add(1), ++ran) (*job_)(j);
  return ran;
}

void JobPool::Run(std::size_t jobs, const std::function<void(std::size_t)>& job) {
  if (helpers_.empty() || jobs < 2) {
    for (std::size_t j = 0; j < jobs; ++j) job(j);
    return;
  }
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    job_ = &job;
    jobs_ = jobs;
    next_ = 0;
    finished_ = 0;
    // A new number tells helpers this batch from the one they last saw, so spurious wake-ups go
    // back to sleep.
    ++batch_;
  }
  wake_.notify_all();
  const std::size_t ran = Work();
  // No helper may still be inside the batch when its job goes out of scope.
  std::unique_lock<std::mutex> lock(mutex_);
  finished_ += ran;
  // Counting jobs alone isn't enough: a helper that ran none may still be reading jobs_ in Work.
  done_.wait(lock, [this] { return finished_ == jobs_ && working_ == 0; });
}

void JobPool::Help() {
  std::uint64_t seen = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this, seen] { return stop_ || batch_ != seen; });
    if (stop_) return;
    seen = batch_;
    if (next_ >= jobs_) continue;  // woken too late: the batch is taken
    // Counted before unlocking, so Run can't return and let job_ dangle while this helper uses it.
    ++working_;
    lock.unlock();
    const std::size_t ran = Work();
    lock.lock();
    finished_ += ran;
    --working_;
    if (finished_ == jobs_ && working_ == 0) done_.notify_one();
  }
}

}  // namespace quentrix
