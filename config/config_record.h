// The configuration record of TALVORN.CFG: 112 bytes, little-endian; TALVCFG edits it and
// TALVORN reads it. Only record 0 is used; bytes after 112 are neither read nor changed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace talvcfg {

namespace config_offset {
inline constexpr std::size_t Reserved1 = 0;       // 2 bytes
inline constexpr std::size_t Reserved2 = 2;       // 2 bytes
inline constexpr std::size_t LogPath = 4;         // short string, capacity 39
inline constexpr std::size_t KovaPath = 44;       // short string, capacity 39
inline constexpr std::size_t PageLength = 84;     // 1 byte
inline constexpr std::size_t UserFlags = 85;      // 1 byte
inline constexpr std::size_t UserFlags2 = 86;     // 1 byte, bit 0 chat status
inline constexpr std::size_t BasicSecurity = 87;  // 1 byte
inline constexpr std::size_t Protocol = 88;       // character
inline constexpr std::size_t ExpertMode = 89;     // character
inline constexpr std::size_t DeleteFlag = 90;     // character
inline constexpr std::size_t SiteNumber = 91;     // signed 16-bit
inline constexpr std::size_t Reserved3 = 93;      // 1 byte
inline constexpr std::size_t Reserved4 = 94;      // 8 bytes
inline constexpr std::size_t IdentString = 102;   // short string, capacity 8, scrambled
inline constexpr std::size_t SiteEditable = 111;  // boolean byte
}  // namespace config_offset
inline constexpr std::size_t kConfigRecordSize = 112;
inline constexpr std::size_t kPathCapacity = 39;
inline constexpr std::size_t kIdentCapacity = 8;
static_assert(config_offset::KovaPath == config_offset::LogPath + 1 + kPathCapacity);
static_assert(config_offset::PageLength == config_offset::KovaPath + 1 + kPathCapacity);
static_assert(config_offset::IdentString + 1 + kIdentCapacity == config_offset::SiteEditable);
static_assert(config_offset::SiteEditable + 1 == kConfigRecordSize);

// The record as bytes, with named accessors; every byte not named is carried along as it is.
class ConfigRecord {
 public:
  using Bytes = std::array<std::uint8_t, kConfigRecordSize>;

  ConfigRecord() = default;
  explicit ConfigRecord(const Bytes& bytes) : bytes_(bytes) {}
  // A new file: zeros, SiteEditable 1, Protocol "@", the identification string cut to 8.
  static ConfigRecord Defaults(std::string_view default_ident);

  const Bytes& bytes() const { return bytes_; }
  Bytes& bytes() { return bytes_; }

  std::string LogPath() const { return ShortString(config_offset::LogPath, kPathCapacity); }
  std::string KovaPath() const { return ShortString(config_offset::KovaPath, kPathCapacity); }
  std::string IdentString() const {
    return ShortString(config_offset::IdentString, kIdentCapacity);
  }
  // Stores the length byte and the text only (cut to 39); the bytes after the text stay.
  void SetLogPath(std::string_view text) {
    SetShortString(config_offset::LogPath, kPathCapacity, text);
  }
  void SetKovaPath(std::string_view text) {
    SetShortString(config_offset::KovaPath, kPathCapacity, text);
  }

  std::uint8_t PageLength() const { return bytes_[config_offset::PageLength]; }
  std::uint8_t UserFlags() const { return bytes_[config_offset::UserFlags]; }
  std::uint8_t UserFlags2() const { return bytes_[config_offset::UserFlags2]; }
  std::uint8_t BasicSecurity() const { return bytes_[config_offset::BasicSecurity]; }
  std::uint8_t Protocol() const { return bytes_[config_offset::Protocol]; }
  std::uint8_t ExpertMode() const { return bytes_[config_offset::ExpertMode]; }
  std::uint8_t DeleteFlag() const { return bytes_[config_offset::DeleteFlag]; }
  std::int16_t SiteNumber() const;
  bool SiteEditable() const { return bytes_[config_offset::SiteEditable] != 0; }

  void SetPageLength(std::uint8_t v) { bytes_[config_offset::PageLength] = v; }
  void SetUserFlags(std::uint8_t v) { bytes_[config_offset::UserFlags] = v; }
  void SetUserFlags2(std::uint8_t v) { bytes_[config_offset::UserFlags2] = v; }
  void SetBasicSecurity(std::uint8_t v) { bytes_[config_offset::BasicSecurity] = v; }
  void SetProtocol(std::uint8_t v) { bytes_[config_offset::Protocol] = v; }
  void SetExpertMode(std::uint8_t v) { bytes_[config_offset::ExpertMode] = v; }
  void SetDeleteFlag(std::uint8_t v) { bytes_[config_offset::DeleteFlag] = v; }
  void SetSiteNumber(std::int16_t v);

  bool operator==(const ConfigRecord&) const = default;

 private:
  std::string ShortString(std::size_t offset, std::size_t capacity) const;
  void SetShortString(std::size_t offset, std::size_t capacity, std::string_view text);
  Bytes bytes_{};
};

}  // namespace talvcfg
