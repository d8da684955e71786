#include "common/dates.h"

#include <gtest/gtest.h>

namespace common {
namespace {

struct DateCase {
  const char* text;         // date text in
  std::int32_t packed;      // DateTextToPacked(text)
  const char* back;         // PackedToDateText(packed)
  std::int32_t day_number;  // PackedToDayNumber(packed)
};
// The back column differs from the text where packing loses information. "00-15-1995" is read as
// 151995, reversed to 599151 and given one "0", making 5991510; unpacking yields 0151995, padded
// on the right to 01519950, hence "01-51-9950".
constexpr DateCase kDateCases[] = {
    {"01-15-1995", 59915110, "01-15-1995", 19950115},
    {"12-25-1995", 59915221, "12-25-1995", 19951225},
    {"10-01-2000", 21001, "10-01-2000", 20001001},  // trailing zeros come back
    {"01-01-2000", 21010, "01-01-2000", 20000101},
    {"12-01-2026", 62021021, "12-01-2026", 20261201},
    {"00-00-0000", 0, "00-00-0000", 0},
    {"          ", 0, "00-00-0000", 0},                // blanks read as 0
    {"ab-cd-efgh", 0, "00-00-0000", 0},                // not a number
    {"00-15-1995", 5991510, "01-51-9950", 99500151},   // the zero is added once
    {" 1-15-1995", 59915110, "01-15-1995", 19950115},  // a leading blank is skipped
    {"01-15-95", 595110, "01-15-9500", 95000115},      // two-digit year
    {"00-00-00", 0, "00-00-0000", 0},
    {"00-00-01", 10, "01-00-0000", 100},
};

TEST(Dates, TextPackedDateAndDayNumberAgree) {
  for (const DateCase& c : kDateCases) {
    SCOPED_TRACE(c.text);
    const std::int32_t packed = DateTextToPacked(c.text);
    EXPECT_EQ(c.packed, packed);
    EXPECT_EQ(c.back, PackedToDateText(packed));
    EXPECT_EQ(c.day_number, PackedToDayNumber(packed));
  }
}

// A value of zero or less yields no digits, so the text is padding alone.
TEST(Dates, NegativeAndLongPackedDates) {
  EXPECT_EQ("00-00-0000", PackedToDateText(-59915110));
  EXPECT_EQ(0, PackedToDayNumber(-1));
  // Nine digits give a longer text; the dashes still stand at positions 3 and 6.
  EXPECT_EQ("98-76-54321", PackedToDateText(123456789));
  // The year is the four characters from position 7, here "5432", so the ninth digit is left out.
  EXPECT_EQ(54329876, PackedToDayNumber(123456789));
}

// Each month runs to 31, so texts such as 02-31 are included: the conversions rearrange digits and
// do not consult a calendar. The largest packed value, 99991321 for 12-31-9999, still fits 32
// bits.
TEST(Dates, EveryCalendarDayRoundTrips) {
  for (int year : {1900, 1980, 1995, 2000, 2026, 2099, 9999}) {
    for (int month = 1; month <= 12; ++month) {
      for (int day = 1; day <= 31; ++day) {
        char text[16];
        std::snprintf(text, sizeof text, "%02d-%02d-%04d", month, day, year);
        const std::int32_t packed = DateTextToPacked(text);
        ASSERT_EQ(text, PackedToDateText(packed));
        ASSERT_EQ(year * 10000 + month * 100 + day, PackedToDayNumber(packed)) << text;
      }
    }
  }
}

// Packed dates lead with the year's last digit, so 59915221 (1995) exceeds 21010 (2000). Expiry
// comparisons therefore have to use day numbers.
TEST(Dates, DayNumbersOrderDatesAndPackedDatesDoNot) {
  const std::int32_t earlier = DateTextToPacked("12-25-1995");
  const std::int32_t later = DateTextToPacked("01-01-2000");
  EXPECT_LT(PackedToDayNumber(earlier), PackedToDayNumber(later));
  EXPECT_GT(earlier, later);
}

TEST(Dates, TodayIsTheClockDatePacked) {
  struct Clock : platform::System {
    platform::DateTime now;
    platform::DateTime Now() override { return now; }
    std::optional<std::string> Environment(const std::string&) override { return {}; }
    std::string ExecutablePath() override { return {}; }
    std::int64_t FreeMemory() override { return 0; }
    void Sleep(int) override {}
  } clock;
  clock.now.year = 2000;
  clock.now.month = 3;
  clock.now.day = 7;
  EXPECT_EQ("03-07-2000", PackedToDateText(TodayPacked(clock)));
  clock.now = {.year = 1995, .month = 1, .day = 15};
  EXPECT_EQ(59915110, TodayPacked(clock));
  EXPECT_EQ(62021021, PackedFromDate({.year = 2026, .month = 12, .day = 1}));
}

// Each reading in turn through one cache: the day changes with the date, never with the time,
// and the clock's own first date (as a fresh cache holds it) is worked out too.
TEST(Dates, DayCacheFollowsTheDateOfEachReading) {
  struct Reading {
    platform::DateTime now;
    PackedDay day;
  };
  // The second and third readings differ only in time. The last three steps change the day, the
  // month and the year one at a time, so each comparison in For must trigger a new conversion by
  // itself.
  const Reading kReadings[] = {
      {{.year = 1980, .month = 1, .day = 1}, {DateTextToPacked("01-01-1980"), 19800101}},
      {{.year = 2026, .month = 3, .day = 15, .hour = 23, .minute = 59},
       {DateTextToPacked("03-15-2026"), 20260315}},
      {{.year = 2026, .month = 3, .day = 15, .hour = 8},
       {DateTextToPacked("03-15-2026"), 20260315}},
      {{.year = 2026, .month = 3, .day = 16}, {DateTextToPacked("03-16-2026"), 20260316}},
      {{.year = 2026, .month = 4, .day = 16}, {DateTextToPacked("04-16-2026"), 20260416}},
      {{.year = 2027, .month = 4, .day = 16}, {DateTextToPacked("04-16-2027"), 20270416}},
  };
  DayCache cache;
  for (const Reading& r : kReadings) {
    SCOPED_TRACE(r.day.day_number);
    EXPECT_EQ(r.day, cache.For(r.now));
  }
}

// "01-15-95" splits into "15-95" and "01-", and the second goes in at position 4. For "ab" the
// first piece is empty, so the insertion becomes an append and the text survives.
TEST(Dates, ReorderPutsTheDayFirstOnlyWhenSwitchedOn) {
  EXPECT_EQ("15-01-1995", ReorderForDisplay("01-15-1995", true));
  EXPECT_EQ("01-15-1995", ReorderForDisplay("01-15-1995", false));
  EXPECT_EQ("15-01-95", ReorderForDisplay("01-15-95", true));
  EXPECT_EQ("ab", ReorderForDisplay("ab", true));
  EXPECT_EQ("", ReorderForDisplay("", true));
}

TEST(Dates, CalendarNamesAreStoredAsTheyAre) {
  EXPECT_EQ("Sunday", kDayNames[0]);
  EXPECT_EQ("Fridey", kDayNames[5]);
  EXPECT_EQ("Saturday", kDayNames[6]);
  EXPECT_EQ("January", kMonthNames[0]);
  EXPECT_EQ("Septembe", kMonthNames[8]);
  EXPECT_EQ("December", kMonthNames[11]);
  // "Wednesday" and "Septembe" sit exactly at these limits.
  for (const std::string_view name : kDayNames) EXPECT_LE(name.size(), 9u);
  for (const std::string_view name : kMonthNames) EXPECT_LE(name.size(), 8u);
}

}  // namespace
}  // namespace common
