// Work spread over threads: numbered jobs taken in turn from one counter by a few threads, the
// caller's among them, so that which thread runs a job never changes what the jobs give.
#pragma once

#include <cstddef>
#include <functional>

namespace quentrix {

// Runs job(0) .. job(jobs - 1), each once, on up to `threads` threads, and returns when all are
// done. With one thread (or one job) every job runs on the caller's thread, in order.
void RunJobs(int threads, std::size_t jobs, const std::function<void(std::size_t job)>& job);

}  // namespace quentrix
