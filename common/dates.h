// Calendar dates in their three forms: date text MM-DD-YYYY, packed date (the eight digits in
// reverse order, as a number), day number YYYYMMDD; the display reorder and the calendar names.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/system.h"

namespace common {

// "01-15-1995" -> 59915110; "10-01-2000" -> 21001; blanks -> 0
std::int32_t DateTextToPacked(std::string_view text);
// 59915110 -> "01-15-1995"; 0 and below -> "00-00-0000"
std::string PackedToDateText(std::int32_t packed);
// 59915110 -> 19950115; 0 -> 0
std::int32_t PackedToDayNumber(std::int32_t packed);
// Today's date from the clock as a packed date.
std::int32_t TodayPacked(platform::System& system);
std::int32_t PackedFromDate(const platform::DateTime& now);
// A packed date with its day number: the expiry checks need both.
struct PackedDay {
  std::int32_t packed = 0;
  std::int32_t day_number = 0;
  bool operator==(const PackedDay&) const = default;
};

// Today for a clock read once per record: the conversions are made again only when the date
// has moved on, so that a run past midnight sees the new day without converting every time.
class DayCache {
 public:
  const PackedDay& For(const platform::DateTime& now);

 private:
  platform::DateTime date_{};
  PackedDay day_{};
  bool known_ = false;
};

// With day_first: "01-15-1995" -> "15-01-1995"; the length never changes. Without: unchanged.
std::string ReorderForDisplay(std::string_view text, bool day_first);

// The calendar names exactly as stored: "Fridey", "Septembe".
extern const std::array<std::string_view, 7> kDayNames;     // 0 = Sunday
extern const std::array<std::string_view, 12> kMonthNames;  // 0 = January

}  // namespace common
