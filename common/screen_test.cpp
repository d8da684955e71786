// The screen toolkit on a console with a memory display.
#include "common/screen.h"

#include <gtest/gtest.h>

#include "platform/screen_text.h"
#include "platform/testing/memory_display.h"

namespace common {
namespace {

TEST(Screen, WindowsCheckIsZero) { EXPECT_EQ(0, WindowsCheck()); }

}  // namespace
}  // namespace common
