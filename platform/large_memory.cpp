// Large pieces aligned to 2 MiB with a request for transparent huge pages.
#include "platform/large_memory.h"

#include <sys/mman.h>

#include <cstdlib>

namespace platform {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kLargeFrom = std::size_t{1} << 20;

}  // namespace

void* AllocateLarge(std::size_t bytes) {
  if (bytes < kLargeFrom) {
    if (void* memory = std::malloc(bytes == 0 ? 1 : bytes)) return memory;
    throw std::bad_alloc();
  }
  if (bytes > std::numeric_limits<std::size_t>::max() - kHugePage) throw std::bad_alloc();
  const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  void* memory = std::aligned_alloc(kHugePage, rounded);
  if (memory == nullptr) throw std::bad_alloc();
  // Only a hint: where huge pages are off or not offered, the memory is ordinary pages.
  ::madvise(memory, rounded, MADV_HUGEPAGE);
  return memory;
}

void FreeLarge(void* memory) noexcept { std::free(memory); }

}  // namespace platform
