// Test helpers: a board's files from the installation kit, and transfer record parts.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

#include "common/codec.h"
#include "common/random.h"
#include "config/testing/installation_kit.h"
#include "import/merge_rules.h"
#include "import/pcboard_files.h"

namespace talvorn::testing {

// Builds and takes apart board files in memory for the import tests. A described installation
// becomes the bytes of the user, info and index files, an image's changes can be laid over those
// bytes, and single user records can be cut out for comparison. The other helpers make the
// scrambled parts of a transfer record.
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
  // `bytes` is the function's own copy, so a test can still compare the result with the files it
  // started from.
  for (const FileChange& change : image.Changes().files) {
    if (change.role == RoleUsers) {
      ApplyChange(change, bytes.users);
    } else if (change.role == RoleInfo) {
      ApplyChange(change, bytes.info);
    } else {
      // Whatever is neither users nor info is taken as an index file; its distance from RoleIndexA
      // is its place in the array, 0 for the first.
      ApplyChange(change, bytes.index[change.role - RoleIndexA]);
    }
  }
  return bytes;
}

inline FixedBlock Fixed(std::int32_t number, std::uint16_t security, std::int32_t expiry,
                        std::uint8_t status) {
  // Each value is scrambled at its own width, 4, 2, 4 and 1 bytes, and put at its offset. The
  // casts keep the bit pattern of negative numbers: -1 goes in as 0xFFFFFFFF.
  FixedBlock fixed{};
  const auto n = common::ScrambleNumber<4>(static_cast<std::uint32_t>(number));
  const auto s = common::ScrambleNumber<2>(security);
  const auto e = common::ScrambleNumber<4>(static_cast<std::uint32_t>(expiry));
  const auto t = common::ScrambleNumber<1>(status);
  std::copy(n.begin(), n.end(), fixed.begin() + common::fixed_offset::UserNumber);
  std::copy(s.begin(), s.end(), fixed.begin() + common::fixed_offset::SecurityLevel);
  std::copy(e.begin(), e.end(), fixed.begin() + common::fixed_offset::ExpiryDate);
  fixed[common::fixed_offset::Status] = t[0];
  return fixed;
}

inline std::string Scrambled(std::string_view plain) {
  // One generator serves all calls and is seeded once, so a call does not start again from the
  // seed.
  static common::Random random(3);
  return common::ScrambleText(plain, random);
}

inline UserRecord RecordAt(const std::vector<std::uint8_t>& users, std::uint32_t r) {
  UserRecord record;
  // Records count from 1: record 1 starts at byte 0, record 2 at kUsersRecordSize. Record 0 is not
  // valid, and `users` must hold the whole record, since the copy checks no bounds.
  std::copy_n(users.begin() + static_cast<std::ptrdiff_t>((r - 1) * common::kUsersRecordSize),
              common::kUsersRecordSize, record.begin());
  return record;
}

}  // namespace talvorn::testing
