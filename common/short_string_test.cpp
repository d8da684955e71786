/*
 * Checks the capacity cut and the decimal reader, the latter from a table that pairs each text
 * with the value it must give.
 */
#include "common/short_string.h"

#include <gtest/gtest.h>

namespace common {
namespace {

TEST(ShortString, CutKeepsTheFirstCharacters) {
  EXPECT_EQ("abc", CutTo("abcdef", 3));
  EXPECT_EQ("ab", CutTo("ab", 3));
  EXPECT_EQ(std::string(255, 'x'), CutTo(std::string(300, 'x'), kShortStringMax));
}

TEST(ShortString, ReadDecimalReadsOnlyWholeNumbers) {
  struct Case {
    const char* text;
    std::int32_t value;
  };
  // 2147483648 reads as 0 but -2147483648 is kept, as the negative limit is one larger. The twenty
  // nines stop at the first digit past the limit.
  constexpr Case kCases[] = {
      {"25", 25},
      {"  25", 25},
      {"25 ", 0},
      {"abc", 0},
      {"", 0},
      {"   ", 0},
      {"-17", -17},
      {"+17", 17},
      {"-", 0},
      {"1 2", 0},
      {"007", 7},
      {"2147483647", 2147483647},
      {"2147483648", 0},
      {"-2147483648", INT32_MIN},
      {"-2147483649", 0},
      {"99999999999999999999", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.value, ReadDecimal(c.text));
  }
}

}  // namespace
}  // namespace common
