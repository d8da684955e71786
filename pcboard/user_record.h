// PCBoard's USERS record as the import holds it (its layout is common/pcboard_layout.h): the
// record and name types and the text fields.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/pcboard_layout.h"

namespace pcboard {

using UserRecord = std::array<std::uint8_t, common::kUsersRecordSize>;
using NameField = std::array<std::uint8_t, common::kUserNameWidth>;

// The 25 name bytes as they stand.
NameField UserNameField(const UserRecord& record);
// The stored name as text: trailing blanks removed ("SMITH" + 20 blanks -> "SMITH").
std::string UserNameText(const UserRecord& record);
// The text blank-filled into the name field, cut to 25.
void SetUserName(UserRecord& record, std::string_view name);
void SetPassword(UserRecord& record, std::string_view password);
void SetExpiryDate(UserRecord& record, std::string_view pcb_date);
// The six expiry date bytes as stored ("271231").
std::string ExpiryDateText(const UserRecord& record);

// Removes trailing blanks (code 32 only).
std::string_view TrimTrailingBlanks(std::string_view text);

}  // namespace pcboard
