// The text fields of the USERS record.
#include "pcboard/user_record.h"

#include <algorithm>

#include "common/textfields.h"

namespace pcboard {

// Blanks are kept, so two names can be compared byte for byte over the full field width.
NameField UserNameField(const UserRecord& record) {
  NameField name;
  std::copy_n(record.begin() + common::users_offset::UserName, common::kUserNameWidth,
              name.begin());
  return name;
}

std::string UserNameText(const UserRecord& record) {
  return common::FieldToText(
      std::span(record).subspan(common::users_offset::UserName, common::kUserNameWidth));
}

// The blanks that fill the field also wipe the rest of a longer old name: "AL" over "ALBERT"
// leaves nothing of "BERT".
void SetUserName(UserRecord& record, std::string_view name) {
  common::TextToField(
      name, std::span(record).subspan(common::users_offset::UserName, common::kUserNameWidth));
}

void SetPassword(UserRecord& record, std::string_view password) {
  common::TextToField(
      password, std::span(record).subspan(common::users_offset::Password, common::kPasswordWidth));
}

// Unlike UserNameText this trims nothing, so the result has the full field width even when the
// date is blank.
std::string ExpiryDateText(const UserRecord& record) {
  return std::string(record.begin() + common::users_offset::ExpiryDate,
                     record.begin() + common::users_offset::ExpiryDate + common::kPcbDateWidth);
}

void SetExpiryDate(UserRecord& record, std::string_view pcb_date) {
  common::TextToField(
      pcb_date, std::span(record).subspan(common::users_offset::ExpiryDate, common::kPcbDateWidth));
}

// The result is a view into the caller's text and lives no longer than that. Text of blanks alone
// gives an empty view; leading and inner blanks stay.
std::string_view TrimTrailingBlanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace pcboard
