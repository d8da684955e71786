// The KOVA user record of USERS.KDB and USERS.NEW (its 51-byte layout is common/kova_layout.h)
// and the entry that QUENTRIX keeps of it in memory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "common/kova_layout.h"

namespace quentrix {

using KovaRecord = std::array<std::uint8_t, common::kKovaRecordSize>;

struct KovaUserEntry {
  std::string Name;  // at most 25 characters
  std::int32_t ExpiryDate = 0;
  std::int32_t DateAdded = 0;
  std::array<std::uint8_t, 4> UserNumber{};  // kept scrambled
  std::uint16_t SecurityLevel = 0;
  std::uint8_t Status = 0;
  bool operator==(const KovaUserEntry&) const = default;
};

// Any 51 bytes are accepted; a stored name longer than 25 keeps its first 25.
KovaUserEntry ReadKovaRecord(std::span<const std::uint8_t, common::kKovaRecordSize> bytes);
// The same into an entry that is reused record after record.
void ReadKovaRecord(std::span<const std::uint8_t, common::kKovaRecordSize> bytes,
                    KovaUserEntry& entry);
// Every byte is set; name bytes after the name are zero.
KovaRecord WriteKovaRecord(const KovaUserEntry& entry);
void WriteKovaRecord(const KovaUserEntry& entry,
                     std::span<std::uint8_t, common::kKovaRecordSize> record);

}  // namespace quentrix
