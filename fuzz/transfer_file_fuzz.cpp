// USERS.KVA from outside: the header check and the record reader on their own (every record
// read or the cut reported, each step moving forward), then a whole TALVORN run that applies the
// file to a small board.
#include <array>
#include <cstddef>
#include <cstdint>

#include "common/banner.h"
#include "common/startup.h"
#include "config/config_record.h"
#include "fuzz/fuzz_support.h"
#include "import/merge_rules.h"
#include "import/transfer_file.h"
#include "platform/runtime_error.h"

namespace {

void ReadAlone(std::span<const std::uint8_t> input) {
  platform::testing::MemoryFileSystem files;
  files.PutFile("/USERS.KVA", fuzzing::Bytes(input.begin(), input.end()));
  platform::testing::FakeSystem system;
  common::SharedState state = common::SharedStartup(system);
  const common::Banner banner =
      common::UnscrambleBanner(common::BuiltInBannerBlock(), state.day_first, state.random);
  static const talvcfg::ConfigRecord config = [] {
    talvcfg::ConfigRecord::Bytes bytes{};
    const fuzzing::Bytes made = talvkit::MakeConfig({});
    std::copy_n(made.begin(), bytes.size(), bytes.begin());
    return talvcfg::ConfigRecord(bytes);
  }();

  platform::ByteFile file(files);
  fuzzing::Require(file.Open("/USERS.KVA", platform::OpenRead), "the transfer file opens");
  try {
    talvorn::TransferSource source(file);
    const talvorn::HeaderCheck header = talvorn::CheckTransferHeader(
        source, config.IdentString(), banner.build_date, state.day_first);
    if (!header.accepted) return;
    talvorn::TransferRecord record;
    std::array<std::uint8_t, common::kFixedBlockSize> fixed{};
    while (!source.AtEnd()) {
      const std::uint64_t before = source.position();
      if (!source.ReadTransferRecord(fixed.size(), &record, fixed)) {
        fuzzing::Require(source.position() == before, "a cut record leaves the position");
        source.ReportCutRecord();
      }
      fuzzing::Require(source.position() > before, "a record read moves forward");
      fuzzing::Require(source.position() <= input.size(), "a record read stays in the file");
      fuzzing::Require(record.fields.size() <= record.field_count, "texts match their count");
      for (const std::string& text : record.fields) {
        fuzzing::Require(text.size() <= 255, "a text holds at most 255 characters");
      }
    }
  } catch (const platform::RuntimeError&) {
    // The cut record's report: the defined end of a damaged file.
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  ReadAlone(input);
  fuzzing::Run run;
  run.InstallSmallBoard();
  run.Put(run.paths.transfer, input);
  run.Import();
  return 0;
}
