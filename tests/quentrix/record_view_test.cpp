// The records of a real file in any order, mapped and read, give the same bytes; a file system
// without mappings is read.
#include "export/record_view.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/dos_files.h"
#include "platform/host_file_system.h"
#include "platform/runtime_error.h"
#include "platform/testing/memory_file_system.h"
#include "platform/testing/run_program.h"

namespace quentrix {
namespace {

constexpr std::size_t kSize = 51;
constexpr std::uint64_t kRecords = 1000;

std::vector<unsigned char> Counting() {
  std::vector<unsigned char> bytes(kSize * kRecords + 7);  // and a partial record
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<unsigned char>(i * 7 + i / 251);
  return bytes;
}

void ExpectRecordsInAnyOrder(RecordView& view, const std::vector<unsigned char>& bytes) {
  for (const std::uint64_t index : {999u, 0u, 500u, 501u, 320u, 1u, 998u, 0u}) {
    SCOPED_TRACE(index);
    const auto record = view.At(index);
    ASSERT_EQ(kSize, record.size());
    EXPECT_TRUE(
        std::equal(record.begin(), record.end(), bytes.begin() + static_cast<long>(index * kSize)));
  }
}

TEST(RecordView, MappedAndReadRecordsAreTheFilesBytes) {
  platform::testing::TempDir dir;
  const std::vector<unsigned char> bytes = Counting();
  platform::testing::WriteFileBytes(dir / "USERS.KDB", bytes);
  platform::HostFileSystem files;
  for (const bool map : {true, false}) {
    SCOPED_TRACE(map);
    platform::ByteFile file(files);
    ASSERT_TRUE(file.Open(dir / "USERS.KDB", platform::OpenRead));
    RecordView view(file, kSize, kRecords, map);
    EXPECT_EQ(map, view.mapped());
    ExpectRecordsInAnyOrder(view, bytes);
  }
}

TEST(RecordView, AFileSystemWithoutMappingsIsRead) {
  platform::testing::MemoryFileSystem files;
  const std::vector<unsigned char> bytes = Counting();
  files.PutFile("/USERS.KDB", std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  platform::ByteFile file(files);
  ASSERT_TRUE(file.Open("/USERS.KDB", platform::OpenRead));
  RecordView view(file, kSize, kRecords, true);
  EXPECT_FALSE(view.mapped());
  ExpectRecordsInAnyOrder(view, bytes);
}

// Another program (a TALVORN rollback of USERS, say) may cut an input short while it is mapped:
// the run must live to give the run-time error report, not die of SIGBUS.
TEST(RecordView, AFileCutShortWhileMappedReadsZerosAndFailsItsCheck) {
  platform::testing::TempDir dir;
  const std::vector<unsigned char> bytes = Counting();
  platform::testing::WriteFileBytes(dir / "USERS.KDB", bytes);
  platform::HostFileSystem files;
  platform::ByteFile file(files);
  ASSERT_TRUE(file.Open(dir / "USERS.KDB", platform::OpenRead));
  RecordView view(file, kSize, kRecords, true);
  ASSERT_TRUE(view.mapped());
  EXPECT_NO_THROW(view.Check());
  ASSERT_EQ(0, ::truncate((dir / "USERS.KDB").c_str(), 100));

  const auto first = view.At(0);
  EXPECT_TRUE(std::equal(first.begin(), first.end(), bytes.begin()));
  const auto last = view.At(kRecords - 1);
  EXPECT_TRUE(std::all_of(last.begin(), last.end(), [](std::uint8_t b) { return b == 0; }));
  try {
    view.Check();
    ADD_FAILURE() << "a cut mapping passed its check";
  } catch (const platform::RuntimeError& error) {
    EXPECT_EQ(100, error.code);
    EXPECT_NE(std::string::npos, error.place.find("USERS.KDB"));
  }
}

}  // namespace
}  // namespace quentrix
