// The banner data generated for this build holds the build settings it was made from.
#include <gtest/gtest.h>

#include "common/banner.h"
#include "common/codec.h"
#include "common/dates.h"
#include "expected_banner_settings.h"

namespace common {
namespace {

TEST(BuiltInBanner, HoldsTheBuildSettings) {
  Random random(3);
  const Banner banner = UnscrambleBanner(BuiltInBannerBlock(), true, random);
  EXPECT_EQ(SUITE_VERSION_TEXT, banner.version);
  EXPECT_EQ(ReorderForDisplay(SUITE_BUILD_DATE, true), UnscrambleText(banner.build_date));
  EXPECT_EQ(SUITE_BANNER_LINE, UnscrambleText(banner.third_line));
  EXPECT_EQ(SUITE_IDENT_WORD, BuiltInIdentWord());
  EXPECT_EQ(3u, BuiltInIdentWord().size());
}

}  // namespace
}  // namespace common
