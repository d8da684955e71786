// Opening, creating and saving TALVORN.CFG on an in-memory disk.
#include "config/config_file.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/runtime_error.h"
#include "platform/testing/memory_file_system.h"

namespace talvcfg {
namespace {

// Exercises OpenConfig and SaveConfig against a file system held in memory. The tests cover a
// missing file, a file longer than one record and a file shorter than one. Each compares complete
// file contents, so a stray write at any offset shows up as a difference.
const std::string kPath = "/bbs/TALVORN.CFG";

// Byte i holds i + 1. The largest size asked for here is 142, so no value wraps and a byte's value
// tells its offset.
std::vector<std::uint8_t> Counting(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i + 1);
  return bytes;
}

TEST(ConfigFile, MissingFileIsMadeWithTheDefaults) {
  platform::testing::MemoryFileSystem files;
  files.MakeDirectory("/bbs");
  platform::RecordFile file(files, kConfigRecordSize);
  const ConfigRecord record = OpenConfig(file, kPath, "wxyz");
  file.Close();
  std::vector<std::uint8_t> expected(kConfigRecordSize, 0);
  expected[config_offset::Protocol] = '@';
  // Length byte first, then the text. "wxyz" fills 4 of the 8 places, and the other four stay
  // zero.
  expected[config_offset::IdentString] = 4;
  expected[config_offset::IdentString + 1] = 'w';
  expected[config_offset::IdentString + 2] = 'x';
  expected[config_offset::IdentString + 3] = 'y';
  expected[config_offset::IdentString + 4] = 'z';
  expected[config_offset::SiteEditable] = 1;
  EXPECT_EQ(expected, files.FileBytes(kPath));
  EXPECT_EQ(expected, std::vector<std::uint8_t>(record.bytes().begin(), record.bytes().end()));
}

TEST(ConfigFile, ExistingFileIsReadAndOnlyRecordZeroRewritten) {
  platform::testing::MemoryFileSystem files;
  // 142 bytes: record 0 takes the first 112, and the 30 after it must come through the save
  // unchanged.
  const std::vector<std::uint8_t> content = Counting(kConfigRecordSize + 30);
  files.PutFile(kPath, content);
  platform::RecordFile file(files, kConfigRecordSize);
  ConfigRecord record = OpenConfig(file, kPath, "wxyz");
  EXPECT_EQ(std::vector<std::uint8_t>(content.begin(), content.begin() + kConfigRecordSize),
            std::vector<std::uint8_t>(record.bytes().begin(), record.bytes().end()));
  // The pattern holds 85 at this offset, so 0xAB (171) is a real change.
  record.SetPageLength(0xAB);
  SaveConfig(file, record);
  file.Close();
  std::vector<std::uint8_t> expected = content;
  expected[config_offset::PageLength] = 0xAB;
  EXPECT_EQ(expected, files.FileBytes(kPath));
}

TEST(ConfigFile, ShortFileIsARuntimeError) {
  platform::testing::MemoryFileSystem files;
  // The file exists, so the open succeeds and no defaults are written; it is the read of 112 bytes
  // that fails on 50.
  files.PutFile(kPath, Counting(50));
  platform::RecordFile file(files, kConfigRecordSize);
  try {
    OpenConfig(file, kPath, "wxyz");
    FAIL() << "no run-time error";
  } catch (const platform::RuntimeError& error) {
    EXPECT_EQ(platform::dos_error::kDiskRead, error.code);
  }
  // A failed read must not replace the operator's file with defaults.
  EXPECT_EQ(Counting(50), files.FileBytes(kPath));
}

}  // namespace
}  // namespace talvcfg
