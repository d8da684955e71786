// Test helpers of PCBoard's files: a board's files from the installation kit, the files after an
// image's changes, one USERS record out of the file's bytes.
#pragma once

#include <algorithm>
#include <vector>

#include "kit/installation_kit.h"
#include "pcboard/pcboard_files.h"

namespace pcboard::testing {

inline PcboardBytes BoardBytes(const talvkit::Installation& installation) {
  PcboardBytes bytes;
  bytes.users = talvkit::MakeUsers(installation.users);
  bytes.info = talvkit::MakeInfo(installation);
  const auto index = talvkit::MakeIndex(installation.users);
  for (std::size_t i = 0; i < index.size(); ++i) bytes.index[i] = index[i];
  return bytes;
}

// The files after the image's changes, applied to their bytes before.
inline PcboardBytes Applied(PcboardBytes bytes, const PcboardImage& image) {
  const change::ChangeSet changes = image.Changes();
  change::ApplyChanges(changes, change::RoleUsers, bytes.users);
  change::ApplyChanges(changes, change::RoleInfo, bytes.info);
  for (std::uint32_t i = 0; i < bytes.index.size(); ++i) {
    change::ApplyChanges(changes, change::RoleIndexA + i, bytes.index[i]);
  }
  return bytes;
}

inline UserRecord RecordAt(const std::vector<std::uint8_t>& users, std::uint32_t r) {
  UserRecord record;
  std::copy_n(users.begin() + static_cast<std::ptrdiff_t>((r - 1) * common::kUsersRecordSize),
              common::kUsersRecordSize, record.begin());
  return record;
}

}  // namespace pcboard::testing
