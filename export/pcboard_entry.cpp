// A PCBoard user becomes a KOVA user entry: nothing else of the USERS record is carried over.
#include "export/pcboard_entry.h"

#include "common/accounts.h"
#include "common/codec.h"
#include "common/dates.h"
#include "common/short_string.h"
#include "common/textfields.h"

namespace quentrix {
namespace {

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char ToUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char ToLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string CapitaliseName(std::string_view name) {
  std::string out(name);
  if (out.empty()) return out;
  out[0] = ToUpper(out[0]);
  // The character after a non-letter is upper-cased and skipped untested, so of two blanks in a
  // row the second is the one that "gets" the capital.
  std::size_t i = 1;
  while (i < out.size()) {
    if (IsLetter(out[i])) {
      out[i] = ToLower(out[i]);
      ++i;
    } else {
      if (i + 1 < out.size()) out[i + 1] = ToUpper(out[i + 1]);
      i += 2;
    }
  }
  return out;
}

std::int32_t PcbExpiryToPacked(std::span<const std::uint8_t, kPcbDateWidth> yymmdd) {
  const std::string pcb(yymmdd.begin(), yymmdd.end());
  // MM-DD-YY; its packed date is zero exactly when the six characters do not read as a number
  // above zero.
  std::string text = pcb.substr(2, 2) + "-" + pcb.substr(4, 2) + "-" + pcb.substr(0, 2);
  if (common::DateTextToPacked(text) == 0) return 0;
  const std::int32_t yy = common::ReadDecimal(pcb.substr(0, 2));
  text.insert(6, yy >= 60 ? "19" : "20");
  return common::DateTextToPacked(text);
}

KovaUserEntry MakeEntryFromPcbUser(std::span<const std::uint8_t, kPcbUserRecordSize> record,
                                   std::int32_t today, common::Random& random) {
  using namespace pcb_user_offset;
  KovaUserEntry entry;
  entry.Name = common::CutTo(
      CapitaliseName(common::FieldToText(record.subspan(UserName, kPcbNameWidth))), kKovaNameMax);
  entry.UserNumber =
      common::ScrambleNumber<4>(static_cast<std::uint32_t>(common::NewUserNumber(random)));
  entry.ExpiryDate = PcbExpiryToPacked(record.subspan<ExpiryDate, kPcbDateWidth>());
  entry.DateAdded = today;
  // On the expiry day itself the registration still holds.
  const bool expired = entry.ExpiryDate != 0 && common::PackedToDayNumber(today) >
                                                    common::PackedToDayNumber(entry.ExpiryDate);
  entry.SecurityLevel = expired ? record[ExpiredSecurityLevel] : record[SecurityLevel];
  entry.Status = record[DeleteFlag] == 'N' ? 1 : 5;
  return entry;
}

}  // namespace quentrix
