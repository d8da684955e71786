// Work spread over threads: numbered jobs taken in turn from one counter by a few threads, the
// caller's among them, so that which thread runs a job never changes what the jobs give.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quentrix {

// Runs job(0) .. job(jobs - 1), each once, on up to `threads` threads, and returns when all are
// done. With one thread (or one job) every job runs on the caller's thread, in order. Only a job
// that cannot throw may run on more than one.
void RunJobs(int threads, std::size_t jobs, const std::function<void(std::size_t job)>& job);

// Threads started once for many batches of jobs (the steps of a sort, the pieces of a file written
// piece by piece); between batches they wait. The caller's thread works on every batch, and a
// batch ends when its jobs are done: a thread that wakes too late for it never holds it up.
class JobPool {
 public:
  explicit JobPool(int threads);
  ~JobPool();
  JobPool(const JobPool&) = delete;
  JobPool& operator=(const JobPool&) = delete;

  int threads() const { return static_cast<int>(helpers_.size()) + 1; }
  // As RunJobs, on the pool's threads.
  void Run(std::size_t jobs, const std::function<void(std::size_t job)>& job);

 private:
  void Help();
  // Takes jobs until none is left; gives how many it ran.
  std::size_t Work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  const std::function<void(std::size_t)>* job_ = nullptr;
  std::size_t jobs_ = 0;
  std::atomic<std::size_t> next_{0};
  std::uint64_t batch_ = 0;
  std::size_t finished_ = 0;  // jobs of the batch done
  std::size_t working_ = 0;   // helpers inside the batch
  bool stop_ = false;
  std::vector<std::thread> helpers_;
};

}  // namespace quentrix
