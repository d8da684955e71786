// TALVORN.CFG from outside, as "record<PART>typed keys": a whole TALVORN run that takes its paths,
// site number and user defaults from it, then TALVCFG showing it in its form and acting on the
// keys (Esc once they run out), saving when a byte changed.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<fuzzing::Bytes> parts = fuzzing::SplitParts({data, size});
  const fuzzing::Bytes& record = parts[0];
  {
    fuzzing::Run run;
    run.InstallSmallBoard();
    run.Put(run.paths.config, record);
    run.Import();
  }
  {
    fuzzing::Run run;
    run.Put("/TALVORN.CFG", record);
    if (parts.size() > 1) {
      // Enough keys to reach every field and dialog, never so many that one input runs long.
      const std::size_t typed = std::min<std::size_t>(parts[1].size(), 512);
      run.display.PushTyped(std::string(reinterpret_cast<const char*>(parts[1].data()), typed));
    }
    run.Config();
  }
  return 0;
}
