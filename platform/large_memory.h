// Memory for large working arrays. A piece of 1 MiB or more is aligned to 2 MiB and, where the
// system backs memory with huge pages on request, asked for them: one page fault per 2 MiB
// touched instead of one per 4 KB page.
#pragma once

#include <cstddef>
#include <limits>
#include <new>

namespace platform {

// Any size; the memory is uninitialised, aligned for any object. Throws std::bad_alloc.
void* AllocateLarge(std::size_t bytes);
// Frees what AllocateLarge gave; nullptr is ignored.
void FreeLarge(void* memory) noexcept;

struct LargeFree {
  void operator()(void* memory) const noexcept { FreeLarge(memory); }
};

// For containers of large arrays: std::vector<T, LargeAllocator<T>>.
template <class T>
struct LargeAllocator {
  using value_type = T;
  static_assert(alignof(T) <= alignof(std::max_align_t));
  LargeAllocator() = default;
  template <class U>
  LargeAllocator(const LargeAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(AllocateLarge(n * sizeof(T)));
  }
  void deallocate(T* memory, std::size_t) noexcept { FreeLarge(memory); }
  template <class U>
  bool operator==(const LargeAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace platform
