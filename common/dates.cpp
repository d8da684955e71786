// Date conversions. The packed date is the date text's eight digits in reverse order read as a
// number, so trailing zeros of the date vanish from it and come back by padding; the month's
// leading zero, lost when MMDDYYYY is read as a number, is restored by one appended "0".
#include "common/dates.h"

#include "common/short_string.h"

namespace common {
namespace {

// Removes count characters from position pos (from 1); out of range does less.
std::string Delete(std::string s, std::size_t pos, std::size_t count) {
  if (pos < 1 || pos > s.size()) return s;
  s.erase(pos - 1, count);
  return s;
}

// Up to count characters from position pos (from 1).
std::string_view Copy(std::string_view s, std::size_t pos, std::size_t count) {
  if (pos < 1 || pos > s.size()) return {};
  return s.substr(pos - 1, count);
}

// Inserts what before position pos (from 1); a position past the end appends; the result is cut to
// 255.
std::string Insert(std::string_view what, std::string s, std::size_t pos) {
  if (pos > s.size()) pos = s.size() + 1;
  s.insert(pos - 1, what);
  return CutTo(s, kShortStringMax);
}

std::string ZeroPadded(int value, std::size_t width) {
  std::string text = std::to_string(value);
  while (text.size() < width) text.insert(0, "0");
  return text;
}

}  // namespace

const std::array<std::string_view, 7> kDayNames = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                   "Thursday", "Fridey", "Saturday"};
const std::array<std::string_view, 12> kMonthNames = {
    "January", "February", "March",    "April",   "May",      "June",
    "July",    "August",   "Septembe", "October", "November", "December"};

std::int32_t DateTextToPacked(std::string_view text) {
  // The third and then the fifth remaining character: for a date text, the two dashes.
  const std::string digits = Delete(Delete(std::string(text), 3, 1), 5, 1);
  std::int32_t n = ReadDecimal(digits);
  std::string reversed;
  int count = 0;
  while (n > 0 && count < 9) {
    ++count;
    reversed.push_back(static_cast<char>('0' + n % 10));
    n /= 10;
  }
  if (count < 8) reversed.push_back('0');
  return ReadDecimal(reversed);
}

std::string PackedToDateText(std::int32_t packed) {
  std::string digits;
  for (std::int32_t p = packed; p > 0; p /= 10) digits.push_back(static_cast<char>('0' + p % 10));
  while (digits.size() < 8) digits.push_back('0');
  return Insert("-", Insert("-", digits, 3), 6);
}

std::int32_t PackedToDayNumber(std::int32_t packed) {
  const std::string t = PackedToDateText(packed);
  std::string ymd(Copy(t, 7, 4));
  ymd += Copy(t, 1, 2);
  ymd += Copy(t, 4, 2);
  return ReadDecimal(ymd);
}

std::int32_t PackedFromDate(const platform::DateTime& now) {
  return DateTextToPacked(ZeroPadded(now.month, 2) + "-" + ZeroPadded(now.day, 2) + "-" +
                          ZeroPadded(now.year, 4));
}

std::int32_t TodayPacked(platform::System& system) { return PackedFromDate(system.Now()); }

const PackedDay& DayCache::For(const platform::DateTime& now) {
  if (!known_ || now.day != date_.day || now.month != date_.month || now.year != date_.year) {
    date_ = now;
    const std::int32_t packed = PackedFromDate(now);
    day_ = {packed, PackedToDayNumber(packed)};
    known_ = true;
  }
  return day_;
}

std::string ReorderForDisplay(std::string_view text, bool day_first) {
  if (!day_first) return std::string(text);
  const std::string a = Delete(std::string(text), 1, 3);
  const std::string b = Delete(std::string(text), 4, 7);
  return Insert(b, a, 4);
}

}  // namespace common
