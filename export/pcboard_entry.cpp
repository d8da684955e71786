// A PCBoard user becomes a KOVA user entry: nothing else of the USERS record is carried over.
#include "export/pcboard_entry.h"

#include <algorithm>

#include "common/accounts.h"
#include "common/codec.h"
#include "common/dates.h"
#include "common/short_string.h"
#include "common/textfields.h"

namespace quentrix {
namespace {

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char ToLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

namespace {

// Capitalises name in place.
void Capitalise(std::string& out) {
  if (out.empty()) return;
  out[0] = common::UpperAscii(out[0]);
  // The character after a non-letter is upper-cased and skipped untested, so of two blanks in a
  // row the second is the one that "gets" the capital.
  std::size_t i = 1;
  while (i < out.size()) {
    if (IsLetter(out[i])) {
      out[i] = ToLower(out[i]);
      ++i;
    } else {
      if (i + 1 < out.size()) out[i + 1] = common::UpperAscii(out[i + 1]);
      i += 2;
    }
  }
}

}  // namespace

std::string CapitaliseName(std::string_view name) {
  std::string out(name);
  Capitalise(out);
  return out;
}

std::int32_t PcbExpiryToPacked(std::span<const std::uint8_t, common::kPcbDateWidth> yymmdd) {
  const std::string pcb(yymmdd.begin(), yymmdd.end());
  // MM-DD-YY; its packed date is zero exactly when the six characters do not read as a number
  // above zero.
  std::string text = pcb.substr(2, 2) + "-" + pcb.substr(4, 2) + "-" + pcb.substr(0, 2);
  if (common::DateTextToPacked(text) == 0) return 0;
  const std::int32_t yy = common::ReadDecimal(pcb.substr(0, 2));
  text.insert(6, yy >= 60 ? "19" : "20");
  return common::DateTextToPacked(text);
}

DatedPacked WithDayNumber(std::int32_t packed) {
  return {packed, common::PackedToDayNumber(packed)};
}

namespace {

// The packing of date text to packed date, on the number its digits read as (n > 0).
std::int32_t PackDigits(std::uint32_t n) {
  std::uint32_t r = 0;
  int count = 0;
  for (; n > 0 && count < 9; ++count, n /= 10) r = r * 10 + n % 10;
  if (count < 8) r *= 10;
  return static_cast<std::int32_t>(r);
}

// Packed date to day number for 0 < p < 10^8: its digits from the last, zero-filled to eight,
// are the date text's; the day number is their year, month and day.
std::int32_t DayNumberOfDigits(std::int32_t p) {
  int d[8];
  for (int& digit : d) {
    digit = p % 10;
    p /= 10;
  }
  return ((((((d[4] * 10 + d[5]) * 10 + d[6]) * 10 + d[7]) * 10 + d[0]) * 10 + d[1]) * 10 + d[2]) *
             10 +
         d[3];
}

}  // namespace

DatedPacked PcbExpiry(std::span<const std::uint8_t, common::kPcbDateWidth> yymmdd) {
  int v[common::kPcbDateWidth];
  for (std::size_t i = 0; i < common::kPcbDateWidth; ++i) {
    if (yymmdd[i] < '0' || yymmdd[i] > '9') return WithDayNumber(PcbExpiryToPacked(yymmdd));
    v[i] = yymmdd[i] - '0';
  }
  const int yy = v[0] * 10 + v[1];
  const int mm = v[2] * 10 + v[3];
  const int dd = v[4] * 10 + v[5];
  if (mm == 0 && dd == 0 && yy == 0) return {};
  const std::uint32_t century = yy >= 60 ? 19 : 20;
  // MMDDCCYY, read as one number.
  const std::uint32_t digits =
      ((static_cast<std::uint32_t>(mm) * 100 + dd) * 100 + century) * 100 + yy;
  const std::int32_t packed = PackDigits(digits);
  return {packed, DayNumberOfDigits(packed)};
}

KovaUserEntry MakeEntryFromPcbUser(std::span<const std::uint8_t, common::kUsersRecordSize> record,
                                   const DatedPacked& today, common::Random& random) {
  KovaUserEntry entry;
  MakeEntryFromPcbUser(record, today, random, entry);
  return entry;
}

std::span<const std::uint8_t> PcbUserName(
    std::span<const std::uint8_t, common::kUsersRecordSize> record) {
  const auto field = record.subspan(common::users_offset::UserName, common::kUserNameWidth);
  std::size_t length = field.size();
  while (length > 0 && field[length - 1] == ' ') --length;
  return field.first(std::min(length, common::kKovaNameMax));
}

void MakeEntryFromPcbUser(std::span<const std::uint8_t, common::kUsersRecordSize> record,
                          const DatedPacked& today, common::Random& random, KovaUserEntry& entry) {
  MakeEntryFromPcbUser(record, today, common::NewUserNumber(random), entry);
}

void MakeEntryFromPcbUser(std::span<const std::uint8_t, common::kUsersRecordSize> record,
                          const DatedPacked& today, std::int32_t user_number,
                          KovaUserEntry& entry) {
  using namespace common::users_offset;
  // Trailing blanks go first, then the name is cut; a character's capital depends only on those
  // before it, so capitalising the cut name gives the cut of the capitalised one.
  const auto name = PcbUserName(record);
  entry.Name.assign(reinterpret_cast<const char*>(name.data()), name.size());
  Capitalise(entry.Name);
  entry.UserNumber = common::ScrambleNumber<4>(static_cast<std::uint32_t>(user_number));
  const DatedPacked expiry = PcbExpiry(record.subspan<ExpiryDate, common::kPcbDateWidth>());
  entry.ExpiryDate = expiry.packed;
  entry.DateAdded = today.packed;
  // On the expiry day itself the registration still holds.
  const bool expired = expiry.packed != 0 && today.day_number > expiry.day_number;
  entry.SecurityLevel = expired ? record[ExpiredSecurityLevel] : record[SecurityLevel];
  entry.Status = record[DeleteFlag] == 'N' ? 1 : 5;
}

}  // namespace quentrix
