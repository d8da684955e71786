// The KOVA database and PCBoard's USERS from outside, as "USERS.KDB<PART>USERS" (USERS from a
// small board when the second part is missing): every 51-byte record read, written back and read
// again to the same entry, then a whole QUENTRIX run that merges both into USERS.NEW.
#include <cstddef>
#include <cstdint>

#include "export/export_driver.h"
#include "export/kova_record.h"
#include "export/record_reader.h"
#include "fuzz/fuzz_support.h"
#include "platform/runtime_error.h"

namespace {

void ReadAlone(platform::testing::MemoryFileSystem& files) {
  platform::ByteFile file(files);
  fuzzing::Require(file.Open(quentrix::kKovaDatabaseName, platform::OpenRead), "USERS.KDB opens");
  try {
    quentrix::RecordReader reader(file, common::kKovaRecordSize);
    while (!reader.AtEnd()) {
      const std::span<const std::uint8_t> bytes = reader.Next();
      fuzzing::Require(bytes.size() == common::kKovaRecordSize, "a whole record is handed out");
      const std::span<const std::uint8_t, common::kKovaRecordSize> record(bytes.data(),
                                                                          bytes.size());
      const quentrix::KovaUserEntry entry = quentrix::ReadKovaRecord(record);
      fuzzing::Require(entry.Name.size() <= common::kKovaNameMax, "a name keeps at most 25");
      const quentrix::KovaRecord written = quentrix::WriteKovaRecord(entry);
      fuzzing::Require(quentrix::ReadKovaRecord(written) == entry, "a record reads back");
    }
  } catch (const platform::RuntimeError&) {
    // A partial record at the end: the defined report.
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<fuzzing::Bytes> parts = fuzzing::SplitParts({data, size});
  fuzzing::Run run;
  run.system.now = {2005, 1, 2, 0, 10, 30, 15, 42};
  run.files.PutFile(quentrix::kKovaDatabaseName, parts[0]);
  static const fuzzing::Bytes board_users = talvkit::MakeUsers(fuzzing::SmallBoard().users);
  run.files.PutFile(quentrix::kPcbUsersName, parts.size() > 1 ? parts[1] : board_users);
  ReadAlone(run.files);
  run.Export();
  return 0;
}
