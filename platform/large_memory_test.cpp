// Large working memory: every size usable whole, large pieces on 2 MiB boundaries.
#include "platform/large_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace platform {
namespace {

// The four sizes cover both paths: 0 and 100 bytes come from malloc, 1 MiB is the smallest size
// that gets the alignment, and 5 MiB + 3 is rounded up to 6 MiB.
TEST(LargeMemory, EverySizeIsUsableWholeAndLargePiecesStartOnA2MiBBoundary) {
  for (const std::size_t bytes :
       {std::size_t{0}, std::size_t{100}, std::size_t{1} << 20, (std::size_t{5} << 20) + 3}) {
    SCOPED_TRACE(bytes);
    const std::unique_ptr<void, LargeFree> memory(AllocateLarge(bytes));
    ASSERT_NE(nullptr, memory.get());
    std::memset(memory.get(), 0xA5, bytes);
    if (bytes >= std::size_t{1} << 20) {
      EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(memory.get()) % (std::size_t{2} << 20));
    }
  }
}

TEST(LargeMemory, AVectorGrowsAndKeepsItsElements) {
  std::vector<std::uint64_t, LargeAllocator<std::uint64_t>> values;
  // The elements end at 2,400,000 bytes, so growth crosses the 1 MiB threshold.
  for (std::uint64_t i = 0; i < 300000; ++i) values.push_back(i * 3);
  for (std::uint64_t i = 0; i < values.size(); i += 997) EXPECT_EQ(i * 3, values[i]);
  // This count times 8 exceeds size_t, so allocate throws before multiplying.
  EXPECT_THROW(LargeAllocator<std::uint64_t>().allocate(~std::size_t{0} / 4), std::bad_alloc);
}

}  // namespace
}  // namespace platform
