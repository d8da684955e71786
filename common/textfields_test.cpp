/*
 * Checks the fixed-width field conversions in both directions, the date reordering and the
 * upper-casing. Expected fields are built by a helper of its own instead of TextToField, so an
 * error in the code under test cannot hide in the expectation.
 */
#include "common/textfields.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace common {
namespace {

// The text must not be longer than width, since std::copy does not check the room in the vector.
std::vector<std::uint8_t> Field(std::string_view text, std::size_t width, std::uint8_t fill = ' ') {
  std::vector<std::uint8_t> field(width, fill);
  std::copy(text.begin(), text.end(), field.begin());
  return field;
}

TEST(TextFields, FieldToTextDropsOnlyTrailingBlanks) {
  EXPECT_EQ("ABC", FieldToText(Field("ABC", 25)));
  EXPECT_EQ("JOHN SMITH", FieldToText(Field("JOHN SMITH", 25)));
  EXPECT_EQ("", FieldToText(Field("", 25)));
  // Zero bytes are not blanks, so all three stay in the result. The explicit length 5 keeps them
  // in the expected string too.
  EXPECT_EQ(std::string("AB\0\0\0", 5), FieldToText(Field("AB", 5, 0)));
  EXPECT_EQ("FULLFIELD", FieldToText(Field("FULLFIELD", 9)));
}

TEST(TextFields, TextToFieldBlankFillsAndCutsWithinTheField) {
  std::array<std::uint8_t, 30> record;
  record.fill(0xEE);
  // The field covers record[2] to record[26]. The 0xEE bytes around it show any write outside.
  const std::span<std::uint8_t> field(record.data() + 2, 25);

  TextToField("", field);
  EXPECT_EQ(Field("", 25), std::vector<std::uint8_t>(field.begin(), field.end()));

  const std::string thirty = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234";
  TextToField(thirty, field);
  EXPECT_EQ(Field(thirty.substr(0, 25), 25), std::vector<std::uint8_t>(field.begin(), field.end()));
  EXPECT_EQ(0xEE, record[0]);
  EXPECT_EQ(0xEE, record[1]);
  EXPECT_EQ(0xEE, record[27]);

  // Trailing blanks of the text look the same as the fill, so a round trip loses them.
  TextToField("JOHN SMITH   ", field);
  EXPECT_EQ("JOHN SMITH", FieldToText(field));
}

TEST(TextFields, PcbDateIsYearMonthDay) {
  EXPECT_EQ("950115", DateTextToPcbDate("01-15-1995"));
  EXPECT_EQ("951225", DateTextToPcbDate("12-25-1995"));
  EXPECT_EQ("000101", DateTextToPcbDate("01-01-2000"));
  EXPECT_EQ("90115", DateTextToPcbDate("01-15-199"));  // character 10 is missing
  EXPECT_EQ("0115", DateTextToPcbDate("01-15"));       // no year
  EXPECT_EQ("", DateTextToPcbDate(""));
}

TEST(TextFields, UpperCaseChangesOnlyAToZ) {
  EXPECT_EQ("JOHN SMITH", UpperCase("john smith"));
  EXPECT_EQ("A{@`Z", UpperCase("a{@`z"));
  const std::string high = "\x84\x81\xFF";
  EXPECT_EQ(high, UpperCase(high));
}

}  // namespace
}  // namespace common
