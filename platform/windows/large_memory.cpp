// Large pieces on Windows: aligned to 2 MiB from 1 MiB on, as on other hosts, so the working
// arrays start on a page boundary of the large pages the system may use; one free for all.
#include "platform/large_memory.h"

#include <malloc.h>

namespace platform {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kLargeFrom = std::size_t{1} << 20;

}  // namespace

void* AllocateLarge(std::size_t bytes) {
  const std::size_t alignment = bytes < kLargeFrom ? alignof(std::max_align_t) : kHugePage;
  if (void* memory = _aligned_malloc(bytes == 0 ? 1 : bytes, alignment)) return memory;
  throw std::bad_alloc();
}

void FreeLarge(void* memory) noexcept { _aligned_free(memory); }

}  // namespace platform
